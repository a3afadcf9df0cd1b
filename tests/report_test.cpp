// The whole program's output: the driver runs as the program runs it, with its console captured,
// standard input from the null device and the corpus at a path of the test's choosing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness/builtin_texts.h"
#include "harness/guard/result_check.h"
#include "harness/processor_features.h"
#include "harness/report/report.h"
#include "harness/run/driver.h"
#include "harness/tables.h"
#include "harness/test_cases.h"
#include "platform/testing/testing.h"
#include "tests/candidate_support.h"
#include "text/text.h"

namespace {

using platform::testing::ChildStatusText;

constexpr size_t RowWidth = 71;

struct Report {
  int exitCode;
  std::string processorLine;
  std::vector<std::string> rows;  // header, separator and candidate rows, without "\r\n"
  std::string footer;
};

std::string ProcessorLine() {
  platform::testing::BeginCapture();
  PrintProcessor(1);
  return platform::testing::EndCapture();
}

Report Parse(int exitCode, const std::string& out) {
  Report report;
  report.exitCode = exitCode;
  report.processorLine = ProcessorLine();
  EXPECT_EQ(out.compare(0, report.processorLine.size(), report.processorLine), 0)
      << "the processor line comes first";
  size_t at = report.processorLine.size();
  for (uint32_t i = 0; i < 4 + CandidateCount; ++i) {
    const size_t end = out.find("\r\n", at);
    if (end == std::string::npos) break;
    report.rows.push_back(out.substr(at, end - at));
    at = end + 2;
  }
  report.footer = out.substr(at);
  return report;
}

Report RunWithCorpus(const std::string& corpusPath) {
  platform::testing::RedirectInputFromNull();
  platform::testing::BeginCapture();
  const int exitCode = RunBenchmark(corpusPath.c_str());
  const std::string out = platform::testing::EndCapture();
  platform::testing::RestoreInput();
  return Parse(exitCode, out);
}

// What went to standard error, with Windows' line ends ("\r\n") read as "\n".
std::string EndErrorCapture() {
  std::string errors = platform::testing::EndErrorCapture();
  for (size_t at; (at = errors.find("\r\n")) != std::string::npos;)
    errors.erase(at, 1);
  return errors;
}

// The whole program in a child, for surroundings that last for the rest of a process: `prepare`
// makes them (false where the system cannot), then the benchmark runs on no corpus. Gives the
// exit code (-2 where prepare failed) with what went to standard output and standard error.
struct ChildRun {
  int exitCode;
  std::string out, errors;
};
constexpr int NotPrepared = 99;

struct ChildSetting {
  bool (*prepare)();
  std::string corpusPath;
};

int RunBenchmarkPrepared(void* context) {
  const auto* setting = static_cast<const ChildSetting*>(context);
  if (!setting->prepare()) return NotPrepared;
  return RunBenchmark(setting->corpusPath.c_str());
}

ChildRun RunInChildWith(bool (*prepare)(), const std::string& corpusPath) {
  ChildSetting setting{prepare, corpusPath};
  ChildRun run;
  platform::testing::RedirectInputFromNull();
  platform::testing::BeginErrorCapture();
  platform::testing::BeginCapture();
  run.exitCode = platform::testing::RunInChild(RunBenchmarkPrepared, &setting);
  run.out = platform::testing::EndCapture();
  run.errors = EndErrorCapture();
  platform::testing::RestoreInput();
  return run;
}
enum class Mark { Absent, Present, Either };

// Where the result check must put the mark, from each candidate's documented answer: the fast
// candidates answer the plain first occurrence, which disagrees with the reference only where
// the reference answers -1; the skip search answers the main text's address (position 1) for
// patterns of up to 8 bytes. An extra routine's answer outside its declared pattern lengths is
// not known.
Mark ExpectedMark(const char* label, uint32_t index, const char* mainText, const char* pattern) {
  if (CandidateTable[index].isOverhead) return Mark::Absent;
  // A routine of one's own is judged by its own entries (the bench, the far slot, the companion
  // check): here the report must mark exactly those of its answers that the check rejects.
  if (ExtraDeclarationOf(label) != nullptr) {
    const CandidateResult answer = CallFromSlot(CandidateTable[index].entry, mainText, pattern);
    return ResultIsRight(answer, mainText, pattern) ? Mark::Absent : Mark::Present;
  }
  const BenchLine* line = FindBenchLine(label);
  EXPECT_NE(line, nullptr) << label << " has no documented answer";
  if (line == nullptr) return Mark::Absent;
  const uint32_t length = TextLength(pattern);
  if (length < line->lengths.shortest || length > line->lengths.longest) return Mark::Either;
  const int32_t reference = ReferenceFind(1, mainText, pattern);
  switch (line->answer) {
    case Answer::Exempt:
    case Answer::Reference:
      return Mark::Absent;
    case Answer::MainTextAddressBelow9:
      if (length <= 8) return reference != 1 ? Mark::Present : Mark::Absent;
      [[fallthrough]];
    case Answer::FirstOccurrence:
    case Answer::FirstPosition:
    case Answer::FirstAddress:
      break;
  }
  return reference == -1 ? Mark::Present : Mark::Absent;
}

// A row whose routine needs a feature the processor lacks: the marker in each of the seven cells.
std::string MissingFeatureRow(const char* label, const std::string& marker) {
  std::string row = (std::string(label) + "        ").substr(0, 8);
  for (uint32_t c = 0; c <= TestCaseCount; ++c)
    row += std::string(9 - marker.size(), ' ') + marker;
  return row;
}

std::string Footer(uint32_t fileLength) {
  return "\r\n* not including file test\r\n"
         "\r\nSizes:\r\n"
         "Mainstr    \t100\r\nSubstr1    \t4\r\nSubstr2    \t9\r\nSubstr4    \t9\r\n\n"
         "mismatch    \t100\r\nmmStr_b    \t5\r\nmmStr_x    \t5\r\n\n"
         "File    \t" +
         std::to_string(fileLength) +
         "\r\nWindInc    \t13 = Duplicate inc\r\n"
         "\r\nPress any key to exit...";
}

void ExpectReport(const Report& report, const std::string& corpusContent, uint32_t fileLength) {
  const TextWithMargin corpus(corpusContent);
  EXPECT_EQ(ChildStatusText(report.exitCode), ChildStatusText(0));
  ASSERT_EQ(report.rows.size(), 4 + CandidateCount);
  EXPECT_EQ(report.rows[0],
            "Type        Short   Medium HighAnsi MisMatch MisMatch     File  Overall");
  EXPECT_EQ(report.rows[1],
            "Source    Mainstr  Mainstr  Mainstr mismatch mismatch  fbuffer  sum of ");
  EXPECT_EQ(report.rows[2],
            "Pattern   Substr1  Substr2  Substr4  mmStr_b  mmStr_x  WindInc  cycles*");
  EXPECT_EQ(report.rows[3],
            "======== ======== ======== ======== ======== ======== ======== ========");

  for (uint32_t index = 0; index < CandidateCount; ++index) {
    const std::string& row = report.rows[4 + index];
    const char* label = CandidateTable[index].label;
    ASSERT_EQ(row.size(), RowWidth) << label;
    EXPECT_EQ(row.substr(0, 8), (std::string(label) + "        ").substr(0, 8));
    if (const uint32_t missing = MissingFeatures(CandidateTable[index].needs); missing != 0) {
      EXPECT_EQ(row, MissingFeatureRow(label, MissingFeatureMarker(missing)));
      continue;
    }
    int64_t sum = 0;
    for (uint32_t c = 0; c < TestCaseCount; ++c) {
      std::string cell = row.substr(8 + 9 * c, 9);
      const TestCaseRow& testCase = TestCaseTable[c];
      const char* mainText = testCase.mainText != nullptr ? testCase.mainText : corpus.c_str();
      const bool marked = cell.back() == 'e';
      const Mark expected = ExpectedMark(label, index, mainText, testCase.pattern);
      if (expected != Mark::Either) {
        EXPECT_EQ(marked, expected == Mark::Present)
            << label << " in column " << c + 1 << ": \"" << cell << "\"";
      }
      if (marked) cell.pop_back();
      if (c + 1 < TestCaseCount) sum += std::stoll(cell);
    }
    // The Overall column adds the first five cells, never the File cell.
    EXPECT_EQ(std::stoll(row.substr(8 + 9 * TestCaseCount)), sum) << label;
  }
  EXPECT_EQ(report.footer, Footer(fileLength));
}

class ReportTest : public ::testing::Test {
 protected:
  std::string directory = platform::testing::ScratchDirectory();
  void TearDown() override { std::filesystem::remove_all(directory); }
  std::string Corpus(const std::string& content) {
    const std::string path = directory + "/windows.inc";
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
};

TEST_F(ReportTest, NoCorpusRunsTheFileCaseOnTheBuiltInText) {
  const Report report = RunWithCorpus(directory + "/missing.inc");
  ExpectReport(report, Mainstr, 100);
}

TEST_F(ReportTest, NineRowsInOrderMarkedOnlyWhereTheSkipSearchAnswersItsAddress) {
  const Report report = RunWithCorpus(directory + "/missing.inc");
  ASSERT_EQ(report.rows.size(), 4 + CandidateCount);
  const char* labels[] = {"OVH     ", "InstrVdx", "finstr2 ", "finstr3 ", "finstr6 ",
                          "InStrQ  ", "InstrVq ", "InstrVqw", "BMRoxDB "};
  std::string marks;  // one character per result cell: 'e' or '.'
  for (uint32_t row = 0; row < 9; ++row) {
    EXPECT_EQ(report.rows[4 + row].substr(0, 8), labels[row]);
    for (uint32_t c = 0; c < 6; ++c)
      marks += report.rows[4 + row][8 + 9 * c + 8] == 'e' ? 'e' : '.';
    marks += '\n';
  }
  // The skip search answers the main text's address for patterns of up to 8 bytes, which the check
  // reads as position 1: right only for "billa" at the start of mismatch.
  EXPECT_EQ(marks,
            "......\n......\n......\n......\n......\n......\n......\n......\n"
            "e...e.\n");
}

TEST_F(ReportTest, EmptyCorpus) {
  ExpectReport(RunWithCorpus(Corpus("")), "", 0);
}

TEST_F(ReportTest, ZeroByteEndsTheCorpusBeforeThePattern) {
  const std::string content = std::string("include a\0", 10) + "Duplicate inc\r\n";
  ExpectReport(RunWithCorpus(Corpus(content)), "include a", 9);
}

TEST_F(ReportTest, PatternFarIntoTheCorpus) {
  std::string content;
  while (content.size() < 200000)
    content += "include windows.inc ; first pass\r\n";
  content += "Duplicate include\r\n";
  ExpectReport(RunWithCorpus(Corpus(content)), content, static_cast<uint32_t>(content.size()));
}

TEST_F(ReportTest, CorpusExactlyThePatternMakesTheReferenceAnswerMinusOne) {
  ExpectReport(RunWithCorpus(Corpus("Duplicate inc")), "Duplicate inc", 13);
}

// --- Cells too wide for their column ------------------------------------------------------

// One row: the overhead row's first cell sets the overhead to 0, so each count prints as given.
std::string RowOf(const std::vector<std::pair<uint64_t, bool>>& cells) {
  ReportPrinter printer;
  platform::testing::BeginCapture();
  BeginRow(&printer, CandidateTable[OverheadCandidateIndex]);
  PrintCaseCell(&printer, 0, 0, Mainstr, Substr1);
  EndRow(printer);
  BeginRow(&printer, {"InstrVdx", InstrVdx});
  const CandidateResult right = 9, wrong = 10;  // " wal" is at position 9 of Mainstr
  for (const auto& [count, isRight] : cells)
    PrintCaseCell(&printer, count, isRight ? right : wrong, Mainstr, Substr1);
  EndRow(printer);
  const std::string out = platform::testing::EndCapture();
  return out.substr(out.find("\r\n") + 2);
}

TEST(ReportCells, AFigureIsNeverCutWrappedOrGluedToItsNeighbour) {
  // Counts that fit keep today's layout; wider ones are scaled by thousands with a suffix, cut
  // toward zero, so that a space always stands before them and the mark is kept.
  struct Case {
    uint64_t count;
    bool right;
    const char* cell;
  };
  const Case cases[] = {
      {78, true, "       78"},
      {12345678, true, " 12345678"},
      {1234567, false, " 1234567e"},
      {123456789, true, "  123456k"},
      {123456789, false, " 123456ke"},
      {1283211860, true, " 1283211k"},  // InstrVdx on a 600 MiB corpus
      {1283211860, false, "   1283Me"},
      {(1ull << 32) + 100, true, " 4294967k"},  // more than 32 bits of ticks
      {uint64_t{0} - 338, true, "     -338"},   // below the overhead
      {uint64_t{0} - 12345678, true, "  -12345k"},
      {uint64_t{1} << 63, true, "   -9223P"},
      {(uint64_t{1} << 63) - 1, false, "   9223Pe"},
  };
  for (const Case& c : cases) {
    const std::string row = RowOf({{c.count, c.right}});
    EXPECT_EQ(row.substr(LabelWidth, CellWidth), c.cell) << c.count << (c.right ? "" : " marked");
  }
  // The row sum is shaped the same way: here 1283211860 + 4 * 1000000000, in the Overall column.
  const std::string row = RowOf({{1283211860, true},
                                 {1000000000, true},
                                 {1000000000, true},
                                 {1000000000, true},
                                 {1000000000, true},
                                 {5, true}});
  EXPECT_EQ(row, "InstrVdx 1283211k 1000000k 1000000k 1000000k 1000000k        5 5283211k\r\n");
}

TEST(ReportCells, ARowWhoseEveryAnswerIsWrongMarksItsOverallToo) {
  const auto cells = [](bool lastRight) {
    std::vector<std::pair<uint64_t, bool>> given(TestCaseCount, {10, false});
    given.back().second = lastRight;
    return given;
  };
  EXPECT_EQ(RowOf(cells(false)),
            "InstrVdx      10e      10e      10e      10e      10e      10e      50e\r\n");
  // One right answer, even in the File case that Overall leaves out, and Overall is unmarked.
  EXPECT_EQ(RowOf(cells(true)),
            "InstrVdx      10e      10e      10e      10e      10e       10       50\r\n");
}

// One row of the precise table, its cells given in tenths; without its line end.
struct PreciseCellGiven {
  int64_t tenths;
  bool right, settled;
};
std::string PreciseRowOf(const std::vector<PreciseCellGiven>& cells) {
  ReportPrinter printer;
  platform::testing::BeginCapture();
  BeginRow(&printer, {"InstrVdx", InstrVdx});
  for (const PreciseCellGiven& c : cells)
    PrintPreciseCell(&printer, c.tenths, c.right, c.settled);
  EndPreciseRow(&printer);
  std::string row = platform::testing::EndCapture();
  EXPECT_EQ(row.substr(row.size() - 2), "\r\n");
  return row.substr(0, row.size() - 2);
}

TEST(ReportCells, AnUnsettledFigureCarriesItsMarkInTheSameCellAndMarksOverall) {
  struct Case {
    const char* what;
    std::vector<PreciseCellGiven> cells;
    const char* row;
  };
  const Case cases[] = {
      {"every figure settled",
       {{243, true, true},
        {100, true, true},
        {5, true, true},
        {-4, true, true},
        {0, true, true},
        {1234, true, true}},
       "InstrVdx     24.3     10.0      0.5     -0.4      0.0    123.4     34.4"},
      {"one of the five unsettled",
       {{243, true, true},
        {100, true, false},
        {5, true, true},
        {-4, true, true},
        {0, true, true},
        {1234, true, true}},
       "InstrVdx     24.3    10.0~      0.5     -0.4      0.0    123.4    34.4~"},
      {"only the File figure unsettled, which Overall leaves out",
       {{243, true, true},
        {100, true, true},
        {5, true, true},
        {-4, true, true},
        {0, true, true},
        {1234, true, false}},
       "InstrVdx     24.3     10.0      0.5     -0.4      0.0   123.4~     34.4"},
      {"wrong and unsettled, and a negative one unsettled",
       {{243, false, false},
        {100, true, true},
        {5, false, true},
        {-4, true, false},
        {0, true, true},
        {1234, false, false}},
       "InstrVdx   24.3e~     10.0     0.5e    -0.4~      0.0  123.4e~    34.4~"},
      {"large figures, scaled to leave their space",
       {{12345678, true, false},
        {123456, true, false},
        {1234567, false, false},
        {0, true, true},
        {0, true, true},
        {12345678901, false, false}},
       "InstrVdx 1234567~ 12345.6~ 123456e~      0.0      0.0  1234Me~ 1370370~"},
      {"every answer wrong, one figure unsettled",
       {{10, false, true},
        {10, false, true},
        {10, false, true},
        {10, false, false},
        {10, false, true},
        {10, false, true}},
       "InstrVdx     1.0e     1.0e     1.0e    1.0e~     1.0e     1.0e    5.0e~"},
  };
  for (const Case& c : cases) {
    const std::string row = PreciseRowOf(c.cells);
    EXPECT_EQ(row.size(), RowWidth) << c.what;
    EXPECT_EQ(row, c.row) << c.what;
  }
}

// --- Surroundings that refuse ---------------------------------------------------------------

struct OutputCase {
  const char* name;
  void (*redirect)();
  int exitCode;
  const char* message;  // what standard error says, "" for nothing
};

int RunWithOutput(void* context) {
  static_cast<const OutputCase*>(context)->redirect();
  return RunBenchmark("/missing/windows.inc");
}

TEST(ReportOutput, AReportThatCannotBeWrittenSaysSoAndFails) {
  const OutputCase cases[] = {
      // The full device on Linux, a file opened for reading only on Windows: the system's reason.
      {"an output that refuses writes", platform::testing::RedirectOutputToUnwritable,
       ReportNotWrittenExitCode, "cannot write the report to standard output: "},
      {"a closed output", platform::testing::CloseOutput, ReportNotWrittenExitCode,
       "cannot write the report to standard output: standard output is closed\n"},
      {"a reader that stopped early", platform::testing::RedirectOutputToBrokenPipe,
       ReaderGoneExitCode, ""},
  };
  for (const OutputCase& c : cases) {
    platform::testing::RedirectInputFromNull();
    platform::testing::BeginErrorCapture();
    const int exitCode = platform::testing::RunInChild(RunWithOutput, const_cast<OutputCase*>(&c));
    const std::string errors = EndErrorCapture();
    platform::testing::RestoreInput();
    EXPECT_EQ(ChildStatusText(exitCode), ChildStatusText(c.exitCode)) << c.name;
    const std::string expected = c.message;
    if (expected.empty()) {
      EXPECT_EQ(errors, "") << c.name << ": stays quiet";
      continue;
    }
    // One line, and one only, however many writes failed; a message without its line end is
    // followed by the system's reason.
    EXPECT_EQ(errors.rfind(expected, 0), 0u) << c.name << ": \"" << errors << "\"";
    if (expected.back() != '\n') {
      EXPECT_GT(errors.size(), expected.size() + 1) << c.name;
    }
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << c.name;
  }
}

bool RefuseWritableCode() {
  return platform::testing::ForbidWritableCode();
}

bool RefuseWritableCodeAndMemoryFiles() {
  return platform::testing::ForbidWritableCode() && platform::testing::RefuseMemoryFiles();
}

TEST(ReportCodeSlot, RunsUnderAKernelThatRefusesWritableCode) {
  const ChildRun run = RunInChildWith(RefuseWritableCode, "/missing/windows.inc");
  if (run.exitCode == NotPrepared) GTEST_SKIP() << "this system cannot refuse writable code";
  EXPECT_EQ(run.errors, "");
  ExpectReport(Parse(run.exitCode, run.out), Mainstr, 100);
}

TEST(ReportCodeSlot, ASlotThatCannotBeHadEndsTheProgramBeforeAnyOutput) {
  const ChildRun run = RunInChildWith(RefuseWritableCodeAndMemoryFiles, "/missing/windows.inc");
  if (run.exitCode == NotPrepared) GTEST_SKIP() << "this system cannot refuse writable code";
  EXPECT_EQ(ChildStatusText(run.exitCode), ChildStatusText(3));
  EXPECT_EQ(run.out, "") << "nothing of the report is printed";
  EXPECT_EQ(run.errors.rfind("cannot make the code slot executable: refused: ", 0), 0u)
      << run.errors;
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
}

// Bit 1 of the exit code: the process still ran at real-time priority after the report.
int RunBenchmarkWhileRestoresFail(void*) {
  if (!platform::testing::MakePriorityRestoreFail()) return NotPrepared;
  const int code = RunBenchmark("/missing/windows.inc");
  return code | (platform::testing::AtRealTimePriority() ? 2 : 0);
}

TEST(ReportScheduling, AFailedRestoreDropsToNormalPriorityAndSaysSoOnce) {
  platform::testing::RedirectInputFromNull();
  platform::testing::BeginErrorCapture();
  platform::testing::BeginCapture();
  const int exitCode = platform::testing::RunInChild(RunBenchmarkWhileRestoresFail, nullptr);
  const std::string out = platform::testing::EndCapture();
  const std::string errors = EndErrorCapture();
  platform::testing::RestoreInput();
  if (exitCode == NotPrepared) GTEST_SKIP() << "this system cannot make the restore fail";
  // The report on standard output is the ordinary one; the one line goes to standard error.
  ExpectReport(Parse(exitCode, out), Mainstr, 100);
  EXPECT_EQ(errors,
            "cannot restore the scheduling priority: sched_setscheduler: Operation not permitted; "
            "dropped to normal priority\n");
}

// The report of `rows` with the corpus missing from `directory`, input from the null device.
std::string ReportOfRows(void* directory, const std::vector<CandidateRow>& rows) {
  const std::string missing = *static_cast<const std::string*>(directory) + "/missing.inc";
  platform::testing::RedirectInputFromNull();
  platform::testing::BeginCapture();
  RunBenchmarkOn(missing.c_str(), rows.data(), static_cast<uint32_t>(rows.size()));
  std::string out = platform::testing::EndCapture();
  platform::testing::RestoreInput();
  return out;
}

// Stands for a routine the processor cannot run: executed, it ends the process.
CandidateResult CALLEE_POPS TrapRoutine(const char*, const char*) {
  __builtin_trap();
}

// In the child: the nine, then a row that needs AVX2 on a processor taken to lack it.
int ReportWithTrapRowOn(void* directory);
int ReportWithTrapRow(void* directory) {
  ForceProcessorFeatures(~uint32_t{CpuAvx2});
  return ReportWithTrapRowOn(directory);
}
// The same on a processor that has every feature, with AVX2 treated as absent (--without avx2).
int ReportWithTrapRowWithoutAvx2(void* directory) {
  ForceProcessorFeatures(~uint32_t{0});
  std::string error;
  if (!TreatFeaturesAsAbsent("avx2", &error)) return 2;
  return ReportWithTrapRowOn(directory);
}

int ReportWithTrapRowOn(void* directory) {
  std::vector<CandidateRow> rows(BuiltInCandidates, BuiltInCandidates + BuiltInCandidateCount);
  rows.push_back({"Trap", TrapRoutine, CpuAvx2});
  const std::string out = ReportOfRows(directory, rows);
  const std::string expected = MissingFeatureRow("Trap", "no AVX2") + "\r\n";
  if (out.find(expected) != std::string::npos) return 0;
  std::fprintf(stderr, "no row \"%s\" in the report:\n%s\n", expected.c_str(), out.c_str());
  return 1;
}

TEST_F(ReportTest, RoutineNeedingAMissingFeatureShowsTheMarkerAndIsNeverCalled) {
  for (int (*work)(void*) : {ReportWithTrapRow, ReportWithTrapRowWithoutAvx2}) {
    const int status = platform::testing::RunInChild(work, &directory);
    EXPECT_EQ(ChildStatusText(status), ChildStatusText(0))
        << (status > 128 ? "the routine was called: the child ended by its signal"
                         : "the row lacks the marker (see above)");
  }
}

// In the child: BMRoxDB under a label of one's own ahead of the nine, so that the first row is
// not the overhead row; its wrong Short answer must still be marked.
int ReportWithOwnRowFirst(void* directory) {
  std::vector<CandidateRow> rows{{"Mine", BMRoxDB}};
  rows.insert(rows.end(), BuiltInCandidates, BuiltInCandidates + BuiltInCandidateCount);
  const std::string out = ReportOfRows(directory, rows);
  const size_t row = out.find("\r\nMine    ");
  const std::string shortCell =
      row == std::string::npos ? "" : out.substr(row + 2 + LabelWidth, CellWidth);
  if (!shortCell.empty() && shortCell.back() == WrongMark[0]) return 0;
  std::fprintf(stderr, "the Short cell of \"Mine\" is unmarked in the report:\n%s\n", out.c_str());
  return 1;
}

TEST_F(ReportTest, AnOwnRoutineInTheFirstRowIsCheckedNotTakenAsTheOverheadRow) {
  const int status = platform::testing::RunInChild(ReportWithOwnRowFirst, &directory);
  EXPECT_EQ(ChildStatusText(status), ChildStatusText(0)) << "see the report above";
}

TEST_F(ReportTest, EveryRowNeedingAFeatureShowsTheMarkerWhereTheProcessorLacksIt) {
  ForceProcessorFeatures(0);
  const Report report = RunWithCorpus(directory + "/missing.inc");
  ExpectReport(report, Mainstr, 100);
  RestoreProcessorFeatures();
}

}  // namespace
