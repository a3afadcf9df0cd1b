// A routine that breaks the calling contract on every test case: it never returns: a jump to
// itself.
//
// searchbench-routine: label=Hang answer=position main-past=none pattern-past=0 patterns=all
// needs=none
#include "candidates/routine.h"

ROUTINE_BEGIN(Hang)
#if defined(__x86_64__)
1:
  jmp 1b
#elif defined(__i386__)
1:
  jmp 1b
#else
#error "written for x86"
#endif
ROUTINE_END(Hang)
