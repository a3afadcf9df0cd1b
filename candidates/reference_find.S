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

// Registers by role, one set per instruction set; the search after the setup is one text for
// both. Each setup leaves the search TESTED: the byte of the main text tested, LAST_TESTED: the
// last byte tested, FIRST_BYTE: the pattern's first byte, PAT: the pattern, WINDOW_LAST: P - 1,
// the window's last index; the search uses INDEX: the index compared, PAT_BYTE (PAT_BYTE_D at 32
// bits): the pattern's byte there, and RESULT: the answer, TESTED's offset from MAIN_START (the
// main text; on x86-64 taken back from xmm0, where the setup keeps it) plus 1.
// REFERENCE_LEAVE returns RESULT from anywhere in the search, REFERENCE_EXIT is its last exit.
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
#else
// System V: (edi, rsi, rdx).
#define START %edi
#define MAIN_TEXT %rsi
#define PATTERN %rdx
#define LENGTH_ARGUMENT %rdi
#define SEH(directive)
#endif
#define TESTED %rdx
#define LAST_TESTED %r10
#define FIRST_BYTE %r8b
#define PAT %r11
#define WINDOW_LAST %r9
#define INDEX %rax
#define PAT_BYTE %cl
#define PAT_BYTE_D %ecx
#define RESULT %rax
#define MAIN_START %rcx
.macro REFERENCE_LEAVE
  ret
.endm
.macro REFERENCE_EXIT
  ret
.endm
#elif defined(__i386__)
// Arguments on the stack; the routine removes them. After the four saves: start at 20(%esp),
// the main text at 24, the pattern at 28.
#define START_ARGUMENT 20(%esp)
#define MAIN_ARGUMENT 24(%esp)
#define PATTERN_ARGUMENT 28(%esp)
#define SEH(directive)
#define TESTED %edx
#define LAST_TESTED %edi
#define FIRST_BYTE %al
#define PAT %esi
#define WINDOW_LAST %ebp
#define INDEX %ecx
#define PAT_BYTE %bl
#define PAT_BYTE_D %ebx
#define RESULT %eax
#define MAIN_START MAIN_ARGUMENT
.macro REFERENCE_LEAVE
  jmp .Lreturn
.endm
// The one exit that puts the four saved registers back.
.macro REFERENCE_EXIT
.Lreturn:
  pop %edi
  pop %esi
  pop %ebp
  pop %ebx
  ret $12
.endm
#else
#error "ReferenceFind is written for x86"
#endif

  .text
  .globl REFERENCE_FIND
#if !defined(_WIN32)
  .type REFERENCE_FIND, @function
#endif
  .p2align 6
  SEH(.seh_proc REFERENCE_FIND)
REFERENCE_FIND:
#if defined(__x86_64__)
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
  movzbl (PAT), %r8d  // the pattern's first byte
  mov %eax, %r9d  // P, in WINDOW_LAST
  sub $1, WINDOW_LAST  // P - 1
  movq %xmm0, %rax  // the main text
  add %rax, TESTED
  lea (%rax,%rcx), LAST_TESTED
#else
  push %ebx
  push %ebp
  push %esi
  push %edi
  mov MAIN_ARGUMENT, %ebx
  mov PATTERN_ARGUMENT, PAT
  push %ebx
  call FAST_TEXT_LENGTH  // which removes its argument
  mov %eax, %edi  // M
  push PAT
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
  lea -1(%eax), WINDOW_LAST  // P - 1
  lea (%ebx,%ecx), LAST_TESTED
  add %ebx, TESTED
  movzbl (PAT), %eax  // the pattern's first byte
#endif
  jmp .Lscan
  .p2align 6, 0xcc  // filled with int3, never run: every assembler fills alike
.Lscan:
  cmp FIRST_BYTE, (TESTED)
  je .Lwindow
.Lnext:
  add $1, TESTED
  cmp LAST_TESTED, TESTED
  jbe .Lscan
  xor %eax, %eax
  REFERENCE_LEAVE
.Lwindow:
  mov WINDOW_LAST, INDEX
  test INDEX, INDEX
  js .Lfound  // an empty pattern: the empty window matches
  jmp .Lcompare
  .p2align 6, 0xcc
.Lcompare:
  movzbl (PAT,INDEX), PAT_BYTE_D
  cmp PAT_BYTE, (TESTED,INDEX)
  jne .Lnext
  sub $1, INDEX
  jns .Lcompare
.Lfound:
#if defined(__x86_64__)
  movq %xmm0, MAIN_START
#endif
  mov TESTED, RESULT
  sub MAIN_START, RESULT
  add $1, %eax
  REFERENCE_LEAVE
.Lno_room:
  mov $-1, %eax
  REFERENCE_LEAVE
.Lout_of_range:
  mov $-2, %eax
  REFERENCE_EXIT
  SEH(.seh_endproc)
#if !defined(_WIN32)
  .size REFERENCE_FIND, . - REFERENCE_FIND
  .section .note.GNU-stack, "", @progbits
#endif
