// The scratch table of BMRoxDB, visible so that tests can read what a call left in it.
#pragma once

#include <cstdint>

inline constexpr uint32_t SkipTableSize = 256;

// Entry b: how far the window moves when byte b lies under its last position. Rebuilt by every
// search; meaningful only to the call that built it.
extern "C" unsigned char SkipTable[SkipTableSize];
