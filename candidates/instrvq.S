// InstrVq: a 16-byte vector scan for the pattern's first byte; position form.
//
// Idea: compare each 16-byte block of the main text with 16 copies of the pattern's first byte
// and with zero; the two 16-bit masks give the hits and the terminator. Hits before the terminator
// are taken in increasing position and verified by one masked four-byte compare of pattern bytes
// 1 to 4, then, for patterns of five bytes or more, byte by byte from index 5 on.
//   - the follow-on mask keeps the bytes of pattern bytes 1 to 4 before their first zero:
//     ((F & -F) >> 7) - 1 with F = ZeroByteFlags(word), all ones when no byte is zero;
//   - the first block is read unaligned from the text's first byte, every later block aligned
//     (the walk of vector_blocks.inc, shared with InstrVqw);
//   - the pattern is never measured.
//
// Machine-level properties: per quiet block one aligned 16-byte read (movdqa), two byte compares
// (pcmpeqb), two mask collections (pmovmskb), one OR of the two masks and one conditional branch.
// Reads: at most 15 bytes past the main text's terminator (the rest of its block), at most 3 past
// the pattern's terminator (the follow-on word of a one-byte pattern).
// What the step test (tools/step_counts.cpp) counts when this runs, per block: of a quiet text;
// and of a text where every byte is a hit that the follow-on word rejects (one 4-byte read per hit,
// no byte compare):
// step-counts: InstrVq quiet per=block load.text.16a=1 load.text.16u=0 op.pcmpeqb=2
//   op.pmovmskb=2 branch=1 taken=1
// step-counts: InstrVq rejected-hits per=block load.text.16a=1 load.text.4=16 load.text.1=0
//   load.pattern.1=0
#include "candidates/routine.h"
#include "candidates/vector_blocks.inc"

// A block's masks: its bytes compared with the first byte and with zero.
.macro FIRST_BYTE_MASKS
  BYTE_MASKS
  HITS_OR_TERMINATOR
.endm

ROUTINE_BEGIN(InstrVq)
  // Registers by role: vector_registers.inc; xmm1: first-byte vector.
  VECTOR_ENTRY

  // An empty pattern is never passed; answering at once keeps the follow-on read within limits.
  movzbl (PATTERN), %eax
  test %eax, %eax
  jz .Lnone

  // Setup: the first-byte vector; the follow-on word and its mask.
  imul $LOW_BITS, %eax, %eax
  movd %eax, %xmm1
  pshufd $0, %xmm1, %xmm1
  pxor %xmm2, %xmm2
  FOLLOW_ON_SETUP 1

  SCAN_BLOCKS FIRST_BYTE_MASKS, 1, .Lnone, .Lout
ROUTINE_END(InstrVq)
