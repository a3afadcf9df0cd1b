// Must be rejected: InstrVq merging its two compares before one mask collection.
#define MERGED_BYTE_MASKS(block)                                                            \
  const __m128i bytes = LoadAligned(block);                                                 \
  const uint32_t hits = ByteMask(_mm_or_si128(_mm_cmpeq_epi8(bytes, firstBytes),            \
                                              _mm_cmpeq_epi8(bytes, _mm_setzero_si128()))); \
  const uint32_t ends = 0;
#define FIXTURE_BYTE_MASKS MERGED_BYTE_MASKS
#include "tests/fidelity_fixtures/vector_scan.h"
