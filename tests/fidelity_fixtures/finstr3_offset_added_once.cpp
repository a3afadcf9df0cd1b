// Must be rejected: finstr3 whose stepped candidate offset has become finstr2's single addition
// of the byte's index.
#define FIXTURE_NAME finstr3
#define FIXTURE_WORD_STEP TWO_READ_STEP
#define FIXTURE_CANDIDATE_BYTE SHIFTED_CANDIDATE_BYTE
#include "tests/fidelity_fixtures/word_scan.h"
