// The whole program's output: the driver runs as the program runs it, with its console captured,
// standard input from the null device and the corpus at a path of the test's choosing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness/builtin_texts.h"
#include "harness/driver.h"
#include "harness/processor_features.h"
#include "harness/tables.h"
#include "harness/test_cases.h"
#include "platform/testing.h"
#include "tests/candidate_support.h"
#include "text/text.h"

namespace {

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

Report RunWithCorpus(const std::string& corpusPath) {
  Report report;
  platform::testing::RedirectInputFromNull();
  platform::testing::BeginCapture();
  report.exitCode = RunBenchmark(corpusPath.c_str());
  const std::string out = platform::testing::EndCapture();
  platform::testing::RestoreInput();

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

enum class Mark { Absent, Present, Either };

// Where the result check must put the mark, from each candidate's documented answer: the fast
// candidates answer the plain first occurrence, which disagrees with the reference only where
// the reference answers -1; the skip search answers the main text's address (position 1) for
// patterns of up to 8 bytes. An extra routine's answer outside its declared pattern lengths is
// not known.
Mark ExpectedMark(const char* label, uint32_t index, const char* mainText, const char* pattern) {
  if (index == 0) return Mark::Absent;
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
  EXPECT_EQ(report.exitCode, 0);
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
    EXPECT_EQ(std::stoll(row.substr(8 + 9 * TestCaseCount)), static_cast<int32_t>(sum)) << label;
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

// Stands for a routine the processor cannot run: executed, it ends the process.
CandidateResult CALLEE_POPS TrapRoutine(const char*, const char*) {
  __builtin_trap();
}

// In the child: the nine, then a row that needs AVX2 on a processor taken to lack it.
int ReportWithTrapRow(void* directory) {
  std::vector<CandidateRow> rows(BuiltInCandidates, BuiltInCandidates + BuiltInCandidateCount);
  rows.push_back({"Trap", TrapRoutine, CpuAvx2});
  ForceProcessorFeatures(~uint32_t{CpuAvx2});
  const std::string missing = *static_cast<const std::string*>(directory) + "/missing.inc";
  platform::testing::RedirectInputFromNull();
  platform::testing::BeginCapture();
  RunBenchmarkOn(missing.c_str(), rows.data(), static_cast<uint32_t>(rows.size()));
  const std::string out = platform::testing::EndCapture();
  platform::testing::RestoreInput();
  const std::string expected = MissingFeatureRow("Trap", "no AVX2") + "\r\n";
  if (out.find(expected) != std::string::npos) return 0;
  std::fprintf(stderr, "no row \"%s\" in the report:\n%s\n", expected.c_str(), out.c_str());
  return 1;
}

TEST_F(ReportTest, RoutineNeedingAMissingFeatureShowsTheMarkerAndIsNeverCalled) {
  const int status = platform::testing::RunInChild(ReportWithTrapRow, &directory);
  EXPECT_EQ(status, 0) << (status >= 128 ? "the routine was called: the child ended by its signal"
                                         : "the row lacks the marker (see above)");
}

TEST_F(ReportTest, EveryRowNeedingAFeatureShowsTheMarkerWhereTheProcessorLacksIt) {
  ForceProcessorFeatures(0);
  const Report report = RunWithCorpus(directory + "/missing.inc");
  ExpectReport(report, Mainstr, 100);
  RestoreProcessorFeatures();
}

}  // namespace
