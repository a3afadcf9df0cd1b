// InStrQ for the fixtures: the fixture gives the word test (FIXTURE_QUIET_WORD(w), true when the
// word holds neither f nor the terminator) and the verification step (FIXTURE_VERIFY_STEP(k), on
// pattern byte k against candidate[k], jumping to `matched` or `failed`). Never run: the check
// reads the object.
#pragma once

#include "candidates/contract.h"
#include "candidates/word.h"

using candidate_words::HighBits;
using candidate_words::LoadWord;
using candidate_words::LowBits;
using candidate_words::ZeroByteFlags;

// InStrQ's own: the weak flags ORed with the weak zero indicator, one branch.
#define WEAK_QUIET_WORD(w) ((((((w) ^ broadcast) - LowBits) | ((w)-LowBits)) & HighBits) == 0)

// InStrQ's own: the running difference in one byte register.
#define DIFFERENCE_STEP(k)                                                                 \
  asm goto(                                                                                \
      "addb %c[offset](%[pattern]), %b[d]\n\t"                                             \
      "jz %l[matched]\n\t"                                                                 \
      "subb %c[offset](%[text]), %b[d]\n\t"                                                \
      "jnz %l[failed]"                                                                     \
      : [d] "+q"(difference)                                                               \
      : [pattern] "r"(patternText + index), [text] "r"(candidate + index), [offset] "i"(k) \
      : "cc"                                                                               \
      : matched, failed);

extern "C" CANDIDATE_CODE CandidateResult CALLEE_POPS InStrQ(const char* mainText,
                                                             const char* pattern) {
  const auto* scan = reinterpret_cast<const unsigned char*>(mainText);
  const auto* patternText = reinterpret_cast<const unsigned char*>(pattern);
  const unsigned char first = patternText[0];
  const uint32_t broadcast = first * LowBits;
  const unsigned char* candidate;
  uintptr_t index;
  unsigned char difference = 0;

  for (;;) {
    const uint32_t w = LoadWord(scan);
    scan += 4;
    if (__builtin_expect(FIXTURE_QUIET_WORD(w), 1)) continue;
    for (candidate = scan - 4; candidate < scan; ++candidate) {
      if (candidate[0] == 0) return 0;
      if (candidate[0] == first) goto verify;
    }
    continue;

  verify:
    index = 0;
    FIXTURE_VERIFY_STEP(1)
    FIXTURE_VERIFY_STEP(2)
    FIXTURE_VERIFY_STEP(3)
    FIXTURE_VERIFY_STEP(4)
    FIXTURE_VERIFY_STEP(5)
    FIXTURE_VERIFY_STEP(6)
    FIXTURE_VERIFY_STEP(7)
    FIXTURE_VERIFY_STEP(8)
    FIXTURE_VERIFY_STEP(9)
    for (index = 10;; index += 4) {
      FIXTURE_VERIFY_STEP(0)
      FIXTURE_VERIFY_STEP(1)
      FIXTURE_VERIFY_STEP(2)
      FIXTURE_VERIFY_STEP(3)
    }

  failed:
    difference = 0;
    scan = candidate + 1;
  }

matched:
  return CandidateResult(candidate);
}
