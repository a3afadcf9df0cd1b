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
// What the step test (tools/step_counts.cpp) counts when this runs: per word of a quiet text; and
// per candidate of a text where every byte is one and fails at the pattern's 20th byte (one word
// read, then 19 verification steps of one pattern byte and one text byte):
// step-counts: finstr2 quiet per=word load.text.4=1 branch=2 taken=0
// step-counts: finstr2 late-failure per=candidate load.text.4=1 load.pattern.1=19 load.text.1=19
#include "candidates/routine.h"
#include "candidates/word_scan.inc"
#include "candidates/byte_verify.inc"
#include "candidates/routine_exit.inc"

#ifndef FINSTR2_LABEL
#define FINSTR2_LABEL finstr2
#endif
#define FINSTR2_BEGIN(label) ROUTINE_BEGIN(label)
#define FINSTR2_END(label) ROUTINE_END(label)

// The registers by role are those of candidates/word_scan.inc; the candidate byte's index k is
// found in W's register.
#define K W
#define K_ADDR W_ADDR

FINSTR2_BEGIN(FINSTR2_LABEL)
  WORD_SCAN_ENTRY

.Lscan_pass:
  // One word step, 16 to a pass: read W, the terminator test, the first-byte test on the same W.
  .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
  mov 4*\n(POS), W
  lea -LOW_BITS(W_ADDR), Z
  mov W, F
  not F
  and F, Z
  and $HIGH_BITS, Z
  jnz .Lterminator_in_step\n
  FIRST_BYTE_FLAGS
  jnz .Lcandidate_in_step\n
  .endr
  add $4*WORD_STEPS, POS
  jmp .Lscan_pass

  WORD_STEP_EXITS .Lterminator_in_step, .Lcandidate_in_step, .Lterminator_word, .Lcandidate_word
.Lterminator_in_step0:
.Lterminator_word:
  // W still holds the word the terminator test read.
  TERMINATOR_WORD .Lnone

.Lcandidate_in_step0:
.Lcandidate_word:
  // Candidate byte k: flag of byte 0, flag of byte 1, then the flags moved down by 8 and byte 2
  // tested like byte 1; else byte 3. q = p + k.
  xor K, K
  test $0x80, F_BYTE0
  jnz .Lcandidate_at
  mov $1, K
  test $0x80, F_BYTE1
  jnz .Lcandidate_at
  shr $8, F
  mov $2, K
  test $0x80, F_BYTE1
  jnz .Lcandidate_at
  mov $3, K
.Lcandidate_at:
  lea (POS,K_ADDR), Q

  VERIFY_CANDIDATE .Lmatch, .Lscan_pass
  WORD_SCAN_EXITS .Lmatch, .Lnone
FINSTR2_END(FINSTR2_LABEL)
