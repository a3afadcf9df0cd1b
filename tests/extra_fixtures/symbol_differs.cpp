// Must be rejected when CMake configures: the routine is opened under another name than its
// label, which is also its entry symbol.
//
// searchbench-routine: label=MyScan answer=position main-past=none pattern-past=none
// patterns=all needs=none
#include "candidates/routine.h"

EXTRA_ROUTINE(MyScn) {
  (void)mainText;
  (void)pattern;
  return 0;
}
