/*
 * Times the ruler's rungs and the table's routines in repeated rounds and turns the results into
 * printable figures. MeasurePreciseTable measures the counter, marks the cells to run and calls
 * Round until enough rounds and time have passed; the first round calibrates each figure and the
 * later ones add batches to it. Round copies one routine at a time into the single code slot and
 * runs its cells through MeasureRowCells with faults caught. PrintRulerLines and NetPreciseFigure
 * then read the finished table, and both choose the unit by the same conditions.
 */
#include "harness/precise_run.h"

#include <cstdio>

#include "harness/fault_guard.h"
#include "harness/processor_features.h"
#include "harness/tables.h"
#include "platform/cpu_x86.h"
#include "text/text.h"

namespace {

const char* MainTextOf(const TestCaseRow& testCase, const char* corpusText) {
  return testCase.mainText != nullptr ? testCase.mainText : corpusText;
}

// Copies SlotSize bytes whatever the routine's own length, so that many must be readable from
// `entry`. The result is the slot's start for every routine and means this one only until the next
// copy.
Candidate CopyIn(const platform::CodeSlot& slot, Candidate entry) {
  platform::CopyIntoCodeSlot(slot, reinterpret_cast<const unsigned char*>(entry), SlotSize);
  // CPUID serialises the processor, so that it does not go on with instructions fetched from the
  // slot before the copy.
  cpu::SerialiseWithIdentify();  // once per copy
  return reinterpret_cast<Candidate>(slot.start);
}

// One row's cells of one round: calibration when `calibrate`, else BatchesPerRound more batches
// each. Run with faults caught; `testCase` tells how far it got.
struct RowWork {
  PreciseTable* table;
  uint32_t row;
  Candidate entry;
  const char* corpusText;
  PreciseCounter counter;
  bool calibrate;
  // The loop counter of MeasureRowCells lives here rather than in a local, so that Round can still
  // read it when a fault has cut the function short.
  uint32_t testCase;
};

void MeasureRowCells(void* context) {
  auto* w = static_cast<RowWork*>(context);
  for (w->testCase = 0; w->testCase < TestCaseCount; ++w->testCase) {
    const TestCaseRow& testCase = TestCaseTable[w->testCase];
    const char* mainText = MainTextOf(testCase, w->corpusText);
    // Set for each case ahead of its calls, since the length is not among the arguments passed
    // below.
    PatternLengthCell = TextLength(testCase.pattern);
    // Cells lie row by row: with six cases, row 2's case 3 is cell 2 * 6 + 3 = 15. The reference
    // holds because the vector is not resized once the rounds have begun.
    PreciseFigure& figure = w->table->cells[w->row * TestCaseCount + w->testCase].figure;
    if (w->calibrate)
      figure = CalibratePrecise(w->entry, mainText, testCase.pattern, w->table->setup.batchSpan,
                                w->counter);
    else
      AddPreciseBatches(&figure, w->entry, mainText, testCase.pattern, BatchesPerRound, w->counter);
  }
}

// One pass over the ruler and the rows. A routine that faults is reported, and its row keeps the
// cells before the fault and is not run again.
void Round(const platform::CodeSlot& slot, PreciseTable* table, const CandidateRow* rows,
           uint32_t rowCount, const char* corpusText, PreciseFigure rungFigures[RungCount],
           bool calibrate) {
  const PreciseSetup& setup = table->setup;
  // The rungs run outside RunCatchingFaults and pass no counter, even when the cells are read in
  // core cycles: the ruler's figures are in ticks.
  for (uint32_t i = 0; i < RungCount; ++i) {
    const Candidate entry = CopyIn(slot, RulerTable[i].entry);
    if (calibrate)
      rungFigures[i] = CalibratePrecise(entry, Mainstr, Substr1, setup.batchSpan);
    else
      AddPreciseBatches(&rungFigures[i], entry, Mainstr, Substr1, BatchesPerRound);
  }
  const PreciseCounter counter =
      setup.hardwareCycles ? PreciseCounter::CoreCycles : PreciseCounter::Ticks;
  for (uint32_t row = 0; row < rowCount; ++row) {
    // All cells of a row share one `measured` value, so case 0 speaks for the row. A `faultedAt`
    // other than TestCaseCount means the routine has already faulted.
    if (!table->Cell(row, 0).measured || table->faultedAt[row] != TestCaseCount) continue;
    RowWork work{table, row, CopyIn(slot, rows[row].entry), corpusText, counter, calibrate, 0};
    platform::Fault fault;
    if (!platform::RunCatchingFaults(MeasureRowCells, &work, &fault)) {
      // A fault in case 2 stores 2 here, and from the next round on the check above skips the row.
      table->faultedAt[row] = work.testCase;
      ReportCandidateFault(rows[row].label, TestCaseTable[work.testCase], fault, slot);
    }
  }
}

// Writes a formatted line, with room after its terminator for the word-wise length scan.
template <typename... Values>
void WriteLine(const char* format, Values... values) {
  char line[320] = {};
  // At most 315 characters and the terminator are written, so the last four bytes stay zero from
  // the initialiser.
  snprintf(line, sizeof line - 4, format, values...);
  ConsoleWrite(line);
}

}  // namespace

