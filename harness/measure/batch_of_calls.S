// BatchOfCalls: see batch_of_calls.h. The routine starts a page and its loop the next 64-byte
// line, at the same place in a page in every build; the padding before the loop is int3, never
// run, so that every assembler fills alike. The caller's registers are saved before the loop and
// restored after it, once per batch.
#include "harness/measure/batch_of_calls.h"

#if defined(_WIN32) && defined(__i386__)
#define BATCH_OF_CALLS _BatchOfCalls
#else
#define BATCH_OF_CALLS BatchOfCalls
#endif

// Before the loop: no bits differed yet; no calls, no loop. The loop starts a 64-byte line.
.macro ENTER_LOOP
  xor %ebp, %ebp
  test %ebx, %ebx
  jz .Ldone
  jmp .Lcall
  .p2align 6, 0xcc
.endm

// After a call: the fence, the spacer chain (on eax, the result once it is compared), the fence,
// and the next call while ebx counts down.
.macro SPACE_AND_REPEAT
  lfence
  .rept SPACER_ADDS
  add $1, %eax
  .endr
  lfence
  dec %ebx
  jnz .Lcall
.endm

  .text
  .globl BATCH_OF_CALLS
#if !defined(_WIN32)
  .type BATCH_OF_CALLS, @function
#endif
  .p2align 12
#if defined(__x86_64__)
// r12: entry, r13: the main text, r14: the pattern, ebx: calls left, r15: expected, rbp: the bits
// that differed.
#if defined(_WIN32)
// Windows x64: (rcx, rdx, r8, r9d, the fifth on the stack); the routine gets its home space, and
// rsi and rdi are the caller's too.
  .seh_proc BATCH_OF_CALLS
BATCH_OF_CALLS:
  push %rbx
  .seh_pushreg %rbx
  push %rbp
  .seh_pushreg %rbp
  push %r12
  .seh_pushreg %r12
  push %r13
  .seh_pushreg %r13
  push %r14
  .seh_pushreg %r14
  push %r15
  .seh_pushreg %r15
  sub $40, %rsp
  .seh_stackalloc 40
  .seh_endprologue
  mov %rcx, %r12
  mov %rdx, %r13
  mov %r8, %r14
  mov %r9d, %ebx
  mov 128(%rsp), %r15
#define FIRST_ARGUMENT %rcx
#define SECOND_ARGUMENT %rdx
#else
// System V: (rdi, rsi, rdx, ecx, r8).
BATCH_OF_CALLS:
  push %rbx
  push %rbp
  push %r12
  push %r13
  push %r14
  push %r15
  sub $8, %rsp  // the stack at a 16-byte boundary at each call
  mov %rdi, %r12
  mov %rsi, %r13
  mov %rdx, %r14
  mov %ecx, %ebx
  mov %r8, %r15
#define FIRST_ARGUMENT %rdi
#define SECOND_ARGUMENT %rsi
#endif
  ENTER_LOOP
.Lcall:
  mov %r13, FIRST_ARGUMENT
  mov %r14, SECOND_ARGUMENT
  call *%r12
  xor %r15, %rax
  or %rax, %rbp
  SPACE_AND_REPEAT
.Ldone:
  mov %rbp, %rax
#if defined(_WIN32)
  add $40, %rsp
#else
  add $8, %rsp
#endif
  pop %r15
  pop %r14
  pop %r13
  pop %r12
  pop %rbp
  pop %rbx
  ret
#if defined(_WIN32)
  .seh_endproc
#endif

#elif defined(__i386__)
// cdecl: (entry, main text, pattern, calls, expected) on the stack. esi: entry, ebx: calls left,
// edi: expected, ebp: the bits that differed; the texts are pushed from the arguments for every
// call, and the routine removes them (callee pops).
BATCH_OF_CALLS:
  push %ebx
  push %esi
  push %edi
  push %ebp
  mov 20(%esp), %esi
  mov 32(%esp), %ebx
  mov 36(%esp), %edi
  ENTER_LOOP
.Lcall:
  pushl 28(%esp)  // the pattern
  pushl 28(%esp)  // the main text, 24(%esp) before the push
  call *%esi
  xor %edi, %eax
  or %eax, %ebp
  SPACE_AND_REPEAT
.Ldone:
  mov %ebp, %eax
  pop %ebp
  pop %edi
  pop %esi
  pop %ebx
  ret
#else
#error "the batch loop is written for x86 only"
#endif

#if !defined(_WIN32)
  .size BATCH_OF_CALLS, . - BATCH_OF_CALLS
  .section .note.GNU-stack, "", @progbits
#endif
