// Faults particular to the four-bytes-at-a-time scans (finstr2, finstr3, finstr6, InStrQ) that the
// candidate bench's seeds and random texts would hit only by chance: flags that are set but must
// not be used, the candidate byte's place in its word, the joins between verification passes,
// false alarms of the weak test, and the exact read limits. Every case runs each of the four from
// the far code slot with the guard page right after its read limits.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "candidates/contract.h"
#include "tests/candidate_support.h"

namespace {

struct WordScan {
  const char* label;
  Candidate entry;
};

constexpr WordScan WordScans[] = {
    {"finstr2", finstr2},
    {"finstr3", finstr3},
    {"finstr6", finstr6},
    {"InStrQ", InStrQ},
};

// The terminator word is read whole (up to 3 bytes past the terminator); nothing past the
// pattern's terminator. All four scans promise the same.
const ReadLimits WordScanLimits = ReadLimitsOf("finstr2");

struct Case {
  std::string mainText;
  std::string pattern;
  int64_t expected;  // 1-based position, 0 when absent
};

std::string Printable(std::string_view text) {
  std::string out;
  for (const unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    }
  }
  return out;
}

void ExpectCases(const std::vector<Case>& cases) {
  for (const WordScan& scan : WordScans) {
    for (const Case& c : cases) {
      const CandidateOutcome outcome =
          RunCandidate(scan.entry, c.mainText, c.pattern, WordScanLimits);
      EXPECT_EQ(outcome.position, c.expected) << scan.label << ": main \"" << Printable(c.mainText)
                                              << "\" pattern \"" << Printable(c.pattern) << "\"";
    }
  }
}

// A case whose answer is the plain search's.
Case Plain(std::string mainText, std::string pattern) {
  const int64_t expected = FirstOccurrence(mainText, pattern);
  return {std::move(mainText), std::move(pattern), expected};
}

// A byte equal to f XOR 0x01 right after f sets a second, spurious flag in the first-byte flags.
// Taking it as a candidate shows: verification starts at pattern byte 1, so in "bcd" the spurious
// 'c' would pass for "bd". Placed at each byte of a word, in the terminator word and before it.
TEST(WordScan, SpuriousHigherFlagIsNeverACandidate) {
  std::vector<Case> cases;
  for (const std::string& suffix : {std::string(), std::string("zzzzzzzz")}) {
    for (const std::string lead : {"", "x", "xx", "xxx", "xxxx"}) {
      cases.push_back({lead + "bcd" + suffix, "bd", 0});
      cases.push_back({lead + "bcbd" + suffix, "bd", static_cast<int64_t>(lead.size()) + 3});
      cases.push_back({lead + "\x80\x81\x82" + suffix, "\x80\x82", 0});
      cases.push_back({lead + "\xfe\xff\x7f" + suffix, "\xfe\x7f", 0});
    }
  }
  ExpectCases(cases);
}

// The terminator's flags carry spurious ones too, over bytes 0x01 behind it. With 0x01 filling
// the main text's margin and as the pattern's first byte, the first-byte flags lie above the
// terminator's true flag, among its spurious ones; only the true flag may decide.
TEST(WordScan, SpuriousTerminatorFlagsDoNotAdmitBytesPastTheEnd) {
  const std::string pattern = "\x01";
  for (const WordScan& scan : WordScans) {
    for (const char* mainText : {"", "x", "xy", "xyz", "wxyz"}) {
      const GuardedText main(mainText, pattern, WordScanLimits.mainPastTerminator);
      const GuardedText guardedPattern(pattern, pattern, WordScanLimits.patternPastTerminator);
      EXPECT_EQ(CallFromSlot(scan.entry, main.data(), guardedPattern.data()), 0u)
          << scan.label << ": main \"" << mainText << "\"";
    }
  }
}

