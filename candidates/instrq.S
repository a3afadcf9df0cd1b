// InStrQ: word-at-a-time substring search with a cheap test that may raise false alarms; address
// form.
//
// Idea: read the main text four bytes at a time and flag a word when it may hold the pattern's
// first byte f or the terminator; look at the four bytes of a flagged word one at a time, and
// verify each byte equal to f against the pattern with a one-byte running difference.
//   - the weak flags G = ((W XOR B) - 0x01010101) & 0x80808080 (B: f in all four bytes) leave out
//     the AND with the complement of the exact zero-byte test: set for every word holding f, and
//     falsely for words with a byte b where b XOR f >= 0x81;
//   - the terminator is caught by the weak zero indicator (W - 0x01010101), ORed with
//     (W XOR B) - 0x01010101 before the one AND with 0x80808080, so each word costs one branch; it
//     adds false alarms only on words holding bytes of 0x81 or more;
//   - the byte look takes bytes 0 to 3 of a flagged word: zero ends the search (result 0), f is
//     the candidate; a word with neither was a false alarm;
//   - verification keeps one byte of running difference D, zero before every step: add pattern
//     byte i (D zero: the pattern's end, a match), subtract text byte q + i (D non-zero: the
//     candidate failed); pattern bytes 1 to 9 straight, from byte 10 on in passes of 4;
//   - a failed candidate restarts the scan at the byte after it.
//
// Machine-level properties:
//   - per quiet word one 4-byte read, one XOR, two subtractions of 0x01010101, one OR, one AND
//     with 0x80808080, no complement, one conditional branch;
//   - each verification step: D += pattern byte (an add from memory into the byte register that
//     holds D), a branch on zero, D -= text byte (a subtract from memory), a branch on non-zero:
//     one byte of each text per step, 9 steps straight, then a loop of 4.
// Reads: the word holding the terminator is read whole, up to 3 bytes past it; nothing past the
// pattern's terminator. Result: the address of the match's first byte, or 0.
// What the step test (tools/step_counts.cpp) counts when this runs: per word of a quiet text; and
// per candidate of a text where every byte is one and fails at the pattern's 20th byte (19
// verification steps, each one pattern byte added and one text byte subtracted; the byte look
// reads the candidate itself):
// step-counts: InStrQ quiet per=word load.text.4=1 branch=1 taken=1
// step-counts: InStrQ late-failure per=candidate load.pattern.1.add=19 load.text.1.sub=19
//   load.pattern.1=19 load.text.1=20 load.text.4=1
#include "candidates/routine.h"

#define LOW_BITS 0x01010101
#define HIGH_BITS 0x80808080
#define STRAIGHT_STEPS 9
#define LOOP_STEPS 4

// Registers by role, one set per instruction set; the two bodies are one text.
//   TEXT_POS: scan position p (the word after the one read), PATTERN: the pattern,
//   FIRST_WORD: B (FIRST_BYTE: its low byte, f), CANDIDATE: candidate q, PASS_INDEX: index of a
//   pass of 4. Besides them eax: W, edx: W XOR B, cl: running difference D.
#if defined(__x86_64__)
// Only registers both 64-bit conventions let a routine change: nothing to save.
#define TEXT_POS %r8
#define PATTERN %r9
#define FIRST_WORD %r10d
#define FIRST_BYTE %r10b
#define CANDIDATE %r11
#define PASS_INDEX %rdx
#elif defined(__i386__)
// esi, edi, ebx and ebp are the caller's: saved on entry, put back on the way out.
#define TEXT_POS %esi
#define PATTERN %edi
#define FIRST_WORD %ebx
#define FIRST_BYTE %bl
#define CANDIDATE %ebp
#define PASS_INDEX %edx
#else
#error "InStrQ is written for x86"
#endif

ROUTINE_BEGIN(InStrQ)
#if defined(__x86_64__)
  mov ROUTINE_MAIN_TEXT, TEXT_POS
  mov ROUTINE_PATTERN, PATTERN
#else
  // The arguments lie above the four saved registers.
  push %ebp
  push %ebx
  push %esi
  push %edi
  mov 20(%esp), TEXT_POS
  mov 24(%esp), PATTERN
#endif

  // Setup: B from f; D = 0.
  movzbl (PATTERN), FIRST_WORD
  imul $LOW_BITS, FIRST_WORD, FIRST_WORD
  xor %ecx, %ecx

.Lscan:
  // Word scan: read W, p on by 4, G ORed with the weak zero indicator, one AND, one branch.
  mov (TEXT_POS), %eax
  add $4, TEXT_POS
  mov %eax, %edx
  xor FIRST_WORD, %edx
  sub $LOW_BITS, %edx
  sub $LOW_BITS, %eax
  or %edx, %eax
  and $HIGH_BITS, %eax
  jz .Lscan

  // Byte look, bytes 0 to 3 (p - 4 to p - 1): the terminator first (result 0), then f (the
  // candidate q). A word with neither was a false alarm: the next word at once.
  .irp k, 0,1,2
  movzbl \k-4(TEXT_POS), %eax
  test %eax, %eax
  jz .Lnone
  cmp FIRST_BYTE, %al
  je .Lcandidate_at\k
  .endr
  movzbl -1(TEXT_POS), %eax
  test %eax, %eax
  jz .Lnone
  cmp FIRST_BYTE, %al
  jne .Lscan
  lea -1(TEXT_POS), CANDIDATE
  jmp .Lverify
  .irp k, 0,1
.Lcandidate_at\k:
  lea \k-4(TEXT_POS), CANDIDATE
  jmp .Lverify
  .endr
.Lcandidate_at2:  // the last one goes straight on
  lea -2(TEXT_POS), CANDIDATE

.Lverify:
  // Verification steps 1 to 9, straight: D += pattern byte (zero: match), D -= text byte
  // (non-zero: failed).
  .irp i, 1,2,3,4,5,6,7,8,9
  addb \i(PATTERN), %cl
  jz .Lmatch
  subb \i(CANDIDATE), %cl
  jnz .Lfailed
  .endr
  // From pattern byte 10 on, passes of 4 steps addressed by one index.
  mov $STRAIGHT_STEPS+1, %edx
.Lverify_pass:
  .irp i, 0,1,2,3
  addb \i(PATTERN,PASS_INDEX), %cl
  jz .Lmatch
  subb \i(CANDIDATE,PASS_INDEX), %cl
  jnz .Lfailed
  .endr
  add $LOOP_STEPS, PASS_INDEX
  jmp .Lverify_pass

.Lfailed:
  // Resume: D = 0, the next word starts at the byte after the candidate.
  xor %ecx, %ecx
  lea 1(CANDIDATE), TEXT_POS
  jmp .Lscan

#if defined(__x86_64__)
.Lmatch:
  mov CANDIDATE, %rax
  ROUTINE_RETURN
.Lnone:
  xor %eax, %eax
  ROUTINE_RETURN
#else
.Lmatch:
  mov %ebp, %eax
  jmp .Lout
.Lnone:
  xor %eax, %eax
.Lout:
  pop %edi
  pop %esi
  pop %ebx
  pop %ebp
  ROUTINE_RETURN
#endif
ROUTINE_END(InStrQ)
