// InstrVdx: the reference search timed as a candidate, position form. It reads
// ReferencePointerCell, calls the routine there with (1, main text, pattern) and returns that
// result unchanged, -1 included. It reaches ReferenceFind only through the absolute cell: a direct
// call would be relative to the code slot.
#include "candidates/routine.h"

ROUTINE_BEGIN(InstrVdx)
#if defined(__x86_64__)
#if defined(_WIN32)
  // Windows x64: arguments in rcx, rdx, r8; the caller gives the callee 32 bytes of home space and
  // calls with the stack 16-byte aligned (8 more for that).
#define CALL_ARGUMENT_1 %ecx
#define CALL_ARGUMENT_2 %rdx
#define CALL_ARGUMENT_3 %r8
#define CALL_FRAME 40
#else
  // System V: arguments in rdi, rsi, rdx; the call with the stack 16-byte aligned.
#define CALL_ARGUMENT_1 %edi
#define CALL_ARGUMENT_2 %rsi
#define CALL_ARGUMENT_3 %rdx
#define CALL_FRAME 8
#endif
  sub $CALL_FRAME, %rsp
  // (1, main text, pattern): the pattern moves first, since its register is the main text's next.
  mov ROUTINE_PATTERN, CALL_ARGUMENT_3
  mov ROUTINE_MAIN_TEXT, CALL_ARGUMENT_2
  mov $1, CALL_ARGUMENT_1
  movabs $ReferencePointerCell, %rax
  call *(%rax)
  // A 32-bit result at address width: -1 stays -1.
  cltq
  add $CALL_FRAME, %rsp
  ROUTINE_RETURN
#elif defined(__i386__)
  // ReferenceFind removes its three arguments itself; this routine removes its own two.
  pushl 8(%esp)
  pushl 8(%esp)
  pushl $1
  call *ROUTINE_DATA(ReferencePointerCell)
  ROUTINE_RETURN
#else
#error "InstrVdx is written for x86"
#endif
ROUTINE_END(InstrVdx)
