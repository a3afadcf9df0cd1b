// The six test cases, in report order: one column each.
#pragma once

#include <cstdint>

#include "harness/builtin_texts.h"

struct TestCaseRow {
  const char* columnName;
  const char* descriptor;  // "source/pattern": the header's second and third rows are cut from it
  uint32_t sourceNameCut;  // characters before the slash
  const char* mainText;    // nullptr: the CorpusText
  const char* pattern;
};

// The text a test case searches: its own, or the corpus.
constexpr const char* MainTextOf(const TestCaseRow& testCase, const char* corpusText) {
  return testCase.mainText != nullptr ? testCase.mainText : corpusText;
}

inline constexpr TestCaseRow TestCaseTable[] = {
    {"Short", "Mainstr/Substr1", 7, Mainstr, Substr1},
    {"Medium", "Mainstr/Substr2", 7, Mainstr, Substr2},
    {"HighAnsi", "Mainstr/Substr4", 7, Mainstr, Substr4},
    {"MisMatch", "mismatch/mmStr_b", 8, mismatch, mmStr_b},
    {"MisMatch", "mismatch/mmStr_x", 8, mismatch, mmStr_x},
    {"File", "fbuffer/WindInc", 7, nullptr, WindInc},
};
inline constexpr uint32_t TestCaseCount = sizeof TestCaseTable / sizeof TestCaseTable[0];
