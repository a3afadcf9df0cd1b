// A routine that breaks the calling contract on every test case: it changes rbp (ebp on 32-bit
// x86), which the caller keeps.
//
// searchbench-routine: label=AbiRbp answer=position main-past=none pattern-past=0 patterns=all
// needs=none
#include "candidates/routine.h"

ROUTINE_BEGIN(AbiRbp)
#if defined(__x86_64__)
  xor %ebp, %ebp
  xor %eax, %eax
  ROUTINE_RETURN
#elif defined(__i386__)
  xor %ebp, %ebp
  xor %eax, %eax
  ROUTINE_RETURN
#else
#error "written for x86"
#endif
ROUTINE_END(AbiRbp)
