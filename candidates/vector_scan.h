// Helpers for vector scans written in C++ (the compiled realisations in bench/compiled/,
// routines of one's own): block masks, the lowest set bit and the follow-on mask. All are forced
// inline, since a call would leave the code slot.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "candidates/contract.h"
#include "candidates/word.h"

namespace candidate_vectors {

inline constexpr uintptr_t BlockSize = 16;
// A masked follow-on word above this has its top byte set: the pattern goes on after it.
inline constexpr uint32_t ShortPatternLimit = 0xFFFFFFu;
// Bit i of a lane compare's byte mask for i even: the first byte of each two-byte lane.
inline constexpr uint32_t LaneStartBits = 0x5555u;

// Barriers: the value must exist in a register at this point, and the compiler knows nothing
// about it afterwards. They emit nothing. On a block they keep one read per block: without it,
// GCC folds the read into each compare (a second read of the same 16 bytes) or reads the block
// again for the next compare. On a mask they keep each mask collection of its own: without it,
// Clang merges the compares before a single collection.
[[gnu::always_inline]] inline __m128i InRegister(__m128i value) {
  asm("" : "+x"(value));
  return value;
}
[[gnu::always_inline]] inline uint32_t InRegister(uint32_t value) {
  asm("" : "+r"(value));
  return value;
}

// Bit i set when byte i of the compare result is all ones (its top bit set); collected on its own.
[[gnu::always_inline]] inline uint32_t ByteMask(__m128i compared) {
  return InRegister(static_cast<uint32_t>(_mm_movemask_epi8(compared)));
}

// Index of the lowest set bit; mask is not zero. A bit scan: bsf, or rep bsf for GCC's generic
// tuning, which processors with BMI run as tzcnt, with the same result for a nonzero mask.
[[gnu::always_inline]] inline uint32_t LowestIndex(uint32_t mask) {
  return static_cast<uint32_t>(__builtin_ctz(mask));
}

// All bits below the lowest set bit of mask; all bits when mask is zero (no terminator).
[[gnu::always_inline]] inline uint32_t BelowLowest(uint32_t mask) {
  return (mask & (0u - mask)) - 1u;
}

// Keeps the bytes of a follow-on word that lie before its first zero byte: the lowest zero flag
// 0x80 << 8k becomes (1 << 8k) - 1, and no flag at all gives every byte.
[[gnu::always_inline]] inline uint32_t FollowOnMask(uint32_t followOnWord) {
  const uint32_t flags = candidate_words::ZeroByteFlags(followOnWord);
  return ((flags & (0u - flags)) >> 7) - 1u;
}

// The rest of the pattern from `rest` on equals the text from `at` on. The text is read only
// while it agrees with nonzero pattern bytes, so never past its terminator.
[[gnu::always_inline]] inline bool RestMatches(const unsigned char* rest, const unsigned char* at) {
  while (*rest != 0 && *rest == *at) {
    ++rest;
    ++at;
  }
  return *rest == 0;
}

// What a hit is verified against: the pattern bytes from `Start` to `Start` + 3 that belong to the
// pattern, and whether the pattern goes on after them.
struct FollowOn {
  uint32_t word;  // already masked
  uint32_t mask;
  bool longPattern;
};

// Reads the four pattern bytes at `at` whatever the pattern's length: at most 3 past its
// terminator, since the byte before `at` is not the terminator.
[[gnu::always_inline]] inline FollowOn ReadFollowOn(const unsigned char* at) {
  const uint32_t word = candidate_words::LoadWord(at);
  const uint32_t mask = FollowOnMask(word);
  return {word & mask, mask, (word & mask) > ShortPatternLimit};
}

// The hit at q passes: the masked four-byte compare of the text after it decides first, and only
// a long pattern goes on to the byte compare.
template <uint32_t FollowOnStart>
[[gnu::always_inline]] inline bool HitPasses(const unsigned char* q, const unsigned char* pattern,
                                             FollowOn followOn) {
  constexpr uint32_t RestStart = FollowOnStart + 4;
  if ((candidate_words::LoadWord(q + FollowOnStart) & followOn.mask) != followOn.word) return false;
  return !followOn.longPattern || RestMatches(pattern + RestStart, q + RestStart);
}

// The 1-based position of the first hit that passes, or 0. `hits` holds block offsets before the
// terminator, taken in increasing order.
//
// The first hit is taken on its own: most hit blocks hold one, and when it fails the block is
// left by a single branch. Written as one loop, both compilers at times lay it out with the exit
// as a taken branch out of the middle of the loop, three taken branches per hit block, which ran
// the realistic text four to five times slower on this machine (0.7 against 0.2 ticks per byte).
template <uint32_t FollowOnStart>
[[gnu::always_inline]] inline CandidateResult FirstVerifiedHit(const unsigned char* text,
                                                               const unsigned char* block,
                                                               uint32_t hits,
                                                               const unsigned char* pattern,
                                                               FollowOn followOn) {
  if (hits == 0) return 0;
  const unsigned char* q = block + LowestIndex(hits);
  if (__builtin_expect(HitPasses<FollowOnStart>(q, pattern, followOn), 0)) {
    return static_cast<CandidateResult>(q - text) + 1;
  }
  hits &= hits - 1;
  if (__builtin_expect(hits == 0, 1)) return 0;
  for (;;) {
    q = block + LowestIndex(hits);
    if (HitPasses<FollowOnStart>(q, pattern, followOn))
      return static_cast<CandidateResult>(q - text) + 1;
    hits &= hits - 1;
    if (hits == 0) return 0;
  }
}

// The two masks of one block: bit i of `hits` where a hit begins at byte i, of `ends` where
// byte i is zero.
struct BlockMasks {
  uint32_t hits;
  uint32_t ends;
};

// The compares of one block before their masks are collected: all ones in the bytes that hold
// the pattern's first byte, and in those that hold zero.
struct ByteCompares {
  __m128i hits;
  __m128i ends;
};

[[gnu::always_inline]] inline ByteCompares CompareBytes(__m128i bytes, __m128i firstBytes) {
  return {_mm_cmpeq_epi8(bytes, firstBytes), _mm_cmpeq_epi8(bytes, _mm_setzero_si128())};
}

[[gnu::always_inline]] inline BlockMasks MasksOf(ByteCompares compares) {
  return {ByteMask(compares.hits), ByteMask(compares.ends)};
}

// Neither a hit nor the terminator: the common path. Both masks are tested by one test of the two
// together; tested one after the other, both compilers laid the quiet block out as three taken
// branches, which ran the realistic text at 3.6 times the floor on this machine.
[[gnu::always_inline]] inline bool Quiet(BlockMasks masks) {
  return (masks.hits | masks.ends) == 0;
}

// Verifies the block's hits before its terminator. True when the search ends in this block, at a
// match or at the terminator, with the answer (a position, or 0) in *answer.
template <uint32_t FollowOnStart>
[[gnu::always_inline]] inline bool EndsInBlock(const unsigned char* text,
                                               const unsigned char* block, BlockMasks masks,
                                               const unsigned char* pattern, FollowOn followOn,
                                               CandidateResult* answer) {
  // Most blocks hold no terminator; leaving the cut out there shortens the way to the first read.
  if (__builtin_expect(masks.ends == 0, 1)) {
    *answer = FirstVerifiedHit<FollowOnStart>(text, block, masks.hits, pattern, followOn);
    return *answer != 0;
  }
  // Hits at or after the terminator are never verified.
  *answer = FirstVerifiedHit<FollowOnStart>(text, block, masks.hits & BelowLowest(masks.ends),
                                            pattern, followOn);
  return true;
}

// The first block starts at the text; the next one at the first multiple of 16 above it.
[[gnu::always_inline]] inline const unsigned char* FirstAlignedBlock(const unsigned char* text) {
  return reinterpret_cast<const unsigned char*>(
      (reinterpret_cast<uintptr_t>(text) & ~(BlockSize - 1)) + BlockSize);
}

// One read of 16 bytes into a register, which every compare of the block then uses.
[[gnu::always_inline]] inline __m128i LoadUnaligned(const unsigned char* at) {
  return InRegister(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
}
// The aligned read is stated as the instruction itself: MinGW's GCC turns _mm_load_si128 into an
// unaligned movdqu.
[[gnu::always_inline]] inline __m128i LoadAligned(const unsigned char* at) {
  __m128i value;
  asm("movdqa %1, %0" : "=x"(value) : "m"(*reinterpret_cast<const __m128i*>(at)));
  return value;
}

}  // namespace candidate_vectors
