// Must be rejected: a call to another routine of the program. The large code model makes it a
// call through an absolute address, which would even reach that routine from the slot, but a
// candidate calls nothing: its one way out is the pointer cell it shares with the driver.
#include "candidates/contract.h"

extern "C" int ElsewhereInTheProgram(int);

extern "C" CANDIDATE_CODE CandidateResult CALLEE_POPS CallsOtherRoutine(const char* mainText,
                                                                        const char*) {
  return static_cast<CandidateResult>(ElsewhereInTheProgram(mainText[0]) + 1);
}
