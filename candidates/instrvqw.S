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
// What the step test (tests/step_counts.cpp) counts when this runs, per block of a quiet text, on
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
#include "candidates/vector_hits.inc"

#define LOW_BITS 0x01010101
#define HIGH_BITS 0x80808080
#define PAIR_COPIES 0x00010001
#define LANE_STARTS 0x5555
#define BLOCK 16

// One block's masks, its even read in xmm0 at the block: the odd read one byte on, both compared
// as lanes with the pair, the even read with zero; ecx: hits (the lower bit of each matching lane,
// the odd ones moved up by one), edx: terminator mask; the flags say whether either is set.
#if defined(__x86_64__)
.macro PAIR_MASKS_64
  movdqu 1(%rax), %xmm3
  movdqa %xmm0, %xmm4
  pcmpeqw %xmm1, %xmm0
  pcmpeqw %xmm1, %xmm3
  pcmpeqb %xmm2, %xmm4
  pmovmskb %xmm0, %ecx
  pmovmskb %xmm3, %esi
  pmovmskb %xmm4, %edx
  and $LANE_STARTS, %ecx
  and $LANE_STARTS, %esi
  add %esi, %esi
  or %esi, %ecx
  mov %ecx, %esi
  or %edx, %esi
.endm
#elif defined(__i386__)
.macro PAIR_MASKS_32
  movdqu 1(%eax), %xmm3
  movdqa %xmm0, %xmm4
  pcmpeqw %xmm1, %xmm0
  pcmpeqw %xmm1, %xmm3
  pcmpeqb %xmm2, %xmm4
  pmovmskb %xmm0, %ecx
  pmovmskb %xmm3, %ebx
  pmovmskb %xmm4, %edx
  and $LANE_STARTS, %ecx
  and $LANE_STARTS, %ebx
  add %ebx, %ebx
  or %ebx, %ecx
  mov %ecx, %ebx
  or %edx, %ebx
.endm
#endif

ROUTINE_BEGIN(InstrVqw)
#if defined(__x86_64__)
  // r8: the text, r9: the pattern, rax: the block, xmm1: pair vector (one-byte path: first-byte
  // vector), xmm2: zero, r10d: masked follow-on word, r11d: follow-on mask, ecx: hits,
  // edx: terminator mask, rsi and edi: working values (rsi: hit address q).
  ROUTINE_SAVE_RSI_RDI
  mov ROUTINE_MAIN_TEXT, %r8
  mov ROUTINE_PATTERN, %r9
  pxor %xmm2, %xmm2

  // An empty pattern is never passed; answering at once keeps the follow-on read within limits.
  movzbl (%r9), %eax
  test %eax, %eax
  jz .Lnone
  // Choice of path: the pattern's second byte.
  cmpb $0, 1(%r9)
  jne .Ltwo_byte_path

  // One-byte path: the first-byte vector; stretches of 16 from the first byte, unaligned.
  imul $LOW_BITS, %eax, %eax
  movd %eax, %xmm1
  pshufd $0, %xmm1, %xmm1
  mov %r8, %rax
.Lone_byte_block:
  movdqu (%rax), %xmm0
  movdqa %xmm1, %xmm3
  pcmpeqb %xmm0, %xmm3
  pcmpeqb %xmm2, %xmm0
  pmovmskb %xmm3, %ecx
  pmovmskb %xmm0, %edx
  add $BLOCK, %rax
  mov %ecx, %esi
  or %edx, %esi
  jz .Lone_byte_block
  // The search ends here: the lowest hit below the terminator, or 0.
  mov %edx, %esi
  neg %esi
  and %edx, %esi
  dec %esi
  and %esi, %ecx
  jz .Lnone
  tzcnt %ecx, %ecx  // bsf without BMI1: the same for a mask that is not zero
  sub %r8, %rax
  lea 1-BLOCK(%rax,%rcx), %rax
  ROUTINE_RESTORE_RSI_RDI
  ROUTINE_RETURN

.Ltwo_byte_path:
  // Two-byte path, setup: the pair vector; the follow-on word (bytes 2 to 5) and its mask.
  movzwl (%r9), %eax
  imul $PAIR_COPIES, %eax, %eax
  movd %eax, %xmm1
  pshufd $0, %xmm1, %xmm1
  mov 2(%r9), %r10d
  lea -LOW_BITS(%r10), %r11d
  mov %r10d, %eax
  not %eax
  and %eax, %r11d
  and $HIGH_BITS, %r11d
  mov %r11d, %eax
  neg %eax
  and %eax, %r11d
  shr $7, %r11d
  dec %r11d
  and %r11d, %r10d

  // First block: even read from the text's first byte, unaligned; odd read one byte on.
  mov %r8, %rax
  movdqu (%rax), %xmm0
  PAIR_MASKS_64
  jnz .Lfirst_block_not_quiet
.Lto_aligned:
  // Later blocks: from the first multiple of 16 above the text.
  and $-BLOCK, %rax

