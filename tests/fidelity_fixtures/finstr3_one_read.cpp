// Must be rejected: finstr3 whose second read of the word has been merged with the first, so that
// the first-byte test works on the value of the terminator test.
#define FIXTURE_NAME finstr3
#define FIXTURE_WORD_STEP ONE_READ_STEP
#define FIXTURE_CANDIDATE_BYTE STEPPED_CANDIDATE_BYTE
#include "tests/fidelity_fixtures/word_scan.h"
