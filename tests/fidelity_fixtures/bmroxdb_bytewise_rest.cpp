// Must be rejected: BMRoxDB comparing the rest of a window byte by byte after its first word.
#include <cstdint>

[[gnu::always_inline]] inline bool RestMatchesBytewise(const unsigned char* window,
                                                       const unsigned char* pat, uint32_t n) {
  for (uint32_t k = 4; k < n; ++k)
    if (window[k] != pat[k]) return false;
  return true;
}
#define BYTEWISE_REST_MATCHES(window, lastByte) \
  (__builtin_expect(LoadWord(window) == firstWord, 0) && RestMatchesBytewise(window, pat, n))
#define FIXTURE_FILL ALIGNED_FILL
#define FIXTURE_WINDOW_MATCHES BYTEWISE_REST_MATCHES
#include "tests/fidelity_fixtures/bmroxdb.h"
