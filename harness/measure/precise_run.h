// A precise run of the whole table: the ruler, the contention probe and every cell measured in
// rounds until every figure has settled or the budget is spent, then printed. The method as a
// whole, and the measurements behind its constants: doc/measurement.md.
//
// Invariants kept here: every round times BatchesPerRound batches of every rung and every
// measured cell, each cell's after at least WarmUpCalls untimed calls of it; the probe is read
// before the ruler and after every row; the first round only calibrates (K, the empty batch) and
// keeps nothing; a round's batches count only where its probe did not read contended; a settled
// cell of one call per batch is no longer measured; after the first counted round, a round starts
// only where the longest so far would still fit the budget, and no row starts once the budget is
// spent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "harness/guard/fault_guard.h"
#include "harness/measure/placement.h"
#include "harness/measure/precise.h"
#include "harness/measure/ruler.h"
#include "harness/measure/settling.h"
#include "harness/tables.h"
#include "harness/test_cases.h"
#include "platform/platform.h"

// A cap on the rounds whatever the budget, for the memory their batches take.
inline constexpr uint32_t MaxPreciseRounds = 20000;
inline constexpr uint32_t RoundsPerProcessor = 4;  // one after another, then the next processor
inline constexpr uint32_t BatchesPerRound = 2;     // back to back, in each round
inline constexpr uint32_t ProbeBatches = 2;        // per reading, after an untimed one
// The placements a precise run moves through (--placements): DefaultPlacements, MaxPlacements in
// harness/run/option_values.h.

struct PreciseSetup {
  double counterStep = 0;     // ticks
  double ticksPerSecond = 0;  // measured against the system clock
  uint64_t batchSpan = 0;     // the least span of one batch, in counter units
  RulerFit ruler{};
  bool cycles = false;          // figures in core cycles
  bool hardwareCycles = false;  // read from the hardware cycle counter, not by the ruler's slope
  const char* noCounterReason = "";
  uint32_t processorsInTurn = 1;  // the processors the rounds turn over
  // Those left out of the turns, held by another real-time thread when the run began.
  std::vector<int> processorsLeftOut;
  uint64_t budgetNs = 0;     // each repetition's
  uint32_t placements = 1;   // the placements the stretches turn over
  bool corpusPlaced = true;  // false where the corpus was too long to copy
};

struct PreciseCellFigure {
  PreciseFigure figure;  // perCall: the settling's figure
  bool measured;         // false for rows left out or whose routine cannot run here
  Settling settling;
  uint64_t checkingNs;  // how long the cell's checking call took: its calls' time limit
};

struct PreciseTable {
  PreciseSetup setup;
  double rung[RungCount];                // ticks per call, the empty call included
  std::vector<PreciseCellFigure> cells;  // row-major: rowCount rows of TestCaseCount
  Settling rungSettling[RungCount];
  uint64_t rungEmpty[RungCount];  // each rung's empty batch and K, from the calibration
  uint32_t rungCalls[RungCount];
  std::vector<uint32_t> faultedAt;       // per row, where its routine stopped; TestCaseCount: never
  std::vector<RowStop> stoppedBy;        // per row, why
  std::vector<std::string> stopReasons;  // per row, StopReason
  std::vector<RoundMark> roundMarks;     // the rounds after the calibrating one
  uint32_t rounds;                       // roundMarks.size()
  uint32_t roundsSetAside;
  double probeBest;  // the contention probe's best (BestProbe), ticks per call
  uint64_t elapsedNs;
  const PreciseCellFigure& Cell(uint32_t row, uint32_t testCase) const {
    return cells[row * TestCaseCount + testCase];
  }
  bool Counts(uint32_t row, uint32_t testCase) const {  // measured, and before any fault
    return Cell(row, testCase).measured && testCase < faultedAt[row];
  }
};

// Measures the ruler and every row that `measure` selects (nullptr: all) whose routine can run,
// within `budgetNs`, over `placements` placements of the code slot and the texts (1: the
// process's own alone).
PreciseTable MeasurePreciseTable(const platform::CodeSlot& slot, bool cycles,
                                 const CandidateRow* rows, uint32_t rowCount, const bool* measure,
                                 const char* corpusText,
                                 uint64_t budgetNs = DefaultBudgetNanoseconds,
                                 uint32_t placements = DefaultPlacements);

// The two lines above the table: the ruler's fit and dead zone; the counter and the figures' unit.
void PrintRulerLines(const PreciseSetup& setup);
// The line after them: the rounds, those set aside, the cells settled, the budget, the time.
void PrintSettlingLine(const PreciseTable& table, uint32_t overheadRow);

// Whether the cell's figure as the table shows it settled: its own, the overhead row's that it is
// net of, and, where it is counted in core cycles by the ruler's slope, the fitted rungs'.
bool ShownSettled(const PreciseTable& table, uint32_t row, uint32_t testCase, uint32_t overheadRow);
// Of the cells that count, how many show settled.
uint32_t SettledCellCount(const PreciseTable& table, uint32_t overheadRow, uint32_t* cells);

// Test seams: the clock the rounds and the budget go by, and the routine read as the contention
// probe (nullptr: the system's and ContentionProbe).
void UsePreciseClockForTests(uint64_t (*nowNs)());
void UseContentionProbeForTests(Candidate probe);
// The routines timed as the ruler's rungs, RungCount of them in RulerTable's order (nullptr: the
// ruler's own).
void UseRulerForTests(const Candidate* rungs);

// The net figure of a cell in the table's unit: the cell less the overhead row's figure on the
// same case; the overhead row shows its Short figure itself and its other cells
// against that, as the default table does. `overheadRow`: the index of the overhead row.
double NetPreciseFigure(const PreciseTable& table, uint32_t row, uint32_t testCase,
                        uint32_t overheadRow);
