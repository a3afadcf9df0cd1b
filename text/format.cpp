// Text shaping for the report: counted copy, fixed-width fields, prefix removal, decimals.
#include "text/text.h"

extern "C" char* CALLEE_POPS CopyCount(const char* source, char* destination, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    destination[i] = source[i];
    if (source[i] == 0) return destination;
  }
  destination[n] = 0;
  return destination;
}

extern "C" void CALLEE_POPS FormatField(const char* text, char* out, uint32_t width, int32_t mode) {
  if (mode == 0) {
    CopyCount(text, out, width);
    // CopyCount ends at min(length, width), and the spaces start on that terminator. "ab" in width
    // 5 gets spaces at 2 to 4, and the terminator goes to 5.
    for (uint32_t n = TextLength(out); n < width; ++n)
      out[n] = ' ';
    out[width] = 0;
  } else if (mode == 1) {
    const uint32_t n = TextLength(text);
    if (n < width) {
      const uint32_t pad = width - n;
      for (uint32_t i = 0; i < pad; ++i)
        out[i] = ' ';
      // Running to n inclusive brings the terminator along: "42" in width 5 has pad 3, so the zero
      // lands at out[5]. The spaces are written before text is read, so out must not overlap text
      // in this mode.
      for (uint32_t i = 0; i <= n; ++i)
        out[pad + i] = text[i];
    } else {
      CopyCount(text, out, width);
    }
  }
}

extern "C" char* CALLEE_POPS RemoveAll(const char* text, char* out, const char* pattern) {
  const char first = pattern[0];
  // o never passes i, so a write never lands on text still to be read; this is what lets out be
  // text itself.
  uint32_t i = 0, o = 0;
  for (;;) {
    if (text[i] == first) {
      // Compare four pattern bytes to a pass; the pattern's terminator ends a successful attempt.
      uint32_t k = 0;
      for (;; k += 4) {
        if (pattern[k] == 0) break;
        // A mismatch leaves i alone, so one byte is copied and the next attempt starts one further
        // on. The text's terminator differs from a pattern byte that is not zero, which stops the
        // comparison there. Removing "ab" from "aabb" leaves "ab": joined pieces are not searched
        // again.
        if (text[i + k] != pattern[k]) goto failed;
        if (pattern[k + 1] == 0) {
          k += 1;
          break;
        }
        if (text[i + k + 1] != pattern[k + 1]) goto failed;
        if (pattern[k + 2] == 0) {
          k += 2;
          break;
        }
        if (text[i + k + 2] != pattern[k + 2]) goto failed;
        if (pattern[k + 3] == 0) {
          k += 3;
          break;
        }
        if (text[i + k + 3] != pattern[k + 3]) goto failed;
      }
      i += k;  // skipped without copying; the next byte is tested at once
      continue;
    }
  failed:
    out[o] = text[i];
    if (text[i] == 0) return out;
    ++i;
    ++o;
  }
}

extern "C" void CALLEE_POPS FormatDecimal(int32_t value, char* out) {
  // Zero would pass the digit loop without a digit, and count - 1 in the reversal would wrap
  // around.
  if (value == 0) {
    out[0] = '0';
    out[1] = 0;
    return;
  }
  char* digits = out;
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    *digits++ = '-';
    magnitude = 0u - magnitude;  // two's complement negation: -2147483648 stays exact
  }
  uint32_t count = 0;
  while (magnitude != 0) {
    // Division by 10 as the multiply by 0xCCCCCCCD, high half shifted right by 3.
    const uint32_t quotient = static_cast<uint32_t>((uint64_t{magnitude} * 0xCCCCCCCDu) >> 32) >> 3;
    digits[count++] = static_cast<char>('0' + (magnitude - quotient * 10));
    magnitude = quotient;
  }
  digits[count] = 0;
  // The digits were produced lowest first; digits points past any sign, so the minus stays in
  // front.
  for (uint32_t a = 0, b = count - 1; a < b; ++a, --b) {
    const char t = digits[a];
    digits[a] = digits[b];
    digits[b] = t;
  }
}

extern "C" void CALLEE_POPS FormatWideDecimal(int64_t value, char* out) {
  char* digits = out;
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) {
    *digits++ = '-';
    magnitude = 0u - magnitude;  // the smallest value stays exact
  }
  uint32_t count = 0;
  // The body runs before the test, so zero gets its one digit and needs no separate case.
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  digits[count] = 0;
  for (uint32_t a = 0, b = count - 1; a < b; ++a, --b) {
    const char t = digits[a];
    digits[a] = digits[b];
    digits[b] = t;
  }
}
