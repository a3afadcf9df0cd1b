// finstr2.cc: finstr2 as a C++ compiler makes it, timed by the companion benchmark beside the
// hand-written routine the report times (candidates/finstr2.S). Compiled as candidates are, into
// the candidate section, and run from the same code slot; the barriers and the few inline
// instructions keep the steps that the compilers at hand would otherwise erase.
//
// finstr2: word-at-a-time substring search.
//
// Idea: read the main text four bytes at a time and ask two questions of each word: does it hold
// the terminator, and does it hold the pattern's first byte f? Only a word that answers yes to
// either is looked at more closely; each byte equal to f is then verified byte by byte.
//
// Refinements:
//   - both questions are the zero-byte test ZeroByteFlags: of the word itself, then of the word
//     XOR f broadcast to four bytes, on the same value read once;
//   - the word loop runs 16 word steps (64 bytes) to a pass, the verification 16 pattern bytes to
//     a pass; verification starts at pattern byte 1, byte 0 having matched in the scan;
//   - a failed candidate restarts the scan at the byte right after it, at the first step of a
//     new pass;
//   - the word holding the terminator is read whole (up to 3 bytes past it) and still yields a
//     candidate when f occurs in it before the terminator.
// Machine-level properties (kept by the barriers and inline instructions below):
//   - the quiet loop reads each word once, 16 words to a pass;
//   - on each read, the terminator test and its branch come before the first-byte test, which
//     tests the same value;
//   - the candidate byte: the flags of bytes 0 and 1 tested, then the flags moved down by 8 and
//     byte 2 tested like byte 1; the byte's index added to the word's position once.
// Result: the address of the first byte of the match, or 0.
#include "candidates/contract.h"
#include "candidates/word.h"

namespace {

using candidate_words::LoadWord;
using candidate_words::LowBits;
using candidate_words::ZeroByteFlags;

inline constexpr uint32_t WordStepsPerPass = 16;
inline constexpr uint32_t VerifyStepsPerPass = 16;

// One word step: terminator first, then the first byte, both from the one value w.
#define FINSTR2_WORD_STEP(n)             \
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

// One verification step: the pattern's end means a match, a differing byte a failed candidate.
#define FINSTR2_VERIFY_STEP(n)         \
  if (patternByte[n] == 0) {           \
    return CandidateResult(candidate); \
  }                                    \
  if (patternByte[n] != textByte[n]) { \
    goto resume;                       \
  }

[[gnu::always_inline]] inline CandidateResult Finstr2Body(const char* mainText,
                                                          const char* pattern) {
  const auto* scan = reinterpret_cast<const unsigned char*>(mainText);
  const auto* patternText = reinterpret_cast<const unsigned char*>(pattern);
  const uint32_t broadcast = patternText[0] * LowBits;
  const unsigned char* candidate;
  const unsigned char* patternByte;
  const unsigned char* textByte;
  uint32_t w, zeros, firsts, byteIndex;

scan_pass:
  for (;;) {
    FINSTR2_WORD_STEP(0)
    FINSTR2_WORD_STEP(1)
    FINSTR2_WORD_STEP(2)
    FINSTR2_WORD_STEP(3)
    FINSTR2_WORD_STEP(4)
    FINSTR2_WORD_STEP(5)
    FINSTR2_WORD_STEP(6)
    FINSTR2_WORD_STEP(7)
    FINSTR2_WORD_STEP(8)
    FINSTR2_WORD_STEP(9)
    FINSTR2_WORD_STEP(10)
    FINSTR2_WORD_STEP(11)
    FINSTR2_WORD_STEP(12)
    FINSTR2_WORD_STEP(13)
    FINSTR2_WORD_STEP(14)
    FINSTR2_WORD_STEP(15)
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
  // Three flag tests, then one addition of the byte's index. The flag of byte 2 is moved down by
  // 8 bits, to be tested like the flag of byte 1; compilers fold the shift into a test of
  // 0x800000 (finstr3's way), so the shifted flags are held in a register.
  if ((firsts & 0x80u) != 0) {
    byteIndex = 0;
  } else if ((firsts & 0x8000u) != 0) {
    byteIndex = 1;
  } else {
    firsts >>= 8;
    asm("" : "+r"(firsts));
    byteIndex = (firsts & 0x8000u) != 0 ? 2 : 3;
  }
  candidate = scan + byteIndex;

  patternByte = patternText + 1;
  textByte = candidate + 1;
  for (;;) {
    FINSTR2_VERIFY_STEP(0)
    FINSTR2_VERIFY_STEP(1)
    FINSTR2_VERIFY_STEP(2)
    FINSTR2_VERIFY_STEP(3)
    FINSTR2_VERIFY_STEP(4)
    FINSTR2_VERIFY_STEP(5)
    FINSTR2_VERIFY_STEP(6)
    FINSTR2_VERIFY_STEP(7)
    FINSTR2_VERIFY_STEP(8)
    FINSTR2_VERIFY_STEP(9)
    FINSTR2_VERIFY_STEP(10)
    FINSTR2_VERIFY_STEP(11)
    FINSTR2_VERIFY_STEP(12)
    FINSTR2_VERIFY_STEP(13)
    FINSTR2_VERIFY_STEP(14)
    FINSTR2_VERIFY_STEP(15)
    patternByte += VerifyStepsPerPass;
    textByte += VerifyStepsPerPass;
  }

resume:
  // No byte is skipped: the next word starts right after the failed candidate.
  scan = candidate + 1;
  goto scan_pass;
}

#undef FINSTR2_WORD_STEP
#undef FINSTR2_VERIFY_STEP

}  // namespace

extern "C" CANDIDATE_CODE CandidateResult CALLEE_POPS CompiledFinstr2(const char* mainText,
                                                                      const char* pattern) {
  return Finstr2Body(mainText, pattern);
}
