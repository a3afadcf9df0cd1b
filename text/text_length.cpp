// The two length routines. TextLength never reads past the terminator; FastTextLength reads whole
// words and so up to 3 bytes past it, and is the one used on timed or frequent paths.
#include <cstring>

#include "text/text.h"

namespace {

constexpr uint32_t LowBits = 0x01010101u;
constexpr uint32_t HighBits = 0x80808080u;

inline uint32_t LoadWord(const unsigned char* p) {
  uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Exact in the lowest set flag, which is all that is used.
inline uint32_t ZeroByteFlags(uint32_t w) {
  return (w - LowBits) & ~w & HighBits;
}

// Offset of the first zero byte of a word whose flags are not all clear.
inline uint32_t FirstZeroByte(uint32_t flags) {
  if (flags & 0x8080u) return (flags & 0x80u) ? 0 : 1;
  return (flags & 0x800000u) ? 2 : 3;
}

}  // namespace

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

extern "C" uint32_t CALLEE_POPS FastTextLength(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  for (uint32_t offset = 0;; offset += 16) {
    uint32_t z;
    if ((z = ZeroByteFlags(LoadWord(p + offset))) != 0) return offset + FirstZeroByte(z);
    if ((z = ZeroByteFlags(LoadWord(p + offset + 4))) != 0) return offset + 4 + FirstZeroByte(z);
    if ((z = ZeroByteFlags(LoadWord(p + offset + 8))) != 0) return offset + 8 + FirstZeroByte(z);
    if ((z = ZeroByteFlags(LoadWord(p + offset + 12))) != 0) return offset + 12 + FirstZeroByte(z);
  }
}
