// A routine that keeps the calling contract though it leaves every exception flag of the MXCSR
// set (bits 0 to 5): a division by zero, every exception masked, sets one, and the rest are set by
// hand; then a plain search. The flags are any routine's to set; only the controls are the
// caller's.
//
// searchbench-routine: label=MxcsrFlg answer=position main-past=0 pattern-past=0 patterns=all
// needs=none
#include "candidates/routine.h"
#include "tests/contract_fixtures/plain_search.inc"

ROUTINE_BEGIN(MxcsrFlg)
  xorps %xmm0, %xmm0
  mov $1, %eax
  cvtsi2ss %eax, %xmm1
  divss %xmm0, %xmm1
#if defined(__x86_64__)
  sub $8, %rsp
  stmxcsr (%rsp)
  orl $0x3f, (%rsp)
  ldmxcsr (%rsp)
  add $8, %rsp
#elif defined(__i386__)
  sub $4, %esp
  stmxcsr (%esp)
  orl $0x3f, (%esp)
  ldmxcsr (%esp)
  add $4, %esp
#else
#error "written for x86"
#endif
  PLAIN_SEARCH
ROUTINE_END(MxcsrFlg)
