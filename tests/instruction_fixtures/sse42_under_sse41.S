// Must fail the instruction check: a string compare of SSE4.2, under needs=sse4.1.
//
// searchbench-routine: label=UndSse42 answer=position main-past=none pattern-past=none patterns=all
// needs=sse4.1
#include "candidates/routine.h"

ROUTINE_BEGIN(UndSse42)
  pcmpistri $0x0c, %xmm1, %xmm0
  xor %eax, %eax
  ROUTINE_RETURN
ROUTINE_END(UndSse42)
