// Routines of one's own that break a rule of the bench are rejected with a line that names the
// routine and the rule: each fixture (tests/extra_fixtures/) is declared like any extra routine and
// run by the bench's own code, in a child process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/fixture_routines.h"
#include "generated/new_routines.h"
#include "harness/builtin_texts.h"
#include "tests/candidate_support.h"

namespace {

// Texts of 1, 2 and 5 bytes, so that a word read at their end crosses the terminator; every
// pattern is found.
const std::vector<BenchCase> FixtureCases = {{"a", "a"}, {"xb", "b"}, {"abcde", "cd"}};
constexpr int Placements = 17;  // against the end guard, and at 16 alignments

struct Rejection {
  const char* label;
  std::string verdict;
};

const Rejection Rejections[] = {
    {"ReadPast",
     "ReadPast reads past its declared limits (main text: 0 bytes past its terminator; pattern: 0 "
     "bytes past its terminator): it faulted on a guard page in the fixture cases"},
    {"WrongAns", "WrongAns gives " + std::to_string(3 * Placements) +
                     " wrong answers on the fixture cases (declared answer: the first "
                     "occurrence's position); see the list above"},
};

TEST(ExtraRoutineRejection, EachFaultyRoutineIsRejectedWithItsRule) {
  ASSERT_EQ(FixtureRoutineTable.size(), std::size(Rejections));
  for (const Rejection& rejection : Rejections) {
    const RoutineDeclaration* fixture = nullptr;
    for (const RoutineDeclaration& declared : FixtureRoutineTable)
      if (std::string(declared.label) == rejection.label) fixture = &declared;
    ASSERT_NE(fixture, nullptr) << rejection.label;
    EXPECT_EQ(BenchVerdict(fixture->entry, BenchLineOf(*fixture), FixtureCases, "fixture"),
              rejection.verdict);
  }
}

// The starting files of scripts/new-routine, in C++, assembler and C, pass the bench as written.
TEST(NewRoutine, EachStartingFilePassesTheBench) {
  ASSERT_EQ(NewRoutineTable.size(), 3u);
  const std::vector<BenchCase> cases = {
      {"a", "a"},         {"xb", "b"},        {"abcde", "cd"},    {"aab", "ab"},
      {"abc", "abcd"},    {"", "a"},          {"abab", "bab"},    {"\xff\x80", "\x80"},
      {Mainstr, Substr1}, {Mainstr, Substr4}, {mismatch, mmStr_x}};
  for (const RoutineDeclaration& routine : NewRoutineTable)
    EXPECT_EQ(BenchVerdict(routine.entry, BenchLineOf(routine), cases, "new-routine"), "")
        << routine.file;
}

}  // namespace
