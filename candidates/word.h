// Word helpers for candidate code: plain inline arithmetic, no calls.
#pragma once

#include <cstdint>

namespace candidate_words {

inline constexpr uint32_t LowBits = 0x01010101u;
inline constexpr uint32_t HighBits = 0x80808080u;

// Four bytes at any offset, little-endian; __builtin_memcpy of a constant 4 becomes one load even
// with -fno-builtin, and is free of alignment and aliasing faults.
inline uint32_t LoadWord(const unsigned char* p) {
  uint32_t w;
  __builtin_memcpy(&w, p, sizeof w);
  return w;
}

// Flags the zero bytes of w: exact in the lowest set flag, spurious flags above it possible.
inline uint32_t ZeroByteFlags(uint32_t w) {
  return (w - LowBits) & ~w & HighBits;
}

}  // namespace candidate_words
