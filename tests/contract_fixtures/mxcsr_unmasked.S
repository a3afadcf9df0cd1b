// A routine that breaks the calling contract on every test case: it returns with every MXCSR
// exception unmasked.
//
// searchbench-routine: label=AbiUnmsk answer=position main-past=none pattern-past=0 patterns=all
// needs=none
#include "candidates/routine.h"

ROUTINE_BEGIN(AbiUnmsk)
#if defined(__x86_64__)
  sub $8, %rsp
  stmxcsr (%rsp)
  andl $~0x1f80, (%rsp)
  ldmxcsr (%rsp)
  add $8, %rsp
  xor %eax, %eax
  ROUTINE_RETURN
#elif defined(__i386__)
  sub $4, %esp
  stmxcsr (%esp)
  andl $~0x1f80, (%esp)
  ldmxcsr (%esp)
  add $4, %esp
  xor %eax, %eax
  ROUTINE_RETURN
#else
#error "written for x86"
#endif
ROUTINE_END(AbiUnmsk)
