/*
 * Prints the results table to the console: heading lines, a row per candidate and a footer with
 * the lengths of the texts searched. BeginRow opens a row, PrintCaseCell adds one cell per test
 * case in table order, and EndRow adds the sum; PrintMissingFeatureCells fills a row and ends its
 * line by itself, with no EndRow after it. The file-scope State carries the overhead and the
 * running sum between these calls, so the overhead row has to come before the rows that are to be
 * shown net of it. ResetReportState clears both for a new table.
 */
#include "harness/report.h"

#include "harness/builtin_texts.h"
#include "harness/result_check.h"
#include "harness/test_cases.h"
#include "platform/platform.h"
#include "text/text.h"

namespace {

// Report state kept across calls; 32-bit sums wrap and print as signed.
struct ReportState {
  // Zero until an overhead cell has been printed, so rows before it show their raw figures.
  uint32_t overheadCycles = 0;
  bool overheadPending = false;
  uint32_t rowSum = 0;
  // Cells printed so far in the row. Reaching TestCaseCount is what identifies the File column, so
  // cells must arrive in table order.
  uint32_t caseCount = 0;
};
ReportState State;

// Room for a field, its terminator and the word-wise length scan of ConsoleWrite.
constexpr uint32_t FieldRoom = CellWidth + 1 + 3;
constexpr uint32_t CellTextRoom = 80 + 3;  // at most 79 characters
constexpr uint32_t DescriptorRoom = 32;

constexpr PaddedText LineEnd{"\r\n"};
constexpr PaddedText SeparatorText{"====================="};
constexpr PaddedText SpacedSeparatorText{" ====================="};

void WriteField(const char* text, uint32_t width, int32_t mode) {
  char field[FieldRoom];
  FormatField(text, field, width, mode);
  ConsoleWrite(field);
}

void WriteNumberField(int32_t value) {
  char number[DecimalRoom + 3];
  FormatDecimal(value, number);
  WriteField(number, CellWidth, RightAligned);
}

bool IsOverheadLabel(const char* label) {
  // The tests stop at the first mismatch, so a shorter label is not read past its terminator; the
  // fourth test turns down longer labels such as "OVH2".
  return label[0] == 'O' && label[1] == 'V' && label[2] == 'H' && label[3] == 0;
}

}  // namespace

void ResetReportState() {
  State = ReportState{};
}

void PrintReportHeader() {
  static constexpr PaddedText Type{"Type"};
  static constexpr PaddedText Source{"Source"};
  static constexpr PaddedText Pattern{"Pattern"};
  static constexpr PaddedText Overall{"Overall"};
  static constexpr PaddedText SumOf{"  sum of"};
  static constexpr PaddedText Cycles{"  cycles*"};

  WriteField(Type.bytes, LabelWidth, LeftAligned);
  for (const TestCaseRow& c : TestCaseTable)
    WriteField(c.columnName, CellWidth, RightAligned);
  WriteField(Overall.bytes, CellWidth, RightAligned);
  ConsoleWrite(LineEnd.bytes);

  // Each descriptor in three copies, since the cuts are made in place.
  char sourceCopy[TestCaseCount][DescriptorRoom];
  char prefixCopy[TestCaseCount][DescriptorRoom];
  char patternCopy[TestCaseCount][DescriptorRoom];
  for (uint32_t i = 0; i < TestCaseCount; ++i) {
    // The count passed is 28, which leaves four of each buffer's 32 bytes beyond it.
    CopyCount(TestCaseTable[i].descriptor, sourceCopy[i], DescriptorRoom - 4);
    CopyCount(TestCaseTable[i].descriptor, prefixCopy[i], DescriptorRoom - 4);
    CopyCount(TestCaseTable[i].descriptor, patternCopy[i], DescriptorRoom - 4);
  }

  WriteField(Source.bytes, LabelWidth, LeftAligned);
  for (uint32_t i = 0; i < TestCaseCount; ++i) {
    CopyCount(sourceCopy[i], sourceCopy[i], TestCaseTable[i].sourceNameCut);
    WriteField(sourceCopy[i], CellWidth, RightAligned);
  }
  WriteField(SumOf.bytes, CellWidth, LeftAligned);
  ConsoleWrite(LineEnd.bytes);

  WriteField(Pattern.bytes, LabelWidth, LeftAligned);
  // With a descriptor "abc/de" and a cut of 3, the line above shows "abc"; here the prefix becomes
  // "abc/", and taking it out leaves "de".
  for (uint32_t i = 0; i < TestCaseCount; ++i) {
    // The source name and the slash, removed from the third copy: the pattern name remains.
    CopyCount(prefixCopy[i], prefixCopy[i], TestCaseTable[i].sourceNameCut + 1);
    RemoveAll(patternCopy[i], patternCopy[i], prefixCopy[i]);
    WriteField(patternCopy[i], CellWidth, RightAligned);
  }
  WriteField(Cycles.bytes, CellWidth, LeftAligned);
  ConsoleWrite(LineEnd.bytes);

  WriteField(SeparatorText.bytes, LabelWidth, LeftAligned);
  for (uint32_t i = 0; i <= TestCaseCount; ++i)
    WriteField(SpacedSeparatorText.bytes, CellWidth, LeftAligned);
  ConsoleWrite(LineEnd.bytes);
}