.Lblock:
  // Each block: the aligned even read, the odd read, the lane compares, the zero compare.
  add $BLOCK, %rax
  movdqa (%rax), %xmm0
  PAIR_MASKS_64
  jz .Lblock
  // Hits of a block without the terminator, then the next block.
  test %edx, %edx
  jnz .Lterminator_block
  VERIFY_HITS_64 .Lblock, 2

.Lfirst_block_not_quiet:
  test %edx, %edx
  jnz .Lterminator_block
  VERIFY_HITS_64 .Lto_aligned, 2

.Lterminator_block:
  // The terminator's block: only hits below it are verified; after them the result is 0.
  mov %edx, %esi
  neg %esi
  and %edx, %esi
  dec %esi
  and %esi, %ecx
  jz .Lnone
  VERIFY_HITS_64 .Lnone, 2

.Lfound:
  // The 1-based position of the hit at q.
  sub %r8, %rsi
  lea 1(%rsi), %rax
  ROUTINE_RESTORE_RSI_RDI
  ROUTINE_RETURN
.Lnone:
  xor %eax, %eax
  ROUTINE_RESTORE_RSI_RDI
  ROUTINE_RETURN

#elif defined(__i386__)
  // esi: the text, edi: the pattern, eax: the block, xmm1: pair vector (one-byte path: first-byte
  // vector), xmm2: zero, xmm6: masked follow-on word, xmm7: follow-on mask, ecx: hits,
  // edx: terminator mask, ebx and ebp: working values (ebx: hit address q).
  // The four are the caller's, so they are saved; the arguments lie above them.
  push %ebp
  push %ebx
  push %esi
  push %edi
  mov 20(%esp), %esi
  mov 24(%esp), %edi
  pxor %xmm2, %xmm2

  // An empty pattern is never passed; answering at once keeps the follow-on read within limits.
  movzbl (%edi), %eax
  test %eax, %eax
  jz .Lnone
  // Choice of path: the pattern's second byte.
  cmpb $0, 1(%edi)
  jne .Ltwo_byte_path

  // One-byte path: the first-byte vector; stretches of 16 from the first byte, unaligned.
  imul $LOW_BITS, %eax, %eax
  movd %eax, %xmm1
  pshufd $0, %xmm1, %xmm1
  mov %esi, %eax
.Lone_byte_block:
  movdqu (%eax), %xmm0
  movdqa %xmm1, %xmm3
  pcmpeqb %xmm0, %xmm3
  pcmpeqb %xmm2, %xmm0
  pmovmskb %xmm3, %ecx
  pmovmskb %xmm0, %edx
  add $BLOCK, %eax
  mov %ecx, %ebx
  or %edx, %ebx
  jz .Lone_byte_block
  // The search ends here: the lowest hit below the terminator, or 0.
  mov %edx, %ebx
  neg %ebx
  and %edx, %ebx
  dec %ebx
  and %ebx, %ecx
  jz .Lnone
  tzcnt %ecx, %ecx  // bsf without BMI1: the same for a mask that is not zero
  sub %esi, %eax
  lea 1-BLOCK(%eax,%ecx), %eax
  jmp .Lout

.Ltwo_byte_path:
  // Two-byte path, setup: the pair vector; the follow-on word (bytes 2 to 5) and its mask.
  movzwl (%edi), %eax
  imul $PAIR_COPIES, %eax, %eax
  movd %eax, %xmm1
  pshufd $0, %xmm1, %xmm1
  mov 2(%edi), %ebx
  lea -LOW_BITS(%ebx), %ecx
  mov %ebx, %eax
  not %eax
  and %eax, %ecx
  and $HIGH_BITS, %ecx
  mov %ecx, %eax
  neg %eax
  and %eax, %ecx
  shr $7, %ecx
  dec %ecx
  and %ecx, %ebx
  movd %ebx, %xmm6
  movd %ecx, %xmm7

  // First block: even read from the text's first byte, unaligned; odd read one byte on.
  mov %esi, %eax
  movdqu (%eax), %xmm0
  PAIR_MASKS_32
  jnz .Lfirst_block_not_quiet
.Lto_aligned:
  // Later blocks: from the first multiple of 16 above the text.
  and $-BLOCK, %eax

.Lblock:
  // Each block: the aligned even read, the odd read, the lane compares, the zero compare.
  add $BLOCK, %eax
  movdqa (%eax), %xmm0
  PAIR_MASKS_32
  jz .Lblock
  // Hits of a block without the terminator, then the next block.
  test %edx, %edx
  jnz .Lterminator_block
  VERIFY_HITS_32 .Lblock, 2

.Lfirst_block_not_quiet:
  test %edx, %edx
  jnz .Lterminator_block
  VERIFY_HITS_32 .Lto_aligned, 2

.Lterminator_block:
  // The terminator's block: only hits below it are verified; after them the result is 0.
  mov %edx, %ebx
  neg %ebx
  and %edx, %ebx
  dec %ebx
  and %ebx, %ecx
  jz .Lnone
  VERIFY_HITS_32 .Lnone, 2

.Lfound:
  // The 1-based position of the hit at q.
  sub %esi, %ebx
  lea 1(%ebx), %eax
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
#error "InstrVqw is written for x86"
#endif
ROUTINE_END(InstrVqw)
