// A routine that breaks the calling contract on every test case: it returns with the x87 control
// word rounding toward zero.
//
// searchbench-routine: label=AbiX87 answer=position main-past=none pattern-past=0 patterns=all
// needs=none
#include "candidates/routine.h"

ROUTINE_BEGIN(AbiX87)
#if defined(__x86_64__)
  sub $8, %rsp
  fnstcw (%rsp)
  orw $0xc00, (%rsp)
  fldcw (%rsp)
  add $8, %rsp
  xor %eax, %eax
  ROUTINE_RETURN
#elif defined(__i386__)
  sub $4, %esp
  fnstcw (%esp)
  orw $0xc00, (%esp)
  fldcw (%esp)
  add $4, %esp
  xor %eax, %eax
  ROUTINE_RETURN
#else
#error "written for x86"
#endif
ROUTINE_END(AbiX87)
