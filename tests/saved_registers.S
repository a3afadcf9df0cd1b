// CallWithMarkedRegisters(routine, a, b, c, arguments): calls routine(a, b, c) with a known value in every
// register the caller keeps across a call, and in a few that the length routine promises to leave
// alone, and sets one bit of MarkedRegisterChanges for each of them that differs afterwards. It
// returns the routine's result. `arguments` (0 to 3) is how many of a, b and c the routine takes:
// on i386 it removes them itself, so only those are passed; on x86-64 it ignores the others.
// ChangeMarkedRegisters changes every register the call marks, and nothing else: the check of
// the check.
//
// Bits, x86-64: 0 rbx, 1 rbp, 2 r12, 3 r13, 4 r14, 5 r15, 6 rsi, 7 rdi (Windows only: System V
// passes arguments in them), 8 r10, 9 r11, 10 xmm0, 11 xmm1, 12 to 21 xmm6 to xmm15 (Windows
// only). i386: 0 ebx, 1 ebp, 2 esi, 3 edi.
#if defined(_WIN32) && defined(__i386__)
#define CALL_WITH_MARKED_REGISTERS _CallWithMarkedRegisters
#define MARKED_REGISTER_CHANGES _MarkedRegisterChanges
#define CHANGE_MARKED_REGISTERS _ChangeMarkedRegisters
#else
#define CALL_WITH_MARKED_REGISTERS CallWithMarkedRegisters
#define MARKED_REGISTER_CHANGES MarkedRegisterChanges
#define CHANGE_MARKED_REGISTERS ChangeMarkedRegisters
#endif

  .data
  .balign 16
  .globl MARKED_REGISTER_CHANGES
MARKED_REGISTER_CHANGES:
  .long 0
  .balign 16
// Marks for the vector registers: sixteen distinct bytes each.
VectorMarks:
  .irp k, 0,1,6,7,8,9,10,11,12,13,14,15
  .byte 0x10+\k, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xa9, 0xba, 0xcb, 0xdc, 0xed
  .byte 0xfe, 0x0f+\k
  .endr

  .text
  .globl CALL_WITH_MARKED_REGISTERS
#if !defined(_WIN32)
  .type CALL_WITH_MARKED_REGISTERS, @function
#endif

#if defined(__x86_64__)
#define MARK(register, k) movabs $0x5a5a5a5a00000000+0x1111*(k+1), register
// Sets bit k of ecx when `register` no longer holds its mark (rdx and r8d clobbered).
#define CHECK(register, k) \
  MARK(%rdx, k); \
  xor %r8d, %r8d; \
  cmp %rdx, register; \
  setne %r8b; \
  shl $k, %r8d; \
  or %r8d, %ecx
// The mark of vector register n sits in VectorMarks at `slot`.
#define CHECK_VECTOR(register, slot, k) \
  movdqu VectorMarks+16*slot(%rip), %xmm2; \
  pcmpeqb register, %xmm2; \
  pmovmskb %xmm2, %edx; \
  xor %r8d, %r8d; \
  cmp $0xffff, %edx; \
  setne %r8b; \
  shl $k, %r8d; \
  or %r8d, %ecx

#if defined(_WIN32)
// (rcx, rdx, r8, r9). Eight registers saved, then 32 bytes of home space, 160 for xmm6 to xmm15,
// and 8 that bring the stack to a 16-byte boundary.
#define FRAME 200
#define XMM_AREA 32
  .seh_proc CALL_WITH_MARKED_REGISTERS
CALL_WITH_MARKED_REGISTERS:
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
  mov %r9, %r8
  MARK(%rsi, 6)
  MARK(%rdi, 7)
  .irp n, 6,7,8,9,10,11,12,13,14,15
  movdqu VectorMarks+16*(\n-4)(%rip), %xmm\n
  .endr
#else
// System V: (rdi, rsi, rdx, rcx). Six registers saved, and 8 bytes that bring the stack to a
// 16-byte boundary.
CALL_WITH_MARKED_REGISTERS:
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
  mov %rcx, %rdx
