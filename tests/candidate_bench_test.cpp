// The candidate test bench: every CandidateTable entry runs from a far code slot, with its texts
// against guard pages, on seed cases, on random texts at all 16 alignments and on the report's
// own test cases (the random ones from DefaultSeed, or from SEARCHBENCH_SEED where it is set; the
// seed is printed). Each answer is compared with the plain search and with ReferenceFind under the
// result check's rules. One of the nine joins with one line in BenchLines (candidate_support.cpp);
// an extra routine brings its line in its declaration. Each routine runs in a child process, so
// that a read past its limits is reported by name instead of ending the test program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "harness/builtin_texts.h"
#include "harness/processor_features.h"
#include "harness/tables.h"
#include "tests/candidate_support.h"

namespace {

// Seeds that catch real faults: terminator words, failed candidates, high bytes, lengths around
// word and block sizes, patterns as long as the text, follow-on words of 0xFF bytes that end with
// the pattern (the vector scans' bound between a short pattern and a long one).
std::vector<BenchCase> SeedCases() {
  std::vector<BenchCase> cases = {
      {"", "a"},
      {"a", "a"},
      {"ab", "b"},
      {"xyzab", "b"},
      {"aab", "ab"},
      {"aaab", "aab"},
      {"abc", "abc"},
      {"abcd", "abc"},
      {"abc", "abcdef"},
      {"xxab", "ab"},
      {"xxxa", "a"},
      {"abab", "ab"},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "aaaab"},
      {"ababababababababababababababababababac", "ababac"},
      {"billabone billabone billabone ", "billa"},
      {"billabone billabone billabone ", "xilla"},
      {"\x80\x7f\xff\x01", "\xff"},
      {"\x80\x7f\xff\x01", "\x80\x7f\xff\x01\x02"},
      {"abcabcabcabcabcabcabcabcabcabcabcX", "abcabcabcX"},
      {"0123456789abcdef0123456789abcdeX", "fX"},
      {"0123456789abcdeX0123456789abcdef", "eX0"},
      {std::string(255, 'q') + "needle", "needle"},
      {std::string(300, 'z'), std::string(255, 'z')},
      {"Duplicate inc", "Duplicate inc"},
      {"xDuplicate inc", "Duplicate inc"},
      {"__Q\xff\xff\xff__", "Q\xff\xff\xff"},
      {"__QZ\xff\xff\xff__", "QZ\xff\xff\xff"},
      {"Q\xff\xff\xff\xff\xff\xff\xff\xff", "Q\xff\xff\xff"},
      {"QZ\xff\xff\xff\xff\xff\xff\xff\xff", "QZ\xff\xff\xff"},
  };
  // Patterns of 9 to 14 bytes, whole and failing on their last byte.
  for (int n = 9; n <= 14; ++n) {
    const std::string pattern = std::string("abcdefghijklmn").substr(0, n);
    cases.push_back({"__" + pattern + "__", pattern});
    cases.push_back({"__" + pattern.substr(0, n - 1) + "#__", pattern});
  }
  return cases;
}

std::vector<BenchCase> RandomCases(uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<BenchCase> cases;
  for (int alphabet : {2, 4, 255}) {
    for (int i = 0; i < 60; ++i) {
      const auto byte = [&] {
        return static_cast<char>(random() % alphabet + (alphabet == 255 ? 1 : 'a'));
      };
      std::string text(random() % 301, ' ');
      for (char& c : text)
        c = byte();
      std::string pattern;
      if (!text.empty() && i % 2 == 0) {
        const size_t at = random() % text.size();
        pattern = text.substr(at, 1 + random() % std::min<size_t>(20, text.size() - at));
      } else {
        pattern.resize(1 + random() % 12);
        for (char& c : pattern)
          c = byte();
      }
      cases.push_back({std::move(text), std::move(pattern)});
    }
  }
  return cases;
}

// One routine of the CandidateTable, by its index; each test is named after the routine.
class CandidateBench : public ::testing::TestWithParam<uint32_t> {
 protected:
  void RunCases(const std::vector<BenchCase>& cases, const std::string& kind) {
    const CandidateRow& row = CandidateTable[GetParam()];
    const BenchLine* line = FindBenchLine(row.label);
    ASSERT_NE(line, nullptr) << row.label << " has no line in the candidate bench";
    if (const uint32_t missing = MissingFeatures(row.needs); missing != 0)
      GTEST_SKIP() << row.label << " not run: " << MissingFeatureMarker(missing)
                   << " on this processor";
    const std::string verdict = BenchVerdict(row.entry, *line, cases, kind);
    EXPECT_TRUE(verdict.empty()) << verdict;
  }
};

TEST_P(CandidateBench, SeedCases) {
  RunCases(SeedCases(), "seed");
}

TEST_P(CandidateBench, RandomTexts) {
  const uint32_t seed = RandomSeed();
  SCOPED_TRACE("random seed " + std::to_string(seed));
  RunCases(RandomCases(seed), "random (seed " + std::to_string(seed) + ")");
}

TEST_P(CandidateBench, ReportTestCases) {
  const std::vector<BenchCase> cases = {
      {Mainstr, Substr1},  {Mainstr, Substr2},  {Mainstr, Substr4},
      {mismatch, mmStr_b}, {mismatch, mmStr_x}, {Mainstr, WindInc},
  };
  RunCases(cases, "report's test");
}

INSTANTIATE_TEST_SUITE_P(Routine, CandidateBench, ::testing::ValuesIn(CandidateIndices()),
                         [](const auto& info) { return RoutineName(info.param); });

}  // namespace
