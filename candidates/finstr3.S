// finstr3: word-at-a-time substring search, a variant of finstr2 with the same results; address
// form.
//
// Idea, as finstr2: read the main text four bytes at a time and ask two questions of each word W,
// both with the zero-byte test ZeroByteFlags(x) = (x - 0x01010101) & ~x & 0x80808080: Z of W for
// the terminator, F of W XOR B for the pattern's first byte f (B: f in all four bytes). A word that
// answers yes is looked at closely; each candidate byte is verified byte by byte.
// Where it differs from finstr2, both inside a word step:
//   - the first-byte test reads the word from the text a second time instead of reusing the value
//     of the terminator test, which therefore complements W in place and keeps no copy of it (the
//     rare terminator word reads the word once more);
//   - the candidate byte is found by stepping the candidate offset while testing the flags in
//     byte order: byte 0, then (one step on) byte 1, then (one step on) byte 2 tested in place as
//     0x00800000, else one step more to byte 3 without a test.
//
// Machine-level properties:
//   - per word step two 4-byte reads of the same word and 13 instructions, as many as finstr2's
//     step: the terminator test (a subtraction, a complement of W in place, two ANDs, a branch) on
//     the first, the first-byte test (an XOR and the same again) on the second;
//   - 16 word steps (64 bytes) to a pass of the scan; verification one pattern byte and one text
//     byte per step from pattern byte 1 on, 16 steps to a pass; a failed candidate restarts the scan
//     at the byte after it, at a pass's first step;
//   - the candidate offset stepped by one after each clear flag, byte 2 tested in place, no shift.
// Reads: the word holding the terminator is read whole, up to 3 bytes past it; nothing past the
// pattern's terminator. Result: the address of the match's first byte, or 0.
// What the step test (tools/step_counts.cpp) counts when this runs: per word of a quiet text; and
// per candidate of a text where every byte is one and fails at the pattern's 20th byte (the word
// read twice, then 19 verification steps of one pattern byte and one text byte):
// step-counts: finstr3 quiet per=word load.text.4=2 branch=2 taken=0
// step-counts: finstr3 late-failure per=candidate load.text.4=2 load.pattern.1=19 load.text.1=19
#include "candidates/routine.h"
#include "candidates/word_scan.inc"
#include "candidates/byte_verify.inc"
#include "candidates/routine_exit.inc"

// The registers by role are those of candidates/word_scan.inc.
ROUTINE_BEGIN(finstr3)
  WORD_SCAN_ENTRY

.Lscan_pass:
  // One word step, 16 to a pass: read W, the terminator test on it, read W again, the first-byte
  // test on the second read. The terminator test complements W in place: the second read is what
  // the first-byte test needs, so no copy of W is kept.
  .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
  mov 4*\n(POS), W
  lea -LOW_BITS(W_ADDR), Z
  not W
  and W, Z
  and $HIGH_BITS, Z
  jnz .Lterminator_in_step\n
  mov 4*\n(POS), W
  FIRST_BYTE_FLAGS
  jnz .Lcandidate_in_step\n
  .endr
  add $4*WORD_STEPS, POS
  jmp .Lscan_pass

  WORD_STEP_EXITS .Lterminator_in_step, .Lcandidate_in_step, .Lterminator_word, .Lcandidate_word
.Lterminator_in_step0:
.Lterminator_word:
  // W was complemented by the terminator test: the word is read again.
  mov (POS), W
  TERMINATOR_WORD .Lnone

.Lcandidate_in_step0:
.Lcandidate_word:
  // Candidate byte: q starts at p and steps on by one after each clear flag, byte 2 tested in
  // place; byte 3 without a test.
  mov POS, Q
  test $0x80, F_BYTE0
  jnz .Lcandidate_at
  inc Q
  test $0x80, F_BYTE1
  jnz .Lcandidate_at
  inc Q
  test $0x00800000, F
  jnz .Lcandidate_at
  inc Q
.Lcandidate_at:

  VERIFY_CANDIDATE .Lmatch, .Lscan_pass
  WORD_SCAN_EXITS .Lmatch, .Lnone
ROUTINE_END(finstr3)
