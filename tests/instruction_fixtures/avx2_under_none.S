// Must fail the instruction check: a 32-byte compare of AVX2, under needs=none.
//
// searchbench-routine: label=UndAvx2 answer=position main-past=none pattern-past=none patterns=all
// needs=none
#include "candidates/routine.h"

ROUTINE_BEGIN(UndAvx2)
  vpcmpeqb %ymm0, %ymm1, %ymm2
  xor %eax, %eax
  ROUTINE_RETURN
ROUTINE_END(UndAvx2)