#endif
  MARK(%rbx, 0)
  MARK(%rbp, 1)
  MARK(%r12, 2)
  MARK(%r13, 3)
  MARK(%r14, 4)
  MARK(%r15, 5)
  MARK(%r10, 8)
  MARK(%r11, 9)
  movdqu VectorMarks(%rip), %xmm0
  movdqu VectorMarks+16(%rip), %xmm1
  call *%rax
  xor %ecx, %ecx
  CHECK(%rbx, 0)
  CHECK(%rbp, 1)
  CHECK(%r12, 2)
  CHECK(%r13, 3)
  CHECK(%r14, 4)
  CHECK(%r15, 5)
  CHECK(%r10, 8)
  CHECK(%r11, 9)
  CHECK_VECTOR(%xmm0, 0, 10)
  CHECK_VECTOR(%xmm1, 1, 11)
#if defined(_WIN32)
  CHECK(%rsi, 6)
  CHECK(%rdi, 7)
  CHECK_VECTOR(%xmm6, 2, 12)
  CHECK_VECTOR(%xmm7, 3, 13)
  CHECK_VECTOR(%xmm8, 4, 14)
  CHECK_VECTOR(%xmm9, 5, 15)
  CHECK_VECTOR(%xmm10, 6, 16)
  CHECK_VECTOR(%xmm11, 7, 17)
  CHECK_VECTOR(%xmm12, 8, 18)
  CHECK_VECTOR(%xmm13, 9, 19)
  CHECK_VECTOR(%xmm14, 10, 20)
  CHECK_VECTOR(%xmm15, 11, 21)
  mov %ecx, MARKED_REGISTER_CHANGES(%rip)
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
  mov %ecx, MARKED_REGISTER_CHANGES(%rip)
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
// cdecl: (routine, a, b, c, arguments) above the return address; after the four saves at 20(%esp)
// on. The routine removes the arguments it takes, the first `arguments` of a, b and c.
#define MARK(register, k) mov $0x5a5a0000+0x1111*(k+1), register
#define CHECK(register, k) \
  xor %edx, %edx; \
  cmp $0x5a5a0000+0x1111*(k+1), register; \
  setne %dl; \
  shl $k, %edx; \
  or %edx, %ecx
CALL_WITH_MARKED_REGISTERS:
  push %ebx
  push %ebp
  push %esi
  push %edi
  mov 20(%esp), %eax
  lea 24(%esp), %edx  // a, then b and c
  mov 36(%esp), %ecx
  cmp $3, %ecx
  jb 1f
  pushl 8(%edx)
1:
  cmp $2, %ecx
  jb 2f
  pushl 4(%edx)
2:
  cmp $1, %ecx
  jb 3f
  pushl (%edx)
3:
  MARK(%ebx, 0)
  MARK(%ebp, 1)
  MARK(%esi, 2)
  MARK(%edi, 3)
  call *%eax
  xor %ecx, %ecx
  CHECK(%ebx, 0)
  CHECK(%ebp, 1)
  CHECK(%esi, 2)
  CHECK(%edi, 3)
  mov %ecx, MARKED_REGISTER_CHANGES
  pop %edi
  pop %esi
  pop %ebp
  pop %ebx
  ret
#else
#error "the register check is written for x86"
#endif
#if !defined(_WIN32)
  .size CALL_WITH_MARKED_REGISTERS, . - CALL_WITH_MARKED_REGISTERS
#endif

  .globl CHANGE_MARKED_REGISTERS
#if !defined(_WIN32)
  .type CHANGE_MARKED_REGISTERS, @function
#endif
CHANGE_MARKED_REGISTERS:
#if defined(__x86_64__)
  .irp r, rbx,rbp,r12,r13,r14,r15,r10,r11
  not %\r
  .endr
  pcmpeqb %xmm0, %xmm0
  pcmpeqb %xmm1, %xmm1
#if defined(_WIN32)
  not %rsi
  not %rdi
  .irp n, 6,7,8,9,10,11,12,13,14,15
  pcmpeqb %xmm\n, %xmm\n
  .endr
#endif
#else
  .irp r, ebx,ebp,esi,edi
  not %\r
  .endr
#endif
  ret

#if !defined(_WIN32)
  .size CHANGE_MARKED_REGISTERS, . - CHANGE_MARKED_REGISTERS
  .section .note.GNU-stack, "", @progbits
#endif
