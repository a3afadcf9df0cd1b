// Must be rejected: BMRoxDB filling its table with unaligned stores (movups), as MinGW's GCC
// makes of _mm_store_si128.
#define UNALIGNED_FILL(at, value) asm volatile("movups %1, %0" : "=m"(*(at)) : "x"(value))
#define FIXTURE_FILL UNALIGNED_FILL
#define FIXTURE_WINDOW_MATCHES WORD_WINDOW_MATCHES
#include "tests/fidelity_fixtures/bmroxdb.h"
