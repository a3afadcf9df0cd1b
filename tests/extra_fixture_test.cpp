// Routines of one's own that break a rule of the bench are rejected with a line that names the
// routine and the rule: each fixture (tests/extra_fixtures/) is declared like any extra routine and
// run by the bench's own code, in a child process.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "generated/fault_routines.h"
#include "generated/fixture_routines.h"
#include "generated/new_routines.h"
#include "harness/builtin_texts.h"
#include "harness/guard/fault_line.h"
#include "tests/candidate_support.h"

namespace {

// Texts of 1, 2 and 5 bytes, so that a word read at their end crosses the terminator; every
// pattern is found.
const std::vector<BenchCase> FixtureCases = {{"a", "a"}, {"xb", "b"}, {"abcde", "cd"}};
constexpr int Placements = 17;  // against the end guard, and at 16 alignments

// A verdict is the rule, then for a fault the fault's line in brackets: the case, the fault's
// name (the system's own), its meaning and where it struck.
struct Rejection {
  const char* label;
  std::string verdict;       // the whole verdict, or its start where a fault follows
  std::string faultMeaning;  // empty where no fault follows
  std::string faultEnd = ")";
};

const Rejection Rejections[] = {
    {"ReadPast",
     "ReadPast reads past its declared limits (main text: 0 bytes past its terminator; pattern: 0 "
     "bytes past its terminator): it faulted on a guard page in the fixture cases (fixture, "
     "against the end guard: ReadPast faulted on main \"a\" pattern \"a\": ",
     "invalid memory reference"},
    // A write is named as one, though it struck the guard page a read past the limit would.
    {"WritePst",
     "WritePst writes where it may not (a routine writes nothing but its own registers and "
     "stack) in the fixture cases (fixture, against the end guard: WritePst faulted on main "
     "\"a\" pattern \"a\": ",
     "invalid memory reference"},
    // The texts are read-only, as the report's are: a write into one is named as such.
    {"WriteIn",
     "WriteIn writes into the main text, which it may only read, in the fixture cases (fixture, "
     "against the end guard: WriteIn faulted on main \"a\" pattern \"a\": ",
     "invalid memory reference", " (in the main text))"},
    {"WrongAns",
     "WrongAns gives " + std::to_string(3 * Placements) +
         " wrong answers on the fixture cases (declared answer: the first occurrence's "
         "position); see the list above",
     ""},
};

// Patterns longer than 4 bytes, on which each fault fixture faults.
const std::vector<BenchCase> FaultCases = {{"abcdefgh", "cdefg"}};

const Rejection FaultRejections[] = {
    // A read of address 16 is no read past a text.
    {"FaultSeg",
     "FaultSeg read near address 0, where no text lies, in the fault cases (fault, against the "
     "end guard: FaultSeg faulted on main \"abcdefgh\" pattern \"cdefg\": ",
     "invalid memory reference", " 0x10 (near address 0: a null pointer))"},
    {"FaultIll",
     "FaultIll faulted in the fault cases (fault, against the end guard: FaultIll faulted on main "
     "\"abcdefgh\" pattern \"cdefg\": ",
     "illegal instruction"},
};

const RoutineDeclaration* Declared(const RoutineDeclaration* begin, const RoutineDeclaration* end,
                                   const std::string& label) {
  for (const RoutineDeclaration* declared = begin; declared != end; ++declared)
    if (label == declared->label) return declared;
  return nullptr;
}

void ExpectVerdict(const std::string& verdict, const Rejection& rejection) {
  if (rejection.faultMeaning.empty()) {
    EXPECT_EQ(verdict, rejection.verdict);
    return;
  }
  EXPECT_EQ(verdict.substr(0, rejection.verdict.size()), rejection.verdict) << verdict;
  const std::string fault = verdict.substr(std::min(verdict.size(), rejection.verdict.size()));
  EXPECT_NE(fault.find(" (" + rejection.faultMeaning + ") at offset 0x"), std::string::npos)
      << verdict;
  EXPECT_NE(fault.find(" of the routine"), std::string::npos) << verdict;
  EXPECT_TRUE(fault.size() >= rejection.faultEnd.size() &&
              fault.compare(fault.size() - rejection.faultEnd.size(), std::string::npos,
                            rejection.faultEnd) == 0)
      << verdict;
}

TEST(ExtraRoutineRejection, EachFaultyRoutineIsRejectedWithItsRule) {
  ASSERT_EQ(FixtureRoutineTable.size(), std::size(Rejections));
  for (const Rejection& rejection : Rejections) {
    const RoutineDeclaration* fixture =
        Declared(FixtureRoutineTable.begin(), FixtureRoutineTable.end(), rejection.label);
    ASSERT_NE(fixture, nullptr) << rejection.label;
    ExpectVerdict(BenchVerdict(fixture->entry, BenchLineOf(*fixture), FixtureCases, "fixture"),
                  rejection);
  }
}

// A fault other than on a guard page fails the routine's entry with the fault's line, as the
// report names it, and not the test program.
TEST(ExtraRoutineRejection, AFaultIsNamedWithItsLine) {
  for (const Rejection& rejection : FaultRejections) {
    const RoutineDeclaration* fixture =
        Declared(FaultRoutineTable.begin(), FaultRoutineTable.end(), rejection.label);
    ASSERT_NE(fixture, nullptr) << rejection.label;
    ExpectVerdict(BenchVerdict(fixture->entry, BenchLineOf(*fixture), FaultCases, "fault"),
                  rejection);
  }
}

// Every test that calls a routine itself, from the far slot or at its own place, catches its fault
// as the report does: the fault's meaning and its offset in the routine, and for a read of
// address 16 that address (from the slot, in the report's whole line).
TEST(CandidateFaults, ACallFromTheSlotOrAtItsOwnPlaceThrowsTheFaultsLine) {
  const std::string text = "abcdefgh", pattern = "cdefg";
  const struct {
    const char* label;
    std::string line;  // the fault's line after its name
    bool nearZero;
  } faults[] = {
      {"FaultSeg", " (invalid memory reference) at offset 0x", true},
      {"FaultIll", " (illegal instruction) at offset 0x", false},
  };
  for (const auto& expected : faults) {
    const RoutineDeclaration* fixture =
        Declared(FaultRoutineTable.begin(), FaultRoutineTable.end(), expected.label);
    ASSERT_NE(fixture, nullptr) << expected.label;
    const auto* code = reinterpret_cast<const void*>(fixture->entry);
    const std::function<CandidateResult()> calls[] = {
        [&] { return CallFromSlot(fixture->entry, text.c_str(), pattern.c_str()); },
        [&] {
          return CatchingCandidateFaults(
              code, [&] { return fixture->entry(text.c_str(), pattern.c_str()); });
        },
    };
    for (const auto& call : calls) {
      try {
        call();
        ADD_FAILURE() << expected.label << " did not fault";
      } catch (const CandidateFault& fault) {
        const std::string line = fault.what();
        EXPECT_NE(line.find(std::string(fault.fault.name) + expected.line), std::string::npos)
            << line;
        EXPECT_NE(line.find(" of the routine"), std::string::npos) << line;
        EXPECT_EQ(NearAddressZero(fault.fault), expected.nearZero) << line;
        if (expected.nearZero) {
          EXPECT_NE(line.find(" 0x10 (near address 0: a null pointer)"), std::string::npos) << line;
        }
      }
    }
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
