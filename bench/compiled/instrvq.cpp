// InstrVq.cc: InstrVq as a C++ compiler makes it, timed by the companion benchmark beside the
// hand-written routine the report times (candidates/instrvq.S). Compiled as candidates are, into
// the candidate section, and run from the same code slot; the barriers and the few inline
// instructions keep the steps that the compilers at hand would otherwise erase.
//
// InstrVq: a 16-byte vector scan for the pattern's first byte, position form.
//
// Each 16-byte block of the main text is compared with 16 copies of the pattern's first byte and
// with zero; the two 16-bit masks give the hits and the terminator. Hits before the terminator are
// taken in increasing position and verified by one masked four-byte compare of pattern bytes 1 to
// 4, then, for patterns of five bytes or more, byte by byte from index 5 on.
//
// Refinements:
//   - The first block is read unaligned from the text's first byte, so nothing before the text is
//     read and its positions need no correction; every later block is 16-byte aligned. The last k
//     bytes of an unaligned first block are examined again in the second block, where a hit that
//     failed once fails again.
//   - The first block is peeled off, so the loop over aligned blocks steps by 16 with no
//     alignment arithmetic. A block with neither a hit nor the terminator costs one read, two
//     compares, two mask collections and a test of each mask.
//   - The pattern is never measured: the first zero among its bytes 1 to 4 picks the follow-on
//     mask, and the byte compare stops at the pattern's terminator.
//   - Reads: at most 15 bytes past the main text's terminator (the rest of its block), at most 3
//     past the pattern's terminator (the follow-on word of a one-byte pattern).
//
// Machine-level properties (kept by the barriers and inline instructions below): the quiet
// loop reads each block once, with an aligned read (movdqa), and holds two compares (pcmpeqb)
// and two mask collections (pmovmskb) per block.
#include <emmintrin.h>

#include "candidates/contract.h"
#include "candidates/vector_scan.h"

using namespace candidate_vectors;

namespace {

// The follow-on word starts at the byte after the hit.
inline constexpr uint32_t FollowOnStart = 1;

}  // namespace

extern "C" CANDIDATE_CODE CandidateResult CALLEE_POPS CompiledInstrVq(const char* mainText,
                                                                      const char* pattern) {
  const auto* text = reinterpret_cast<const unsigned char*>(mainText);
  const auto* pat = reinterpret_cast<const unsigned char*>(pattern);
  // An empty pattern is never passed; answering at once keeps the follow-on read within limits.
  if (pat[0] == 0) return 0;

  const __m128i firstBytes = _mm_set1_epi8(static_cast<char>(pat[0]));
  const FollowOn followOn = ReadFollowOn(pat + FollowOnStart);

  CandidateResult answer;
  BlockMasks masks = MasksOf(CompareBytes(LoadUnaligned(text), firstBytes));
  if (!Quiet(masks) && EndsInBlock<FollowOnStart>(text, text, masks, pat, followOn, &answer)) {
    return answer;
  }
  for (const unsigned char* block = FirstAlignedBlock(text);; block += BlockSize) {
    masks = MasksOf(CompareBytes(LoadAligned(block), firstBytes));
    if (__builtin_expect(Quiet(masks), 1)) continue;
    if (EndsInBlock<FollowOnStart>(text, block, masks, pat, followOn, &answer)) return answer;
  }
}
