// Must be rejected: InstrVqw's one-byte path reading each block twice, once for each compare.
#define TWO_READ_UNALIGNED_MASKS(block)                                                  \
  const uint32_t hits = ByteMask(_mm_cmpeq_epi8(ReadAgainUnaligned(block), firstBytes)); \
  const uint32_t ends = ByteMask(_mm_cmpeq_epi8(ReadAgainUnaligned(block), _mm_setzero_si128()));
#define FIXTURE_PAIR_MASKS TWO_READ_PAIR_MASKS
#define FIXTURE_ONE_BYTE_MASKS TWO_READ_UNALIGNED_MASKS
#include "tests/fidelity_fixtures/vector_scan.h"
