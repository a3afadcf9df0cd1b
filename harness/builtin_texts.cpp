#include "harness/builtin_texts.h"

// Each array is its text plus the margin; the bytes the initialiser leaves out are zero. The
// declarations in the header give them external C linkage.
#define BUILTIN_TEXT(name, length, bytes) \
  alignas(16) const char name[(length) + TextMarginBytes] = bytes

BUILTIN_TEXT(Mainstr, 100,
             "The time walrus ceiling sea is boiling hot... has come the said to speak of wax, "
             "and the  \xAB\xA4\xBB\xBC\xB5\xFE\xAE\xA7\xA9 ");
BUILTIN_TEXT(Substr1, 4, " wal");
BUILTIN_TEXT(Substr2, 9, "ceiling s");
BUILTIN_TEXT(Substr4, 9, "\xAB\xA4\xBB\xBC\xB5\xFE\xAE\xA7\xA9");
BUILTIN_TEXT(mismatch, 100,
             "billabone billabone billabone billabone billabone billabone billabone billabone "
             "billabone billabone ");
BUILTIN_TEXT(mmStr_b, 5, "billa");
BUILTIN_TEXT(mmStr_x, 5, "xilla");
BUILTIN_TEXT(WindInc, 13, "Duplicate inc");
