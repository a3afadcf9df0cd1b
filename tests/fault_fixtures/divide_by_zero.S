// A routine that faults on every pattern longer than 4 bytes (the Medium test case on):
// an integer division by zero.
// On shorter patterns it answers 0 at once, outside its declared lengths.
//
// searchbench-routine: label=FaultDiv answer=position main-past=none pattern-past=0 patterns=5-255
// needs=none
#include "candidates/routine.h"

ROUTINE_BEGIN(FaultDiv)
#if defined(__x86_64__)
  cmpb $0, 1(ROUTINE_PATTERN)
  je .Lanswer
  cmpb $0, 2(ROUTINE_PATTERN)
  je .Lanswer
  cmpb $0, 3(ROUTINE_PATTERN)
  je .Lanswer
  cmpb $0, 4(ROUTINE_PATTERN)
  je .Lanswer
  xor %ecx, %ecx
  xor %edx, %edx
  div %ecx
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
  xor %ecx, %ecx
  xor %edx, %edx
  div %ecx
.Lanswer:
  xor %eax, %eax
  ROUTINE_RETURN
#else
#error "written for x86"
#endif
ROUTINE_END(FaultDiv)
