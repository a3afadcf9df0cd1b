// Must be rejected: InstrVq reading each block twice, once for each compare.
#define TWO_READ_BYTE_MASKS(block)                                              \
  const uint32_t hits = ByteMask(_mm_cmpeq_epi8(ReadAgain(block), firstBytes)); \
  const uint32_t ends = ByteMask(_mm_cmpeq_epi8(ReadAgain(block), _mm_setzero_si128()));
#define FIXTURE_BYTE_MASKS TWO_READ_BYTE_MASKS
#include "tests/fidelity_fixtures/vector_scan.h"
