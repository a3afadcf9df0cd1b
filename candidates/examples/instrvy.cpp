// InstrVy: InstrVq's search twice as wide, with 32-byte AVX2 blocks; position form.
//
// searchbench-routine: label=InstrVy answer=position main-past=31 pattern-past=3
// patterns=all needs=avx2 properties=vector-scan:32
//
// Each 32-byte block of the main text is compared with 32 copies of the pattern's first byte and
// with zero; the two 32-bit masks give the hits and the terminator. Hits before the terminator are
// verified exactly as InstrVq verifies them (candidates/vector_scan.h): one masked four-byte
// compare of pattern bytes 1 to 4, then byte by byte from index 5 on for longer patterns.
//
// Refinements, as in InstrVq at twice the width:
//   - the first block is read unaligned from the text's first byte, every later one 32-byte
//     aligned; a hit in the overlap that failed once fails again;
//   - a block with neither a hit nor the terminator costs one read, two compares, two mask
//     collections and one test of the two masks together.
// Reads: at most 31 bytes past the main text's terminator (the rest of its block), at most 3 past
// the pattern's (the follow-on word of a one-byte pattern). The file is compiled for AVX2 (its
// declaration), so the rest of the program keeps the baseline; on a processor without AVX2 the
// routine is never run.
//
// Machine-level properties (declared as vector-scan:32, held by the step test, which runs it: per
// quiet block one 32-byte read, two compares (vpcmpeqb) and two mask collections (vpmovmskb)).
#include <immintrin.h>

#include "candidates/routine.h"
#include "candidates/vector_scan.h"

using namespace candidate_vectors;

namespace {

inline constexpr uintptr_t WideBlockSize = 32;
inline constexpr uint32_t WideFollowOnStart = 1;  // the follow-on word starts after the hit

// The block in a register, read once (the barrier of vector_scan.h at 32 bytes): without it, GCC
// folds the read into both compares, two reads of the block.
[[gnu::always_inline]] inline __m256i WideInRegister(__m256i value) {
  asm("" : "+x"(value));
  return value;
}

// Each mask collected on its own: without the barriers, Clang merges the compares before one
// collection.
[[gnu::always_inline]] inline BlockMasks WideMasksOf(__m256i block, __m256i firstBytes) {
  const __m256i bytes = WideInRegister(block);
  return {
      InRegister(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, firstBytes)))),
      InRegister(static_cast<uint32_t>(
          _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_setzero_si256()))))};
}

[[gnu::always_inline]] inline const unsigned char* FirstAlignedWideBlock(
    const unsigned char* text) {
  return reinterpret_cast<const unsigned char*>(
      (reinterpret_cast<uintptr_t>(text) & ~(WideBlockSize - 1)) + WideBlockSize);
}

}  // namespace

EXTRA_ROUTINE(InstrVy) {
  const auto* text = reinterpret_cast<const unsigned char*>(mainText);
  const auto* pat = reinterpret_cast<const unsigned char*>(pattern);
  // An empty pattern is never passed; answering at once keeps the follow-on read within limits.
  if (pat[0] == 0) return 0;

  const __m256i firstBytes = _mm256_set1_epi8(static_cast<char>(pat[0]));
  const FollowOn followOn = ReadFollowOn(pat + WideFollowOnStart);

  CandidateResult answer;
  BlockMasks masks =
      WideMasksOf(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(text)), firstBytes);
  if (!Quiet(masks) && EndsInBlock<WideFollowOnStart>(text, text, masks, pat, followOn, &answer))
    return answer;
  for (const unsigned char* block = FirstAlignedWideBlock(text);; block += WideBlockSize) {
    masks = WideMasksOf(_mm256_load_si256(reinterpret_cast<const __m256i*>(block)), firstBytes);
    if (__builtin_expect(Quiet(masks), 1)) continue;
    if (EndsInBlock<WideFollowOnStart>(text, block, masks, pat, followOn, &answer)) return answer;
  }
}
