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
// What the step test (tests/step_counts.cpp) counts when this runs: per word of a quiet text; and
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

ROUTINE_BEGIN(InStrQ)
#if defined(__x86_64__)
  // r8: scan position p (the word after the one read), r9: the pattern, r10d: B (r10b: f),
  // r11: candidate q, eax: W, edx: W XOR B, cl: running difference D, rdx: index of a pass of 4.

  // Setup: B from f; D = 0.
  mov ROUTINE_MAIN_TEXT, %r8
  mov ROUTINE_PATTERN, %r9
  movzbl (%r9), %r10d
  imul $LOW_BITS, %r10d, %r10d
  xor %ecx, %ecx

.Lscan:
  // Word scan: read W, p on by 4, G ORed with the weak zero indicator, one AND, one branch.
  mov (%r8), %eax
  add $4, %r8
  mov %eax, %edx
  xor %r10d, %edx
  sub $LOW_BITS, %edx
  sub $LOW_BITS, %eax
  or %edx, %eax
  and $HIGH_BITS, %eax
  jz .Lscan

  // Byte look, bytes 0 to 3 (p - 4 to p - 1): the terminator first (result 0), then f (the
  // candidate q). A word with neither was a false alarm: the next word at once.
  .irp k, 0,1,2
  movzbl \k-4(%r8), %eax
  test %eax, %eax
  jz .Lnone
  cmp %r10b, %al
  je .Lcandidate_at\k
  .endr
  movzbl -1(%r8), %eax
  test %eax, %eax
  jz .Lnone
  cmp %r10b, %al
  jne .Lscan
  lea -1(%r8), %r11
  jmp .Lverify
  .irp k, 0,1,2
.Lcandidate_at\k:
  lea \k-4(%r8), %r11
  jmp .Lverify
  .endr

.Lverify:
  // Verification steps 1 to 9, straight: D += pattern byte (zero: match), D -= text byte
  // (non-zero: failed).
  .irp i, 1,2,3,4,5,6,7,8,9
  addb \i(%r9), %cl
  jz .Lmatch
  subb \i(%r11), %cl
  jnz .Lfailed
  .endr
  // From pattern byte 10 on, passes of 4 steps addressed by one index.
  mov $STRAIGHT_STEPS+1, %edx
.Lverify_pass:
  .irp i, 0,1,2,3
  addb \i(%r9,%rdx), %cl
  jz .Lmatch
  subb \i(%r11,%rdx), %cl
  jnz .Lfailed
  .endr
  add $LOOP_STEPS, %rdx
  jmp .Lverify_pass

.Lfailed:
  // Resume: D = 0, the next word starts at the byte after the candidate.
  xor %ecx, %ecx
  lea 1(%r11), %r8
  jmp .Lscan

.Lmatch:
  mov %r11, %rax
  ROUTINE_RETURN
.Lnone:
  xor %eax, %eax
  ROUTINE_RETURN

#elif defined(__i386__)
  // esi: scan position p (the word after the one read), edi: the pattern, ebx: B (bl: f),
  // ebp: candidate q, eax: W, edx: W XOR B, cl: running difference D, edx: index of a pass of 4.
  // The four are the caller's, so they are saved; the arguments lie above them.
  push %ebp
  push %ebx
  push %esi
  push %edi

  // Setup: B from f; D = 0.
  mov 20(%esp), %esi
  mov 24(%esp), %edi
  movzbl (%edi), %ebx
  imul $LOW_BITS, %ebx, %ebx
  xor %ecx, %ecx

.Lscan:
  // Word scan: read W, p on by 4, G ORed with the weak zero indicator, one AND, one branch.
  mov (%esi), %eax
  add $4, %esi
  mov %eax, %edx
  xor %ebx, %edx
  sub $LOW_BITS, %edx
  sub $LOW_BITS, %eax
  or %edx, %eax
  and $HIGH_BITS, %eax
  jz .Lscan

  // Byte look, bytes 0 to 3 (p - 4 to p - 1): the terminator first (result 0), then f (the
  // candidate q). A word with neither was a false alarm: the next word at once.
  .irp k, 0,1,2
  movzbl \k-4(%esi), %eax
  test %eax, %eax
  jz .Lnone
  cmp %bl, %al
  je .Lcandidate_at\k
  .endr
  movzbl -1(%esi), %eax
  test %eax, %eax
  jz .Lnone
  cmp %bl, %al
  jne .Lscan
  lea -1(%esi), %ebp
  jmp .Lverify
  .irp k, 0,1,2
.Lcandidate_at\k:
  lea \k-4(%esi), %ebp
  jmp .Lverify
  .endr

.Lverify:
  // Verification steps 1 to 9, straight: D += pattern byte (zero: match), D -= text byte
  // (non-zero: failed).
  .irp i, 1,2,3,4,5,6,7,8,9
  addb \i(%edi), %cl
  jz .Lmatch
  subb \i(%ebp), %cl
  jnz .Lfailed
  .endr
  // From pattern byte 10 on, passes of 4 steps addressed by one index.
  mov $STRAIGHT_STEPS+1, %edx
.Lverify_pass:
  .irp i, 0,1,2,3
  addb \i(%edi,%edx), %cl
  jz .Lmatch
  subb \i(%ebp,%edx), %cl
  jnz .Lfailed
  .endr
  add $LOOP_STEPS, %edx
  jmp .Lverify_pass

.Lfailed:
  // Resume: D = 0, the next word starts at the byte after the candidate.
  xor %ecx, %ecx
  lea 1(%ebp), %esi
  jmp .Lscan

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
#else
#error "InStrQ is written for x86"
#endif
ROUTINE_END(InStrQ)
