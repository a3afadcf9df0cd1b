// ReferenceFind(start, main text, pattern): the plain search whose answers every cell is checked
// against. It measures both texts in full with FastTextLength on every call, then:
//   start below 1: -2; the pattern not shorter than the main text: -1; start past the last place
//   the pattern fits: -2 (these tests in this order, all signed); otherwise, from offset start - 1
//   up to the last place, it tests one byte per position against the pattern's first and, only
//   where they match, compares the whole window from its last byte back to its first: the first
//   window that matches gives its 1-based position; none gives 0.
//
// It runs from its own place (InstrVdx calls it through ReferencePointerCell) and is timed there,
// so it is written in assembler: every compiler's build times the same bytes, and every program
// that links it lays them out alike, its scan loop and its window loop each at the start of a
// 64-byte line (where a compiler put them, the reference candidate's figures moved with the rest
// of the program's code).
#if defined(_WIN32) && defined(__i386__)
#define REFERENCE_FIND _ReferenceFind@12
#define FAST_TEXT_LENGTH _FastTextLength@4
#else
#define REFERENCE_FIND ReferenceFind
#define FAST_TEXT_LENGTH FastTextLength
#endif

  .text
  .globl REFERENCE_FIND
#if !defined(_WIN32)
  .type REFERENCE_FIND, @function
#endif
  .p2align 6
#if defined(__x86_64__)
// Both x86-64 conventions: the routine saves nothing on the stack. It keeps its values across the
// two length calls in registers that FastTextLength leaves alone (r10, r11 and xmm0, xmm1; it
// changes only rax, rcx, rdx, r8 and r9) and that both conventions let it change. With four
// registers pushed and popped around the search, its figures settled from run to run at one of a
// few levels about 5 cycles apart, in every cell; without them most cells hold one level.
#if defined(_WIN32)
// Windows x64: (ecx, rdx, r8). No prologue: the unwinder finds the return address at the stack
// pointer, as in a leaf routine. The length routine is called without home space and with the
// stack 8 bytes off a 16-byte boundary; it uses neither.
#define START %ecx
#define MAIN_TEXT %rdx
#define PATTERN %r8
#define LENGTH_ARGUMENT %rcx
#define SEH(directive) directive
  .seh_proc REFERENCE_FIND
#else
// System V: (edi, rsi, rdx).
#define START %edi
#define MAIN_TEXT %rsi
#define PATTERN %rdx
#define LENGTH_ARGUMENT %rdi
#define SEH(directive)
#endif
REFERENCE_FIND:
  SEH(.seh_endprologue)
  mov START, %r10d
  movq MAIN_TEXT, %xmm0
  mov PATTERN, %r11
  mov MAIN_TEXT, LENGTH_ARGUMENT
  call FAST_TEXT_LENGTH
  movd %eax, %xmm1  // M, the main text's length
  mov %r11, LENGTH_ARGUMENT
  call FAST_TEXT_LENGTH  // P, the pattern's, in eax
  movd %xmm1, %ecx  // M
  test %r10d, %r10d
  jle .Lout_of_range
  cmp %ecx, %eax
  jge .Lno_room
  sub %eax, %ecx  // M - P, the last offset the pattern fits at
  lea -1(%r10), %edx  // the first offset
  cmp %ecx, %edx
  jg .Lout_of_range
  movzbl (%r11), %r8d  // the pattern's first byte
  mov %eax, %r9d
  sub $1, %r9  // P - 1, the window's last index
  movq %xmm0, %rax  // the main text
  add %rax, %rdx  // the byte tested
  lea (%rax,%rcx), %r10  // the last byte tested
  jmp .Lscan
  .p2align 6, 0xcc  // filled with int3, never run: every assembler fills alike
.Lscan:
  cmp %r8b, (%rdx)
  je .Lwindow
.Lnext:
  add $1, %rdx
  cmp %r10, %rdx
  jbe .Lscan
  xor %eax, %eax
  ret
.Lwindow:
  mov %r9, %rax
  test %rax, %rax
  js .Lfound  // an empty pattern: the empty window matches
  jmp .Lcompare
  .p2align 6, 0xcc
.Lcompare:
  movzbl (%r11,%rax), %ecx
  cmp %cl, (%rdx,%rax)
  jne .Lnext
  sub $1, %rax
  jns .Lcompare
.Lfound:
  movq %xmm0, %rcx
  mov %rdx, %rax
  sub %rcx, %rax
  add $1, %eax
  ret
.Lno_room:
  mov $-1, %eax
  ret
.Lout_of_range:
  mov $-2, %eax
  ret
  SEH(.seh_endproc)
#elif defined(__i386__)
// Arguments on the stack; the routine removes them. After the four saves: start at 20(%esp),
// the main text at 24, the pattern at 28.
#define START_ARGUMENT 20(%esp)
#define MAIN_ARGUMENT 24(%esp)
#define PATTERN_ARGUMENT 28(%esp)
REFERENCE_FIND:
  push %ebx
  push %ebp
  push %esi
  push %edi
  mov MAIN_ARGUMENT, %ebx
  mov PATTERN_ARGUMENT, %esi
  push %ebx
  call FAST_TEXT_LENGTH  // which removes its argument
  mov %eax, %edi  // M
  push %esi
  call FAST_TEXT_LENGTH  // P, in eax
  mov START_ARGUMENT, %ebp
  test %ebp, %ebp
  jle .Lout_of_range
  cmp %edi, %eax
  jge .Lno_room
  mov %edi, %ecx
  sub %eax, %ecx  // M - P
  lea -1(%ebp), %edx  // the first offset
  cmp %ecx, %edx
  jg .Lout_of_range
  lea -1(%eax), %ebp  // P - 1
  lea (%ebx,%ecx), %edi  // the last byte tested
  add %ebx, %edx  // the byte tested
  movzbl (%esi), %eax  // the pattern's first byte
  jmp .Lscan
  .p2align 6, 0xcc
.Lscan:
  cmp %al, (%edx)
  je .Lwindow
.Lnext:
  add $1, %edx
  cmp %edi, %edx
  jbe .Lscan
  xor %eax, %eax
  jmp .Lreturn
.Lwindow:
  mov %ebp, %ecx
  test %ecx, %ecx
  js .Lfound
  jmp .Lcompare
  .p2align 6, 0xcc
.Lcompare:
  movzbl (%esi,%ecx), %ebx
  cmp %bl, (%edx,%ecx)
  jne .Lnext
  sub $1, %ecx
  jns .Lcompare
.Lfound:
  mov %edx, %eax
  sub MAIN_ARGUMENT, %eax
  add $1, %eax
  jmp .Lreturn
.Lno_room:
  mov $-1, %eax
  jmp .Lreturn
.Lout_of_range:
  mov $-2, %eax
.Lreturn:
  pop %edi
  pop %esi
  pop %ebp
  pop %ebx
  ret $12
#else
#error "ReferenceFind is written for x86"
#endif
#if !defined(_WIN32)
  .size REFERENCE_FIND, . - REFERENCE_FIND
  .section .note.GNU-stack, "", @progbits
#endif
