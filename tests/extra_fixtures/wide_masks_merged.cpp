// Must be rejected by the step test: it declares a 32-byte vector scan but merges its two
// compares before one mask collection.
//
// searchbench-routine: label=VyMerged answer=position main-past=31 pattern-past=0 patterns=1-1
// needs=avx2 properties=vector-scan:32
#define FIXTURE_LABEL VyMerged
#define FIXTURE_WIDE_MASKS(block)                                                               \
  const __m256i bytes = ReadWideOnce(block);                                                    \
  const uint32_t hits = WideMask(_mm256_or_si256(                                               \
      _mm256_cmpeq_epi8(bytes, firstBytes), _mm256_cmpeq_epi8(bytes, _mm256_setzero_si256()))); \
  const uint32_t ends = 0;
#include "tests/extra_fixtures/wide_scan.h"
