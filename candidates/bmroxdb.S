// BMRoxDB: a bad-character skip search; position form.
//
// Idea: a window as long as the pattern (n bytes) slides along the main text; the byte under the
// window's last position picks from a 256-entry table how far the window moves when it does not
// match: n for a byte absent from the pattern's first n - 1 bytes, else the distance from its last
// occurrence there to the pattern's end. No move can pass a match. A window is compared in
// four-byte words: its first word, its last word, then from n - 8 down by 4.
//   - n comes from PatternLengthCell, never from measuring the pattern; patterns of 1 to 8 bytes
//     are not searched at all: the main text's address comes back at once, neither text read;
//   - the table (SkipTable, this routine's own, 16-byte aligned) is filled with sixteen aligned
//     16-byte stores of n, then corrected with one byte store per pattern byte but the last;
//   - the main text's end: no byte past the terminator is ever read, so the text is proven
//     non-zero byte by byte ahead of the window (a wider read could pass the terminator). Each
//     window proves the next 12 bytes after its own work, while the next window waits on its two
//     dependent loads (its last byte, read with the move in the load's address, then the table
//     entry). A window that reaches past the proven bytes first proves 16 bytes at a time, up to
//     16 pattern lengths past it (the first window: 12 bytes past it).
//
// Machine-level properties:
//   - the table fill: 16 aligned 16-byte stores (movdqa), no unaligned ones;
//   - per window one table load, then the four-byte compare of the window's first word before
//     any other test of the window; every window compare is four bytes at a time, and the only
//     single text bytes read are the window's last byte and the bytes tested for zero.
// Reads: the main text up to its terminator, never past it; the pattern's first n bytes, never
// its terminator. Result: the 1-based position, or 0.
// What the step test (tools/step_counts.cpp) counts when this runs with a 12-byte pattern on a text
// that holds none of its bytes (every window moves by 12): per call, the table's fill and its 11
// corrections; per window, one table load, the first word, the window's last byte and 12 bytes
// proven ahead, 14 branches, none taken:
// step-counts: BMRoxDB quiet-windows per=call store.table.16a=16 store.table.16u=0
//   store.table.1=11
// step-counts: BMRoxDB quiet-windows per=window load.table.1=1 load.text.4=1 load.text.1=13
//   branch=14 taken=0
#include "candidates/routine.h"

#define LOW_BITS 0x01010101
#define LONGEST_SHORT_PATTERN 8  // patterns up to this length are not searched
#define LONGEST_PATTERN 255      // a table entry must hold n
#define LOOK_AHEAD_BYTES 12      // proven with each window
#define CATCH_UP_STEP 16         // proven in each step of a catch-up run
#define CATCH_UP_SHIFT 4         // a later run proves up to 16 (1 << 4) pattern lengths past it

// Own scratch cell in global data, reached by absolute address.
  .bss
  .balign 16
  .globl ROUTINE_DATA(SkipTable)
ROUTINE_DATA(SkipTable):
  .zero 256

// Registers by role, one set per instruction set; the two bodies are one text where the code is
// the same.
//   N: the pattern length n, FIRST_WORD_D: the pattern's first word, KNOWN: the text up to here
//   is proven non-zero (at the end, the terminator), LAST: the latest window's last byte, MOVE:
//   to the next window's last byte, NEXT: last + move, then the window's address less one;
//   WORK: a working value; LEAD: how far a run proves past the window; MAIN_TEXT: the text.
//   TABLE_AT(d): byte d of SkipTable, TABLE_ENTRY: its entry for the byte in WORK.
//   In step 3: PATTERN, INDEX: pattern byte j, COUNT_D (COUNT_B): n - 1 - j.
#if defined(__x86_64__)
// Besides them ebx: the pattern's last word, r12: SkipTable, rbp: a working value.
// The caller's rbx, rbp, r12 and r13 wait in xmm1 to xmm4, not on the stack: pushed and popped,
// they made the figures settle from run to run at one of a few levels up to 2 cycles apart.
#define N %r10
#define N_D %r10d
#define FIRST_WORD_D %r11d
#define KNOWN %rdi
#define LAST %rsi
#define MOVE %rdx
#define NEXT %rax
#define WORK %rcx
#define LEAD %r13
#define LEAD_D %r13d
#define MAIN_TEXT %r8
#define TABLE_AT(d) d(%r12)
#define TABLE_ENTRY (%r12,%rcx)
#define PATTERN %r9
#define INDEX %rax
#define COUNT_D %ebp
#define COUNT_B %bpl
// At entry: n, and n - 1 for the range test.
#define CELL_N %r10
#define CELL_N_LESS_1_D %eax

