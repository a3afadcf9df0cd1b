#include "harness/measure/precise_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "harness/code_slot.h"
#include "harness/guard/checked_call.h"
#include "harness/guard/fault_guard.h"
#include "harness/processor_features.h"
#include "harness/tables.h"
#include "text/text.h"

namespace {

Candidate CopyIn(const platform::CodeSlot& slot, Candidate entry) {
  return PlaceCandidate(slot, entry, AfterPlacing::Serialise);  // once per copy
}

extern "C" CandidateResult CALLEE_POPS ContentionProbe(const char*, const char*);

uint64_t (*ClockSeam)() = nullptr;
Candidate ProbeSeam = nullptr;
const Candidate* RulerSeam = nullptr;

uint64_t Now() {
  return ClockSeam != nullptr ? ClockSeam() : platform::MonotonicNanoseconds();
}

// Every timed batch of every cell and rung, with its round.
struct RunBatches {
  std::vector<std::vector<TimedBatch>> cells;  // as PreciseTable::cells
  std::vector<TimedBatch> rungs[RungCount];
};

// One round's work: calibration when `calibrate`, else BatchesPerRound more batches of each
// rung and cell, kept under `round`.
struct RoundWork {
  const platform::CodeSlot* slot;  // the run's own
  const Placement* placement;      // this round's
  const PlacementSource* source;
  const uint32_t* mainTextLengths;  // per test case
  PreciseTable* table;
  RunBatches* batches;
  PreciseFigure* rungFigures;
  PreciseFigure* probe;
  bool calibrate;
  uint32_t round;
  uint64_t deadline;    // on Now(): no row starts after it
  double probeHighest;  // ticks per call, this round
};

void Keep(std::vector<TimedBatch>* into, const uint64_t* spans, uint32_t round) {
  for (uint32_t b = 0; b < BatchesPerRound; ++b)
    into->push_back({spans[b], round});
}

// One reading of the contention probe, from its own place: ProbeBatches batches after an
// untimed one, the smallest per call.
void ReadProbe(RoundWork* w) {
  const Candidate probe = ProbeSeam != nullptr ? ProbeSeam : ContentionProbe;
  if (w->calibrate) {
    *w->probe = CalibratePrecise(probe, Mainstr, Substr1, w->table->setup.batchSpan);
    return;
  }
  uint64_t spans[ProbeBatches];
  AddPreciseBatches(w->probe, probe, Mainstr, Substr1, ProbeBatches, PreciseCounter::Ticks, spans);
  const uint64_t smallest = *std::min_element(spans, spans + ProbeBatches);
  const uint64_t calls = smallest > w->probe->emptyBatch ? smallest - w->probe->emptyBatch : 0;
  w->probeHighest = std::max(w->probeHighest, static_cast<double>(calls) / w->probe->callsPerBatch);
}

// A settled cell whose one call spans a whole batch (the corpus) is no longer measured: such
// cells take most of a round's time, and the rounds that follow are then shorter for the figures
// still settling. Shorter cells go on being measured to the end, so that their figures, and the
// overhead row's they are net of, come from the same rounds: frozen as each settled, the overhead
// row's cells, net of its Short cell frozen at another moment, read -2.0 to 0.1 over five runs
// (doc/results/settling-2026-12-25.md).
bool Stands(const PreciseCellFigure& cell) {
  return cell.settling.settled && cell.figure.callsPerBatch == 1;
}

// The calls a cell's measurement in this round makes at most: the calibration's doubling (each
// K twice), or the warm-up and the round's batches.
uint64_t CallsOfCell(const RoundWork& r, const PreciseFigure& figure) {
  if (r.calibrate) return 4 * uint64_t{MaxCallsPerBatch};
  const uint64_t calls = std::max<uint32_t>(figure.callsPerBatch, 1);
  return (BatchesPerRound + 1) * calls + WarmUpCalls;
}

// One row's cells of one round, run with faults caught; `testCase` tells how far it got. In the
// calibrating round each cell starts with its checking call, under CallTimeFloor(), and a routine
// that broke a calling rule there stops its row before any timed call; every cell's timed calls
// then have their own limit, from the time its checking call took.
struct RowWork {
  RoundWork* round;
  uint32_t row;
  Candidate entry;
  const char* corpusText;
  PreciseCounter counter;
  uint32_t testCase;
  bool contractBroken;
};

void MeasureRowCells(void* context) {
  auto* w = static_cast<RowWork*>(context);
  RoundWork& r = *w->round;
  // A row stopped in an earlier round goes on in the cells before the stop.
  const uint32_t end = r.table->faultedAt[w->row];
  for (w->testCase = 0; w->testCase < end; ++w->testCase) {
    const TestCaseRow& testCase = TestCaseTable[w->testCase];
    const char* mainText = MainTextOf(testCase, w->corpusText);
    PatternLengthCell = TextLength(testCase.pattern);
    const uint32_t at = w->row * TestCaseCount + w->testCase;
    PreciseCellFigure& cell = r.table->cells[at];
    if (r.calibrate) {
      platform::LimitGuardedTime(CallTimeFloor());
      const uint64_t start = platform::MonotonicNanoseconds();
      CheckedCall(w->entry, mainText, testCase.pattern);
      cell.checkingNs = platform::MonotonicNanoseconds() - start;
      if (!ContractKept(CheckedCall_State)) {
        w->contractBroken = true;
        return;
      }
      platform::LimitGuardedTime(TimedCallsLimit(cell.checkingNs, CallsOfCell(r, cell.figure)));
      cell.figure = CalibratePrecise(w->entry, mainText, testCase.pattern, r.table->setup.batchSpan,
                                     w->counter);
      continue;
    }
    if (Stands(cell)) continue;
    platform::LimitGuardedTime(TimedCallsLimit(cell.checkingNs, CallsOfCell(r, cell.figure)));
    // The texts where this round's placement has them; every call must give the checking call's
    // answer there, an address moved with its text.
    const char* placedMain = PlacedText(*r.placement, *r.source, mainText);
    const CandidateResult answer = cell.figure.result;
    cell.figure.result = PlacedAnswer(answer, mainText, placedMain, r.mainTextLengths[w->testCase]);
    uint64_t spans[BatchesPerRound];
    AddPreciseBatches(&cell.figure, w->entry, placedMain,
                      PlacedText(*r.placement, *r.source, testCase.pattern), BatchesPerRound,
                      w->counter, spans);
    cell.figure.result = answer;
    Keep(&r.batches->cells[at], spans, r.round);
  }
}

// A routine that faults, hangs or breaks a calling rule is reported, and its row keeps the cells
// before, which alone it measures from then on; the round goes on at the priority it was given.
void MeasureRow(RoundWork* w, const CandidateRow& row, uint32_t index, const char* corpusText,
                PreciseCounter counter) {
  PreciseTable& table = *w->table;
  const platform::CodeSlot& slot = SlotOf(*w->placement, *w->slot);
  RowWork work{w, index, CopyIn(slot, row.entry), corpusText, counter, 0, false};
  GuardedOutcome outcome;
  if (!platform::RunCatchingFaults(MeasureRowCells, &work, &outcome.fault)) {
    outcome.stop = outcome.fault.hang ? RowStop::Hang : RowStop::Fault;
    const uint32_t at = index * TestCaseCount + work.testCase;
    // The checking call's own limit, or the timed calls' after it.
    outcome.limitNs =
        w->calibrate && table.cells[at].checkingNs == 0
            ? CallTimeFloor()
            : TimedCallsLimit(table.cells[at].checkingNs, CallsOfCell(*w, table.cells[at].figure));
  } else if (work.contractBroken) {
    outcome.stop = RowStop::Contract;
    outcome.changes = ContractChanges(CheckedCall_State);
  }
  if (outcome.stop == RowStop::None) return;
  table.faultedAt[index] = work.testCase;
  table.stoppedBy[index] = outcome.stop;
  table.stopReasons[index] = StopReason(outcome);
  ReportRowStop(row.label, TestCaseTable[work.testCase], outcome, slot, corpusText);
}

bool RowStands(const PreciseTable& table, uint32_t row) {
  for (uint32_t c = 0; c < TestCaseCount; ++c)
    if (table.Counts(row, c) && !Stands(table.Cell(row, c))) return false;
  return true;
}

// One pass over the probe, the ruler and the rows. A routine that faults is reported, and its row
// keeps the cells before the fault, which alone are measured in the rounds after.
void Round(RoundWork* w, const CandidateRow* rows, uint32_t rowCount, const char* corpusText) {
  PreciseTable& table = *w->table;
  const PreciseSetup& setup = table.setup;
  ReadProbe(w);
  for (uint32_t i = 0; i < RungCount; ++i) {
    const Candidate entry = CopyIn(SlotOf(*w->placement, *w->slot),
                                   RulerSeam != nullptr ? RulerSeam[i] : RulerTable[i].entry);
    if (w->calibrate) {
      w->rungFigures[i] = CalibratePrecise(entry, Mainstr, Substr1, setup.batchSpan);
      continue;
    }
    uint64_t spans[BatchesPerRound];
    AddPreciseBatches(&w->rungFigures[i], entry, Mainstr, Substr1, BatchesPerRound,
                      PreciseCounter::Ticks, spans);
    Keep(&w->batches->rungs[i], spans, w->round);
  }
  ReadProbe(w);
  const PreciseCounter counter =
      setup.hardwareCycles ? PreciseCounter::CoreCycles : PreciseCounter::Ticks;
  for (uint32_t row = 0; row < rowCount; ++row) {
    // A row that stopped goes on in the cells before the stop, so that a stop in the calibrating
    // round leaves them timed like any other.
    if (!table.Cell(row, 0).measured || table.faultedAt[row] == 0) continue;
    if (!w->calibrate && RowStands(table, row)) continue;
    if (Now() > w->deadline) break;  // a round that outlasts the budget ends early
    MeasureRow(w, rows[row], row, corpusText, counter);
    ReadProbe(w);
  }
}

// The overhead row's case whose figure a cell's is shown net of, or TestCaseCount for none: the
// same case; for the overhead row itself its Short case, and none for Short.
uint32_t NetOfCase(const PreciseTable& table, uint32_t row, uint32_t testCase,
                   uint32_t overheadRow) {
  if (overheadRow == NoOverheadRow || (row == overheadRow && testCase == 0)) return TestCaseCount;
  const uint32_t netOf = row == overheadRow ? 0 : testCase;
  return table.Counts(overheadRow, netOf) ? netOf : TestCaseCount;
}

// Whether the figures are counted in core cycles by the ruler's slope: then the fitted rungs, and
// the slope from stretch to stretch, must have settled too.
bool ByRulerSlope(const PreciseSetup& s) {
  return s.cycles && !s.hardwareCycles && s.ruler.valid;
}

// Every figure from the rounds not set aside; true when all that count have settled.
bool SettleAll(PreciseTable* table, const RunBatches& batches, uint32_t overheadRow,
               uint32_t processors) {
  table->roundsSetAside = SetAsideContendedRounds(&table->roundMarks);
  // The rungs wait for the run only where the figures are counted in cycles by their slope.
  const PreciseSetup& s = table->setup;
  const bool rungsNeeded = s.cycles && !s.hardwareCycles;
  bool all = true;
  for (uint32_t i = 0; i < RungCount; ++i) {
    table->rungSettling[i] =
        SettleFigure(batches.rungs[i], table->rungEmpty[i], table->rungCalls[i], table->roundMarks,
                     0, processors, s.placements);
    all = all && (table->rungSettling[i].settled || !rungsNeeded);
    table->rung[i] = table->rungSettling[i].perCall;
  }
  table->setup.ruler = FitRuler(table->rung);
  JudgeRulerSlope(&table->setup.ruler, batches.rungs, table->rungEmpty, table->rungCalls,
                  table->roundMarks);
  all = all && (table->setup.ruler.slopeSettled || !ByRulerSlope(s));
  const uint32_t rowCount = static_cast<uint32_t>(table->faultedAt.size());
  // The overhead row first: the others' tolerance is a share of their figure net of it.
  for (uint32_t pass = 0; pass < 2; ++pass)
    for (uint32_t row = 0; row < rowCount; ++row) {
      if ((row == overheadRow) != (pass == 0)) continue;
      for (uint32_t c = 0; c < TestCaseCount; ++c) {
        if (!table->Counts(row, c)) continue;
        PreciseCellFigure& cell = table->cells[row * TestCaseCount + c];
        if (Stands(cell)) continue;
        const uint32_t netOfCase = NetOfCase(*table, row, c, overheadRow);
        const double netOf =
            netOfCase == TestCaseCount ? 0 : table->Cell(overheadRow, netOfCase).figure.perCall;
        cell.settling = SettleFigure(batches.cells[row * TestCaseCount + c], cell.figure.emptyBatch,
                                     cell.figure.callsPerBatch, table->roundMarks, netOf,
                                     processors, s.placements);
        if (netOfCase != TestCaseCount)
          cell.settling.placementsDisagree = PlacementsDisagree(
              cell.settling, &table->Cell(overheadRow, netOfCase).settling, netOf);
        cell.figure.perCall = cell.settling.perCall;
        cell.figure.perCallOfSmallest = cell.settling.perCallOfSmallest;
        all = all && cell.settling.settled;
      }
    }
  return all;
}

// A fresh order of the placements (Fisher and Yates).
void ShufflePlacements(std::vector<uint32_t>* order, uint64_t* seed) {
  for (size_t i = order->size(); i > 1; --i)
    std::swap((*order)[i - 1], (*order)[NextPlacementRandom(seed) % i]);
}

// Writes a formatted line, with room after its terminator for the word-wise length scan.
template <typename... Values>
void WriteLine(const char* format, Values... values) {
  char line[320] = {};
  snprintf(line, sizeof line - 4, format, values...);
  ConsoleWrite(line);
}

}  // namespace

