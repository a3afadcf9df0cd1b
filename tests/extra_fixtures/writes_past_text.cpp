// Must be rejected by the bench: it writes a byte just past the main text's terminator, where a
// text laid against the end guard at its declared limit has the guard page. A routine writes
// nothing but its own registers and stack.
//
// searchbench-routine: label=WritePst answer=position main-past=0 pattern-past=0 patterns=all
// needs=none
#include "candidates/routine.h"

EXTRA_ROUTINE(WritePst) {
  (void)pattern;
  const char* end = mainText;
  while (*end != 0)
    ++end;
  *const_cast<volatile char*>(end + 1) = 0;
  return 0;
}
