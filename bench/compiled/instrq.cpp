// InStrQ.cc: InStrQ as a C++ compiler makes it, timed by the companion benchmark beside the
// hand-written routine the report times (candidates/instrq.S). Compiled as candidates are, into
// the candidate section, and run from the same code slot; the barriers and the few inline
// instructions keep the steps that the compilers at hand would otherwise erase.
//
// InStrQ: word-at-a-time substring search with a cheap test that may raise false alarms.
//
// Idea: read the main text four bytes at a time and flag a word when it may hold the pattern's
// first byte f or the terminator; look at the four bytes of a flagged word one at a time, and
// verify each byte equal to f against the pattern.
//
// Refinements:
//   - the weak flags G = ((W XOR f-broadcast) - 0x01010101) & 0x80808080 leave out the AND with
//     the complement of the exact zero-byte test; G is set for every word holding f, and falsely
//     for words with a byte b where b XOR f >= 0x81;
//   - the terminator is caught by the weak zero indicator (W - 0x01010101) & 0x80808080, ORed
//     with G before the AND, so that each word costs one branch; it adds false alarms only on
//     words holding bytes of 0x81 or more;
//   - the byte look stops at the terminator (result 0) or the first f (a candidate); a word with
//     neither was a false alarm;
//   - verification keeps one byte of running difference D: add the pattern byte (zero: the whole
//     pattern matched), subtract the text byte (non-zero: the candidate failed); pattern bytes
//     1 to 9 are laid out straight, bytes 10 on run in passes of 4;
//   - a failed candidate restarts the scan at the byte right after it.
// The word holding the terminator is read whole, up to 3 bytes past it.
// Machine-level properties (kept by the barriers and inline instructions below):
//   - the quiet loop per word: one read, one XOR, the two subtractions of 0x01010101 and the OR
//     that merges the terminator's indicator, one AND with 0x80808080, no complement, one branch;
//   - verification in the running difference D, kept in one byte register: each step adds the
//     pattern byte to it and branches on zero, subtracts the text byte and branches on non-zero;
//     9 steps laid out straight, then a loop of 4.
// Result: the address of the first byte of the match, or 0.
#include "candidates/contract.h"
#include "candidates/word.h"

namespace {

using candidate_words::HighBits;
using candidate_words::LoadWord;
using candidate_words::LowBits;

inline constexpr uintptr_t StraightVerifySteps = 9;
inline constexpr uintptr_t LoopVerifySteps = 4;

// One verification step on pattern byte i, in the running difference D: add the pattern byte (D
// is zero only at the pattern's end: a match), subtract the text byte (D is non-zero at a
// difference: the candidate failed). D is zero before each addition, so the two zero tests are
// exact byte tests. Compilers know that too and drop D from C++ (a load, a test and a compare of
// the two bytes); with barriers on D they still rebuild it from a zero register at every step.
// So the step is its four instructions, on the one byte register that carries D.
// The bytes are addressed from two base registers with the step's constant offset. Neither text
// is ever written, so the compiler needs no word of these reads.
#define INSTRQ_VERIFY_STEP(patternBase, textBase, k)                      \
  asm goto(                                                               \
      "addb %c[offset](%[pattern]), %b[d]\n\t"                            \
      "jz %l[matched]\n\t"                                                \
      "subb %c[offset](%[text]), %b[d]\n\t"                               \
      "jnz %l[failed]"                                                    \
      : [d] "+q"(difference)                                              \
      : [pattern] "r"(patternBase), [text] "r"(textBase), [offset] "i"(k) \
      : "cc"                                                              \
      : matched, failed);

}  // namespace

extern "C" CANDIDATE_CODE CandidateResult CALLEE_POPS CompiledInStrQ(const char* mainText,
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
    // G ORed with the weak zero indicator of w: one branch, and no terminator word slips by.
    // Marked as the likely way, or GCC lays the byte look inside the loop and the quiet word
    // takes two jumps.
    if (__builtin_expect(((((w ^ broadcast) - LowBits) | (w - LowBits)) & HighBits) == 0, 1)) {
      continue;
    }
    // Byte look: the terminator is tested before f, so an empty pattern never gets a candidate.
    candidate = scan - 4;
    if (candidate[0] == 0) return 0;
    if (candidate[0] == first) goto verify;
    ++candidate;
    if (candidate[0] == 0) return 0;
    if (candidate[0] == first) goto verify;
    ++candidate;
    if (candidate[0] == 0) return 0;
    if (candidate[0] == first) goto verify;
    ++candidate;
    if (candidate[0] == 0) return 0;
    if (candidate[0] == first) goto verify;
    // A false alarm: the next word follows at once.
    continue;

  verify:
    INSTRQ_VERIFY_STEP(patternText, candidate, 1)
    INSTRQ_VERIFY_STEP(patternText, candidate, 2)
    INSTRQ_VERIFY_STEP(patternText, candidate, 3)
    INSTRQ_VERIFY_STEP(patternText, candidate, 4)
    INSTRQ_VERIFY_STEP(patternText, candidate, 5)
    INSTRQ_VERIFY_STEP(patternText, candidate, 6)
    INSTRQ_VERIFY_STEP(patternText, candidate, 7)
    INSTRQ_VERIFY_STEP(patternText, candidate, 8)
    INSTRQ_VERIFY_STEP(patternText, candidate, 9)
    for (index = StraightVerifySteps + 1;; index += LoopVerifySteps) {
      INSTRQ_VERIFY_STEP(patternText + index, candidate + index, 0)
      INSTRQ_VERIFY_STEP(patternText + index, candidate + index, 1)
      INSTRQ_VERIFY_STEP(patternText + index, candidate + index, 2)
      INSTRQ_VERIFY_STEP(patternText + index, candidate + index, 3)
    }

  failed:
    difference = 0;
    scan = candidate + 1;
  }

matched:
  return CandidateResult(candidate);
}

#undef INSTRQ_VERIFY_STEP
