// Must be rejected by the placement check when built with one of the defines below: an
// instruction that does nothing, which the digests would time as part of the routine. Built with
// none, the routine has look-alikes that do something (an addition, a jump, a 32-bit move to
// itself, which clears the upper half, a VEX move to itself, which clears the upper lanes), and
// passes.
#include "candidates/routine.h"

ROUTINE_BEGIN(DeadCode)
  mov ROUTINE_MAIN_TEXT, %rax
#if defined(ADDS_ZERO)
  add $0, %rax
#elif defined(SUBTRACTS_ZERO)
  subl $0, (%rax)
#elif defined(JUMPS_TO_NEXT)
  jmp 1f
1:
#elif defined(BRANCHES_TO_NEXT)
  test %eax, %eax
  jz 1f
1:
#elif defined(LEA_OF_ITSELF)
  lea (%rdi), %rdi
#elif defined(LEA_OF_ITSELF_PLUS_ZERO)
  .byte 0x48, 0x8d, 0x49, 0x00  // lea 0x0(%rcx), %rcx: the assembler drops a written 0
#elif defined(MOVES_TO_ITSELF)
  mov %rdx, %rdx
#elif defined(VECTOR_MOVES_TO_ITSELF)
  movdqa %xmm3, %xmm3
#elif defined(EXCHANGES_WITH_ITSELF)
  xchg %rcx, %rcx
#elif defined(ORS_ZERO)
  or $0, %rax
#elif defined(XORS_ZERO)
  xorl $0, (%rax)
#elif defined(ANDS_ALL_ONES)
  and $-1, %rax
#elif defined(SHIFTS_BY_ZERO)
  shl $0, %rax
#else
  add $1, %rax
  test %eax, %eax
  jz 1f
  inc %rax
1:
  mov %eax, %eax
  lea 1(%rax), %rax
  lea (%rax,%rcx), %rax
  vmovdqa %xmm3, %xmm3
  shl $1, %rax
  or $1, %rax
#endif
  ret
ROUTINE_END(DeadCode)
