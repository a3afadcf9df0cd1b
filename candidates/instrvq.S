// InstrVq: a 16-byte vector scan for the pattern's first byte; position form.
//
// Idea: compare each 16-byte block of the main text with 16 copies of the pattern's first byte
// and with zero; the two 16-bit masks give the hits and the terminator. Hits before the terminator
// are taken in increasing position and verified by one masked four-byte compare of pattern bytes
// 1 to 4, then, for patterns of five bytes or more, byte by byte from index 5 on.
//   - the follow-on mask keeps the bytes of pattern bytes 1 to 4 before their first zero:
//     ((F & -F) >> 7) - 1 with F = ZeroByteFlags(word), all ones when no byte is zero;
//   - the first block is read unaligned from the text's first byte, so nothing before the text is
//     read and its positions need no correction; every later block is 16-byte aligned (the last k
//     bytes of an unaligned first block are examined again in the second, where a hit that failed
//     once fails again);
//   - the pattern is never measured.
//
// Machine-level properties: per quiet block one aligned 16-byte read (movdqa), two byte compares
// (pcmpeqb), two mask collections (pmovmskb), one OR of the two masks and one conditional branch.
// Reads: at most 15 bytes past the main text's terminator (the rest of its block), at most 3 past
// the pattern's terminator (the follow-on word of a one-byte pattern).
// What the step test (tests/step_counts.cpp) counts when this runs, per block: of a quiet text;
// and of a text where every byte is a hit that the follow-on word rejects (one 4-byte read per hit,
// no byte compare):
// step-counts: InstrVq quiet per=block load.text.16a=1 load.text.16u=0 op.pcmpeqb=2
//   op.pmovmskb=2 branch=1 taken=1
// step-counts: InstrVq rejected-hits per=block load.text.16a=1 load.text.4=16 load.text.1=0
//   load.pattern.1=0
#include "candidates/routine.h"
#include "candidates/vector_hits.inc"

#define LOW_BITS 0x01010101
#define HIGH_BITS 0x80808080
#define BLOCK 16

ROUTINE_BEGIN(InstrVq)
#if defined(__x86_64__)
  // r8: the text, r9: the pattern, rax: the block, xmm1: first-byte vector, xmm2: zero,
  // r10d: masked follow-on word, r11d: follow-on mask, ecx: hits, edx: terminator mask,
  // rsi: hit address q, edi: text word, then the index of the byte compare.
  ROUTINE_SAVE_RSI_RDI
  mov ROUTINE_MAIN_TEXT, %r8
  mov ROUTINE_PATTERN, %r9

  // An empty pattern is never passed; answering at once keeps the follow-on read within limits.
  movzbl (%r9), %eax
  test %eax, %eax
  jz .Lnone

  // Setup: the first-byte vector; the follow-on word and its mask.
  imul $LOW_BITS, %eax, %eax
  movd %eax, %xmm1
  pshufd $0, %xmm1, %xmm1
  pxor %xmm2, %xmm2
  mov 1(%r9), %r10d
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

  // First block: 16 bytes from the text's first byte, unaligned.
  mov %r8, %rax
  movdqu (%rax), %xmm0
  movdqa %xmm1, %xmm3
  pcmpeqb %xmm0, %xmm3
  pcmpeqb %xmm2, %xmm0
  pmovmskb %xmm3, %ecx
  pmovmskb %xmm0, %edx
  mov %ecx, %esi
  or %edx, %esi
  jnz .Lfirst_block_not_quiet
.Lto_aligned:
  // Later blocks: from the first multiple of 16 above the text.
  and $-BLOCK, %rax

.Lblock:
  // Each block: one aligned read, compared with the first byte and with zero, two masks.
  add $BLOCK, %rax
  movdqa (%rax), %xmm0
  movdqa %xmm1, %xmm3
  pcmpeqb %xmm0, %xmm3
  pcmpeqb %xmm2, %xmm0
  pmovmskb %xmm3, %ecx
  pmovmskb %xmm0, %edx
  // Neither a hit nor the terminator: the next block.
  mov %ecx, %esi
  or %edx, %esi
  jz .Lblock
  // Hits of a block without the terminator, then the next block.
  test %edx, %edx
  jnz .Lterminator_block
  VERIFY_HITS_64 .Lblock

.Lfirst_block_not_quiet:
  test %edx, %edx
  jnz .Lterminator_block
  VERIFY_HITS_64 .Lto_aligned

.Lterminator_block:
  // The terminator's block: only hits below it are verified; after them the result is 0.
  mov %edx, %esi
  neg %esi
  and %edx, %esi
  dec %esi
  and %esi, %ecx
  jz .Lnone
  VERIFY_HITS_64 .Lnone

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
  // esi: the text, edi: the pattern, eax: the block, xmm1: first-byte vector, xmm2: zero,
  // xmm6: masked follow-on word, xmm7: follow-on mask (moved to registers at a hit),
  // ecx: hits, edx: terminator mask, ebx: hit address q, ebp: text word, then the byte index.
  // The four are the caller's, so they are saved; the arguments lie above them.
  push %ebp
  push %ebx
  push %esi
  push %edi
  mov 20(%esp), %esi
  mov 24(%esp), %edi

  // An empty pattern is never passed; answering at once keeps the follow-on read within limits.
  movzbl (%edi), %eax
  test %eax, %eax
  jz .Lnone

  // Setup: the first-byte vector; the follow-on word and its mask.
  imul $LOW_BITS, %eax, %eax
  movd %eax, %xmm1
  pshufd $0, %xmm1, %xmm1
  pxor %xmm2, %xmm2
  mov 1(%edi), %ebx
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

  // First block: 16 bytes from the text's first byte, unaligned.
  mov %esi, %eax
  movdqu (%eax), %xmm0
  movdqa %xmm1, %xmm3
  pcmpeqb %xmm0, %xmm3
  pcmpeqb %xmm2, %xmm0
  pmovmskb %xmm3, %ecx
  pmovmskb %xmm0, %edx
  mov %ecx, %ebx
  or %edx, %ebx
  jnz .Lfirst_block_not_quiet
.Lto_aligned:
  // Later blocks: from the first multiple of 16 above the text.
  and $-BLOCK, %eax

.Lblock:
  // Each block: one aligned read, compared with the first byte and with zero, two masks.
  add $BLOCK, %eax
  movdqa (%eax), %xmm0
  movdqa %xmm1, %xmm3
  pcmpeqb %xmm0, %xmm3
  pcmpeqb %xmm2, %xmm0
  pmovmskb %xmm3, %ecx
  pmovmskb %xmm0, %edx
  // Neither a hit nor the terminator: the next block.
  mov %ecx, %ebx
  or %edx, %ebx
  jz .Lblock
  // Hits of a block without the terminator, then the next block.
  test %edx, %edx
  jnz .Lterminator_block
  VERIFY_HITS_32 .Lblock

.Lfirst_block_not_quiet:
  test %edx, %edx
  jnz .Lterminator_block
  VERIFY_HITS_32 .Lto_aligned

.Lterminator_block:
  // The terminator's block: only hits below it are verified; after them the result is 0.
  mov %edx, %ebx
  neg %ebx
  and %edx, %ebx
  dec %ebx
  and %ebx, %ecx
  jz .Lnone
  VERIFY_HITS_32 .Lnone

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
#error "InstrVq is written for x86"
#endif
ROUTINE_END(InstrVq)
