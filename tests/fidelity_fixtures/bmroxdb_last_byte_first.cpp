// Must be rejected: BMRoxDB comparing the byte under the window's last position with the
// pattern's last byte before the first word.
#define LAST_BYTE_FIRST_MATCHES(window, lastByte) \
  ((lastByte) == pat[n - 1] && WORD_WINDOW_MATCHES(window, lastByte))
#define FIXTURE_FILL ALIGNED_FILL
#define FIXTURE_WINDOW_MATCHES LAST_BYTE_FIRST_MATCHES
#include "tests/fidelity_fixtures/bmroxdb.h"
