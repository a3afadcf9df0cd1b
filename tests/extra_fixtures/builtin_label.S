// Must be rejected when CMake configures: its label is one of the nine's.
//
// searchbench-routine: label=InstrVq answer=position main-past=none pattern-past=none
// patterns=all needs=none
#include "candidates/routine.h"

ROUTINE_BEGIN(InstrVq)
  xor %eax, %eax
  ROUTINE_RETURN
ROUTINE_END(InstrVq)
