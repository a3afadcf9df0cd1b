// The reference search: its tests of start and length, in their order, and its answers beside a
// plain model over many texts and every start.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "candidates/contract.h"
#include "tests/candidate_support.h"

namespace {

int32_t ReferenceAt(int32_t start, const std::string& mainText, const std::string& pattern) {
  return ReferenceFind(start, TextWithMargin(mainText).c_str(), TextWithMargin(pattern).c_str());
}

// The search as its rules read: positions from start, the first byte, then the whole window.
int32_t ModelAt(int32_t start, const std::string& mainText, const std::string& pattern) {
  const auto m = static_cast<int32_t>(mainText.size());
  const auto p = static_cast<int32_t>(pattern.size());
  if (start < 1) return -2;
  if (p >= m) return -1;
  if (start - 1 >= m - p + 1) return -2;
  for (int32_t i = start - 1; i <= m - p; ++i)
    if (mainText.compare(static_cast<size_t>(i), static_cast<size_t>(p), pattern) == 0)
      return i + 1;
  return 0;
}

TEST(ReferenceFind, StartAndLengthRulesInTheirOrder) {
  struct Case {
    int32_t start;
    const char* mainText;
    const char* pattern;
    int32_t expected;
  };
  const Case cases[] = {
      {1, "abc", "abc", -1},     // a pattern as long as the text, even the same text
      {1, "abcd", "abc", 1},     //
      {1, "", "a", -1},          // an empty main text
      {0, "abc", "abcdef", -2},  // the start test comes before the length test
      {-5, "abcdef", "a", -2},   //
      {INT32_MIN, "abcdef", "a", -2},
      {3, "xxab", "ab", 3},   // the last place the pattern fits
      {4, "xxab", "ab", -2},  // one past it
      {INT32_MAX, "xxab", "ab", -2},
      {1, "aaab", "aab", 2},  // after a failed window, the next position
      {1, "abab", "ab", 1},   //
      {2, "abab", "ab", 3},   //
      {1, "xxab", "ab", 3},   // an occurrence that ends on the last byte
      {1, "xxab", "ba", 0},   //
      {1, "\xAB\x80\xFF", "\x80\xFF", 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReferenceAt(c.start, c.mainText, c.pattern), c.expected)
        << c.start << " \"" << c.mainText << "\" \"" << c.pattern << "\"";
}

// Texts over two or three letters, so that first bytes and partial windows match often, with
// lengths across several passes of the length routine, and every start from 0 to past the end.
TEST(ReferenceFind, AgreesWithThePlainModelAtEveryStart) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 3000; ++round) {
    const char alphabet = static_cast<char>('a' + 1 + round % 2);
    std::uniform_int_distribution<int> letter('a', alphabet);
    const auto text = [&](size_t length) {
      std::string s;
      for (size_t i = 0; i < length; ++i)
        s.push_back(static_cast<char>(letter(random)));
      return s;
    };
    const std::string mainText = text(std::uniform_int_distribution<size_t>(0, 70)(random));
    const std::string pattern = text(std::uniform_int_distribution<size_t>(1, 6)(random));
    for (int32_t start = 0; start <= static_cast<int32_t>(mainText.size()) + 2; ++start)
      ASSERT_EQ(ReferenceAt(start, mainText, pattern), ModelAt(start, mainText, pattern))
          << start << " \"" << mainText << "\" \"" << pattern << "\"";
  }
}

}  // namespace
