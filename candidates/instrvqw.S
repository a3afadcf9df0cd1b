// InstrVqw: a 16-byte vector scan for the pattern's first two bytes as one pair; position form.
//
// Idea: a pattern of one byte takes the one-byte path: 16-byte stretches from the text's first
// byte are compared with that byte and with zero, and the first occurrence before the terminator
// is the answer, with no verification. Longer patterns take the two-byte path: each block is read
// twice, at its start (even read) and one byte further (odd read), and both reads are compared as
// eight 16-bit lanes with the pair; a matching lane is a hit at the pair's first byte. Hits before
// the terminator are taken in increasing position and verified by one masked four-byte compare of
// pattern bytes 2 to 5, then, for patterns of six bytes or more, byte by byte from index 6 on.
//   - a lane compare sets two mask bits per matching lane; only the lower one is kept (AND
//     0x5555), and the odd read's bits move up by one, so each hit is one bit at its own offset;
//     the odd read's last lane covers block bytes 15 and 16;
//   - two-byte path: the first block is read unaligned from the text's first byte; later even
//     reads are 16-byte aligned; the overlap of an unaligned first block is examined twice, as in
//     InstrVq. The one-byte path reads every stretch unaligned from the first byte.
//
// Machine-level properties:
//   - two-byte path, per quiet block: two 16-byte reads (the even one aligned, movdqa; the odd one
//     movdqu), two lane compares (pcmpeqw), one zero compare (pcmpeqb), three mask collections
//     (pmovmskb), the merge of the even and odd hits, one conditional branch;
//   - one-byte path, per quiet block: one unaligned 16-byte read, two byte compares, two mask
//     collections, one conditional branch.
// Reads: at most 16 bytes past the main text's terminator (the odd read of the block holding it),
// at most 3 past the pattern's terminator (the follow-on word of a two-byte pattern).
// What the step test (tools/step_counts.cpp) counts when this runs, per block of a quiet text, on
// the two-byte path and on the one-byte path:
// step-counts: InstrVqw quiet per=block load.text.16a=1 load.text.16u=1 op.pcmpeqw=2
//   op.pcmpeqb=1 op.pmovmskb=3 branch=1 taken=1
// step-counts: InstrVqw quiet-one-byte per=block load.text.16u=1 load.text.16a=0 op.pcmpeqb=2
//   op.pmovmskb=2 branch=1 taken=1
// And per block of a text where every byte is a hit that the follow-on word rejects (one 4-byte
// read per hit, no byte compare):
// step-counts: InstrVqw rejected-hits per=block load.text.16a=1 load.text.16u=1 load.text.4=16
//   load.text.1=0 load.pattern.1=0
#include "candidates/routine.h"
#include "candidates/vector_blocks.inc"

#define PAIR_COPIES 0x00010001
#define LANE_STARTS 0x5555

// One block's masks, its even read in xmm0 at the block: the odd read one byte on, both compared
// as lanes with the pair, the even read with zero; ecx: hits (the lower bit of each matching lane,
// the odd ones moved up by one), edx: terminator mask; the flags say whether either is set.
.macro PAIR_MASKS
  movdqu 1(BLOCK_POS), %xmm3
  movdqa %xmm0, %xmm4
  pcmpeqw %xmm1, %xmm0
  pcmpeqw %xmm1, %xmm3
  pcmpeqb %xmm2, %xmm4
  pmovmskb %xmm0, %ecx
  pmovmskb %xmm3, HIT_D
  pmovmskb %xmm4, %edx
  and $LANE_STARTS, %ecx
  and $LANE_STARTS, HIT_D
  add HIT_D, HIT_D
  or HIT_D, %ecx
  HITS_OR_TERMINATOR
.endm

ROUTINE_BEGIN(InstrVqw)
  // Registers by role: vector_registers.inc; xmm1: pair vector (one-byte path: first-byte
  // vector).
  VECTOR_ENTRY
  pxor %xmm2, %xmm2

  // An empty pattern is never passed; answering at once keeps the follow-on read within limits.
  movzbl (PATTERN), %eax
  test %eax, %eax
  jz .Lnone
  // Choice of path: the pattern's second byte.
  cmpb $0, 1(PATTERN)
  jne .Ltwo_byte_path

  // One-byte path: the first-byte vector; stretches of 16 from the first byte, unaligned.
  imul $LOW_BITS, %eax, %eax
  movd %eax, %xmm1
  pshufd $0, %xmm1, %xmm1
  mov TEXT, BLOCK_POS
.Lone_byte_block:
  movdqu (BLOCK_POS), %xmm0
  BYTE_MASKS
  add $BLOCK, BLOCK_POS
  HITS_OR_TERMINATOR
  jz .Lone_byte_block
  // The search ends here: the lowest hit below the terminator, or 0.
  HITS_BELOW_TERMINATOR
  jz .Lnone
  tzcnt %ecx, %ecx  // bsf without BMI1: the same for a mask that is not zero
  sub TEXT, BLOCK_POS
  lea 1-BLOCK(BLOCK_POS,HITS), RESULT
  VECTOR_LEAVE .Lout

.Ltwo_byte_path:
  // Two-byte path, setup: the pair vector; the follow-on word (bytes 2 to 5) and its mask.
  movzwl (PATTERN), %eax
  imul $PAIR_COPIES, %eax, %eax
  movd %eax, %xmm1
  pshufd $0, %xmm1, %xmm1
  FOLLOW_ON_SETUP 2

  // The blocks: even reads from the text's first byte, unaligned, then aligned; odd reads one
  // byte on.
  SCAN_BLOCKS PAIR_MASKS, 2, .Lnone, .Lout
ROUTINE_END(InstrVqw)