uint32_t OverheadRowOf(const CandidateRow* rows, uint32_t rowCount) {
  for (uint32_t row = 0; row < rowCount; ++row) {
    const char* label = rows[row].label;
    // The comparison stops at the first difference, so a shorter label is not read past its end;
    // the test for 0 refuses longer labels that merely begin with OVH.
    if (label[0] == 'O' && label[1] == 'V' && label[2] == 'H' && label[3] == 0) return row;
  }
  return NoOverheadRow;
}

PreciseTable MeasurePreciseTable(const platform::CodeSlot& slot, bool cycles,
                                 const CandidateRow* rows, uint32_t rowCount, const bool* measure,
                                 const char* corpusText) {
  PreciseTable table{};
  PreciseSetup& setup = table.setup;
  setup.counterStep = MeasureCounterStep();
  setup.ticksPerSecond = MeasureTicksPerSecond();
  // Adding 0.5 before the cast rounds to the nearest whole unit: 2599.6 becomes 2600.
  setup.batchSpan = static_cast<uint64_t>(setup.counterStep * MinBatchSteps + 0.5);
  setup.cycles = cycles;
  // Never left null, since PrintRulerLines may pass it to a %s.
  setup.noCounterReason = "";
  if (cycles) setup.hardwareCycles = OpenCoreCycleCounter(&setup.noCounterReason);

  table.cells.assign(size_t{rowCount} * TestCaseCount, PreciseCellFigure{});
  table.faultedAt.assign(rowCount, TestCaseCount);
  for (uint32_t row = 0; row < rowCount; ++row) {
    const bool wanted =
        (measure == nullptr || measure[row]) && MissingFeatures(rows[row].needs) == 0;
    for (uint32_t c = 0; c < TestCaseCount; ++c)
      table.cells[row * TestCaseCount + c].measured = wanted;
  }

  PreciseFigure rungFigures[RungCount];
  const uint64_t start = platform::MonotonicNanoseconds();
  uint32_t rounds = 0;
  setup.processorsInTurn = platform::ProcessorsInTurn();
  for (;;) {
    platform::RaiseSchedulingPriority();
    // The rounds go over the processors in turn, a few on each: one processor whose core is busy
    // with other work (on a shared host, its other hardware thread) slows a share of the rounds,
    // not the whole run. Not one round each: the first round after a move reads slow in its long
    // cells (the reference candidate's File cell about half high).
    platform::MoveToProcessorInTurn(rounds / RoundsPerProcessor);
    // `rounds` is still 0 in the first pass, which therefore calibrates. With four rounds per
    // processor, rounds 0 to 3 run on the first in turn and 4 to 7 on the next.
    Round(slot, &table, rows, rowCount, corpusText, rungFigures, rounds == 0);
    // Lowered before the yield, so that the raised priority covers only the measuring.
    platform::RestoreSchedulingPriority();
    platform::YieldTimeSlice();
    ++rounds;
    // `rounds` includes the calibrating one, so at least BatchCount rounds of added batches are
    // behind it here. The cap below likewise allows 2000 such rounds after the first.
    const bool enough =
        rounds > BatchCount && platform::MonotonicNanoseconds() - start >= PreciseSpreadNanoseconds;
    if (enough || rounds > MaxPreciseRounds) break;
  }
  table.rounds = rounds - 1;  // the first round calibrates
  for (uint32_t i = 0; i < RungCount; ++i)
    table.rung[i] = rungFigures[i].perCall;
  setup.ruler = FitRuler(table.rung);
  return table;
}

