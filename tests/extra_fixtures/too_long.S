// Must be rejected by the placement check: 1803 bytes of code, longer than the code slot.
//
// searchbench-routine: label=TooLong answer=position main-past=none pattern-past=none
// patterns=all needs=none
#include "candidates/routine.h"

ROUTINE_BEGIN(TooLong)
  xor %eax, %eax
  .rept 900
  add %eax, %eax
  .endr
  ret
ROUTINE_END(TooLong)
