// A routine that faults while it is measured costs its own row, not the report: each fixture
// (tests/fault_fixtures/) faults from the Medium test case on, in its own way, among the nine.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "generated/fault_routines.h"
#include "harness/report/report.h"
#include "harness/run/driver.h"
#include "harness/tables.h"
#include "harness/test_cases.h"
#include "platform/testing/testing.h"
#include "text/text.h"

namespace {

constexpr char NoCorpus[] = "\\searchbench-no-such-folder\\windows.inc";
constexpr int StillAtRealTimePriority = 99;

// The nine with a fixture after each of the first four, so that rows before and after every
// faulting one are measured.
std::vector<CandidateRow> RowsWithFaults() {
  std::vector<CandidateRow> rows;
  for (uint32_t i = 0; i < BuiltInCandidateCount; ++i) {
    rows.push_back(BuiltInCandidates[i]);
    if (i >= 1 && i - 1 < FaultRoutineTable.size()) {
      const RoutineDeclaration& fixture = FaultRoutineTable[i - 1];
      rows.push_back({fixture.label, fixture.entry, fixture.needs});
    }
  }
  return rows;
}

int RunReportWithFaults(void* precise) {
  const std::vector<CandidateRow> rows = RowsWithFaults();
  RunSettings settings;
  settings.corpusPath = NoCorpus;
  settings.precise = precise != nullptr;
  settings.budgetNs = 400000000;  // a precise run's; short, for the suite's sake
  const int code = RunBenchmarkWith(settings, rows.data(), static_cast<uint32_t>(rows.size()));
  return platform::testing::AtRealTimePriority() ? StillAtRealTimePriority : code;
}

// Whether the misaligned read faults here: only where the system checks alignment.
int CallMisalignedRead(void*) {
  for (const RoutineDeclaration& fixture : FaultRoutineTable)
    if (std::string(fixture.label) == "FaultBus") fixture.entry(Mainstr, Substr2);
  return 0;
}

std::vector<std::string> Split(const std::string& text, const std::string& end) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (size_t next; (next = text.find(end, at)) != std::string::npos; at = next + end.size())
    parts.push_back(text.substr(at, next - at));
  if (at < text.size()) parts.push_back(text.substr(at));
  return parts;
}

struct ExpectedFault {
  const char* label;
  const char* fault;  // as each system names it, a regular expression
};

#if defined(_WIN32)
const ExpectedFault ExpectedFaults[] = {
    {"FaultIll", "EXCEPTION_ILLEGAL_INSTRUCTION \\(illegal instruction\\)"},
    {"FaultSeg", "EXCEPTION_ACCESS_VIOLATION \\(invalid memory reference\\)"},
    {"FaultDiv", "EXCEPTION_INT_DIVIDE_BY_ZERO \\(integer division by zero\\)"},
    {"FaultBus", "EXCEPTION_DATATYPE_MISALIGNMENT \\(misaligned data\\)"},
};
#else
const ExpectedFault ExpectedFaults[] = {
    {"FaultIll", "SIGILL \\(illegal instruction\\)"},
    {"FaultSeg", "SIGSEGV \\(invalid memory reference\\)"},
    {"FaultDiv", "SIGFPE \\(arithmetic fault\\)"},
    {"FaultBus", "SIGBUS \\(bus error\\)"},
};
#endif

// The report with the fixtures among the nine, by the default measurement or the precise one.
void ExpectAFaultToCostItsOwnRow(bool precise) {
  ASSERT_EQ(FaultRoutineTable.size(), std::size(ExpectedFaults));
  const int misaligned = platform::testing::RunInChild(CallMisalignedRead, nullptr);
  const bool alignmentChecked = misaligned != 0;

  platform::testing::RedirectInputFromNull();
  platform::testing::BeginErrorCapture();
  platform::testing::BeginCapture();
  static int preciseFlag;
  const int exitCode =
      platform::testing::RunInChild(RunReportWithFaults, precise ? &preciseFlag : nullptr);
  const std::string out = platform::testing::EndCapture();
  std::string errors = platform::testing::EndErrorCapture();
  platform::testing::RestoreInput();
  for (size_t at; (at = errors.find("\r\n")) != std::string::npos;)
    errors.erase(at, 1);

  EXPECT_EQ(platform::testing::ChildStatusText(exitCode),
            platform::testing::ChildStatusText(CandidateFaultedExitCode))
      << "a signal: the fault ended the program";
  const std::vector<std::string> lines = Split(out, "\r\n");
  const std::vector<CandidateRow> rows = RowsWithFaults();
  // After the processor line, the ruler's two lines and the settling line of a precise run, and
  // the four header lines.
  const size_t firstRow = precise ? 8 : 5;
  ASSERT_GT(lines.size(), firstRow + rows.size()) << out;
  EXPECT_EQ(lines.back(), "Press any key to exit...") << "the footer and the prompt are whole";

  std::vector<std::string> expectedErrors;
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::string& row = lines[firstRow + r];
    const std::string label = rows[r].label;
    ASSERT_EQ(row.size(), 71u) << row;
    EXPECT_EQ(row.substr(0, 8), (label + "        ").substr(0, 8));
    const ExpectedFault* expected = nullptr;
    for (const ExpectedFault& e : ExpectedFaults)
      if (label == e.label && (label != "FaultBus" || alignmentChecked)) expected = &e;
    if (expected == nullptr) {
      EXPECT_EQ(row.find(FaultMarker), std::string::npos) << row;
      continue;
    }
    // The Short cell measured as usual; from Medium on, and the Overall cell, the marker.
    EXPECT_TRUE(std::regex_match(row.substr(8, 9),
                                 std::regex(precise ? " *-?[0-9]+\\.[0-9]e?~?" : " *-?[0-9]+e?")))
        << row;
    // Timed like any cell, though the fault came in the calibrating round of a precise run: not
    // an untimed cell that shows the whole overhead (over 100 ticks) taken off nothing.
    if (precise) {
      EXPECT_GT(std::stod(row.substr(8, 9)), -50.0) << row;
    }
    for (uint32_t c = 1; c <= TestCaseCount; ++c)
      EXPECT_EQ(row.substr(8 + 9 * c, 9), "    fault") << row;
    expectedErrors.push_back(
        label + " faulted on the Medium test case \\(Mainstr/Substr2\\): " + expected->fault +
        " at offset 0x[0-9a-f]+ of the routine(, (a read of |address )0x[0-9a-f]+( \\(.*\\))?)?; "
        "its row shows \"fault\"");
  }
  const std::vector<std::string> errorLines = Split(errors, "\n");
  ASSERT_EQ(errorLines.size(), expectedErrors.size()) << errors;
  for (size_t i = 0; i < errorLines.size(); ++i)
    EXPECT_TRUE(std::regex_match(errorLines[i], std::regex(expectedErrors[i]))) << errorLines[i];
  EXPECT_NE(errors.find("FaultSeg faulted on the Medium test case (Mainstr/Substr2)"),
            std::string::npos);
  // Its read of address 16 is a null pointer's, and said to be one.
  EXPECT_NE(errors.find(", a read of 0x10 (near address 0: a null pointer); "), std::string::npos)
      << errors;
}

TEST(CandidateFault, AFaultCostsItsOwnRowAndTheReportIsWhole) {
  ExpectAFaultToCostItsOwnRow(false);
}

TEST(CandidateFault, AFaultCostsItsOwnRowInAPreciseRunToo) {
  ExpectAFaultToCostItsOwnRow(true);
}

}  // namespace
