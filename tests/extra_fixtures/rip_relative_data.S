// Must be rejected by the placement check: it reads a cell relative to the instruction pointer,
// so a copy of it in the code slot reads some other place.
//
// searchbench-routine: label=RipData answer=position main-past=none pattern-past=none
// patterns=all needs=none
#include "candidates/routine.h"

ROUTINE_BEGIN(RipData)
  mov PatternLengthCell(%rip), %eax
  ret
ROUTINE_END(RipData)
