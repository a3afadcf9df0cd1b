// Must be rejected: the cell is read relative to the instruction pointer (built with the small
// code model), so a copy of this code elsewhere reads some other place.
#include "candidates/contract.h"

extern "C" CANDIDATE_CODE CandidateResult CALLEE_POPS ReadsCellRelative(const char*, const char*) {
  return PatternLengthCell;
}
