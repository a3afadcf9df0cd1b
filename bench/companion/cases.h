// The cases, in three families:
//   report   the report's six test cases (the sixth on the corpus file, or Mainstr without one);
//   textlen  text lengths from 16 bytes to 16 MiB with a pattern that does not occur, for
//            patterns of 2, 9 and 13 bytes;
//   patlen   patterns of 1 to 255 bytes at the very end of a 1 MiB text.
// Sweep points a text cannot give are not registered; they are listed in Skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace companion {

inline constexpr size_t ShortestSweepText = 16;
inline constexpr size_t LongestSweepText = 16u << 20;
inline constexpr size_t OddSweepLengths[] = {23, 100, 777, 10007, 1000003};
inline constexpr size_t TextSweepPatternLengths[] = {2, 9, 13};
inline constexpr size_t PatternSweepTextBytes = 1u << 20;
inline constexpr size_t PatternSweepLengths[] = {
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 20, 24, 32, 48, 64, 96, 128, 160, 192, 224, 255};

// --short: a few points of each family, on texts of at most 64 KiB.
inline constexpr size_t ShortTextLengths[] = {16, 1000, 65536};
inline constexpr size_t ShortPatternSweepTextBytes = 65536;
inline constexpr size_t ShortPatternLengths[] = {1, 8, 9, 255};

struct SearchCase {
  std::string name;  // family/text/series/point
  const char* mainText;
  size_t mainLength;
  const char* pattern;
  size_t patternLength;
  int32_t reference;  // ReferenceFind(1, main, pattern)
  int64_t plain;      // the plain first occurrence, 1-based, or 0
};

extern std::vector<std::string> Skipped;  // one line per case or routine left out, with the reason
void Skip(const std::string& line);

// A text the sweeps run on, by the name the cases carry.
struct SweepText {
  const char* name;
  std::string content;
};

void AddReportCases(std::vector<SearchCase>& cases, const char* corpusText);
void AddTextSweep(std::vector<SearchCase>& cases, const SweepText& text, bool shortMode);
void AddPatternSweep(std::vector<SearchCase>& cases, const SweepText& text, bool shortMode);

}  // namespace companion
