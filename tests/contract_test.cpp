// A routine that hangs, breaks a calling rule, stops at a breakpoint or faults in memory costs its
// own row, not the report: each fixture (tests/contract_fixtures/) does so from the Short test
// case on, between the overhead row and another candidate, by either measurement. A report that
// is not over within ReportWaitMs fails as such, not at the suite's own time limit.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "generated/contract_routines.h"
#include "harness/guard/fault_guard.h"
#include "harness/report/report.h"
#include "harness/run/driver.h"
#include "harness/tables.h"
#include "platform/testing/testing.h"

namespace {

constexpr char NoCorpus[] = "\\searchbench-no-such-folder\\windows.inc";
constexpr int StillAtRealTimePriority = 99;
constexpr uint64_t TestTimeFloorNs = 300000000;  // the hang's limit, short for the suite's sake
// How long a report may take before the test gives up on it, well within CTest's 60 s. A
// precise run's calibrating calls may take 262144 times 100 times the checking call's time over
// the limit itself; the default run's timed calls 10009 times.
int ReportWaitMs(bool precise) {
  return precise ? 50000 : 15000;
}

struct Expected {
  const char* label;
  const char* marker;  // nullptr: the routine keeps the rules on this target
  const char* line;    // the line on standard error after "LABEL ", a regular expression
};

// Takes the place of the % in an expected line. The parentheses are escaped because the joined
// text is used as a regular expression.
constexpr char Short[] = "on the Short test case \\(Mainstr/Substr1\\): ";
// These are macros because neighbouring string literals join into one at compile time; the
// argument of SHOWS must therefore be a literal too.
#define BROKE "broke the calling rules "
#define FAULTED "faulted "
#define AT_OFFSET " at offset 0x[0-9a-f]+ of the routine"
#define SHOWS(marker) "; its row shows \"" marker "\""

#if defined(_WIN32)
#define ACCESS_VIOLATION "EXCEPTION_ACCESS_VIOLATION \\(invalid memory reference\\)"
#define BREAKPOINT "EXCEPTION_BREAKPOINT \\(breakpoint\\)"
#else
#define ACCESS_VIOLATION "SIGSEGV \\(invalid memory reference\\)"
#define BREAKPOINT "SIGTRAP \\(breakpoint or trace trap\\)"
#endif

#if defined(__x86_64__)
// The value after "was" is what the report says the register held before the call, so these
// numbers must follow any change to the values the registers are given. The 32-bit patterns below
// are the low halves of these.
#define RBX "rbx was 0x5a5a5a5a00011111, is 0x0"
#define RBP "rbp was 0x5a5a5a5a00022222, is 0x0"
#define R12_TO_R15                                                                   \
  "r12 was 0x5a5a5a5a00055555, is 0x0; r13 was 0x5a5a5a5a00066666, is 0x0; r14 was " \
  "0x5a5a5a5a00077777, is 0x0; r15 was 0x5a5a5a5a00088888, is 0x0"
#define RSI_RDI                                                                                    \
  "rsi was 0x5a5a5a5a00033333, is 0x0; rdi was 0x5a5a5a5a00044444, is 0x0; xmm6 was 0x[0-9a-f]+, " \
  "is 0x0+"
#else
#define RBX "ebx was 0x11111, is 0x0"
#define RBP "ebp was 0x22222, is 0x0"
// 32-bit x86 has no r12 to r15, so there the AbiR12 fixture is expected to change esi and edi, and
// AbiRsi shares its text.
#define R12_TO_R15 "esi was 0x33333, is 0x0; edi was 0x44444, is 0x0"
#define RSI_RDI R12_TO_R15
#endif

const Expected ExpectedStops[] = {
    {"Hang", HangMarker,
     "hung %still running after 0\\.30 s, the time allowed \\(--time-limit\\)" AT_OFFSET SHOWS(
         "hang")},
    // Its checking call answers, and its timed calls hang under their own limit.
    {"Hang2nd", HangMarker,
     "hung %still running after [0-9]+\\.[0-9]{2} s, the time allowed \\(--time-limit\\)" AT_OFFSET
         SHOWS("hang")},
    {"AbiRbx", ContractMarker, BROKE "%" RBX SHOWS("abi")},
    {"AbiRbp", ContractMarker, BROKE "%" RBP SHOWS("abi")},
    {"AbiR12", ContractMarker, BROKE "%" R12_TO_R15 SHOWS("abi")},
#if defined(_WIN32) || defined(__i386__)
    {"AbiRsi", ContractMarker, BROKE "%" RSI_RDI SHOWS("abi")},
#else
    {"AbiRsi", nullptr, ""},  // System V lets a routine change rsi, rdi and xmm6
#endif
    {"AbiStack", ContractMarker, BROKE "%the stack pointer left 8 bytes low" SHOWS("abi")},
    {"AbiStkHi", ContractMarker, BROKE "%the stack pointer left 8 bytes high" SHOWS("abi")},
    {"AbiStd", ContractMarker, BROKE "%the direction flag left set" SHOWS("abi")},
    {"AbiRound", ContractMarker, BROKE "%the MXCSR controls were 0x1f80, are 0x7f80" SHOWS("abi")},
    {"AbiUnmsk", ContractMarker, BROKE "%the MXCSR controls were 0x1f80, are 0x0" SHOWS("abi")},
    {"MxcsrFlg", nullptr, ""},  // the exception flags are any routine's to set
    {"AbiX87", ContractMarker,
     BROKE "%the x87 control word was 0x[0-9a-f]+, is 0x[0-9a-f]+" SHOWS("abi")},
    {"Trap", FaultMarker,
     FAULTED "%" BREAKPOINT "( at offset 0x[0-9a-f]+ of the routine)?" SHOWS("fault")},
    {"WriteTxt", FaultMarker,
     FAULTED "%" ACCESS_VIOLATION AT_OFFSET
             ", a write to 0x[0-9a-f]+ \\(in the main text\\)" SHOWS("fault")},
    {"NullRead", FaultMarker,
     FAULTED "%" ACCESS_VIOLATION AT_OFFSET
             ", a read of 0x0 \\(near address 0: a null pointer\\)" SHOWS("fault")},
};

struct Case {
  const RoutineDeclaration* fixture;
  bool precise;
  uint64_t timeFloorNs;
};

// The built-in row after the fixture shows that the report goes on properly once a routine has
// been stopped; the one before it shows that finished results are kept.
std::vector<CandidateRow> RowsAround(const RoutineDeclaration& fixture) {
  return {
      BuiltInCandidates[0], {fixture.label, fixture.entry, fixture.needs}, BuiltInCandidates[2]};
}

int RunReport(void* context) {
  const Case& c = *static_cast<const Case*>(context);
  const std::vector<CandidateRow> rows = RowsAround(*c.fixture);
  RunSettings settings;
  settings.corpusPath = NoCorpus;
  settings.precise = c.precise;
  settings.budgetNs = 300000000;
  settings.callTimeFloorNs = c.timeFloorNs;
  const int code = RunBenchmarkWith(settings, rows.data(), static_cast<uint32_t>(rows.size()));
  return platform::testing::AtRealTimePriority() ? StillAtRealTimePriority : code;
}

std::vector<std::string> Lines(std::string text, const std::string& end) {
  std::vector<std::string> lines;
  // Each pass stores the piece before the step erases it with its line end. "a\nb" and "a\nb\n"
  // both give two lines; an empty line in the middle is kept as an empty string.
  for (size_t at; (at = text.find(end)) != std::string::npos; text.erase(0, at + end.size()))
    lines.push_back(text.substr(0, at));
  if (!text.empty()) lines.push_back(text);
  return lines;
}

const std::string* RowOf(const std::vector<std::string>& lines, const std::string& label) {
  for (const std::string& line : lines)
    if (line.size() == 71 && line.substr(0, 8) == (label + "        ").substr(0, 8)) return &line;
  return nullptr;
}

const RoutineDeclaration* FixtureNamed(const std::string& label) {
  for (const RoutineDeclaration& fixture : ContractRoutineTable)
    if (fixture.label == label) return &fixture;
  return nullptr;
}

// The report around the fixture: its row stopped from the Short test case on with its marker and
// its one line, the rows around it measured, or, for a fixture that keeps the rules, its row
// measured like theirs.
void ExpectItsOwnRowOnly(const Case& c) {
  const RoutineDeclaration& fixture = *c.fixture;
  const Expected* expected = nullptr;
  for (const Expected& e : ExpectedStops)
    if (std::string(e.label) == fixture.label) expected = &e;
  ASSERT_NE(expected, nullptr) << fixture.label << " has no expectation";

  platform::testing::RedirectInputFromNull();
  platform::testing::BeginErrorCapture();
  platform::testing::BeginCapture();
  static Case child;
  child = c;
  const int exitCode = platform::testing::RunInChild(RunReport, &child, ReportWaitMs(c.precise));
  const std::string out = platform::testing::EndCapture();
  std::string errors = platform::testing::EndErrorCapture();
  platform::testing::RestoreInput();
  for (size_t at; (at = errors.find("\r\n")) != std::string::npos;)
    errors.erase(at, 1);

  ASSERT_NE(exitCode, platform::testing::ChildTimedOut)
      << "the report was still running after " << ReportWaitMs(c.precise) / 1000 << " s, and "
      << fixture.label << " was not stopped: its calls ran without a time limit\n"
      << out << errors;
  const std::vector<std::string> lines = Lines(out, "\r\n");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Press any key to exit...") << "the footer and the prompt are whole";
  const std::string* row = RowOf(lines, fixture.label);
  ASSERT_NE(row, nullptr) << out;
  for (const CandidateRow& other : RowsAround(fixture)) {
    if (other.label == fixture.label) continue;
    const std::string* line = RowOf(lines, other.label);
    ASSERT_NE(line, nullptr) << out;
    EXPECT_TRUE(std::regex_match(line->substr(8), std::regex("( +-?[0-9]+(\\.[0-9])?e?~?){7}")))
        << *line;
  }
  const std::vector<std::string> errorLines = Lines(errors, "\n");
  if (expected->marker == nullptr) {
    EXPECT_EQ(platform::testing::ChildStatusText(exitCode), "exit code 0");
    EXPECT_EQ(errors, "");
    for (const char* marker : {FaultMarker, HangMarker, ContractMarker})
      EXPECT_EQ(row->find(marker, 8), std::string::npos) << *row;
    // One that searches is measured as the others are, every answer right.
    if (std::string(fixture.label) == "MxcsrFlg") {
      EXPECT_TRUE(std::regex_match(row->substr(8), std::regex("( +-?[0-9]+(\\.[0-9])?~?){7}")))
          << *row;
    }
    return;
  }
  EXPECT_EQ(platform::testing::ChildStatusText(exitCode),
            platform::testing::ChildStatusText(CandidateFaultedExitCode))
      << "killed by a signal: the routine ended the program";
  const std::string marker = (std::string(9, ' ') + expected->marker)
                                 .substr(std::char_traits<char>::length(expected->marker));
  for (uint32_t cell = 0; cell <= TestCaseCount; ++cell)
    EXPECT_EQ(row->substr(8 + 9 * cell, 9), marker) << *row;
  ASSERT_EQ(errorLines.size(), 1u) << errors;
  std::string pattern = std::string(fixture.label) + " " + expected->line;
  pattern.replace(pattern.find('%'), 1, Short);
  EXPECT_TRUE(std::regex_match(errorLines[0], std::regex(pattern))) << errorLines[0];
  if (expected->marker == HangMarker) {
    // No sooner than the limit the run was given.
    const size_t after = errorLines[0].find("still running after ");
    ASSERT_NE(after, std::string::npos);
    EXPECT_GE(std::stod(errorLines[0].substr(after + 20)) + 0.005, c.timeFloorNs / 1e9)
        << errorLines[0];
  }
}

class ContractFixture : public ::testing::TestWithParam<std::tuple<uint32_t, bool>> {};

TEST_P(ContractFixture, CostsItsOwnRowWithItsMarkerAndOneLine) {
  ExpectItsOwnRowOnly(
      {&ContractRoutineTable[std::get<0>(GetParam())], std::get<1>(GetParam()), TestTimeFloorNs});
}

// A routine that answers its checking call and hangs from its next call on is stopped by the
// timed calls' own limit, under the default --time-limit as under a short one.
class TimedCallsHang : public ::testing::TestWithParam<bool> {};

TEST_P(TimedCallsHang, IsStoppedUnderTheDefaultTimeLimit) {
  const RoutineDeclaration* fixture = FixtureNamed("Hang2nd");
  ASSERT_NE(fixture, nullptr);
  ExpectItsOwnRowOnly({fixture, GetParam(), DefaultCallTimeFloorNanoseconds});
}

INSTANTIATE_TEST_SUITE_P(EachMeasurement, TimedCallsHang, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "precise" : "default");
                         });

std::string CaseName(const ::testing::TestParamInfo<std::tuple<uint32_t, bool>>& info) {
  return std::string(ContractRoutineTable[std::get<0>(info.param)].label) +
         (std::get<1>(info.param) ? "_precise" : "_default");
}

// Runs every fixture twice, with precise off and on. Both ends of Range are uint32_t to fit the
// parameter's tuple, and the end itself is left out.
INSTANTIATE_TEST_SUITE_P(
    EachFixture, ContractFixture,
    ::testing::Combine(::testing::Range(uint32_t{0},
                                        static_cast<uint32_t>(ContractRoutineTable.size())),
                       ::testing::Bool()),
    CaseName);

}  // namespace
