// The report table: header rows, one row per candidate with its cells and row sum, and the
// footer. Every cell is shaped in a buffer of its own and written the moment it is ready, so the
// table grows on the screen while the measurements go on. Counts are 64-bit; a count too wide
// for its column is shown scaled (ShapeCount), never cut, wrapped or run into its neighbour.
#pragma once

#include <cstdint>

#include "candidates/contract.h"

struct CandidateRow;

inline constexpr uint32_t LabelWidth = 8;
inline constexpr uint32_t CellWidth = 9;
inline constexpr int32_t LeftAligned = 0;
inline constexpr int32_t RightAligned = 1;
inline constexpr const char WrongMark[] = "e";
// After a precise figure that did not settle within the run's budget (after the WrongMark where
// both apply).
inline constexpr const char UnsettledMark[] = "~";

// The text of a count in a 9-character column, followed by `mark` (empty, the WrongMark, the
// UnsettledMark or both, in that order): in
// full while it leaves at least one space before it, else in thousands, millions and so on with
// the suffix k, M, G, T, P or E, cut toward zero. Room: CellWidth bytes.
void ShapeCount(int64_t value, const char* mark, char* out);

// The same for a figure in tenths, shown with one decimal ("24.3", "-0.4") while that leaves a
// space before it; else as ShapeCount shows the figure cut toward zero.
void ShapeTenths(int64_t tenths, const char* mark, char* out);

// The printer of one report: what the row being printed has added up so far, and the overhead
// figure the default table's rows are net of. A report starts with a fresh one.
struct ReportPrinter {
  uint64_t overheadCycles = 0;  // counts and sums are 64-bit and print as signed
  bool overheadPending = false;
  bool rowIsOverhead = false;
  uint64_t rowSum = 0;
  uint32_t caseCount = 0;
  int64_t rowSumTenths = 0;  // the precise table's
  bool rowSumSettled = true;
  uint32_t wrongCells = 0;  // a row whose every cell is wrong shows it in its sum too
};

void PrintReportHeader();
// The overhead row's first cell is what the rows after it are net of; its answers are not checked.
void BeginRow(ReportPrinter* printer, const CandidateRow& row);
void PrintCaseCell(ReportPrinter* printer, uint64_t minCycles, CandidateResult lastResult,
                   const char* mainText, const char* pattern);
void EndRow(const ReportPrinter& printer);
// A cell of the precise table: a net figure in tenths, which the first five cells add to the row
// sum, the WrongMark when the answer was wrong and the UnsettledMark when the figure did not
// settle. EndPreciseRow writes that sum, with the UnsettledMark where one of the five did not.
void PrintPreciseCell(ReportPrinter* printer, int64_t netTenths, bool right, bool settled = true);
void EndPreciseRow(ReportPrinter* printer);
// In place of a row's six cells and its row sum: the marker in each, and the line end.
void PrintMissingFeatureCells(const char* marker);
// In place of the rest of a row whose routine stopped (a fault, a hang, a broken calling rule): the
// marker in each cell not yet written and in the row sum, and the line end.
inline constexpr const char FaultMarker[] = "fault";
void PrintStopCells(const ReportPrinter& printer, const char* marker);
void PrintFooter(const char* corpusText);