// The rest of a window whose first word matched: its last word, then the words from n - 8 down by
// 4 to an offset from 1 to 4. rax: the window's address less one. MATCHED_FOLLOWS: 1 where
// .Lmatched comes right after, so the match needs no jump.
.macro WINDOW_REST mismatch, matched_follows=0
  cmp -3(%rax,%r10), %ebx
  jne \mismatch
  lea -8(%r10), %rcx
1:
  mov 1(%rax,%rcx), %ebp
  cmp (%r9,%rcx), %ebp
  jne \mismatch
  sub $4, %rcx
  jg 1b
  .if !\matched_follows
  jmp .Lmatched
  .endif
.endm

#elif defined(__i386__)
// ebp, ebx, esi and edi are the caller's: saved on entry, put back on the way out. The stack holds
// lead and the last word; the text and the pattern stay in their argument slots.
#define LEAD_SLOT 0      // stack slots: how far a run proves past the window,
#define LAST_WORD_SLOT 4 // the pattern's last word,
#define MAIN_TEXT_ARG 28 // and the arguments above the four saved registers
#define PATTERN_ARG 32
#define N %ebp
#define N_D %ebp
#define FIRST_WORD_D %ebx
#define KNOWN %edi
#define LAST %esi
#define MOVE %edx
#define NEXT %eax
#define WORK %ecx
#define LEAD LEAD_SLOT(%esp)
#define LEAD_D LEAD_SLOT(%esp)
#define MAIN_TEXT MAIN_TEXT_ARG(%esp)
#define TABLE_AT(d) ROUTINE_DATA(SkipTable)+d
#define TABLE_ENTRY ROUTINE_DATA(SkipTable)(%ecx)
#define PATTERN %edi
#define INDEX %eax
#define COUNT_D %ebx
#define COUNT_B %bl
#define CELL_N %eax
#define CELL_N_LESS_1_D %ecx

// As above; ebx (the first word) serves as the working value and is put back on a mismatch: the
// window's first word equals it. The match leaves from the middle, whatever comes after.
.macro WINDOW_REST mismatch, matched_follows=0
  mov -3(%eax,%ebp), %ecx
  cmp LAST_WORD_SLOT(%esp), %ecx
  jne \mismatch
  lea -8(%ebp), %ecx
1:
  mov PATTERN_ARG(%esp), %ebx
  mov (%ebx,%ecx), %ebx
  cmp 1(%eax,%ecx), %ebx
  jne 2f
  sub $4, %ecx
  jg 1b
  jmp .Lmatched
2:
  mov 1(%eax), %ebx
  jmp \mismatch
.endm

#else
#error "BMRoxDB is written for x86"
#endif

ROUTINE_BEGIN(BMRoxDB)
#if defined(__x86_64__)
  mov ROUTINE_MAIN_TEXT, MAIN_TEXT
  mov ROUTINE_PATTERN, PATTERN
  movabs $PatternLengthCell, %rax
  mov (%rax), N_D
#else
  mov ROUTINE_DATA(PatternLengthCell), %eax
#endif

  // Step 1: n - 1 below 8 (unsigned) is a short pattern: the text's address at once. 0 and lengths
  // above 255 are outside the routine's range: no occurrence, nothing touched.
  lea -1(CELL_N), CELL_N_LESS_1_D
  cmp $LONGEST_SHORT_PATTERN, CELL_N_LESS_1_D
  jb .Lshort
  cmp $LONGEST_PATTERN, CELL_N_LESS_1_D
  jae .Lout_of_range
#if defined(__x86_64__)
  movq %rbx, %xmm1
  movq %rbp, %xmm2
  movq %r12, %xmm3
  ROUTINE_SAVE_RSI_RDI
  movq %r13, %xmm4
#else
  push %ebp
  push %ebx
  push %esi
  push %edi
  sub $8, %esp
  mov %eax, N
#endif

  // Step 2: 16 aligned stores of 16 copies of n.
  imul $LOW_BITS, N_D, %eax
  movd %eax, %xmm0
  pshufd $0, %xmm0, %xmm0
#if defined(__x86_64__)
  movabs $SkipTable, %r12
#endif
  .irp k, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
  movdqa %xmm0, TABLE_AT(16*\k)
  .endr

  // Step 3: pattern byte j gets n - 1 - j, j from 0 to n - 2; later ones overwrite earlier.
#if defined(__i386__)
  mov PATTERN_ARG(%esp), PATTERN
