// The peers of BMRoxDB in bench/bmroxdb_end.cpp, compiled as candidates are (candidate flags, the
// candidate section), so that they run from the same code slot:
//   - BMRoxDBRunsAhead: BMRoxDB's skip search with the end of the text found by separate
//     byte-wise runs ahead of the window, in steps that double from 16 bytes up to 64 KiB; the
//     window loop waits while a run goes, and a run waits while the windows go.
//   - ByteLoopToTerminator: a plain byte loop, 16 bytes to a pass, that finds the terminator: what
//     looking at every byte for the terminator costs alone.
// Both read nothing past the terminator.
#include <emmintrin.h>

#include <cstddef>

#include "candidates/bmroxdb.h"
#include "candidates/contract.h"
#include "candidates/word.h"

extern "C" {
CandidateResult CALLEE_POPS BMRoxDBRunsAhead(const char* mainText, const char* pattern);
CandidateResult CALLEE_POPS ByteLoopToTerminator(const char* mainText, const char* pattern);
}

namespace {

using candidate_words::LoadWord;

inline constexpr uint32_t LongestShortPattern = 8;
inline constexpr uint32_t LongestPattern = 255;
inline constexpr uint32_t FillStores = SkipTableSize / sizeof(__m128i);
inline constexpr size_t FirstRunStep = 16;
inline constexpr size_t LongestRunStep = size_t{1} << 16;

// How many leading bytes of text are proven non-zero, going on from `known` to at least `target`
// or up to the terminator, each byte read only after the one before it proved non-zero.
[[gnu::always_inline]] inline size_t RunAhead(const unsigned char* text, size_t known,
                                              size_t target) {
  while (known < target) {
    if (text[known] == 0) return known;
    if (text[known + 1] == 0) return known + 1;
    if (text[known + 2] == 0) return known + 2;
    if (text[known + 3] == 0) return known + 3;
    known += 4;
  }
  return known;
}

}  // namespace

extern "C" CANDIDATE_CODE CandidateResult CALLEE_POPS BMRoxDBRunsAhead(const char* mainText,
                                                                       const char* pattern) {
  const uint32_t n = PatternLengthCell;
  if (n - 1 < LongestShortPattern) return reinterpret_cast<CandidateResult>(mainText);
  if (n - 1 >= LongestPattern) return 0;

  const auto* text = reinterpret_cast<const unsigned char*>(mainText);
  const auto* pat = reinterpret_cast<const unsigned char*>(pattern);

  const __m128i fill = _mm_set1_epi8(static_cast<char>(n));
  auto* table = reinterpret_cast<__m128i*>(SkipTable);
#pragma GCC unroll 16
  for (uint32_t i = 0; i < FillStores; ++i)
    _mm_store_si128(table + i, fill);
  for (uint32_t j = 0; j + 1 < n; ++j)
    SkipTable[pat[j]] = static_cast<unsigned char>(n - 1 - j);

  const uint32_t firstWord = LoadWord(pat);
  const uint32_t lastWord = LoadWord(pat + n - 4);
  size_t known = 0;  // text[0 .. known - 1] are proven non-zero
  size_t runStep = FirstRunStep;
  for (size_t w = 0;;) {
    const size_t end = w + n;
    if (end > known) {
      known = RunAhead(text, known, end + runStep);
      if (runStep < LongestRunStep) runStep += runStep;
      if (end > known) return 0;  // the window would reach the terminator
    }
    const size_t skip = SkipTable[text[end - 1]];
    const unsigned char* window = text + w;
    w += skip;
    if (LoadWord(window) != firstWord) continue;
    if (LoadWord(window + n - 4) != lastWord) continue;
    ptrdiff_t e = static_cast<ptrdiff_t>(n) - 8;
    while (e > 0 && LoadWord(window + e) == LoadWord(pat + e))
      e -= 4;
    if (e <= 0) return static_cast<CandidateResult>(window - text) + 1;
  }
}

// Answers the terminator's offset, the main text's length.
extern "C" CANDIDATE_CODE CandidateResult CALLEE_POPS ByteLoopToTerminator(const char* mainText,
                                                                           const char*) {
  const auto* p = reinterpret_cast<const unsigned char*>(mainText);
  for (;; p += 16) {
#pragma GCC unroll 16
    for (uint32_t k = 0; k < 16; ++k)
      if (p[k] == 0)
        return static_cast<CandidateResult>(p + k -
                                            reinterpret_cast<const unsigned char*>(mainText));
  }
}
