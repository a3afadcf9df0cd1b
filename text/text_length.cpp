// TextLength, which never reads past the terminator. FastTextLength, which reads whole words and
// so up to 3 bytes past it and is the one used on timed or frequent paths, is written in assembler
// (fast_text_length.S).
#include "text/text.h"

extern "C" uint32_t CALLEE_POPS TextLength(const char* text) {
  const char* p = text;
  for (;;) {
    if (p[0] == 0) return static_cast<uint32_t>(p - text);
    if (p[1] == 0) return static_cast<uint32_t>(p - text) + 1;
    if (p[2] == 0) return static_cast<uint32_t>(p - text) + 2;
    if (p[3] == 0) return static_cast<uint32_t>(p - text) + 3;
    p += 4;
  }
}
