// Must be rejected: InStrQ with the exact zero-byte tests, one for f and one for the terminator,
// two branches per word where it has one.
#define EXACT_QUIET_WORD(w) (ZeroByteFlags((w) ^ broadcast) == 0 && ZeroByteFlags(w) == 0)
#define FIXTURE_QUIET_WORD EXACT_QUIET_WORD
#define FIXTURE_VERIFY_STEP DIFFERENCE_STEP
#include "tests/fidelity_fixtures/instrq.h"
