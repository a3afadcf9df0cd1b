// BMRoxDB.cc: BMRoxDB as a C++ compiler makes it, timed by the companion benchmark beside the
// hand-written routine the report times (candidates/bmroxdb.S). Compiled as candidates are, into
// the candidate section, and run from the same code slot; the barriers and the few inline
// instructions keep the steps that the compilers at hand would otherwise erase.
//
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
//     (its last byte, then the table entry) before the next one can start; the 12 byte tests run
//     in that wait. A window that reaches past the proven bytes (one that moves by more than 12)
//     first proves 16 pattern lengths more in one run (the first window: 12 bytes more). On the
//     File pattern over the stand-in corpus: 0.56 ticks per byte, against 1.33 for the same search
//     proving the text in runs between the windows (bench/bmroxdb_end.cpp, AMD EPYC, GCC 12).
//
// Machine-level properties (kept by the barriers and inline instructions below):
//   - the table is filled by 16 aligned 16-byte stores (movdqa or movaps), no unaligned ones;
//   - in each window loop, one table lookup per window and then a four-byte compare (the first
//     word) before any other test;
//   - words are compared four bytes at a time: the only single bytes tested are tested for zero
//     (the terminator).
// Result: position form (1-based), 0 when absent.
#include "candidates/bmroxdb.h"

#include <emmintrin.h>

#include <cstddef>

#include "candidates/contract.h"
#include "candidates/word.h"

// Own scratch cell in global data, reached by absolute address; aligned for the vector fill.
extern "C" {
alignas(16) unsigned char CompiledSkipTable[SkipTableSize];
}

namespace {

using candidate_words::LoadWord;

inline constexpr uint32_t LongestShortPattern = 8;  // patterns up to this length are not searched
inline constexpr uint32_t LongestPattern = 255;     // a table entry must hold n
inline constexpr uint32_t FillStores = SkipTableSize / sizeof(__m128i);
// Bytes proven ahead with each window, and in each step of a catch-up run.
inline constexpr uint32_t LookAheadBytes = 12;
inline constexpr uint32_t CatchUpStepBytes = 16;
// How far past the window's last byte a later catch-up run proves the text, in pattern lengths:
// runs are rare even when windows move by whole pattern lengths, and a match pays for at most
// this many more bytes.
inline constexpr size_t CatchUpPatternLengths = 16;

// One aligned 16-byte store, as the instruction itself: MinGW's GCC turns _mm_store_si128 into an
// unaligned movups.
[[gnu::always_inline]] inline void StoreAligned(__m128i* at, __m128i value) {
  asm volatile("movdqa %1, %0" : "=m"(*at) : "x"(value));
}

// The byte at base + offset, read with the addition in the address of the load. The next
// window's last byte then waits for the table entry alone: compilers add first and load after,
// one more step on the way from window to window (the File pattern over the stand-in corpus ran
// at 0.65 instead of 0.57 ticks per byte so).
[[gnu::always_inline]] inline size_t ByteAt(const unsigned char* base, size_t offset) {
  size_t byte;
  asm("movzbl (%1,%2), %k0" : "=r"(byte) : "r"(base), "r"(offset));
  return byte;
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

extern "C" CANDIDATE_CODE CandidateResult CALLEE_POPS CompiledBMRoxDB(const char* mainText,
                                                                      const char* pattern) {
  const uint32_t n = PatternLengthCell;
  // One unsigned compare covers 1 to 8; a length of 0 wraps round and falls through.
  if (n - 1 < LongestShortPattern) return reinterpret_cast<CandidateResult>(mainText);
  // 0 and lengths above 255 are outside the routine's range: report no occurrence, touch nothing.
  if (n - 1 >= LongestPattern) return 0;

  const auto* text = reinterpret_cast<const unsigned char*>(mainText);
  const auto* pat = reinterpret_cast<const unsigned char*>(pattern);

  const __m128i fill = _mm_set1_epi8(static_cast<char>(n));
  auto* table = reinterpret_cast<__m128i*>(CompiledSkipTable);
#pragma GCC unroll 16
  for (uint32_t i = 0; i < FillStores; ++i)
    StoreAligned(table + i, fill);
  // Later occurrences overwrite earlier ones; the last byte stays out, or its entry would be 0.
  for (uint32_t j = 0; j + 1 < n; ++j)
    CompiledSkipTable[pat[j]] = static_cast<unsigned char>(n - 1 - j);

  const uint32_t firstWord = LoadWord(pat);
  const uint32_t lastWord = LoadWord(pat + n - 4);
  const unsigned char* known = text;  // text up to here is proven non-zero
  // The windows seen so far: the last byte of the latest is at `last`, and the next one's at
  // last + move.
  const unsigned char* last = text + n - 1;
  size_t move = 0;
  const unsigned char* end;  // the terminator, once met
  uint32_t zero;
  // How far past the window a run proves the text: for the first window only one look-ahead
  // step, so that a match near the start pays for few bytes more.
  ptrdiff_t lead = LookAheadBytes;

  for (;;) {
    const unsigned char* next = last + move;
    if (__builtin_expect(next >= known, 0)) {
      // Measured from the window, not as an address past the text, which could wrap round.
      do {
        zero = FirstZero<CatchUpStepBytes>(known);
        if (zero < CatchUpStepBytes) goto terminator_met;
        known += CatchUpStepBytes;
      } while (known - next <= lead);
      lead = static_cast<ptrdiff_t>(CatchUpPatternLengths * n);
    }
    {
      // Every mismatch moves by the entry of the byte under the window's last position.
      const size_t byte = ByteAt(last, move);
      last = next;
      move = CompiledSkipTable[byte];
      const unsigned char* window = last - (n - 1);
      if (BMROXDB_WINDOW_MATCHES(window)) return static_cast<CandidateResult>(window - text) + 1;
    }
    zero = FirstZero<LookAheadBytes>(known);
    if (zero < LookAheadBytes) goto terminator_met;
    known += LookAheadBytes;
  }

terminator_met:
  // The rest of the windows, up to the one that would reach the terminator.
  for (end = known + zero; last + move < end;) {
    const size_t byte = ByteAt(last, move);
    last += move;
    move = CompiledSkipTable[byte];
    const unsigned char* window = last - (n - 1);
    if (BMROXDB_WINDOW_MATCHES(window)) return static_cast<CandidateResult>(window - text) + 1;
  }
  return 0;
}

#undef BMROXDB_WINDOW_MATCHES
