// The texts the sweeps run on: a generated one (assembler source headers full of include lines),
// random bytes, or a file of the user's.
#pragma once

#include <cstddef>
#include <string>

namespace companion {

// Every sweep pattern is a prefix of this line, which opens with the report's File pattern. Neither
// built-in sweep text holds "Du", so no prefix of two bytes or more occurs in them.
inline constexpr char SweepNeedle[] =
    "Duplicate include of \\vardex\\include\\kernel32.inc ignored: the first include at line 12 "
    "of \\vardex\\include\\windows.inc stays in force, and every symbol it declares keeps its "
    "first value. Remove the second line, or guard it with ifndef, to silence this warning.\r\n";
static_assert(sizeof SweepNeedle - 1 >= 255, "the needle covers the longest pattern");

// `length` bytes of source headers, from a fixed seed.
std::string GeneratedText(size_t length);
// `length` random bytes 1 to 255, from a fixed seed, in which no sweep pattern of two bytes or
// more occurs.
std::string RandomText(size_t length);
// The file's bytes up to its first zero byte; ends the program when the file cannot be read.
std::string ReadCorpus(const char* path);

}  // namespace companion
