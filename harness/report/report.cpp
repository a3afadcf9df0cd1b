/*
 * Prints the results table to the console, in whole counts for a default run and in tenths for a
 * precise one. BeginRow resets the row's part of the caller's ReportPrinter; then come
 * PrintCaseCell and EndRow, or PrintPreciseCell and EndPreciseRow, which keep separate sums. A row
 * that breaks off is finished by PrintStopCells instead, which relies on the cells counted so far.
 * The overhead lives in the printer from row to row, so in a default run the overhead row must
 * precede the rows shown net of it. ShapeCount and ShapeTenths fit figures and their marks into a
 * cell.
 */
#include "harness/report/report.h"

#include "harness/builtin_texts.h"
#include "harness/guard/result_check.h"
#include "harness/tables.h"
#include "harness/test_cases.h"
#include "platform/platform.h"
#include "text/text.h"

namespace {

// Room for a field, its terminator and the word-wise length scan of ConsoleWrite.
constexpr uint32_t FieldRoom = CellWidth + 1 + 3;
constexpr uint32_t DescriptorRoom = 32;

constexpr PaddedText LineEnd{"\r\n"};
constexpr PaddedText SeparatorText{"====================="};
constexpr PaddedText SpacedSeparatorText{" ====================="};

void WriteField(const char* text, uint32_t width, int32_t mode) {
  char field[FieldRoom];
  FormatField(text, field, width, mode);
  ConsoleWrite(field);
}

void WriteCountField(int64_t value, const char* mark) {
  char count[CellWidth + 3];
  ShapeCount(value, mark, count);
  WriteField(count, CellWidth, RightAligned);
}

}  // namespace

// Tries ever larger units until number, suffix and mark together are shorter than CellWidth. For a
// width of 8 and no mark, 12345678 takes 8 characters and is refused, so the next step gives
// "12345k". The mark counts toward the length, so a marked figure may move to a larger unit sooner
// than the same figure without one.
void ShapeCount(int64_t value, const char* mark, char* out) {
  // One step per factor of a thousand; the last one fits any 64-bit value.
  static constexpr char Suffixes[][4] = {"", "k", "M", "G", "T", "P", "E"};
  constexpr int64_t Thousand = 1000;
  char text[WideDecimalRoom + sizeof Suffixes[0] + sizeof WrongMark + sizeof UnsettledMark];
  int64_t divisor = 1;
  for (const char* suffix : Suffixes) {
    FormatWideDecimal(value / divisor, text);  // cut toward zero
    platform::AppendText(text, suffix);
    platform::AppendText(text, mark);
    if (TextLength(text) < CellWidth) break;  // a space is left before it
    // The divisor ends at 10^18, the factor for "E"; the test keeps the last pass from multiplying
    // once more, which would overflow int64_t.
    if (divisor <= INT64_MAX / Thousand) divisor *= Thousand;
  }
  platform::CopyText(out, text);
}

// Shows a value given in tenths with one decimal: 1234 becomes "123.4". When that does not fit
// with its mark, the decimal is dropped and ShapeCount shortens the whole part.
void ShapeTenths(int64_t tenths, const char* mark, char* out) {
  char text[WideDecimalRoom + 2 + sizeof WrongMark + sizeof UnsettledMark];
  const int64_t whole = tenths / 10;  // cut toward zero, the digit after the point kept apart
  // The remainder takes the sign of tenths, so it is negated to get a plain digit: -123 gives -12
  // and 3. Negating the remainder and not tenths itself also holds for the lowest int64_t value.
  const int64_t digit = tenths < 0 ? -(tenths % 10) : tenths % 10;
  text[0] = 0;
  // A whole part of zero carries no sign, so -5 would read "0.5" without this.
  if (tenths < 0 && whole == 0) platform::CopyText(text, "-");
  char wholeText[WideDecimalRoom];
  FormatWideDecimal(whole, wholeText);
  platform::AppendText(text, wholeText);
  const char point[] = {'.', static_cast<char>('0' + digit), 0};
  platform::AppendText(text, point);
  platform::AppendText(text, mark);
  if (TextLength(text) < CellWidth) {
    platform::CopyText(out, text);
    return;
  }
  ShapeCount(whole, mark, out);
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
    CopyCount(TestCaseTable[i].descriptor, sourceCopy[i], DescriptorRoom - 4);
    CopyCount(TestCaseTable[i].descriptor, prefixCopy[i], DescriptorRoom - 4);
    CopyCount(TestCaseTable[i].descriptor, patternCopy[i], DescriptorRoom - 4);
  }

  WriteField(Source.bytes, LabelWidth, LeftAligned);
  // A descriptor "abc/de" with a cut of 3 shows "abc" on this line; on the next, the prefix "abc/"
  // is removed and "de" remains.
  for (uint32_t i = 0; i < TestCaseCount; ++i) {
    CopyCount(sourceCopy[i], sourceCopy[i], TestCaseTable[i].sourceNameCut);
    WriteField(sourceCopy[i], CellWidth, RightAligned);
  }
  WriteField(SumOf.bytes, CellWidth, LeftAligned);
  ConsoleWrite(LineEnd.bytes);

  WriteField(Pattern.bytes, LabelWidth, LeftAligned);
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

