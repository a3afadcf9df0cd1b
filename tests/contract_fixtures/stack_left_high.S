// A routine that breaks the calling contract on every test case: it returns with the stack pointer
// 8 bytes high (on x86-64 a `ret $8` where the caller removes nothing; on 32-bit x86 it removes 8
// bytes more than its arguments).
//
// searchbench-routine: label=AbiStkHi answer=position main-past=none pattern-past=0 patterns=all
// needs=none
#include "candidates/routine.h"

ROUTINE_BEGIN(AbiStkHi)
  xor %eax, %eax
#if defined(__x86_64__)
  ret $8
#elif defined(__i386__)
  ret $16
#else
#error "written for x86"
#endif
ROUTINE_END(AbiStkHi)
