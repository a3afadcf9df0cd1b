// A default run of the whole table: each cell the minimum of single calls, in rounds of the
// whole table with the rows interleaved (every row in round 1, then in round 2, ...). A routine
// that faults, hangs or breaks a calling rule is reported, and its row keeps the cells before and
// is not run again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "harness/guard/fault_guard.h"
#include "harness/measure/measure.h"
#include "harness/tables.h"
#include "harness/test_cases.h"
#include "platform/platform.h"

// The measured runs of a test case: few on the CorpusText itself, compared by identity of storage
// and not by content, many on the built-in texts.
uint32_t RepetitionCountFor(const char* mainText, const char* corpusText);

struct DefaultCellFigure {
  Measurement round{};  // the last round's: its minimum, the answer of its last call
  bool wrong = false;   // the last round's answer; the overhead row's is exempt
  uint64_t smallest = InitialMinCycles;  // the smallest minimum of the rounds: the table's figure
  CandidateResult shown = 0;             // the first round's answer, or the last wrong one
};

struct DefaultTable {
  std::vector<DefaultCellFigure> cells;  // row-major: rowCount rows of TestCaseCount
  std::vector<uint32_t> missing;         // per row, the features its routine lacks here
  std::vector<uint32_t> faultedAt;       // per row, where its routine stopped; TestCaseCount: never
  std::vector<RowStop> stoppedBy;        // per row, why
  std::vector<std::string> stopReasons;  // per row, StopReason
  const DefaultCellFigure& Cell(uint32_t row, uint32_t testCase) const {
    return cells[row * TestCaseCount + testCase];
  }
};

// A table of `rowCount` rows with nothing measured yet.
DefaultTable EmptyDefaultTable(const CandidateRow* rows, uint32_t rowCount);

// What a round tells as it goes, so that a report of one round grows on the screen cell by cell.
// RowStarts: before a wanted row that has not stopped, whether its routine can run here or not;
// CellMeasured: after the cell is in the table; RowStops: before its stop goes to standard error,
// the stop already in the table; RowEnds: after its last cell, its stop or the features it lacks.
enum class DefaultStep { RowStarts, CellMeasured, RowStops, RowEnds };
using DefaultWatch = std::function<void(DefaultStep step, uint32_t row, uint32_t testCase)>;

// One round of every row that `wanted` selects (nullptr: all) and that has not stopped, into
// `table`; `round` counts from 0.
void MeasureDefaultRound(const platform::CodeSlot& slot, const CandidateRow* rows,
                         uint32_t rowCount, const bool* wanted, const char* corpusText,
                         uint32_t round, DefaultTable* table, const DefaultWatch& watch);
