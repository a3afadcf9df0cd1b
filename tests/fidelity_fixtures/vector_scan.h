// InstrVq and InstrVqw for the fixtures: only their loops over aligned blocks, each block's masks
// from the fixture (FIXTURE_BYTE_MASKS(block), FIXTURE_PAIR_MASKS(block), FIXTURE_ONE_BYTE_MASKS(
// block), giving `hits` and `ends`). Never run: the check reads the object.
#pragma once

#include <emmintrin.h>

#include "candidates/contract.h"
#include "candidates/vector_scan.h"

using namespace candidate_vectors;

// A read of its own every time, which a compiler can neither merge nor drop: for the variants
// that read a block more than once.
[[gnu::always_inline]] inline __m128i ReadAgain(const unsigned char* at) {
  __m128i value;
  asm volatile("movdqa %1, %0" : "=x"(value) : "m"(*reinterpret_cast<const __m128i*>(at)));
  return value;
}
[[gnu::always_inline]] inline __m128i ReadAgainUnaligned(const unsigned char* at) {
  __m128i value;
  asm volatile("movdqu %1, %0" : "=x"(value) : "m"(*reinterpret_cast<const __m128i*>(at)));
  return value;
}

// The candidates' own: one read, two compares, two mask collections.
#define ONE_READ_BYTE_MASKS(block)                                   \
  const __m128i bytes = LoadAligned(block);                          \
  const uint32_t hits = ByteMask(_mm_cmpeq_epi8(bytes, firstBytes)); \
  const uint32_t ends = ByteMask(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()));

// InstrVqw's own two-byte path: the even and the odd read, two lane compares, the zero compare
// of the even read, three mask collections.
#define TWO_READ_PAIR_MASKS(block)                                                      \
  const __m128i even = LoadAligned(block);                                              \
  const __m128i odd = LoadUnaligned((block) + 1);                                       \
  const uint32_t hits = (ByteMask(_mm_cmpeq_epi16(even, pairs)) & LaneStartBits) |      \
                        ((ByteMask(_mm_cmpeq_epi16(odd, pairs)) & LaneStartBits) << 1); \
  const uint32_t ends = ByteMask(_mm_cmpeq_epi8(even, _mm_setzero_si128()));

// InstrVqw's own one-byte path: as the byte masks, the read unaligned.
#define ONE_READ_UNALIGNED_MASKS(block)                              \
  const __m128i bytes = LoadUnaligned(block);                        \
  const uint32_t hits = ByteMask(_mm_cmpeq_epi8(bytes, firstBytes)); \
  const uint32_t ends = ByteMask(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()));

#if defined(FIXTURE_BYTE_MASKS)
extern "C" CANDIDATE_CODE CandidateResult CALLEE_POPS InstrVq(const char* mainText,
                                                              const char* pattern) {
  const auto* text = reinterpret_cast<const unsigned char*>(mainText);
  const __m128i firstBytes = _mm_set1_epi8(pattern[0]);
  for (const unsigned char* block = FirstAlignedBlock(text);; block += BlockSize) {
    FIXTURE_BYTE_MASKS(block)
    if (__builtin_expect((hits | ends) == 0, 1)) continue;
    return static_cast<CandidateResult>(block - text) + LowestIndex(hits | ends) + 1;
  }
}
#else
extern "C" CANDIDATE_CODE CandidateResult CALLEE_POPS InstrVqw(const char* mainText,
                                                               const char* pattern) {
  const auto* text = reinterpret_cast<const unsigned char*>(mainText);
  if (pattern[1] == 0) {
    const __m128i firstBytes = _mm_set1_epi8(pattern[0]);
    for (const unsigned char* block = text;; block += BlockSize) {
      FIXTURE_ONE_BYTE_MASKS(block)
      if (__builtin_expect((hits | ends) == 0, 1)) continue;
      return static_cast<CandidateResult>(block - text) + LowestIndex(hits | ends) + 1;
    }
  }
  const __m128i pairs = _mm_set1_epi16(static_cast<short>(pattern[0] | (pattern[1] << 8)));
  for (const unsigned char* block = FirstAlignedBlock(text);; block += BlockSize) {
    FIXTURE_PAIR_MASKS(block)
    if (__builtin_expect((hits | ends) == 0, 1)) continue;
    return static_cast<CandidateResult>(block - text) + LowestIndex(hits | ends) + 1;
  }
}
#endif