void PrintRulerLines(const PreciseSetup& s) {
  if (s.ruler.valid)
    WriteLine(
        "Ruler: %.3f ticks per core cycle (a line through %u to %u adds, residuals within "
        "%.2f cycles); routines shorter than about %u cycles hide under the call's own "
        "overhead\r\n",
        s.ruler.ticksPerCycle, s.ruler.firstFittedAdds, s.ruler.lastFittedAdds,
        s.ruler.largestResidualCycles, s.ruler.deadZoneAdds);
  else
    WriteLine("Ruler: no line fits the rungs above the call's dead zone (%u adds)\r\n",
              s.ruler.deadZoneAdds);

  // The part that all four endings share. A step of 1 tick at 2.5e9 ticks per second reads as 0.4
  // ns and 2500 MHz.
  char counter[160] = {};
  snprintf(counter, sizeof counter,
           "Counter: steps of %.1f ticks, %.1f ns (%.0f MHz, measured against the system clock)",
           s.counterStep, 1e9 * s.counterStep / s.ticksPerSecond, s.ticksPerSecond / 1e6);
  if (!s.cycles)
    WriteLine("%s; figures in ticks\r\n", counter);
  else if (s.hardwareCycles)
    WriteLine(
        "%s; figures in core cycles from the hardware cycle counter (the ruler: %.3f ticks "
        "per cycle)\r\n",
        counter, s.ruler.ticksPerCycle);
  else if (s.ruler.valid)
    WriteLine("%s; figures in core cycles by the ruler's slope (no hardware cycle counter: %s)\r\n",
              counter, s.noCounterReason);
  else
    WriteLine(
        "%s; figures in ticks: no hardware cycle counter (%s) and no slope from the "
        "ruler\r\n",
        counter, s.noCounterReason);
}

// With overhead figures of 20 on case 0 and 21 on case 1, the overhead row shows 20 and 1, and a
// routine that took 50 on case 1 shows 29. Nothing is clamped, so a net figure can fall below
// zero.
double NetPreciseFigure(const PreciseTable& table, uint32_t row, uint32_t testCase,
                        uint32_t overheadRow) {
  const double own = table.Cell(row, testCase).figure.perCall;
  double net;
  if (overheadRow == NoOverheadRow || !table.Cell(overheadRow, 0).measured)
    net = own;
  else if (row == overheadRow)
    net = testCase == 0 ? own : own - table.Cell(overheadRow, 0).figure.perCall;
  else
    net = own - table.Cell(overheadRow, testCase).figure.perCall;
  const PreciseSetup& s = table.setup;
  // Hardware cycles need no conversion. Otherwise the slope is applied after the subtraction: 29
  // ticks at 2 ticks per cycle become 14.5. Without a valid slope the figure stays in ticks, as
  // PrintRulerLines announces.
  if (s.cycles && !s.hardwareCycles && s.ruler.valid) net /= s.ruler.ticksPerCycle;
  return net;
}
