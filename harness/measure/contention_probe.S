// The contention probe: a fixed stretch of work that needs the core's own execution resources,
// timed in every precise round beside the ruler's rungs. Each step issues two vector loads, two
// scalar loads, four vector adds and two scalar adds, none waiting on the step before but through
// its own register, so that the core retires several instructions a cycle while nothing else
// runs on it. Whatever shares the core (the host's other hardware thread, another guest) takes
// issue slots, load ports and adders from it, and the probe slows; the ruler's chain of dependent
// adds, one a cycle, does not. The loads read the stack above the return address, which is
// always readable. The answer is 0.
//
// Registers (all free in every calling convention here): ecx the steps left, eax and edx the
// scalar sums, xmm0 to xmm3 the vector sums, xmm4 and xmm5 the loaded words.
#include "candidates/routine.h"

#define PROBE_STEPS 256

#if defined(__x86_64__)
#define PROBE_STACK %rsp
#else
#define PROBE_STACK %esp
#endif

ROUTINE_BEGIN(ContentionProbe)
  // Fresh sums: zeroing idioms, which no execution unit waits on.
  xor %eax, %eax
  xor %edx, %edx
  pxor %xmm0, %xmm0
  pxor %xmm1, %xmm1
  pxor %xmm2, %xmm2
  pxor %xmm3, %xmm3
  mov $PROBE_STEPS, %ecx
.Lprobe_step:
  // Two vector and two scalar loads, independent of every sum.
  movdqu (PROBE_STACK), %xmm4
  movdqu 16(PROBE_STACK), %xmm5
  add (PROBE_STACK), %eax
  add 4(PROBE_STACK), %edx
  // Four vector adds, one per sum.
  paddd %xmm4, %xmm0
  paddd %xmm5, %xmm1
  paddd %xmm4, %xmm2
  paddd %xmm5, %xmm3
  dec %ecx
  jnz .Lprobe_step
  // The answer.
  xor %eax, %eax
  ROUTINE_RETURN
ROUTINE_END(ContentionProbe)