// The candidate byte comes from the lowest flag in three tests and a default; bytes 2 and 3 are
// the ones reached by the shifted or in-place test and by no test at all. Each is tried in the
// first and second word of a pass, the last word of a pass and the first of the next, in a word
// before the terminator word and in the terminator word itself, and after a failed candidate
// earlier in the same word.
TEST(WordScan, CandidateInByteTwoAndThree) {
  std::vector<Case> cases;
  for (const size_t word : {0, 1, 15, 16}) {
    for (const size_t byte : {2, 3}) {
      const std::string lead(4 * word + byte, 'x');
      const int64_t at = static_cast<int64_t>(lead.size()) + 1;
      cases.push_back({lead + "a", "a", at});
      cases.push_back({lead + "ab", "ab", at});
      cases.push_back({lead + "ayyyyyyyy", "a", at});
      cases.push_back({lead + "abyyyyyyy", "ab", at});
      std::string failedFirst = lead;
      failedFirst[4 * word] = 'a';
      cases.push_back({failedFirst + "ab", "ab", at});
      cases.push_back({failedFirst + "abyyyyyyy", "ab", at});
    }
  }
  ExpectCases(cases);
}

// Verification runs in passes: 16 pattern bytes from byte 1 in finstr2/3/6; in InStrQ bytes 1 to
// 9 straight and then passes of 4 (10 to 13, 14 to 17). Patterns ending at each join, found whole
// and failing on their last byte (then found right after), with the candidate at each byte of a
// word.
TEST(WordScan, PatternLengthsAroundVerificationPasses) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::vector<Case> cases;
  for (const size_t length : {9, 10, 13, 14, 16, 17, 18, 33, 34}) {
    const std::string pattern = alphabet.substr(0, length);
    const std::string spoiled = pattern.substr(0, length - 1) + "#";
    for (const std::string lead : {"", "_", "__", "___"}) {
      cases.push_back(Plain(lead + pattern, pattern));
      cases.push_back(Plain(lead + pattern + "___", pattern));
      cases.push_back(Plain(lead + spoiled, pattern));
      cases.push_back(Plain(lead + spoiled + "___", pattern));
      cases.push_back(Plain(lead + spoiled + pattern, pattern));
      cases.push_back(Plain(lead + pattern.substr(0, length - 1), pattern));
    }
  }
  ExpectCases(cases);
}

// InStrQ's weak test flags words in which some byte b has b XOR f of 0x81 or more, and its
// terminator catch flags words with bytes above 0x80; every such false alarm must fall through
// to the next word, also in the terminator word, and never hide a real f behind it. The exact
// tests of the finstr scans see the same texts without alarms.
TEST(WordScan, HighByteFalseAlarms) {
  const std::string ascii = "The quick brown fox jumps over the lazy dog. ";
  const std::string high = "\xe0\xf1\x81\xfe\xa5\xc3\x90\xff\xb7";
  std::vector<Case> cases;
  for (const std::string pattern : {"\xab\xcd", "\x80", "\x81\x82", "\xff", "fox"}) {
    for (const std::string* filler : {&ascii, &high}) {
      for (size_t before = 0; before < 8; ++before) {
        const std::string lead = filler->substr(0, before);
        cases.push_back(Plain(lead + pattern + *filler, pattern));
        cases.push_back(Plain(lead + pattern, pattern));
        cases.push_back(Plain(lead + *filler, pattern));
        cases.push_back(Plain(*filler + lead, pattern));
      }
    }
  }
  // Only equal bytes match: 0x80 is neither 0x00 nor 0x7F, 0xFF only itself.
  cases.push_back({"\x7f\x7f\x7f\x7f\x7f", "\x80", 0});
  cases.push_back({"\x7f\x01\xfe\x80", "\x80", 4});
  cases.push_back({"\xfe\xfe\xfe\xfe\xff", "\xff", 5});
  ExpectCases(cases);
}

// The guard page lies 4 bytes past the main text's terminator and right after the pattern's.
// A last byte equal to f (with no match) sends the terminator word to the byte test at every
// place of the terminator within its word; an empty pattern must be read no further than its
// terminator; a whole match ending at the text's end reads the pattern up to its terminator.
TEST(WordScan, ReadLimitsPastBothTerminators) {
  std::vector<Case> cases;
  for (size_t length = 0; length < 12; ++length) {
    const std::string lead(length, 'x');
    cases.push_back({lead, "", 0});
    cases.push_back({lead + "a", "ab", 0});
    cases.push_back({lead + "a", "a", static_cast<int64_t>(length) + 1});
    cases.push_back({lead + "ab", "ab", static_cast<int64_t>(length) + 1});
    cases.push_back(Plain(lead + "abcdefghijklmnopq", "bcdefghijklmnopq"));
  }
  ExpectCases(cases);
}

}  // namespace