PreciseTable MeasurePreciseTable(const platform::CodeSlot& slot, bool cycles,
                                 const CandidateRow* rows, uint32_t rowCount, const bool* measure,
                                 const char* corpusText, uint64_t budgetNs, uint32_t placements) {
  const uint64_t start = Now();
  PreciseTable table{};
  PreciseSetup& setup = table.setup;
  setup.counterStep = MeasureCounterStep();
  setup.ticksPerSecond = MeasureTicksPerSecond();
  setup.batchSpan = static_cast<uint64_t>(setup.counterStep * MinBatchSteps + 0.5);
  setup.cycles = cycles;
  setup.budgetNs = budgetNs;
  setup.noCounterReason = "";
  if (cycles) setup.hardwareCycles = OpenCoreCycleCounter(&setup.noCounterReason);

  table.cells.assign(size_t{rowCount} * TestCaseCount, PreciseCellFigure{});
  table.faultedAt.assign(rowCount, TestCaseCount);
  table.stoppedBy.assign(rowCount, RowStop::None);
  table.stopReasons.assign(rowCount, "");
  for (uint32_t row = 0; row < rowCount; ++row) {
    const bool wanted =
        (measure == nullptr || measure[row]) && MissingFeatures(rows[row].needs) == 0;
    for (uint32_t c = 0; c < TestCaseCount; ++c)
      table.cells[row * TestCaseCount + c].measured = wanted;
  }
  const uint32_t overheadRow = OverheadRowOf(rows, rowCount);

  // The process's own placement first, then the others, drawn afresh for this run. A part the
  // system refused memory for stays where it was.
  uint32_t mainTextLengths[TestCaseCount];
  for (uint32_t c = 0; c < TestCaseCount; ++c)
    mainTextLengths[c] = TextLength(MainTextOf(TestCaseTable[c], corpusText));
  const PlacementSource source{&slot, corpusText,
                               size_t{mainTextLengths[TestCaseCount - 1]} + TextMarginBytes,
                               DefaultSlotAddressBits()};
  setup.placements = std::clamp(placements, 1u, MaxPlacements);
  std::vector<Placement> placed(setup.placements, OwnPlacement());
  uint64_t seed = cpu::ReadTimeStampCounter() ^ reinterpret_cast<uintptr_t>(slot.start);
  for (uint32_t p = 1; p < setup.placements; ++p) {
    MakePlacement(&placed[p], source, PlaceEverything, &seed);
    if (corpusText != Mainstr && placed[p].corpus == nullptr) setup.corpusPlaced = false;
  }

  std::vector<uint32_t> placementOrder(setup.placements);
  for (uint32_t p = 0; p < setup.placements; ++p)
    placementOrder[p] = p;
  uint32_t placedStretch = UINT32_MAX;

  RunBatches batches;
  batches.cells.resize(table.cells.size());
  PreciseFigure rungFigures[RungCount];
  PreciseFigure probe{};
  // A processor that another real-time thread holds would not let the rounds run there.
  bool heldKnown = false;
  setup.processorsLeftOut = platform::LeaveOutHeldProcessors(&heldKnown);
  setup.processorsInTurn = platform::ProcessorsInTurn();
  uint32_t processors = setup.processorsInTurn;  // those the settling may ask for
  uint32_t stretch = 0, roundsInStretch = 0;
  double probeBest = INFINITY;
  uint64_t longestRound = 0;
  bool settled = false;
  for (uint32_t round = 0;; ++round) {
    const uint64_t roundStart = Now();
    // The calibration and the first counted round run whole: without them no cell has a figure.
    const uint64_t deadline = round <= 1 ? UINT64_MAX : start + budgetNs;
    // Each stretch in its placement: every block of stretches goes over all of them, in an order
    // drawn afresh, so that no placement keeps to a few processors.
    if (round > 0 && stretch != placedStretch) {
      placedStretch = stretch;
      if (stretch % setup.placements == 0) ShufflePlacements(&placementOrder, &seed);
    }
    const uint32_t placement = round == 0 ? 0 : placementOrder[stretch % setup.placements];
    RoundWork work{&slot,      &placed[placement], &source,     mainTextLengths,
                   &table,     &batches,           rungFigures, &probe,
                   round == 0, round - 1,          deadline,    0};
    platform::RaiseSchedulingPriority();
    // The rounds go over the processors in turn, a few on each: one processor whose core is busy
    // with other work (on a shared host, its other hardware thread) slows a share of the rounds,
    // not the whole run. Not one round each: the first round after a move reads slow in its long
    // cells (the reference candidate's File cell about half high).
    const int processor = platform::MoveToProcessorInTurn(stretch);
    if (processor < 0) processors = 1;  // the thread stays where the system puts it
    Round(&work, rows, rowCount, corpusText);
    platform::RestoreSchedulingPriority();
    platform::YieldTimeSlice();
    const uint64_t now = Now();
    if (round > 0) longestRound = std::max(longestRound, now - roundStart);
    if (round == 0) {  // the calibration: K of each cell, rung and the probe
      for (uint32_t i = 0; i < RungCount; ++i) {
        table.rungEmpty[i] = rungFigures[i].emptyBatch;
        table.rungCalls[i] = rungFigures[i].callsPerBatch;
      }
    } else {
      table.roundMarks.push_back(
          {stretch, processor, roundStart - start, work.probeHighest, false, placement});
      if (table.roundMarks.size() <= ProbeBestDivisor) probeBest = BestProbe(table.roundMarks);
      // A contended core is left at once, else after RoundsPerProcessor rounds.
      const bool contended = work.probeHighest > probeBest * (1 + ContendedProbeShare);
      if (contended || ++roundsInStretch == RoundsPerProcessor) {
        ++stretch;
        roundsInStretch = 0;
        settled = SettleAll(&table, batches, overheadRow, processors);
        if (settled) break;
        probeBest = BestProbe(table.roundMarks);
      }
    }
    // One round after the calibration whatever the budget: without it no cell has a figure.
    if (round >= 1 && now - start + longestRound > budgetNs) break;
    if (round >= MaxPreciseRounds) break;
  }
  if (!settled) SettleAll(&table, batches, overheadRow, processors);  // the last rounds too
  for (Placement& p : placed)
    ReleasePlacement(&p);
  table.rounds = static_cast<uint32_t>(table.roundMarks.size());
  table.probeBest = BestProbe(table.roundMarks);
  table.elapsedNs = Now() - start;
  return table;
}

