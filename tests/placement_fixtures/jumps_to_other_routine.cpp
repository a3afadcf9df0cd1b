// Must be rejected: a tail call to another routine of the candidate section, at that routine's
// own place, which is not where candidates run (and not executable in the far-slot test).
#include "candidates/contract.h"

namespace {
CANDIDATE_CODE CandidateResult CALLEE_POPS Target(const char* mainText, const char* pattern) {
  return static_cast<CandidateResult>(mainText[1] * 3 + pattern[0]);
}
}  // namespace

extern "C" CANDIDATE_CODE CandidateResult CALLEE_POPS JumpsToOtherRoutine(const char* mainText,
                                                                          const char* pattern) {
  return Target(mainText + 1, pattern);
}
