// CheckedCall: see checked_call.h. Everything the routine may break is kept off its reach: the
// caller's registers are saved on the thunk's stack below the routine's frame, and the stack
// pointer to come back to in CheckedCall_State, so that neither the registers nor the stack
// pointer the routine leaves are needed to return.
#include "harness/guard/checked_call.h"

#if defined(_WIN32) && defined(__i386__)
#define CHECKED_CALL _CheckedCall
#define CHECKED_STATE _CheckedCall_State
#define REGISTER_MARKS _CheckedCall_RegisterMarks
#define VECTOR_MARKS _CheckedCall_VectorMarks
#else
#define CHECKED_CALL CheckedCall
#define CHECKED_STATE CheckedCall_State
#define REGISTER_MARKS CheckedCall_RegisterMarks
#define VECTOR_MARKS CheckedCall_VectorMarks
#endif

#if defined(_WIN32)
  .section .rdata, "dr"
#else
  .section .rodata
#endif
  .balign 16
  .globl REGISTER_MARKS
REGISTER_MARKS:
  .irp k, 1,2,3,4,5,6,7,8
  .quad 0x5a5a5a5a00000000 + 0x11111 * \k
  .endr
  .globl VECTOR_MARKS
VECTOR_MARKS:
  .irp k, 0,1,2,3,4,5,6,7,8,9
  .byte 0x10+\k, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xa9, 0xba, 0xcb, 0xdc, 0xed
  .byte 0xfe, 0x0f+\k
  .endr

#if defined(_WIN32)
  .bss
#else
  .section .bss
#endif
  .balign 16
  .globl CHECKED_STATE
CHECKED_STATE:
  .space CHECKED_STATE_SIZE

  .text
  .globl CHECKED_CALL
#if !defined(_WIN32)
  .type CHECKED_CALL, @function
#endif
  .p2align 4

#if defined(__x86_64__)
#define STATE(field) CHECKED_STATE+field(%rip)
#define MARK(register, k) mov REGISTER_MARKS+8*k(%rip), register
#define KEEP(register, k) mov register, STATE(CHECKED_REGISTERS_AFTER+8*k)

#if defined(_WIN32)
// (rcx: entry, rdx: the main text, r8: the pattern). Eight registers saved, then 32 bytes of home
// space for the routine, 160 for xmm6 to xmm15 and 8 that bring the stack to a 16-byte boundary.
#define FRAME 200
#define XMM_AREA 32
  .seh_proc CHECKED_CALL
CHECKED_CALL:
  push %rbx
  .seh_pushreg %rbx
  push %rbp
  .seh_pushreg %rbp
  push %rsi
  .seh_pushreg %rsi
  push %rdi
  .seh_pushreg %rdi
  push %r12
  .seh_pushreg %r12
  push %r13
  .seh_pushreg %r13
  push %r14
  .seh_pushreg %r14
  push %r15
  .seh_pushreg %r15
  sub $FRAME, %rsp
  .seh_stackalloc FRAME
  .irp n, 6,7,8,9,10,11,12,13,14,15
  movdqa %xmm\n, XMM_AREA+16*(\n-6)(%rsp)
  .seh_savexmm %xmm\n, XMM_AREA+16*(\n-6)
  .endr
  .seh_endprologue
  mov %rcx, %rax
  mov %rdx, %rcx
  mov %r8, %rdx
  MARK(%rsi, 2)
  MARK(%rdi, 3)
  .irp n, 6,7,8,9,10,11,12,13,14,15
  movdqu VECTOR_MARKS+16*(\n-6)(%rip), %xmm\n
  .endr
#else
// System V (rdi: entry, rsi: the main text, rdx: the pattern). Six registers saved and 8 bytes
// that bring the stack to a 16-byte boundary.
CHECKED_CALL:
  push %rbx
  push %rbp
  push %r12
  push %r13
  push %r14
  push %r15
  sub $8, %rsp
  mov %rdi, %rax
  mov %rsi, %rdi
  mov %rdx, %rsi
