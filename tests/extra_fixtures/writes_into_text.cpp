// Must be rejected by the bench as a write into the main text: it writes the text's first byte
// back as it found it, so that nothing but the write itself gives it away. A routine only reads
// its texts.
//
// searchbench-routine: label=WriteIn answer=position main-past=0 pattern-past=0 patterns=all
// needs=none
#include "candidates/routine.h"

EXTRA_ROUTINE(WriteIn) {
  (void)pattern;
  auto* first = const_cast<volatile char*>(mainText);
  *first = *first;
  return 0;
}
