// Must be rejected by the placement check: a direct call, relative to the routine's position,
// misses its target from the code slot; the only way out is the absolute pointer cell.
//
// searchbench-routine: label=CallsOut answer=position main-past=3 pattern-past=3 patterns=all
// needs=none
#include "candidates/routine.h"

ROUTINE_BEGIN(CallsOut)
  mov ROUTINE_PATTERN, %rdx
  mov ROUTINE_MAIN_TEXT, %rsi
  mov $1, %edi
  call ReferenceFind
  ret
ROUTINE_END(CallsOut)
