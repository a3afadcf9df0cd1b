// Must be rejected: finstr2 tests each word for the pattern's first byte before the terminator.
#define FIRST_BYTE_FIRST_STEP(n)         \
  w = LoadWord(scan + 4 * (n));          \
  firsts = ZeroByteFlags(w ^ broadcast); \
  if (firsts != 0) {                     \
    scan += 4 * (n);                     \
    goto candidate_word;                 \
  }                                      \
  zeros = ZeroByteFlags(w);              \
  if (zeros != 0) {                      \
    scan += 4 * (n);                     \
    goto terminator_word;                \
  }
#define FIXTURE_NAME finstr2
#define FIXTURE_WORD_STEP FIRST_BYTE_FIRST_STEP
#define FIXTURE_CANDIDATE_BYTE SHIFTED_CANDIDATE_BYTE
#include "tests/fidelity_fixtures/word_scan.h"
