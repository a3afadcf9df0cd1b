// Must be rejected when CMake reads its declaration: it names a property the step test does not
// know (a misspelt vector-scan:32).
//
// searchbench-routine: label=BadProp answer=position main-past=none pattern-past=none
// patterns=all needs=avx2 properties=vector-scna:32
#include "candidates/routine.h"

ROUTINE_BEGIN(BadProp)
  xor %eax, %eax
  ROUTINE_RETURN
ROUTINE_END(BadProp)