void BeginRow(const char* label, uint32_t /*candidateIndex*/) {
  // Armed here and cleared by the next cell printed, whose figure becomes the overhead.
  if (IsOverheadLabel(label)) State.overheadPending = true;
  WriteField(label, LabelWidth, LeftAligned);
  State.rowSum = 0;
  State.caseCount = 0;
}

void PrintCaseCell(uint32_t minCycles, CandidateResult lastResult, const char* mainText,
                   const char* pattern, uint32_t candidateIndex) {
  uint32_t netCycles;
  if (!State.overheadPending) {
    // A minimum below the overhead wraps: 15 - 20 gives 4294967291, which the cast to int32_t
    // below turns back into -5.
    netCycles = minCycles - State.overheadCycles;
  } else {
    netCycles = minCycles;
    // Just the first cell of the overhead row sets the figure and is shown raw. The row's later
    // cells are already net of it, so minimums of 20 and 21 print as 20 and 1.
    State.overheadCycles = minCycles;
    State.overheadPending = false;
  }
  ++State.caseCount;
  if (State.caseCount != TestCaseCount) State.rowSum += netCycles;  // File stays out of the sum

  char number[DecimalRoom];
  char cellText[CellTextRoom];
  FormatDecimal(static_cast<int32_t>(netCycles), number);
  platform::CopyText(cellText, number);
  if (!ResultIsRight(lastResult, mainText, pattern, candidateIndex))
    platform::AppendText(cellText, WrongMark);
  WriteField(cellText, CellWidth, RightAligned);
}

void EndRow() {
  // Wrapped net figures still add up correctly: cells of -5 and 3 give -2 here.
  WriteNumberField(static_cast<int32_t>(State.rowSum));
  ConsoleWrite(LineEnd.bytes);
}

void PrintMissingFeatureCells(const char* marker) {
  // One pass more than there are test cases, so that the Overall column gets the marker too.
  for (uint32_t i = 0; i <= TestCaseCount; ++i)
    WriteField(marker, CellWidth, RightAligned);
  ConsoleWrite(LineEnd.bytes);
}

void PrintFooter(const char* corpusText) {
  struct SizeLine {
    const char* name;
    const char* text;
    const char* lineEnd;
  };
  static constexpr PaddedText EndOne{"\r\n"};
  static constexpr PaddedText EndBlank{"\r\n\n"};
  static constexpr PaddedText PatternIs{" = "};
  // Rows of 16 bytes: every name is followed by zero bytes enough for the word-wise length scan.
  static constexpr char Names[][16] = {"Mainstr    ", "Substr1    ",  "Substr2    ",
                                       "Substr4    ", "mismatch    ", "mmStr_b    ",
                                       "mmStr_x    ", "File    ",     "WindInc    "};
  // A null lineEnd selects the branch that prints the text after its length. corpusText must be a
  // terminated string, since its length is measured like that of the others.
  const SizeLine lines[] = {
      {Names[0], Mainstr, EndOne.bytes},   {Names[1], Substr1, EndOne.bytes},
      {Names[2], Substr2, EndOne.bytes},   {Names[3], Substr4, EndBlank.bytes},
      {Names[4], mismatch, EndOne.bytes},  {Names[5], mmStr_b, EndOne.bytes},
      {Names[6], mmStr_x, EndBlank.bytes}, {Names[7], corpusText, EndOne.bytes},
      {Names[8], WindInc, nullptr},
  };
  static constexpr PaddedText NotIncluding{"\r\n* not including file test\r\n"};
  static constexpr PaddedText Sizes{"\r\nSizes:\r\n"};
  static constexpr PaddedText Tab{"\t"};
  static constexpr PaddedText Prompt{"\r\nPress any key to exit..."};

  ConsoleWrite(NotIncluding.bytes);
  ConsoleWrite(Sizes.bytes);
  for (const SizeLine& line : lines) {
    char number[DecimalRoom + 3];
    ConsoleWrite(line.name);
    ConsoleWrite(Tab.bytes);
    FormatDecimal(static_cast<int32_t>(TextLength(line.text)), number);
    ConsoleWrite(number);
    if (line.lineEnd != nullptr) {
      ConsoleWrite(line.lineEnd);
    } else {  // the pattern's own line shows the pattern itself
      ConsoleWrite(PatternIs.bytes);
      ConsoleWrite(line.text);
      ConsoleWrite(EndOne.bytes);
    }
  }
  ConsoleWrite(Prompt.bytes);
}
