// BMRoxDB beyond the candidate bench: the skip table it leaves behind, word compares that must
// cover every byte of a window, the longest pattern, high bytes as table indices, the terminator
// scan on long texts, and the short-pattern exit. Texts run from the far code slot with the guard
// page right after each terminator: the routine may read nothing past either one.
#include "candidates/bmroxdb.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "candidates/contract.h"
#include "harness/builtin_texts.h"
#include "platform/testing/testing.h"
#include "tests/candidate_support.h"

namespace {

const ReadLimits NothingPastTerminators = ReadLimitsOf("BMRoxDB");

using Table = std::array<unsigned char, SkipTableSize>;

CandidateOutcome Search(std::string_view mainText, std::string_view pattern) {
  return RunCandidate(BMRoxDB, mainText, pattern, NothingPastTerminators);
}

Table CurrentTable() {
  Table table;
  std::memcpy(table.data(), SkipTable, table.size());
  return table;
}

// The table as defined: n for a byte absent from the first n - 1 pattern bytes, else the distance
// from its last occurrence among them to the pattern's last byte.
Table DefinedTable(std::string_view pattern) {
  const size_t n = pattern.size();
  Table table;
  for (size_t b = 0; b < table.size(); ++b) {
    table[b] = static_cast<unsigned char>(n);
    for (size_t j = n - 1; j-- > 0;) {
      if (static_cast<unsigned char>(pattern[j]) == b) {
        table[b] = static_cast<unsigned char>(n - 1 - j);
        break;
      }
    }
  }
  return table;
}

TEST(BMRoxDB, WorkedExampleTable) {
  const CandidateOutcome found = Search(Mainstr, "ceiling s");
  EXPECT_EQ(found.position, 17);

  Table expected;
  expected.fill(9);  // the final s included: the last byte is never entered
  expected['c'] = 8;
  expected['e'] = 7;
  expected['i'] = 4;  // its later occurrence wins
  expected['l'] = 5;
  expected['n'] = 3;
  expected['g'] = 2;
  expected[' '] = 1;
  EXPECT_EQ(CurrentTable(), expected);
}

// A window equal to the pattern but for one byte is no match, wherever that byte lies: the words
// compared (first, last, then from n - 8 down by 4) must together cover the whole window.
TEST(BMRoxDB, WindowDifferingInOneByteIsNoMatch) {
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (size_t n = 9; n <= 24; ++n) {
    const std::string pattern = letters.substr(0, n);
    for (size_t k = 0; k < n; ++k) {
      std::string nearMiss = pattern;
      nearMiss[k] = '#';
      SCOPED_TRACE("n " + std::to_string(n) + ", differing byte " + std::to_string(k));
      EXPECT_EQ(Search(nearMiss, pattern).position, 0);
      EXPECT_EQ(Search(nearMiss + "--" + pattern, pattern).position, static_cast<int64_t>(n) + 3);
    }
  }
}

TEST(BMRoxDB, LongestPattern) {
  // 255 bytes: a unique first byte, then a cycle of 50 letters; '~' occurs nowhere.
  std::string pattern(1, '\xF0');
  while (pattern.size() < 255)
    pattern += static_cast<char>('0' + (pattern.size() - 1) % 50);
  ASSERT_EQ(pattern.size(), 255u);

  // A near miss (one middle byte changed) first, then the occurrence, in a text over four scan
  // steps long.
  std::string nearMiss = pattern;
  nearMiss[128] = '~';
  const std::string text =
      std::string(100, '~') + nearMiss + std::string(333, '~') + pattern + std::string(400, '~');
  const int64_t expected = 100 + 255 + 333 + 1;
  EXPECT_EQ(Search(text, pattern).position, expected);

  const Table table = CurrentTable();
  EXPECT_EQ(table[0xF0], 254);
  EXPECT_EQ(table['~'], 255);
  EXPECT_EQ(table[static_cast<unsigned char>(pattern[253])], 1);
  EXPECT_EQ(table, DefinedTable(pattern));

  // Ending on the last byte of the main text, and one byte short of it.
  EXPECT_EQ(Search(std::string(745, '~') + pattern, pattern).position, 746);
  EXPECT_EQ(Search(std::string(745, '~') + pattern.substr(0, 254), pattern).position, 0);
}

// Bytes 0x80 to 0xFF are the unsigned indices 128 to 255; taken as signed they would land before
// the table, where the fill never reaches.
TEST(BMRoxDB, HighBytesIndexTheTableUnsigned) {
  const std::string pattern = "\x80\xC1\xFF\x80\x90\xA5\xFE\xFF\x81\xC2";
  std::string text;
  for (int i = 0; i < 40; ++i)
    text += "\xFF\x80\xC1\xA5\x81\xFE\x90";
  text += pattern + "\xC2\x81";
  const int64_t expected = 40 * 7 + 1;

  ASSERT_EQ(FirstOccurrence(text, pattern), expected);
  EXPECT_EQ(Search(text, pattern).position, expected);
  const Table table = CurrentTable();
  EXPECT_EQ(table[0x80], 6);  // index 3, its later place
  EXPECT_EQ(table[0xFF], 2);  // index 7
  EXPECT_EQ(table[0x81], 1);
  EXPECT_EQ(table[0xC2], 10);  // only the final byte: not entered
  EXPECT_EQ(table, DefinedTable(pattern));

  EXPECT_EQ(Search(Mainstr, Substr4).position, 91);
}

// Each search rebuilds the whole table: a long pattern's large distances left behind would make
// a later short pattern jump over its occurrence.
TEST(BMRoxDB, SearchesOneAfterAnotherDoNotMix) {
  const std::string longPattern = "is boiling hot... has come the said to speak";
  const std::string shortPattern = "ceiling s";
  const int64_t longAt = FirstOccurrence(Mainstr, longPattern);
  ASSERT_GT(longAt, 0);

  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Search(Mainstr, longPattern).position, longAt);
    EXPECT_EQ(CurrentTable(), DefinedTable(longPattern));
    EXPECT_EQ(Search(Mainstr, shortPattern).position, 17);
    EXPECT_EQ(CurrentTable(), DefinedTable(shortPattern));
    EXPECT_EQ(Search("ceiling ceiling sceiling s", shortPattern).position, 9);
  }
}