void BeginRow(ReportPrinter* printer, const CandidateRow& row) {
  ReportPrinter& p = *printer;
  // Stays set until PrintCaseCell takes its next figure as the overhead; PrintPreciseCell does not
  // touch it, as its figures arrive already net.
  if (row.isOverhead) p.overheadPending = true;
  p.rowIsOverhead = row.isOverhead;
  WriteField(row.label, LabelWidth, LeftAligned);
  p.rowSum = 0;
  p.caseCount = 0;
  p.rowSumTenths = 0;
  p.rowSumSettled = true;
  p.wrongCells = 0;
}

void PrintCaseCell(ReportPrinter* printer, uint64_t minCycles, CandidateResult lastResult,
                   const char* mainText, const char* pattern) {
  ReportPrinter& p = *printer;
  uint64_t netCycles;
  if (!p.overheadPending) {
    netCycles = minCycles - p.overheadCycles;
  } else {
    netCycles = minCycles;
    // Taken from the overhead row's first cell, which prints raw; the other cells of that row are
    // shown less this figure.
    p.overheadCycles = minCycles;
    p.overheadPending = false;
  }
  ++p.caseCount;
  if (p.caseCount != TestCaseCount) p.rowSum += netCycles;  // File stays out of the sum

  // A minimum below the overhead shows as a negative difference.
  const bool right = p.rowIsOverhead || ResultIsRight(lastResult, mainText, pattern);
  // Counts the File column too, unlike the sum, because EndRow compares the count with
  // TestCaseCount.
  p.wrongCells += !right;
  WriteCountField(static_cast<int64_t>(netCycles), right ? "" : WrongMark);
}

void EndRow(const ReportPrinter& p) {
  // The sum is marked wrong only when the row is complete and no cell was right; a single right
  // answer leaves it unmarked.
  const bool allWrong = p.caseCount == TestCaseCount && p.wrongCells == TestCaseCount;
  WriteCountField(static_cast<int64_t>(p.rowSum), allWrong ? WrongMark : "");
  ConsoleWrite(LineEnd.bytes);
}

void PrintPreciseCell(ReportPrinter* printer, int64_t netTenths, bool right, bool settled) {
  ReportPrinter& p = *printer;
  ++p.caseCount;
  if (p.caseCount != TestCaseCount) {  // File stays out
    p.rowSumTenths += netTenths;
    // One unsettled cell makes the whole sum unsettled, and later settled cells cannot undo that.
    // An unsettled File cell marks itself alone, since its figure is not in the sum.
    p.rowSumSettled = p.rowSumSettled && settled;
  }
  // Starts zeroed because AppendText needs a terminated string to add to; the size holds both
  // marks at once, the wrong mark first.
  char mark[sizeof WrongMark + sizeof UnsettledMark] = {};
  p.wrongCells += !right;
  if (!right) platform::AppendText(mark, WrongMark);
  if (!settled) platform::AppendText(mark, UnsettledMark);
  char cell[CellWidth + 3];
  ShapeTenths(netTenths, mark, cell);
  WriteField(cell, CellWidth, RightAligned);
}

void EndPreciseRow(ReportPrinter* printer) {
  ReportPrinter& p = *printer;
  char cell[CellWidth + 3];
  char mark[sizeof WrongMark + sizeof UnsettledMark] = {};
  if (p.caseCount == TestCaseCount && p.wrongCells == TestCaseCount)
    platform::AppendText(mark, WrongMark);
  if (!p.rowSumSettled) platform::AppendText(mark, UnsettledMark);
  ShapeTenths(p.rowSumTenths, mark, cell);
  WriteField(cell, CellWidth, RightAligned);
  // The sum starts afresh here as well as in BeginRow, while caseCount and wrongCells keep their
  // values until the next BeginRow.
  p.rowSumTenths = 0;
  p.rowSumSettled = true;
  ConsoleWrite(LineEnd.bytes);
}

void PrintMissingFeatureCells(const char* marker) {
  for (uint32_t i = 0; i <= TestCaseCount; ++i)
    WriteField(marker, CellWidth, RightAligned);
  ConsoleWrite(LineEnd.bytes);
}

// Fills the rest of a row that stopped midway, the Overall column included, and ends the line, so
// no EndRow may follow. After 3 of 10 cells it prints 8 markers: 7 cases and the sum. When all
// cases were printed, only the sum is replaced.
void PrintStopCells(const ReportPrinter& p, const char* marker) {
  // The marker with its terminator must fit in CellWidth + 4 bytes.
  char padded[CellWidth + 4] = {};  // room for the word-wise length scan
  platform::CopyText(padded, marker);
  for (uint32_t i = p.caseCount; i <= TestCaseCount; ++i)
    WriteField(padded, CellWidth, RightAligned);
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
    // Only the last entry, WindInc, has a null line end; it gets its text printed after the length
    // and then the plain line end.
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
