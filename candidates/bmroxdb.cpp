// BMRoxDB: a bad-character skip search. A window as long as the pattern slides along the main
// text; the byte under the window's last position picks from a 256-entry table how far the window
// moves when it does not match: n for a byte absent from the pattern's first n - 1 bytes, else the
// distance from its last occurrence there to the pattern's end. No move can pass a match.
//
// Refinements:
//   - n comes from PatternLengthCell, never from measuring the pattern; patterns of 1 to 8 bytes
//     are not searched at all: the main text's address comes back at once.
//   - The table is filled with sixteen aligned 16-byte stores, then corrected byte by byte.
//   - A window is compared in four-byte words: first word, last word, then from n - 8 down by 4.
//     Most windows are rejected by the first word, so they cost one lookup and one compare.
//   - The main text's end: no byte past the terminator is ever read, so the text is proven
//     non-zero byte by byte ahead of the window (a wider read could pass the terminator). Each
//     window proves the next 12 bytes after its own work. A window waits on two dependent loads
//     (its last byte, then the table entry) before the next one can start; the 12 byte tests fill
//     that wait, so on texts where windows move up to about 12 bytes the end costs almost
//     nothing. A window that reaches past the proven bytes first proves 16 pattern lengths more
//     in one run. On the File pattern over the stand-in corpus this halves the ticks per byte
//     against a scan ahead of the window in separate runs (bench/bmroxdb_end.cpp).
//
// Machine-level properties (checked at every build, tools/check_candidate_fidelity.sh):
//   - the table is filled by 16 aligned 16-byte stores (movdqa or movaps), no unaligned ones;
//   - each window in the window loop costs one table lookup and one four-byte compare of its
//     first word; the loop compares no single byte but the terminator look-ahead's tests for
//     zero.
// Result: position form (1-based), 0 when absent.
#include "candidates/bmroxdb.h"

#include <emmintrin.h>

#include <cstddef>

#include "candidates/contract.h"
#include "candidates/word.h"

// Own scratch cell in global data, reached by absolute address; aligned for the vector fill.
extern "C" {
alignas(16) unsigned char SkipTable[SkipTableSize];
}

namespace {

using candidate_words::LoadWord;

inline constexpr uint32_t LongestShortPattern = 8;  // patterns up to this length are not searched
inline constexpr uint32_t LongestPattern = 255;     // a table entry must hold n
inline constexpr uint32_t FillStores = SkipTableSize / sizeof(__m128i);
// Bytes proven ahead with each window, and in each step of a catch-up run.
inline constexpr uint32_t LookAheadBytes = 12;
inline constexpr uint32_t CatchUpStepBytes = 16;
// How far past the window's last byte a catch-up run proves the text, in pattern lengths: runs
// are rare even when windows move by whole pattern lengths, and a match near the start pays for
// at most this many more bytes.
inline constexpr size_t CatchUpPatternLengths = 16;

// One aligned 16-byte store, as the instruction itself: MinGW's GCC turns _mm_store_si128 into an
// unaligned movups.
[[gnu::always_inline]] inline void StoreAligned(__m128i* at, __m128i value) {
  asm volatile("movdqa %1, %0" : "=m"(*at) : "x"(value));
}

// Index of the first zero among the Count bytes at p, or Count when there is none. Each byte is
// read only after every byte before it proved non-zero.
template <uint32_t Count>
[[gnu::always_inline]] inline uint32_t FirstZero(const unsigned char* p) {
#pragma GCC unroll 16
  for (uint32_t k = 0; k < Count; ++k)
    if (p[k] == 0) return k;
  return Count;
}

// The window, whose first word equals the pattern's, equals the pattern. The last middle word
// starts at offset 1 to 4, so with the two ends every byte is covered.
[[gnu::always_inline]] inline bool RestMatches(const unsigned char* window,
                                               const unsigned char* pat, uint32_t n,
                                               uint32_t lastWord) {
  if (LoadWord(window + n - 4) != lastWord) return false;
  ptrdiff_t e = static_cast<ptrdiff_t>(n) - 8;
  while (e > 0 && LoadWord(window + e) == LoadWord(pat + e))
    e -= 4;
  return e <= 0;
}

// The window at `last` (its last byte) equals the pattern. The first word decides most windows,
// so it comes first and alone.
#define BMROXDB_WINDOW_MATCHES(window) \
  (__builtin_expect(LoadWord(window) == firstWord, 0) && RestMatches(window, pat, n, lastWord))

}  // namespace

extern "C" CANDIDATE_CODE CandidateResult CALLEE_POPS BMRoxDB(const char* mainText,
                                                              const char* pattern) {
  const uint32_t n = PatternLengthCell;
  // One unsigned compare covers 1 to 8; a length of 0 wraps round and falls through.
  if (n - 1 < LongestShortPattern) return reinterpret_cast<CandidateResult>(mainText);
  // 0 and lengths above 255 are outside the routine's range: report no occurrence, touch nothing.
  if (n - 1 >= LongestPattern) return 0;

  const auto* text = reinterpret_cast<const unsigned char*>(mainText);
  const auto* pat = reinterpret_cast<const unsigned char*>(pattern);

  const __m128i fill = _mm_set1_epi8(static_cast<char>(n));
  auto* table = reinterpret_cast<__m128i*>(SkipTable);
#pragma GCC unroll 16
  for (uint32_t i = 0; i < FillStores; ++i)
    StoreAligned(table + i, fill);
  // Later occurrences overwrite earlier ones; the last byte stays out, or its entry would be 0.
  for (uint32_t j = 0; j + 1 < n; ++j)
    SkipTable[pat[j]] = static_cast<unsigned char>(n - 1 - j);

  const uint32_t firstWord = LoadWord(pat);
  const uint32_t lastWord = LoadWord(pat + n - 4);
  const unsigned char* known = text;         // text up to here is proven non-zero
  const unsigned char* last = text + n - 1;  // the byte under the window's last position
  const unsigned char* end;                  // the terminator, once met
  uint32_t zero;

  for (;;) {
    if (__builtin_expect(last >= known, 0)) {
      const unsigned char* target = last + CatchUpPatternLengths * n;
      do {
        zero = FirstZero<CatchUpStepBytes>(known);
        if (zero < CatchUpStepBytes) goto terminator_met;
        known += CatchUpStepBytes;
      } while (known <= target);
    }
    {
      // Every mismatch moves by the entry of the byte under the window's last position.
      const size_t skip = SkipTable[*last];
      const unsigned char* window = last - (n - 1);
      if (BMROXDB_WINDOW_MATCHES(window)) return static_cast<CandidateResult>(window - text) + 1;
      last += skip;
    }
    zero = FirstZero<LookAheadBytes>(known);
    if (zero < LookAheadBytes) goto terminator_met;
    known += LookAheadBytes;
  }

terminator_met:
  // The rest of the windows, up to the one that would reach the terminator.
  for (end = known + zero; last < end;) {
    const size_t skip = SkipTable[*last];
    const unsigned char* window = last - (n - 1);
    if (BMROXDB_WINDOW_MATCHES(window)) return static_cast<CandidateResult>(window - text) + 1;
    last += skip;
  }
  return 0;
}

#undef BMROXDB_WINDOW_MATCHES
