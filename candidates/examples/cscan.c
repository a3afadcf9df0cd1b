// CScan: a routine written in C (C11); position form.
//
// searchbench-routine: label=CScan answer=position main-past=0 pattern-past=0 patterns=all
// needs=none
//
// The plainest search, byte by byte, as many published string searches are written: at each
// position of the main text compare the pattern from its first byte; the first position where
// every byte matches is the answer. It shows that a C routine opens with the same EXTRA_ROUTINE
// as a C++ one, from the same header, and is held to the same checks.
//
// Reads: nothing past either terminator. A text byte is read only while the bytes before it
// equal nonzero pattern bytes, and the pattern up to its terminator.
#include "candidates/routine.h"

EXTRA_ROUTINE(CScan) {
  const unsigned char* text = (const unsigned char*)mainText;
  const unsigned char* pat = (const unsigned char*)pattern;
  for (uintptr_t at = 0; text[at] != 0; ++at) {
    uintptr_t i = 0;
    while (pat[i] != 0 && text[at + i] == pat[i])
      ++i;
    if (pat[i] == 0) return at + 1;
  }
  return 0;
}
