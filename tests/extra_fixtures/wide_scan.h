// The loop of a 32-byte vector scan over aligned blocks, as InstrVy's, for routines of one's own
// that declare properties=vector-scan:32: the routine FIXTURE_LABEL, each block's masks from the
// fixture (FIXTURE_WIDE_MASKS(block), giving `hits` and `ends`). Never run: the check reads the
// object.
#pragma once

#include <immintrin.h>

#include "candidates/routine.h"
#include "candidates/vector_scan.h"

using candidate_vectors::InRegister;

// A read of its own every time, which a compiler can neither merge nor drop: for the variant that
// reads a block more than once.
[[gnu::always_inline]] inline __m256i ReadWideAgain(const unsigned char* at) {
  __m256i value;
  asm volatile("vmovdqa %1, %0" : "=x"(value) : "m"(*reinterpret_cast<const __m256i*>(at)));
  return value;
}

// One read into a register, which both compares then use.
[[gnu::always_inline]] inline __m256i ReadWideOnce(const unsigned char* at) {
  __m256i value = _mm256_load_si256(reinterpret_cast<const __m256i*>(at));
  asm("" : "+x"(value));
  return value;
}

[[gnu::always_inline]] inline uint32_t WideMask(__m256i compared) {
  return InRegister(static_cast<uint32_t>(_mm256_movemask_epi8(compared)));
}

EXTRA_ROUTINE(FIXTURE_LABEL) {
  const auto* text = reinterpret_cast<const unsigned char*>(mainText);
  const __m256i firstBytes = _mm256_set1_epi8(pattern[0]);
  const auto* block = reinterpret_cast<const unsigned char*>(
      (reinterpret_cast<uintptr_t>(text) & ~uintptr_t{31}) + 32);
  for (;; block += 32) {
    FIXTURE_WIDE_MASKS(block)
    if (__builtin_expect((hits | ends) == 0, 1)) continue;
    return static_cast<CandidateResult>(block - text) + __builtin_ctz(hits | ends) + 1;
  }
}
