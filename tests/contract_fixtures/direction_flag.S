// A routine that breaks the calling contract on every test case: it returns with the direction flag
// set.
//
// searchbench-routine: label=AbiStd answer=position main-past=none pattern-past=0 patterns=all
// needs=none
#include "candidates/routine.h"

ROUTINE_BEGIN(AbiStd)
#if defined(__x86_64__)
  std
  xor %eax, %eax
  ROUTINE_RETURN
#elif defined(__i386__)
  std
  xor %eax, %eax
  ROUTINE_RETURN
#else
#error "written for x86"
#endif
ROUTINE_END(AbiStd)
