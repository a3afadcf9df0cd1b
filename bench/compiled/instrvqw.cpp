// InstrVqw.cc: InstrVqw as a C++ compiler makes it, timed by the companion benchmark beside the
// hand-written routine the report times (candidates/instrvqw.S). Compiled as candidates are, into
// the candidate section, and run from the same code slot; the barriers and the few inline
// instructions keep the steps that the compilers at hand would otherwise erase.
//
// InstrVqw: a 16-byte vector scan for the pattern's first two bytes as one pair, position form.
//
// A pattern of one byte takes the one-byte path: 16-byte stretches from the text's first byte are
// compared with that byte and with zero, and the first occurrence before the terminator is the
// answer, with no verification. Longer patterns take the two-byte path: each block is read twice,
// at its start (even read) and one byte further (odd read), and both reads are compared as eight
// 16-bit lanes with the pair; a matching lane is a hit at the pair's first byte. Hits before the
// terminator are taken in increasing position and verified by one masked four-byte compare of
// pattern bytes 2 to 5, then, for patterns of six bytes or more, byte by byte from index 6 on.
//
// Refinements:
//   - A lane compare sets two mask bits per matching lane; only the lower one is kept, and the odd
//     read's bits move up by one, so each hit is one bit at its own block offset. The odd read's
//     last lane covers block bytes 15 and 16: a pair that starts on a block's last byte is found
//     in that block.
//   - A block with neither a hit nor the terminator costs two reads, two lane compares, one zero
//     compare, three mask collections, the merge of the even and odd hits, and a test of each
//     mask.
//   - Two-byte path: the first block is read unaligned from the text's first byte and peeled off;
//     later even reads are 16-byte aligned. The overlap of an unaligned first block is examined
//     twice, as in InstrVq. The one-byte path reads every stretch unaligned from the first byte.
//   - Reads: at most 16 bytes past the main text's terminator (the odd read of the block holding
//     it), at most 3 past the pattern's terminator (the follow-on word of a two-byte pattern).
//
// Machine-level properties (kept by the barriers and inline instructions below):
//   - two-byte path, per quiet block: two 16-byte reads (the even one aligned, movdqa), two lane
//     compares (pcmpeqw), one zero compare (pcmpeqb), three mask collections (pmovmskb);
//   - one-byte path, per quiet block: one 16-byte read, two compares, two mask collections.
#include <emmintrin.h>

#include "candidates/contract.h"
#include "candidates/vector_scan.h"

using namespace candidate_vectors;

namespace {

// The follow-on word starts two bytes after the hit, right after the pair.
inline constexpr uint32_t FollowOnStart = 2;

// The lane compares of the even read at the block and of the odd read one byte on with the pair,
// and the even read's compare with zero.
struct PairCompares {
  __m128i even;
  __m128i odd;
  __m128i ends;
};

[[gnu::always_inline]] inline PairCompares ComparePairs(const unsigned char* block, __m128i even,
                                                        __m128i pairs) {
  return {_mm_cmpeq_epi16(even, pairs), _mm_cmpeq_epi16(LoadUnaligned(block + 1), pairs),
          _mm_cmpeq_epi8(even, _mm_setzero_si128())};
}

// A matching lane gives two mask bits; the lower one is the hit, moved up by one for the odd read.
[[gnu::always_inline]] inline BlockMasks MasksOf(PairCompares compares) {
  const uint32_t evenHits = ByteMask(compares.even) & LaneStartBits;
  const uint32_t oddHits = ByteMask(compares.odd) & LaneStartBits;
  return {evenHits | (oddHits << 1), ByteMask(compares.ends)};
}

}  // namespace

extern "C" CANDIDATE_CODE CandidateResult CALLEE_POPS CompiledInstrVqw(const char* mainText,
                                                                       const char* pattern) {
  const auto* text = reinterpret_cast<const unsigned char*>(mainText);
  const auto* pat = reinterpret_cast<const unsigned char*>(pattern);
  // An empty pattern is never passed; answering at once keeps the follow-on read within limits.
  if (pat[0] == 0) return 0;

  if (pat[1] == 0) {
    const __m128i firstBytes = _mm_set1_epi8(static_cast<char>(pat[0]));
    for (const unsigned char* block = text;; block += BlockSize) {
      const BlockMasks masks = MasksOf(CompareBytes(LoadUnaligned(block), firstBytes));
      if (__builtin_expect(Quiet(masks), 1)) continue;
      const uint32_t found = masks.hits & BelowLowest(masks.ends);
      if (found == 0) return 0;
      return static_cast<CandidateResult>(block - text) + LowestIndex(found) + 1;
    }
  }

  const __m128i pairs = _mm_set1_epi16(static_cast<short>(pat[0] | (pat[1] << 8)));
  const FollowOn followOn = ReadFollowOn(pat + FollowOnStart);

  CandidateResult answer;
  BlockMasks masks = MasksOf(ComparePairs(text, LoadUnaligned(text), pairs));
  if (!Quiet(masks) && EndsInBlock<FollowOnStart>(text, text, masks, pat, followOn, &answer)) {
    return answer;
  }
  for (const unsigned char* block = FirstAlignedBlock(text);; block += BlockSize) {
    masks = MasksOf(ComparePairs(block, LoadAligned(block), pairs));
    if (__builtin_expect(Quiet(masks), 1)) continue;
    if (EndsInBlock<FollowOnStart>(text, block, masks, pat, followOn, &answer)) return answer;
  }
}
