// A routine that breaks the calling contract on every test case: it reads through a null pointer.
//
// searchbench-routine: label=NullRead answer=position main-past=none pattern-past=0 patterns=all
// needs=none
#include "candidates/routine.h"

ROUTINE_BEGIN(NullRead)
#if defined(__x86_64__)
  xor %eax, %eax
  mov (%rax), %eax
  xor %eax, %eax
  ROUTINE_RETURN
#elif defined(__i386__)
  xor %eax, %eax
  mov (%eax), %eax
  xor %eax, %eax
  ROUTINE_RETURN
#else
#error "written for x86"
#endif
ROUTINE_END(NullRead)
