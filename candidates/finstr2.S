// finstr2: word-at-a-time substring search; address form. finstr6 is this same source assembled
// under its own symbol (finstr6.S), so the report times two separate copies of one code.
//
// Idea: read the main text four bytes at a time and ask two questions of each word W: does it hold
// the terminator, and does it hold the pattern's first byte f? Both are the zero-byte test
//   ZeroByteFlags(x) = (x - 0x01010101) & ~x & 0x80808080,
// whose lowest set flag marks the first zero byte of x exactly: Z = ZeroByteFlags(W) for the
// terminator, F = ZeroByteFlags(W XOR B) for f, B being f in all four bytes. Only a word that
// answers yes is looked at more closely; each candidate byte is verified byte by byte.
//
// Machine-level properties:
//   - per word step one 4-byte read of the text (unaligned, at any offset), then the terminator
//     test (a subtraction, a complement, two ANDs, a branch) on it, then the first-byte test (an
//     XOR and the same again) on the same value, not read again;
//   - 16 word steps (64 bytes) to a pass of the scan, one taken branch (the pass's jump back) per
//     pass on a quiet text;
//   - the candidate byte: the flags of bytes 0 and 1 tested, then the flags moved down by 8 bits
//     and byte 2 tested like byte 1, byte 3 without a test; its index added to the word's place
//     once;
//   - verification one pattern byte and one text byte per step from pattern byte 1 on, 16 steps
//     to a pass; a failed candidate restarts the scan at the byte after it, at a pass's first step.
// Reads: the word holding the terminator is read whole, up to 3 bytes past it; nothing past the
// pattern's terminator. Result: the address of the match's first byte, or 0.
// What the step test (tests/step_counts.cpp) counts when this runs: per word of a quiet text; and
// per candidate of a text where every byte is one and fails at the pattern's 20th byte (one word
// read, then 19 verification steps of one pattern byte and one text byte):
// step-counts: finstr2 quiet per=word load.text.4=1 branch=2 taken=0
// step-counts: finstr2 late-failure per=candidate load.text.4=1 load.pattern.1=19 load.text.1=19
#include "candidates/routine.h"

#ifndef FINSTR2_LABEL
#define FINSTR2_LABEL finstr2
#endif
#define FINSTR2_BEGIN(label) ROUTINE_BEGIN(label)
#define FINSTR2_END(label) ROUTINE_END(label)

#define LOW_BITS 0x01010101
#define HIGH_BITS 0x80808080
#define WORD_STEPS 16
#define VERIFY_STEPS 16

FINSTR2_BEGIN(FINSTR2_LABEL)
#if defined(__x86_64__)
  // r8: scan position p, r9: the pattern, r10d: B, r11: candidate q,
  // eax: W, ecx: Z, edx: F; in the verification rcx and rdx walk the pattern and the text.

  // Setup: f broadcast to B; p at the main text.
  mov ROUTINE_MAIN_TEXT, %r8
  mov ROUTINE_PATTERN, %r9
  movzbl (%r9), %r10d
  imul $LOW_BITS, %r10d, %r10d

.Lscan_pass:
  // One word step, 16 to a pass: read W, the terminator test, the first-byte test on the same W.
  .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
  mov 4*\n(%r8), %eax
  lea -LOW_BITS(%rax), %ecx
  mov %eax, %edx
  not %edx
  and %edx, %ecx
  and $HIGH_BITS, %ecx
  jnz .Lterminator_in_step\n
  xor %r10d, %eax
  lea -LOW_BITS(%rax), %edx
  not %eax
  and %eax, %edx
  and $HIGH_BITS, %edx
  jnz .Lcandidate_in_step\n
  .endr
  add $4*WORD_STEPS, %r8
  jmp .Lscan_pass

  // Where a step leaves the pass: p moves to that step's word. eax keeps W for the terminator.
  .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
.Lterminator_in_step\n:
  add $4*\n, %r8
  jmp .Lterminator_word
  .endr
  .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
.Lcandidate_in_step\n:
  add $4*\n, %r8
  jmp .Lcandidate_word
  .endr

.Lterminator_word:
  // Terminator word: only an f below the lowest flag of Z counts (for an empty pattern F equals Z
  // and nothing is left).
  xor %r10d, %eax
  lea -LOW_BITS(%rax), %edx
  not %eax
  and %eax, %edx
  and $HIGH_BITS, %edx
  mov %ecx, %eax
  neg %eax
  and %ecx, %eax
  dec %eax
  and %eax, %edx
  jz .Lnone

