// A routine that breaks the calling contract on every test case: it stops at a breakpoint (int3).
//
// searchbench-routine: label=Trap answer=position main-past=none pattern-past=0 patterns=all
// needs=none
#include "candidates/routine.h"

ROUTINE_BEGIN(Trap)
#if defined(__x86_64__)
  int3
  xor %eax, %eax
  ROUTINE_RETURN
#elif defined(__i386__)
  int3
  xor %eax, %eax
  ROUTINE_RETURN
#else
#error "written for x86"
#endif
ROUTINE_END(Trap)
