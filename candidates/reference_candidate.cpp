// InstrVdx: the reference search timed as a candidate. It reaches ReferenceFind only through the
// absolute ReferencePointerCell, since a direct call would leave the code slot relative to it.
#include "candidates/contract.h"

extern "C" CANDIDATE_CODE CandidateResult CALLEE_POPS InstrVdx(const char* mainText,
                                                               const char* pattern) {
  // Sign-extended, so that the reference's -1 reads as -1 at address width too.
  return static_cast<CandidateResult>(
      static_cast<intptr_t>(ReferencePointerCell(1, mainText, pattern)));
}
