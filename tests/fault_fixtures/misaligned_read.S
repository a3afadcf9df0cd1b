// A routine that faults on every pattern longer than 4 bytes (the Medium test case on):
// a misaligned read with alignment checking on (the AC flag): a bus error where the
// system checks alignment; elsewhere the read passes and the flag is cleared again.
// On shorter patterns it answers 0 at once, outside its declared lengths.
//
// searchbench-routine: label=FaultBus answer=position main-past=none pattern-past=0 patterns=5-255
// needs=none
#include "candidates/routine.h"

ROUTINE_BEGIN(FaultBus)
#if defined(__x86_64__)
  cmpb $0, 1(ROUTINE_PATTERN)
  je .Lanswer
  cmpb $0, 2(ROUTINE_PATTERN)
  je .Lanswer
  cmpb $0, 3(ROUTINE_PATTERN)
  je .Lanswer
  cmpb $0, 4(ROUTINE_PATTERN)
  je .Lanswer
  pushfq
  orl $0x40000, (%rsp)     // AC
  popfq
  mov -7(%rsp), %eax        // 4 bytes at an address that is not a multiple of 4
  pushfq
  andl $~0x40000, (%rsp)
  popfq
.Lanswer:
  xor %eax, %eax
  ROUTINE_RETURN
#elif defined(__i386__)
  mov 8(%esp), %eax
  cmpb $0, 1(%eax)
  je .Lanswer
  cmpb $0, 2(%eax)
  je .Lanswer
  cmpb $0, 3(%eax)
  je .Lanswer
  cmpb $0, 4(%eax)
  je .Lanswer
  pushfl
  orl $0x40000, (%esp)     // AC
  popfl
  mov -7(%esp), %eax        // 4 bytes at an address that is not a multiple of 4
  pushfl
  andl $~0x40000, (%esp)
  popfl
.Lanswer:
  xor %eax, %eax
  ROUTINE_RETURN
#else
#error "written for x86"
#endif
ROUTINE_END(FaultBus)
