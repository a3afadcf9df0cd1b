// Must be rejected by the placement check when built with one of the defines below: an
// instruction that does nothing, which the digests would time as part of the routine. Built with
// none, the routine has an addition and a jump that do something, and passes.
#include "candidates/routine.h"

ROUTINE_BEGIN(DeadCode)
  mov ROUTINE_MAIN_TEXT, %rax
#if defined(ADDS_ZERO)
  add $0, %rax
#elif defined(SUBTRACTS_ZERO)
  subl $0, (%rax)
#elif defined(JUMPS_TO_NEXT)
  jmp 1f
1:
#elif defined(BRANCHES_TO_NEXT)
  test %eax, %eax
  jz 1f
1:
#else
  add $1, %rax
  test %eax, %eax
  jz 1f
  inc %rax
1:
#endif
  ret
ROUTINE_END(DeadCode)
