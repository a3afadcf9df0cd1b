// Must be rejected by the bench: it keeps its read limits but answers one position too far.
//
// searchbench-routine: label=WrongAns answer=position main-past=0 pattern-past=0 patterns=all
// needs=none
#include "candidates/routine.h"

EXTRA_ROUTINE(WrongAns) {
  const auto* text = reinterpret_cast<const unsigned char*>(mainText);
  const auto* pat = reinterpret_cast<const unsigned char*>(pattern);
  for (const unsigned char* at = text; *at != 0; ++at) {
    uint32_t i = 0;
    while (pat[i] != 0 && pat[i] == at[i])
      ++i;
    if (pat[i] == 0) return static_cast<CandidateResult>(at - text) + 2;
  }
  return 0;
}
