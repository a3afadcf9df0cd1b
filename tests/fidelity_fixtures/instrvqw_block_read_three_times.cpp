// Must be rejected: InstrVqw's two-byte path reading the block a third time for its zero compare.
#define THREE_READ_PAIR_MASKS(block)                                                    \
  const __m128i even = LoadAligned(block);                                              \
  const __m128i odd = LoadUnaligned((block) + 1);                                       \
  const uint32_t hits = (ByteMask(_mm_cmpeq_epi16(even, pairs)) & LaneStartBits) |      \
                        ((ByteMask(_mm_cmpeq_epi16(odd, pairs)) & LaneStartBits) << 1); \
  const uint32_t ends = ByteMask(_mm_cmpeq_epi8(ReadAgain(block), _mm_setzero_si128()));
#define FIXTURE_PAIR_MASKS THREE_READ_PAIR_MASKS
#define FIXTURE_ONE_BYTE_MASKS ONE_READ_UNALIGNED_MASKS
#include "tests/fidelity_fixtures/vector_scan.h"