#endif
  xor %eax, %eax
  lea -1(N), COUNT_D
.Lenter_byte:
  movzbl (PATTERN,INDEX), %ecx
  mov COUNT_B, TABLE_ENTRY
  inc %eax
  dec COUNT_D
  jnz .Lenter_byte

  // Step 4: the first and the last word. Step 5: the first window, proven first.
  mov (PATTERN), FIRST_WORD_D
#if defined(__x86_64__)
  mov -4(%r9,%r10), %ebx
  mov MAIN_TEXT, KNOWN
  lea -1(%r8,%r10), LAST
#else
  mov -4(%edi,%ebp), %eax
  mov %eax, LAST_WORD_SLOT(%esp)
  mov MAIN_TEXT, KNOWN
  lea -1(%edi,%ebp), LAST
#endif
  xor %edx, %edx
  movl $LOOK_AHEAD_BYTES, LEAD_D
  mov LAST, NEXT
  jmp .Lcatch_up_run

.Lwindow_loop:
  // Step 6: the next window's last byte must be proven; else a catch-up run first.
  lea (LAST,MOVE), NEXT
  cmp KNOWN, NEXT
  jae .Lcatch_up_run
.Lwindow:
  // Step 7: the byte under the window's last position and its table entry.
  movzbl (LAST,MOVE), %ecx
  mov NEXT, LAST
  movzbl TABLE_ENTRY, %edx
  // Step 8: the first word; a mismatch moves the window by the entry.
  sub N, NEXT
  cmp 1(NEXT), FIRST_WORD_D
  je .Lfirst_word_matched
.Llook_ahead:
  // The next 12 bytes proven non-zero, one by one, while the next window waits for its entry.
  .irp k, 0,1,2,3,4,5,6,7,8,9,10,11
  cmpb $0, \k(KNOWN)
  je .Lend_at\k
  .endr
  add $LOOK_AHEAD_BYTES, KNOWN
  jmp .Lwindow_loop

.Lfirst_word_matched:
  // Steps 9 and 10: the last word, then the words from n - 8 down.
  WINDOW_REST .Llook_ahead

.Lcatch_up_run:
  // Catch-up run: 16 bytes proven at a time, up to `lead` bytes past the next window's last byte;
  // later runs go 16 pattern lengths past it.
  .irp k, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
  cmpb $0, \k(KNOWN)
  je .Lend_at\k
  .endr
  add $CATCH_UP_STEP, KNOWN
  mov KNOWN, WORK
  sub NEXT, WORK
  cmp LEAD, WORK
  jle .Lcatch_up_run
  mov N, WORK
  shl $CATCH_UP_SHIFT, WORK
  mov WORK, LEAD
  jmp .Lwindow

  // The terminator at known + k.
  .irp k, 1,2,3,4,5,6,7,8,9,10,11,12,13,14
.Lend_at\k:
  lea \k(KNOWN), KNOWN
  jmp .Lterminator_met
  .endr
.Lend_at15:  // the last one goes straight on
  lea 15(KNOWN), KNOWN
.Lend_at0:  // at known itself: nothing to add

.Lterminator_met:
  // The rest of the windows, up to the one that would reach the terminator (step 6).
  lea (LAST,MOVE), NEXT
  cmp KNOWN, NEXT
  jae .Lnot_found
  movzbl (LAST,MOVE), %ecx
  mov NEXT, LAST
  movzbl TABLE_ENTRY, %edx
  sub N, NEXT
  cmp 1(NEXT), FIRST_WORD_D
  jne .Lterminator_met
  WINDOW_REST .Lterminator_met, 1

.Lmatched:
  // Step 11: the window's 1-based position.
  sub MAIN_TEXT, NEXT
  add $2, NEXT
  jmp .Lreturn
.Lnot_found:
  xor %eax, %eax
.Lreturn:
#if defined(__x86_64__)
  movq %xmm4, %r13
  ROUTINE_RESTORE_RSI_RDI
  movq %xmm3, %r12
  movq %xmm2, %rbp
  movq %xmm1, %rbx
#else
  add $8, %esp
  pop %edi
  pop %esi
  pop %ebx
  pop %ebp
#endif
  ROUTINE_RETURN
.Lshort:
#if defined(__x86_64__)
  mov MAIN_TEXT, %rax
#else
  mov 4(%esp), %eax
#endif
  ROUTINE_RETURN
.Lout_of_range:
  xor %eax, %eax
  ROUTINE_RETURN
ROUTINE_END(BMRoxDB)
