// The word scan of finstr2 and finstr3 for the fixtures: the fixture names the routine
// (FIXTURE_NAME) and gives its word step (FIXTURE_WORD_STEP(n), on the word at scan + 4n) and its
// choice of the candidate byte (FIXTURE_CANDIDATE_BYTE, from the flags in `firsts` to
// `candidate`). Never run: the check reads the object.
#pragma once

#include "candidates/contract.h"
#include "candidates/word.h"

using candidate_words::LoadWord;
using candidate_words::LowBits;
using candidate_words::ZeroByteFlags;

// The terminator test, then the first-byte test on the same value: finstr2's step.
#define ONE_READ_STEP(n)                 \
  w = LoadWord(scan + 4 * (n));          \
  zeros = ZeroByteFlags(w);              \
  if (zeros != 0) {                      \
    scan += 4 * (n);                     \
    goto terminator_word;                \
  }                                      \
  firsts = ZeroByteFlags(w ^ broadcast); \
  if (firsts != 0) {                     \
    scan += 4 * (n);                     \
    goto candidate_word;                 \
  }

// The first-byte test on a second read of the word: finstr3's step.
#define TWO_READ_STEP(n)                                        \
  w = LoadWord(scan + 4 * (n));                                 \
  zeros = ZeroByteFlags(w);                                     \
  if (zeros != 0) {                                             \
    scan += 4 * (n);                                            \
    goto terminator_word;                                       \
  }                                                             \
  asm volatile("" : "+r"(scan));                                \
  firsts = ZeroByteFlags(LoadWord(scan + 4 * (n)) ^ broadcast); \
  if (firsts != 0) {                                            \
    scan += 4 * (n);                                            \
    goto candidate_word;                                        \
  }

// finstr2's choice: three flag tests, the flag of byte 2 after a shift, the offset added once.
#define SHIFTED_CANDIDATE_BYTE                   \
  if ((firsts & 0x80u) != 0) {                   \
    byteIndex = 0;                               \
  } else if ((firsts & 0x8000u) != 0) {          \
    byteIndex = 1;                               \
  } else {                                       \
    firsts >>= 8;                                \
    asm("" : "+r"(firsts));                      \
    byteIndex = (firsts & 0x8000u) != 0 ? 2 : 3; \
  }                                              \
  candidate = scan + byteIndex;

// finstr3's choice: the offset stepped by one after each clear flag.
#define STEPPED_CANDIDATE_BYTE           \
  candidate = scan;                      \
  if ((firsts & 0x80u) == 0) {           \
    ++candidate;                         \
    asm("" : "+r"(candidate));           \
    if ((firsts & 0x8000u) == 0) {       \
      ++candidate;                       \
      asm("" : "+r"(candidate));         \
      if ((firsts & 0x00800000u) == 0) { \
        ++candidate;                     \
        asm("" : "+r"(candidate));       \
      }                                  \
    }                                    \
  }

extern "C" CANDIDATE_CODE CandidateResult CALLEE_POPS FIXTURE_NAME(const char* mainText,
                                                                   const char* pattern) {
  const auto* scan = reinterpret_cast<const unsigned char*>(mainText);
  const auto* patternText = reinterpret_cast<const unsigned char*>(pattern);
  const uint32_t broadcast = patternText[0] * LowBits;
  const unsigned char* candidate;
  uint32_t w, zeros, firsts, byteIndex, i;

scan_pass:
  for (;;) {
    FIXTURE_WORD_STEP(0)
    FIXTURE_WORD_STEP(1)
    FIXTURE_WORD_STEP(2)
    FIXTURE_WORD_STEP(3)
    FIXTURE_WORD_STEP(4)
    FIXTURE_WORD_STEP(5)
    FIXTURE_WORD_STEP(6)
    FIXTURE_WORD_STEP(7)
    FIXTURE_WORD_STEP(8)
    FIXTURE_WORD_STEP(9)
    FIXTURE_WORD_STEP(10)
    FIXTURE_WORD_STEP(11)
    FIXTURE_WORD_STEP(12)
    FIXTURE_WORD_STEP(13)
    FIXTURE_WORD_STEP(14)
    FIXTURE_WORD_STEP(15)
    scan += 64;
  }

terminator_word:
  firsts = ZeroByteFlags(w ^ broadcast) & ((zeros & (0u - zeros)) - 1);
  if (firsts == 0) return 0;

candidate_word:
  (void)byteIndex;
  FIXTURE_CANDIDATE_BYTE
  for (i = 1; patternText[i] != 0; ++i) {
    if (patternText[i] != candidate[i]) {
      scan = candidate + 1;
      goto scan_pass;
    }
  }
  return CandidateResult(candidate);
}
