// The built-in texts of the test cases, byte for byte. Each lies in static data followed by at
// least 32 readable zero bytes (its terminator included), the margin candidates may read into.
#pragma once

inline constexpr unsigned TextMarginBytes = 32;

extern "C" {
extern const char Mainstr[];
extern const char Substr1[];
extern const char Substr2[];
extern const char Substr4[];
extern const char mismatch[];
extern const char mmStr_b[];
extern const char mmStr_x[];
extern const char WindInc[];
}
