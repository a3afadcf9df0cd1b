// BMRoxDB for the fixtures: the fixture gives the fill of the table (FIXTURE_FILL(at, value), one
// 16-byte store) and the compare of a window (FIXTURE_WINDOW_MATCHES(window, lastByte), true on a
// match). The text's end is measured first, which is not BMRoxDB's way but leaves its window
// loop as it is. Never run: the check reads the object.
#pragma once

#include <emmintrin.h>

#include <cstddef>

#include "candidates/bmroxdb.h"
#include "candidates/contract.h"
#include "candidates/word.h"

using candidate_words::LoadWord;

extern "C" {
alignas(16) unsigned char SkipTable[SkipTableSize];
}

// BMRoxDB's own: aligned stores, as the instruction itself.
#define ALIGNED_FILL(at, value) asm volatile("movdqa %1, %0" : "=m"(*(at)) : "x"(value))

// BMRoxDB's own: the first word, the last word, then the middle words from n - 8 down by 4.
[[gnu::always_inline]] inline bool MiddleMatches(const unsigned char* window,
                                                 const unsigned char* pat, uint32_t n) {
  ptrdiff_t e = static_cast<ptrdiff_t>(n) - 8;
  while (e > 0 && LoadWord(window + e) == LoadWord(pat + e))
    e -= 4;
  return e <= 0;
}
#define WORD_WINDOW_MATCHES(window, lastByte)                                                      \
  (__builtin_expect(LoadWord(window) == firstWord, 0) && LoadWord((window) + n - 4) == lastWord && \
   MiddleMatches(window, pat, n))

extern "C" CANDIDATE_CODE CandidateResult CALLEE_POPS BMRoxDB(const char* mainText,
                                                              const char* pattern) {
  const uint32_t n = PatternLengthCell;
  if (n - 1 < 8) return reinterpret_cast<CandidateResult>(mainText);
  const auto* text = reinterpret_cast<const unsigned char*>(mainText);
  const auto* pat = reinterpret_cast<const unsigned char*>(pattern);
  const __m128i fill = _mm_set1_epi8(static_cast<char>(n));
  auto* table = reinterpret_cast<__m128i*>(SkipTable);
#pragma GCC unroll 16
  for (uint32_t i = 0; i < SkipTableSize / 16; ++i)
    FIXTURE_FILL(table + i, fill);
  for (uint32_t j = 0; j + 1 < n; ++j)
    SkipTable[pat[j]] = static_cast<unsigned char>(n - 1 - j);
  const uint32_t firstWord = LoadWord(pat);
  const uint32_t lastWord = LoadWord(pat + n - 4);
  size_t length = 0;
  while (text[length] != 0)
    ++length;
  for (const unsigned char* last = text + n - 1; last < text + length;) {
    const unsigned char* window = last - (n - 1);
    const unsigned char lastByte = *last;
    last += SkipTable[lastByte];
    if (FIXTURE_WINDOW_MATCHES(window, lastByte))
      return static_cast<CandidateResult>(window - text) + 1;
  }
  return 0;
}
