// Must be rejected by the placement check: too long for the code slot, and written without
// ROUTINE_END, so that its symbol has no size; the check measures it to its last instruction.
//
// searchbench-routine: label=NoSize answer=position main-past=none pattern-past=none
// patterns=all needs=none
#include "candidates/routine.h"

ROUTINE_BEGIN(NoSize)
  xor %eax, %eax
  .rept 900
  add %eax, %eax
  .endr
  ret
