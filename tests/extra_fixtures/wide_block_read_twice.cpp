// Must be rejected by the step test: it declares a 32-byte vector scan but reads each block
// twice, once for each compare.
//
// searchbench-routine: label=VyTwice answer=position main-past=31 pattern-past=0 patterns=1-1
// needs=avx2 properties=vector-scan:32
#define FIXTURE_LABEL VyTwice
#define FIXTURE_WIDE_MASKS(block)                                                      \
  const uint32_t hits = WideMask(_mm256_cmpeq_epi8(ReadWideAgain(block), firstBytes)); \
  const uint32_t ends = WideMask(_mm256_cmpeq_epi8(ReadWideAgain(block), _mm256_setzero_si256()));
#include "tests/extra_fixtures/wide_scan.h"