.Lcandidate_word:
  // Candidate byte k: flag of byte 0, flag of byte 1, then the flags moved down by 8 and byte 2
  // tested like byte 1; else byte 3. q = p + k.
  xor %eax, %eax
  test $0x80, %dl
  jnz .Lcandidate_at
  mov $1, %eax
  test $0x80, %dh
  jnz .Lcandidate_at
  shr $8, %edx
  mov $2, %eax
  test $0x80, %dh
  jnz .Lcandidate_at
  mov $3, %eax
.Lcandidate_at:
  lea (%r8,%rax), %r11

  // Verification from pattern byte 1 on, 16 steps to a pass: the pattern's end is a match, a
  // differing byte a failed candidate.
  lea 1(%r9), %rcx
  lea 1(%r11), %rdx
.Lverify_pass:
  .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
  movzbl \n(%rcx), %eax
  test %eax, %eax
  jz .Lmatch
  cmp \n(%rdx), %al
  jne .Lresume
  .endr
  add $VERIFY_STEPS, %rcx
  add $VERIFY_STEPS, %rdx
  jmp .Lverify_pass

.Lresume:
  // Resume at the byte after the failed candidate, at a pass's first step.
  lea 1(%r11), %r8
  jmp .Lscan_pass

.Lmatch:
  mov %r11, %rax
  ROUTINE_RETURN
.Lnone:
  xor %eax, %eax
  ROUTINE_RETURN

#elif defined(__i386__)
  // esi: scan position p, edi: the pattern, ebx: B, ebp: candidate q,
  // eax: W, ecx: Z, edx: F; in the verification ecx and edx walk the pattern and the text.
  // The four are the caller's, so they are saved; the arguments lie above them.
  push %ebp
  push %ebx
  push %esi
  push %edi

  // Setup: f broadcast to B; p at the main text.
  mov 20(%esp), %esi
  mov 24(%esp), %edi
  movzbl (%edi), %ebx
  imul $LOW_BITS, %ebx, %ebx

.Lscan_pass:
  // One word step, 16 to a pass: read W, the terminator test, the first-byte test on the same W.
  .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
  mov 4*\n(%esi), %eax
  lea -LOW_BITS(%eax), %ecx
  mov %eax, %edx
  not %edx
  and %edx, %ecx
  and $HIGH_BITS, %ecx
  jnz .Lterminator_in_step\n
  xor %ebx, %eax
  lea -LOW_BITS(%eax), %edx
  not %eax
  and %eax, %edx
  and $HIGH_BITS, %edx
  jnz .Lcandidate_in_step\n
  .endr
  add $4*WORD_STEPS, %esi
  jmp .Lscan_pass

  // Where a step leaves the pass: p moves to that step's word. eax keeps W for the terminator.
  .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
.Lterminator_in_step\n:
  add $4*\n, %esi
  jmp .Lterminator_word
  .endr
  .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
.Lcandidate_in_step\n:
  add $4*\n, %esi
  jmp .Lcandidate_word
  .endr

.Lterminator_word:
  // Terminator word: only an f below the lowest flag of Z counts.
  xor %ebx, %eax
  lea -LOW_BITS(%eax), %edx
  not %eax
  and %eax, %edx
  and $HIGH_BITS, %edx
  mov %ecx, %eax
  neg %eax
  and %ecx, %eax
  dec %eax
  and %eax, %edx
  jz .Lnone

.Lcandidate_word:
  // Candidate byte k: flag of byte 0, flag of byte 1, then the flags moved down by 8 and byte 2
  // tested like byte 1; else byte 3. q = p + k.
  xor %eax, %eax
  test $0x80, %dl
  jnz .Lcandidate_at
  mov $1, %eax
  test $0x80, %dh
  jnz .Lcandidate_at
  shr $8, %edx
  mov $2, %eax
  test $0x80, %dh
  jnz .Lcandidate_at
  mov $3, %eax
.Lcandidate_at:
  lea (%esi,%eax), %ebp

  // Verification from pattern byte 1 on, 16 steps to a pass.
  lea 1(%edi), %ecx
  lea 1(%ebp), %edx
.Lverify_pass:
  .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
  movzbl \n(%ecx), %eax
  test %eax, %eax
  jz .Lmatch
  cmp \n(%edx), %al
  jne .Lresume
  .endr
  add $VERIFY_STEPS, %ecx
  add $VERIFY_STEPS, %edx
  jmp .Lverify_pass

.Lresume:
  // Resume at the byte after the failed candidate, at a pass's first step.
  lea 1(%ebp), %esi
  jmp .Lscan_pass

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
#error "finstr2 is written for x86"
#endif
FINSTR2_END(FINSTR2_LABEL)
