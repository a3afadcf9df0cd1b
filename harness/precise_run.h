// A precise run of the whole table: the ruler and every cell measured in rounds, then printed.
//
// A shared or virtual machine slows a processor now and then for tens of milliseconds (another
// guest on the same core, a neighbour's build on its sibling thread), and a run that happens to
// fall in such a stretch reads a fifth to a half high throughout. So the batches of a cell are
// not timed back to back: every round times BatchesPerRound batches of every rung and every cell,
// and rounds go on until each cell has BatchCount batches and PreciseSpreadNanoseconds have
// passed. The figure's batch of each cell then comes from the quietest moments of the whole run.
// Each cell's timed batches in a round follow one untimed batch of it, since the rows before it
// leave the caches and branch predictors in their own state; two timed batches, since the second
// runs with the predictors the first trained: with one, the reference routine's figures spread
// three times as far over five runs here.
#pragma once

#include <cstdint>
#include <vector>

#include "harness/precise.h"
#include "harness/ruler.h"
#include "harness/test_cases.h"
#include "platform/platform.h"

struct CandidateRow;

inline constexpr uint64_t PreciseSpreadNanoseconds = 700000000;
inline constexpr uint32_t MaxPreciseRounds = 2000;
inline constexpr uint32_t RoundsPerProcessor = 4;  // one after another, then the next processor
inline constexpr uint32_t BatchesPerRound = 2;     // back to back, in each round
// Enough of each cell's lowest batches are kept to set aside one in BatchesPerSetAside.
static_assert((MaxPreciseRounds + 1) * BatchesPerRound / BatchesPerSetAside < KeptBatches);

struct PreciseSetup {
  double counterStep;     // ticks
  double ticksPerSecond;  // measured against the system clock
  uint64_t batchSpan;     // the least span of one batch, in counter units
  RulerFit ruler;
  bool cycles;          // figures in core cycles
  bool hardwareCycles;  // read from the hardware cycle counter, not by the ruler's slope
  const char* noCounterReason;
  uint32_t processorsInTurn;  // the processors the rounds turn over
};

struct PreciseCellFigure {
  PreciseFigure figure;
  bool measured;  // false for rows left out or whose routine cannot run here
};

struct PreciseTable {
  PreciseSetup setup;
  double rung[RungCount];                // ticks per call, the empty call included
  std::vector<PreciseCellFigure> cells;  // row-major: rowCount rows of TestCaseCount
  std::vector<uint32_t> faultedAt;       // per row, where its routine faulted; TestCaseCount: never
  uint32_t rounds;
  const PreciseCellFigure& Cell(uint32_t row, uint32_t testCase) const {
    return cells[row * TestCaseCount + testCase];
  }
};

// Measures the ruler and every row that `measure` selects (nullptr: all) whose routine can run.
PreciseTable MeasurePreciseTable(const platform::CodeSlot& slot, bool cycles,
                                 const CandidateRow* rows, uint32_t rowCount, const bool* measure,
                                 const char* corpusText);

// The two lines above the table: the ruler's fit and dead zone; the counter and the figures' unit.
void PrintRulerLines(const PreciseSetup& setup);

// The row labelled "OVH", or NoOverheadRow.
inline constexpr uint32_t NoOverheadRow = UINT32_MAX;
uint32_t OverheadRowOf(const CandidateRow* rows, uint32_t rowCount);

// The net figure of a cell in the table's unit: the cell less the overhead row's figure on the
// same case; the overhead row (by its label) shows its Short figure itself and its other cells
// against that, as the default table does. `overheadRow`: the index of the overhead row.
double NetPreciseFigure(const PreciseTable& table, uint32_t row, uint32_t testCase,
                        uint32_t overheadRow);
