// Bounds of the candidate code section.
#include "candidates/contract.h"

#if defined(_WIN32)
// The linker sorts candcode$a, candcode$m (every candidate and the trailer) and candcode$z by
// suffix into one section, so these two markers enclose the code.
asm("  .section candcode$a,\"x\"\n"
    "searchbench_candcode_begin:\n"
    "  .section candcode$z,\"x\"\n"
    "searchbench_candcode_end:\n"
    "  .text\n");
extern "C" const unsigned char __start_candcode[] __asm__("searchbench_candcode_begin");
extern "C" const unsigned char __stop_candcode[] __asm__("searchbench_candcode_end");
#else
// ELF linkers name them after the section.
extern "C" const unsigned char __start_candcode[];
extern "C" const unsigned char __stop_candcode[];
#endif

const unsigned char* CandidateCodeBegin() {
  return __start_candcode;
}
const unsigned char* CandidateCodeEnd() {
  return __stop_candcode;
}