#endif
  mov %rsp, STATE(CHECKED_SAVED_SP)
  stmxcsr STATE(CHECKED_MXCSR_BEFORE)
  fnstcw STATE(CHECKED_X87_BEFORE)
  MARK(%rbx, 0)
  MARK(%rbp, 1)
  MARK(%r12, 4)
  MARK(%r13, 5)
  MARK(%r14, 6)
  MARK(%r15, 7)
  call *%rax
  mov %rsp, STATE(CHECKED_SP_AFTER)
  KEEP(%rbx, 0)
  KEEP(%rbp, 1)
  KEEP(%r12, 4)
  KEEP(%r13, 5)
  KEEP(%r14, 6)
  KEEP(%r15, 7)
#if defined(_WIN32)
  KEEP(%rsi, 2)
  KEEP(%rdi, 3)
  .irp n, 6,7,8,9,10,11,12,13,14,15
  movdqu %xmm\n, STATE(CHECKED_VECTORS_AFTER+16*(\n-6))
  .endr
#endif
  mov STATE(CHECKED_SAVED_SP), %rsp
  pushfq
  pop %rcx
  mov %rcx, STATE(CHECKED_FLAGS_AFTER)
  stmxcsr STATE(CHECKED_MXCSR_AFTER)
  fnstcw STATE(CHECKED_X87_AFTER)
  cld
  ldmxcsr STATE(CHECKED_MXCSR_BEFORE)
  fldcw STATE(CHECKED_X87_BEFORE)
#if defined(_WIN32)
  .irp n, 6,7,8,9,10,11,12,13,14,15
  movdqa XMM_AREA+16*(\n-6)(%rsp), %xmm\n
  .endr
  add $FRAME, %rsp
  pop %r15
  pop %r14
  pop %r13
  pop %r12
  pop %rdi
  pop %rsi
  pop %rbp
  pop %rbx
  ret
  .seh_endproc
#else
  add $8, %rsp
  pop %r15
  pop %r14
  pop %r13
  pop %r12
  pop %rbp
  pop %rbx
  ret
#endif

#elif defined(__i386__)
// cdecl (entry, the main text, the pattern on the stack); the routine takes its two arguments
// from the stack and removes them. The state is reached through ecx: by its address on Windows,
// through the global offset table on Linux, where the code may be position-independent.
#if defined(_WIN32)
#define STATE_BASE(register) mov $CHECKED_STATE, register
#define STATE(field) CHECKED_STATE+field
#else
#define STATE_BASE(register) \
  call 1f; \
1: \
  pop register; \
  add $_GLOBAL_OFFSET_TABLE_+(.-1b), register
#define STATE(field) CHECKED_STATE@GOTOFF+field(%ecx)
#endif
#define MARK(register, k) mov $(0x11111 * (k + 1)), register
#define KEEP(register, k) mov register, STATE(CHECKED_REGISTERS_AFTER+8*k)
CHECKED_CALL:
  push %ebx
  push %esi
  push %edi
  push %ebp
  STATE_BASE(%ecx)
  mov 20(%esp), %eax
  pushl 28(%esp)  // the pattern
  pushl 28(%esp)  // the main text
  lea 8(%esp), %edx  // where the routine must leave the stack pointer, its arguments removed
  mov %edx, STATE(CHECKED_SAVED_SP)
  stmxcsr STATE(CHECKED_MXCSR_BEFORE)
  fnstcw STATE(CHECKED_X87_BEFORE)
  MARK(%ebx, 0)
  MARK(%ebp, 1)
  MARK(%esi, 2)
  MARK(%edi, 3)
  call *%eax
  mov %eax, %edx  // the result, kept in edx meanwhile
  STATE_BASE(%ecx)
  mov %esp, STATE(CHECKED_SP_AFTER)
  KEEP(%ebx, 0)
  KEEP(%ebp, 1)
  KEEP(%esi, 2)
  KEEP(%edi, 3)
  mov STATE(CHECKED_SAVED_SP), %esp
  pushfl
  pop %eax
  mov %eax, STATE(CHECKED_FLAGS_AFTER)
  stmxcsr STATE(CHECKED_MXCSR_AFTER)
  fnstcw STATE(CHECKED_X87_AFTER)
  cld
  ldmxcsr STATE(CHECKED_MXCSR_BEFORE)
  fldcw STATE(CHECKED_X87_BEFORE)
  mov %edx, %eax
  pop %ebp
  pop %edi
  pop %esi
  pop %ebx
  ret
#else
#error "the checking call is written for x86 only"
#endif

#if !defined(_WIN32)
  .size CHECKED_CALL, . - CHECKED_CALL
  .section .note.GNU-stack, "", @progbits
#endif