// The end of the main text is found byte by byte ahead of the window: a few bytes with each
// window, and a longer run when a window reaches past them (every window of a long pattern may).
// Whichever group of bytes a text ends in, a match on its very last byte is found, a window one
// byte short is not, and nothing past the terminator is read.
TEST(BMRoxDB, EndOfLongMainText) {
  const std::string line = "Duplicate include of the same name in the vardex tree";
  for (const size_t n : {13u, 40u}) {
    const std::string pattern = line.substr(0, n);
    std::vector<size_t> lengths;
    for (size_t length = n; length <= 800; ++length)
      lengths.push_back(length);
    for (size_t length : {1000u, 4096u, 5003u, 70001u, 200000u})
      lengths.push_back(length);

    for (size_t length : lengths) {
      SCOPED_TRACE("pattern of " + std::to_string(n) + " bytes, main text of " +
                   std::to_string(length) + " bytes");
      const std::string filler(length - n, '.');
      EXPECT_EQ(Search(filler + pattern, pattern).position,
                static_cast<int64_t>(filler.size()) + 1);
      EXPECT_EQ(Search(filler + pattern.substr(0, n - 1) + "x", pattern).position, 0);
      EXPECT_EQ(Search(filler + pattern.substr(0, n - 1), pattern).position, 0);  // one byte short
    }
  }
}

TEST(BMRoxDB, ShortPatternReturnsMainTextAndLeavesTableAlone) {
  Search(Mainstr, "ceiling s");
  const Table before = CurrentTable();

  const std::string text = "xxabcdefgh";
  for (size_t n = 1; n <= 8; ++n) {
    SCOPED_TRACE("pattern of " + std::to_string(n) + " bytes");
    for (const std::string& pattern : {std::string("abcdefgh").substr(0, n), std::string(n, 'z')}) {
      const CandidateOutcome outcome = Search(text, pattern);
      EXPECT_TRUE(outcome.isMainTextAddress) << "raw result " << outcome.raw;
      EXPECT_EQ(CurrentTable(), before);
    }
  }
}

// The short exit reads neither text: here both lie in an inaccessible page.
TEST(BMRoxDB, ShortPatternReadsNeitherText) {
  size_t mapped = 0;
  unsigned char* accessible = platform::testing::MapGuarded(1, &mapped);
  ASSERT_NE(accessible, nullptr);
  const char* inaccessible =
      reinterpret_cast<const char*>(accessible - platform::testing::PageSize());

  for (uint32_t n = 1; n <= 8; ++n) {
    PatternLengthCell = n;
    EXPECT_EQ(CatchingCandidateFaults(reinterpret_cast<const void*>(BMRoxDB),
                                      [&] { return BMRoxDB(inaccessible, inaccessible); }),
              reinterpret_cast<CandidateResult>(inaccessible));
  }
  platform::testing::UnmapGuarded(accessible, mapped);
}

}  // namespace
