// Bounds of the candidate code section; the linker names them after the section.
#include "candidates/contract.h"

extern "C" const unsigned char __start_candcode[];
extern "C" const unsigned char __stop_candcode[];

const unsigned char* CandidateCodeBegin() {
  return __start_candcode;
}
const unsigned char* CandidateCodeEnd() {
  return __stop_candcode;
}
