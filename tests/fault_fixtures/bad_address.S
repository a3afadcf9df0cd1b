// A routine that faults on every pattern longer than 4 bytes (the Medium test case on):
// a read of address 16, where nothing is mapped.
// On shorter patterns it answers 0 at once, outside its declared lengths.
//
// searchbench-routine: label=FaultSeg answer=position main-past=none pattern-past=0 patterns=5-255
// needs=none
#include "candidates/routine.h"

ROUTINE_BEGIN(FaultSeg)
#if defined(__x86_64__)
  cmpb $0, 1(ROUTINE_PATTERN)
  je .Lanswer
  cmpb $0, 2(ROUTINE_PATTERN)
  je .Lanswer
  cmpb $0, 3(ROUTINE_PATTERN)
  je .Lanswer
  cmpb $0, 4(ROUTINE_PATTERN)
  je .Lanswer
  mov 0x10, %eax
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
  mov 0x10, %eax
.Lanswer:
  xor %eax, %eax
  ROUTINE_RETURN
#else
#error "written for x86"
#endif
ROUTINE_END(FaultSeg)
