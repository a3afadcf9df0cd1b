// Must fail the instruction check: a shift of BMI2, under needs=avx2.
//
// searchbench-routine: label=UndBmi2 answer=position main-past=none pattern-past=none patterns=all
// needs=avx2
#include "candidates/routine.h"

ROUTINE_BEGIN(UndBmi2)
  shlx %eax, %ecx, %edx
  xor %eax, %eax
  ROUTINE_RETURN
ROUTINE_END(UndBmi2)
