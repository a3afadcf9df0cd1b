// finstr3.cc: finstr3 as a C++ compiler makes it, timed by the companion benchmark beside the
// hand-written routine the report times (candidates/finstr3.S). Compiled as candidates are, into
// the candidate section, and run from the same code slot; the barriers and the few inline
// instructions keep the steps that the compilers at hand would otherwise erase.
//
// finstr3: word-at-a-time substring search, a variant of finstr2 with the same results.
//
// Idea: read the main text four bytes at a time and ask two questions of each word: does it hold
// the terminator, and does it hold the pattern's first byte f? Only a word that answers yes to
// either is looked at more closely; each byte equal to f is then verified byte by byte.
//
// Refinements, as in finstr2:
//   - both questions are the zero-byte test ZeroByteFlags, of the word and of the word XOR f
//     broadcast to four bytes;
//   - 16 word steps (64 bytes) to a pass of the scan, 16 pattern bytes to a pass of the
//     verification, which starts at pattern byte 1;
//   - a failed candidate restarts the scan at the byte right after it, at the first step of a
//     new pass; the terminator word still yields a candidate when f occurs in it before the
//     terminator, and is read whole (up to 3 bytes past the terminator).
// Where it differs from finstr2:
//   - the first-byte test reads the word from the text a second time instead of reusing the
//     value of the terminator test;
//   - the candidate byte is found by stepping the candidate offset while testing the flags in
//     byte order, the flag of byte 2 tested in place (0x00800000), byte 3 taken without a test.
// Machine-level properties (kept by the barriers and inline instructions below):
//   - the quiet loop reads each word twice, 16 words to a pass;
//   - the terminator test and its branch on the first read, then the first-byte test on the
//     second read of the same word;
//   - the candidate offset stepped by one after each clear flag, the flag of byte 2 tested in
//     place as 0x800000, no shift.
// Result: the address of the first byte of the match, or 0.
#include "candidates/contract.h"
#include "candidates/word.h"

namespace {

using candidate_words::LoadWord;
using candidate_words::LowBits;
using candidate_words::ZeroByteFlags;

inline constexpr uint32_t WordStepsPerPass = 16;
inline constexpr uint32_t VerifyStepsPerPass = 16;

// Hides from the compiler that the scan pointer is unchanged, so that the next read of the word
// stays a load of its own instead of reusing the value already in a register. Emits nothing.
#define FINSTR3_FORGET_SCAN() asm volatile("" : "+r"(scan))
// One step of the candidate offset, held in a register: without it, compilers add the byte's
// index once at the end (finstr2's way).
#define FINSTR3_STEP_CANDIDATE() \
  ++candidate;                   \
  asm("" : "+r"(candidate))

// One word step: terminator first, then the first byte from a second read of the same word.
#define FINSTR3_WORD_STEP(n)                                    \
  w = LoadWord(scan + 4 * (n));                                 \
  zeros = ZeroByteFlags(w);                                     \
  if (zeros != 0) {                                             \
    scan += 4 * (n);                                            \
    goto terminator_word;                                       \
  }                                                             \
  FINSTR3_FORGET_SCAN();                                        \
  firsts = ZeroByteFlags(LoadWord(scan + 4 * (n)) ^ broadcast); \
  if (firsts != 0) {                                            \
    scan += 4 * (n);                                            \
    goto candidate_word;                                        \
  }

// One verification step: the pattern's end means a match, a differing byte a failed candidate.
#define FINSTR3_VERIFY_STEP(n)         \
  if (patternByte[n] == 0) {           \
    return CandidateResult(candidate); \
  }                                    \
  if (patternByte[n] != textByte[n]) { \
    goto resume;                       \
  }

}  // namespace

extern "C" CANDIDATE_CODE CandidateResult CALLEE_POPS CompiledFinstr3(const char* mainText,
                                                                      const char* pattern) {
  const auto* scan = reinterpret_cast<const unsigned char*>(mainText);
  const auto* patternText = reinterpret_cast<const unsigned char*>(pattern);
  const uint32_t broadcast = patternText[0] * LowBits;
  const unsigned char* candidate;
  const unsigned char* patternByte;
  const unsigned char* textByte;
  uint32_t w, zeros, firsts;

scan_pass:
  for (;;) {
    FINSTR3_WORD_STEP(0)
    FINSTR3_WORD_STEP(1)
    FINSTR3_WORD_STEP(2)
    FINSTR3_WORD_STEP(3)
    FINSTR3_WORD_STEP(4)
    FINSTR3_WORD_STEP(5)
    FINSTR3_WORD_STEP(6)
    FINSTR3_WORD_STEP(7)
    FINSTR3_WORD_STEP(8)
    FINSTR3_WORD_STEP(9)
    FINSTR3_WORD_STEP(10)
    FINSTR3_WORD_STEP(11)
    FINSTR3_WORD_STEP(12)
    FINSTR3_WORD_STEP(13)
    FINSTR3_WORD_STEP(14)
    FINSTR3_WORD_STEP(15)
    scan += 4 * WordStepsPerPass;
  }

terminator_word:
  // Only an f below the first zero byte counts; the mask keeps the flags under the lowest flag of
  // zeros. For an empty pattern firsts equals zeros and nothing is left.
  firsts = ZeroByteFlags(w ^ broadcast) & ((zeros & (0u - zeros)) - 1);
  if (firsts == 0) {
    return 0;
  }

candidate_word:
  // The lowest flag marks the first f exactly; flags above it may be spurious and are not used.
  // The offset moves on one byte per flag that is clear; byte 3 needs no test of its own.
  candidate = scan;
  if ((firsts & 0x80u) == 0) {
    FINSTR3_STEP_CANDIDATE();
    if ((firsts & 0x8000u) == 0) {
      FINSTR3_STEP_CANDIDATE();
      if ((firsts & 0x00800000u) == 0) {
        FINSTR3_STEP_CANDIDATE();
      }
    }
  }

  patternByte = patternText + 1;
  textByte = candidate + 1;
  for (;;) {
    FINSTR3_VERIFY_STEP(0)
    FINSTR3_VERIFY_STEP(1)
    FINSTR3_VERIFY_STEP(2)
    FINSTR3_VERIFY_STEP(3)
    FINSTR3_VERIFY_STEP(4)
    FINSTR3_VERIFY_STEP(5)
    FINSTR3_VERIFY_STEP(6)
    FINSTR3_VERIFY_STEP(7)
    FINSTR3_VERIFY_STEP(8)
    FINSTR3_VERIFY_STEP(9)
    FINSTR3_VERIFY_STEP(10)
    FINSTR3_VERIFY_STEP(11)
    FINSTR3_VERIFY_STEP(12)
    FINSTR3_VERIFY_STEP(13)
    FINSTR3_VERIFY_STEP(14)
    FINSTR3_VERIFY_STEP(15)
    patternByte += VerifyStepsPerPass;
    textByte += VerifyStepsPerPass;
  }

resume:
  // No byte is skipped: the next word starts right after the failed candidate.
  scan = candidate + 1;
  goto scan_pass;
}

#undef FINSTR3_WORD_STEP
#undef FINSTR3_VERIFY_STEP
#undef FINSTR3_FORGET_SCAN
#undef FINSTR3_STEP_CANDIDATE
