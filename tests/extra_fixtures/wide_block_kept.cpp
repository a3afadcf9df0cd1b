// Must pass the step test: a 32-byte vector scan that keeps what it declares, one read, two
// compares and two mask collections per block.
//
// searchbench-routine: label=VyKept answer=position main-past=31 pattern-past=0 patterns=1-1
// needs=avx2 properties=vector-scan:32
#define FIXTURE_LABEL VyKept
#define FIXTURE_WIDE_MASKS(block)                                       \
  const __m256i bytes = ReadWideOnce(block);                            \
  const uint32_t hits = WideMask(_mm256_cmpeq_epi8(bytes, firstBytes)); \
  const uint32_t ends = WideMask(_mm256_cmpeq_epi8(bytes, _mm256_setzero_si256()));
#include "tests/extra_fixtures/wide_scan.h"