void PrintRulerLines(const PreciseSetup& s) {
  const RulerFit& r = s.ruler;
  // Where the slope moved from stretch to stretch, the line says how far.
  char moved[160] = {};
  if (r.valid && !r.slopeSettled && r.stretchSlopesOff > 0)
    snprintf(moved, sizeof moved,
             "; the slope moved between stretches of rounds: %u of %u lie more than %.3f from it "
             "(%.3f to %.3f)",
             r.stretchSlopesOff, r.stretchSlopes, SlopeAllowance(r), r.lowestStretchSlope,
             r.highestStretchSlope);
  if (r.valid)
    WriteLine(
        "Ruler: %.3f ticks per core cycle (a line through %u rungs, %u to %u adds, residuals "
        "within %.2f cycles); routines shorter than about %u cycles hide under the call's own "
        "overhead%s\r\n",
        r.ticksPerCycle, r.fittedRungs, r.firstFittedAdds, r.lastFittedAdds,
        r.largestResidualCycles, r.deadZoneAdds, moved);
  else if (r.fittedRungs < MinFittedRungs)
    WriteLine(
        "Ruler: no line fits the rungs above the call's dead zone (%u adds): %u %s above it, and "
        "a line takes %u\r\n",
        r.deadZoneAdds, r.fittedRungs, r.fittedRungs == 1 ? "lies" : "lie", MinFittedRungs);
  else
    WriteLine(
        "Ruler: no line fits the rungs above the call's dead zone (%u adds): the %u above it do "
        "not rise\r\n",
        r.deadZoneAdds, r.fittedRungs);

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

double NetPreciseFigure(const PreciseTable& table, uint32_t row, uint32_t testCase,
                        uint32_t overheadRow) {
  const uint32_t netOfCase = NetOfCase(table, row, testCase, overheadRow);
  double net = table.Cell(row, testCase).figure.perCall;
  if (netOfCase != TestCaseCount) net -= table.Cell(overheadRow, netOfCase).figure.perCall;
  const PreciseSetup& s = table.setup;
  if (s.cycles && !s.hardwareCycles && s.ruler.valid) net /= s.ruler.ticksPerCycle;
  return net;
}

bool ShownSettled(const PreciseTable& table, uint32_t row, uint32_t testCase,
                  uint32_t overheadRow) {
  if (!table.Cell(row, testCase).settling.settled) return false;
  const uint32_t netOfCase = NetOfCase(table, row, testCase, overheadRow);
  if (netOfCase != TestCaseCount && !table.Cell(overheadRow, netOfCase).settling.settled)
    return false;
  const PreciseSetup& s = table.setup;
  if (ByRulerSlope(s)) {
    if (!s.ruler.slopeSettled) return false;
    for (uint32_t i = RungCount - s.ruler.fittedRungs; i < RungCount; ++i)
      if (!table.rungSettling[i].settled) return false;
  }
  return true;
}

uint32_t SettledCellCount(const PreciseTable& table, uint32_t overheadRow, uint32_t* cells) {
  uint32_t settled = 0;
  *cells = 0;
  for (uint32_t row = 0; row < table.faultedAt.size(); ++row)
    for (uint32_t c = 0; c < TestCaseCount; ++c) {
      if (!table.Counts(row, c)) continue;
      ++*cells;
      settled += ShownSettled(table, row, c, overheadRow);
    }
  return settled;
}

void PrintSettlingLine(const PreciseTable& table, uint32_t overheadRow) {
  uint32_t cells = 0;
  const uint32_t settled = SettledCellCount(table, overheadRow, &cells);
  // The budget as given (it takes three decimals), with at least one.
  char budget[32];
  snprintf(budget, sizeof budget, "%.3f", table.setup.budgetNs / 1e9);
  for (size_t end = strlen(budget); end > 0 && budget[end - 1] == '0' && budget[end - 2] != '.';)
    budget[--end] = 0;
  // Where the rounds left out a processor another real-time thread held, the line ends in it.
  std::string leftOut;
  for (const int cpu : table.setup.processorsLeftOut)
    leftOut += (leftOut.empty() ? "" : ", ") + std::to_string(cpu);
  if (!leftOut.empty())
    leftOut = (table.setup.processorsLeftOut.size() == 1 ? "; processor " : "; processors ") +
              leftOut + " left out, held by another real-time thread";
  WriteLine(
      "Settling: %u rounds, %u set aside as contended; %u of %u cells settled; budget %s s, "
      "took %.2f s%s\r\n",
      table.rounds, table.roundsSetAside, settled, cells, budget, table.elapsedNs / 1e9,
      leftOut.c_str());
}

void UsePreciseClockForTests(uint64_t (*nowNs)()) {
  ClockSeam = nowNs;
}

void UseContentionProbeForTests(Candidate probe) {
  ProbeSeam = probe;
}

void UseRulerForTests(const Candidate* rungs) {
  RulerSeam = rungs;
}
