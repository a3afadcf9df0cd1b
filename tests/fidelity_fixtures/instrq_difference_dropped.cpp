// Must be rejected: InStrQ whose running difference has been compiled away, each step a test of
// the pattern byte and a compare of the two bytes.
#define COMPARE_STEP(k)                            \
  if (patternText[index + (k)] == 0) goto matched; \
  if (patternText[index + (k)] != candidate[index + (k)]) goto failed;
#define FIXTURE_QUIET_WORD WEAK_QUIET_WORD
#define FIXTURE_VERIFY_STEP COMPARE_STEP
#include "tests/fidelity_fixtures/instrq.h"
