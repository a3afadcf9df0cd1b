// Must be rejected: finstr2 tests the flag of byte 2 in place (0x800000), finstr3's way, where it
// moves the flags down by 8 first.
#define IN_PLACE_CANDIDATE_BYTE           \
  if ((firsts & 0x80u) != 0) {            \
    byteIndex = 0;                        \
  } else if ((firsts & 0x8000u) != 0) {   \
    byteIndex = 1;                        \
  } else if ((firsts & 0x800000u) != 0) { \
    byteIndex = 2;                        \
  } else {                                \
    byteIndex = 3;                        \
  }                                       \
  candidate = scan + byteIndex;
#define FIXTURE_NAME finstr2
#define FIXTURE_WORD_STEP ONE_READ_STEP
#define FIXTURE_CANDIDATE_BYTE IN_PLACE_CANDIDATE_BYTE
#include "tests/fidelity_fixtures/word_scan.h"
