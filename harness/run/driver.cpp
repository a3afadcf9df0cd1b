#include "harness/run/driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "candidates/contract.h"
#include "harness/builtin_texts.h"
#include "harness/code_slot.h"
#include "harness/guard/fault_guard.h"
#include "harness/guard/result_check.h"
#include "harness/measure/measure.h"
#include "harness/measure/precise_run.h"
#include "harness/processor_features.h"
#include "harness/record/run_record.h"
#include "harness/report/report.h"
#include "harness/run/default_run.h"
#include "harness/tables.h"
#include "harness/test_cases.h"
#include "platform/platform.h"
#include "text/text.h"

namespace {

// The slot is made and tried before anything is printed: copied into, made executable and run
// with the overhead routine. Where the system refuses, the program ends with one line of its
// own, not in the middle of the report.
platform::CodeSlot PrepareCodeSlot() {
  const platform::CodeSlot slot = platform::CreateCodeSlot(SlotSize);
  PlaceCandidate(slot, OVH, AfterPlacing::Flush)(Mainstr, Substr1);
  return slot;
}

bool RowWanted(const bool* wanted, uint32_t index) {
  return wanted == nullptr || wanted[index];
}

// The precise table, once measured: the ruler's lines, then the rows as the default table
// shows them, each figure with one decimal.
void PrintPreciseRows(ReportPrinter* printer, const PreciseTable& table, const CandidateRow* rows,
                      uint32_t rowCount, const bool* onlyRows, const char* corpusText) {
  const uint32_t overheadRow = OverheadRowOf(rows, rowCount);
  for (uint32_t index = 0; index < rowCount; ++index) {
    if (!RowWanted(onlyRows, index)) continue;
    BeginRow(printer, rows[index]);
    if (const uint32_t missing = MissingFeatures(rows[index].needs); missing != 0) {
      PrintMissingFeatureCells(MissingFeatureMarker(missing));
      continue;
    }
    const uint32_t faultedAt = table.faultedAt[index];
    for (uint32_t c = 0; c < faultedAt; ++c) {
      const TestCaseRow& testCase = TestCaseTable[c];
      const char* mainText = MainTextOf(testCase, corpusText);
      const PreciseFigure& figure = table.Cell(index, c).figure;
      // The overhead row is exempt whatever it returns, as in the default table.
      const bool right =
          rows[index].isOverhead ||
          (figure.everyCallAgreed && ResultIsRight(figure.result, mainText, testCase.pattern));
      PrintPreciseCell(printer, std::llround(NetPreciseFigure(table, index, c, overheadRow) * 10),
                       right, ShownSettled(table, index, c, overheadRow));
    }
    faultedAt != TestCaseCount ? PrintStopCells(*printer, StopMarker(table.stoppedBy[index]))
                               : EndPreciseRow(printer);
  }
}

// The release of the corpus and the slot, and the key wait.
int FinishRun(const platform::CodeSlot& slot, char* corpusBuffer) {
  if (corpusBuffer != nullptr) platform::ReleaseBlock(corpusBuffer);
  platform::ReleaseCodeSlot(slot);
  WaitForKey();  // only where someone can see the prompt
  return ExitCodeForOutput("report");
}

// The rows --only chose as the flags the measurements take: one per row, or none for all.
std::unique_ptr<bool[]> WantedRows(const RunSettings& settings, uint32_t rowCount) {
  if (settings.onlyRows.empty()) return nullptr;
  auto wanted = std::make_unique<bool[]>(rowCount);  // a row beyond the flags is not named
  for (uint32_t row = 0; row < rowCount && row < settings.onlyRows.size(); ++row)
    wanted[row] = settings.onlyRows[row];
  return wanted;
}

// The line on standard error that says how far a run of several rounds has got, where someone
// watches it; cleared before the table is printed.
class ProgressLine {
 public:
  explicit ProgressLine(bool shown) : shown_(shown) {}
  void Show(uint32_t round, uint32_t rounds, const char* label) {
    if (!shown_) return;
    std::string text = "\rround " + std::to_string(round + 1) + " of " + std::to_string(rounds);
    if (label != nullptr) text += std::string(": ") + label;
    const size_t length = text.size();
    if (length < width_) text += std::string(width_ - length, ' ');
    width_ = std::max(width_, length);
    platform::WriteStandardError(text.c_str());
  }
  void Clear() {
    if (!shown_ || width_ == 0) return;
    platform::WriteStandardError(("\r" + std::string(width_, ' ') + "\r").c_str());
    width_ = 0;
  }

 private:
  bool shown_;
  size_t width_ = 0;
};

// One cell of the default table's round into the record: net of the overhead row's Short figure
// of the same round, as the table shows it.
void RecordDefaultCell(RunRecord* record, uint32_t round, uint32_t row, uint32_t c,
                       const DefaultCellFigure& figure, const char* corpusText) {
  const TestCaseRow& testCase = TestCaseTable[c];
  const char* mainText = MainTextOf(testCase, corpusText);
  std::vector<CellRecord>& cells = record->rounds[round];
  CellRecord& cell = cells[row * TestCaseCount + c];
  cell.measured = true;
  cell.rawTicks = static_cast<double>(figure.round.minCycles);
  const uint32_t overheadRow = OverheadRowOf(record->rows, record->rowCount);
  const bool isOverheadShort = row == overheadRow && c == 0;
  const double overhead = overheadRow == NoOverheadRow || isOverheadShort
                              ? 0
                              : cells[overheadRow * TestCaseCount].rawTicks;
  cell.netTicks = cell.rawTicks - overhead;
  cell.result = figure.round.lastResult;
  cell.reference = ReferenceFind(1, mainText, testCase.pattern);
  cell.wrong = figure.wrong;
  cell.iterations = cell.batches = RepetitionCountFor(mainText, corpusText);
  cell.callsPerBatch = 1;
}

// The stops of the default table into every round of the record: a stopped row has no figures
// from its stop on, in any round.
void RecordDefaultStops(const DefaultTable& table, RunRecord* record) {
  for (uint32_t row = 0; row < table.faultedAt.size(); ++row) {
    const uint32_t at = table.faultedAt[row];
    if (at == TestCaseCount) continue;
    record->anyFault = true;
    for (std::vector<CellRecord>& cells : record->rounds)
      for (uint32_t later = at; later < TestCaseCount; ++later) {
        CellRecord& cell = cells[row * TestCaseCount + later];
        cell = CellRecord{};
        cell.measured = cell.fault = true;
        cell.stop = table.stoppedBy[row];
        cell.stopCase = at;
        cell.stopReason = table.stopReasons[row];
      }
  }
}

// The end of a default row: the features it lacks, its stop, or its row sum.
void PrintDefaultRowEnd(const ReportPrinter& printer, const DefaultTable& table, uint32_t row) {
  if (table.missing[row] != 0)
    PrintMissingFeatureCells(MissingFeatureMarker(table.missing[row]));
  else if (table.faultedAt[row] != TestCaseCount)
    PrintStopCells(printer, StopMarker(table.stoppedBy[row]));
  else
    EndRow(printer);
}

void PrintDefaultCell(ReportPrinter* printer, const DefaultTable& table, uint32_t row, uint32_t c,
                      const char* corpusText) {
  const DefaultCellFigure& cell = table.Cell(row, c);
  const TestCaseRow& testCase = TestCaseTable[c];
  PrintCaseCell(printer, cell.smallest, cell.shown, MainTextOf(testCase, corpusText),
                testCase.pattern);
}

// The default table, once measured.
void PrintDefaultRows(ReportPrinter* printer, const DefaultTable& table, const CandidateRow* rows,
                      uint32_t rowCount, const bool* wanted, const char* corpusText) {
  for (uint32_t row = 0; row < rowCount; ++row) {
    if (!RowWanted(wanted, row)) continue;
    BeginRow(printer, rows[row]);
    if (table.missing[row] == 0)
      for (uint32_t c = 0; c < table.faultedAt[row]; ++c)
        PrintDefaultCell(printer, table, row, c, corpusText);
    PrintDefaultRowEnd(*printer, table, row);
  }
}

// The default table: the minimum of single calls. One round is printed cell by cell as it is
// measured; several are printed once measured, each cell the smallest of the rounds' minimums,
// with a progress line while they run.
void RunDefaultTable(ReportPrinter* printer, const RunSettings& settings, const bool* wanted,
                     const platform::CodeSlot& slot, const CandidateRow* rows, uint32_t rowCount,
                     const char* corpusText, RunRecord* record) {
  const uint32_t rounds = settings.repetitions;
  const bool printAsMeasured = rounds == 1;
  ProgressLine progress(!printAsMeasured && platform::ErrorIsTerminal());
  DefaultTable table = EmptyDefaultTable(rows, rowCount);
  uint32_t round = 0;
  const DefaultWatch watch = [&](DefaultStep step, uint32_t row, uint32_t c) {
    switch (step) {
      case DefaultStep::RowStarts:
        if (printAsMeasured) BeginRow(printer, rows[row]);
        if (table.missing[row] == 0) progress.Show(round, rounds, rows[row].label);
        break;
      case DefaultStep::CellMeasured:
        if (printAsMeasured) PrintDefaultCell(printer, table, row, c, corpusText);
        RecordDefaultCell(record, round, row, c, table.Cell(row, c), corpusText);
        break;
      case DefaultStep::RowStops:
        progress.Clear();
        break;
      case DefaultStep::RowEnds:
        if (printAsMeasured) PrintDefaultRowEnd(*printer, table, row);
        break;
    }
  };
  if (printAsMeasured) PrintReportHeader();
  for (; round < rounds; ++round)
    MeasureDefaultRound(slot, rows, rowCount, wanted, corpusText, round, &table, watch);
  RecordDefaultStops(table, record);
  if (printAsMeasured) return;
  progress.Clear();
  PrintReportHeader();
  PrintDefaultRows(printer, table, rows, rowCount, wanted, corpusText);
}

// The precise table of one round into the record.
void RecordPreciseRound(const PreciseTable& table, uint32_t round, const char* corpusText,
                        RunRecord* record) {
  const uint32_t overheadRow = OverheadRowOf(record->rows, record->rowCount);
  const PreciseSetup& s = table.setup;
  for (uint32_t row = 0; row < record->rowCount; ++row)
    for (uint32_t c = 0; c < TestCaseCount; ++c) {
      const PreciseCellFigure& figure = table.Cell(row, c);
      if (!figure.measured) continue;
      CellRecord& cell = record->rounds[round][row * TestCaseCount + c];
      if (c >= table.faultedAt[row]) {
        cell.measured = cell.fault = true;
        cell.stop = table.stoppedBy[row];
        cell.stopCase = table.faultedAt[row];
        cell.stopReason = table.stopReasons[row];
        record->anyFault = true;
        continue;
      }
      const TestCaseRow& testCase = TestCaseTable[c];
      const char* mainText = MainTextOf(testCase, corpusText);
      cell.measured = true;
      // The table's figure; in ticks, or core cycles where the hardware counter counts them.
      const double net = NetPreciseFigure(table, row, c, overheadRow);
      const double tableRaw = figure.figure.perCall;
      const double slope = s.ruler.valid ? s.ruler.ticksPerCycle : 0;
      // A raw figure in ticks: counted in core cycles by the hardware counter, by the slope.
      const auto rawInTicks = [&](double perCall) {
        return s.hardwareCycles ? perCall * slope : perCall;
      };
      cell.rawTicks = rawInTicks(tableRaw);
      if (s.hardwareCycles) {
        cell.cycles = net, cell.hasCycles = true;
        cell.netTicks = net * slope;
      } else {
        const bool inCycles = s.cycles && s.ruler.valid;
        cell.netTicks = inCycles ? net * slope : net;
        cell.hasCycles = s.ruler.valid;
        cell.cycles = s.ruler.valid ? cell.netTicks / slope : 0;
      }
      cell.result = figure.figure.result;
      cell.reference = ReferenceFind(1, mainText, testCase.pattern);
      cell.wrong = !(record->rows[row].isOverhead ||
                     (figure.figure.everyCallAgreed &&
                      ResultIsRight(figure.figure.result, mainText, testCase.pattern)));
      cell.iterations = uint64_t{figure.figure.callsPerBatch} * figure.figure.batches;
      cell.callsPerBatch = figure.figure.callsPerBatch;
      cell.batches = figure.figure.batches;
      cell.hasSettling = true;
      cell.settled = ShownSettled(table, row, c, overheadRow);
      cell.figureSettled = figure.settling.settled;
      cell.settledRounds = figure.settling.rounds;
      cell.settlingSpreadTicks = figure.settling.spread;
      // Those that gave a figure, in ticks as raw_ticks.
      for (const double perCall : figure.settling.placementPerCall)
        if (!std::isnan(perCall)) cell.placementTicks.push_back(rawInTicks(perCall));
      cell.placementsDisagree = figure.settling.placementsDisagree;
    }
  SettlingRecord settling;
  settling.rounds = table.rounds;
  settling.roundsSetAside = table.roundsSetAside;
  settling.cellsSettled = SettledCellCount(table, overheadRow, &settling.cells);
  settling.budgetNs = s.budgetNs;
  settling.elapsedNs = table.elapsedNs;
  settling.probeBestTicks = table.probeBest;
  settling.ruler = s.ruler;
  settling.rungTicks.assign(std::begin(table.rung), std::end(table.rung));
  for (const RoundMark& mark : table.roundMarks) {
    settling.probeTicks.push_back(mark.probe);
    settling.processors.push_back(mark.processor);
    settling.setAside.push_back(mark.setAside);
    settling.placements.push_back(mark.placement);
  }
  record->settling.push_back(std::move(settling));
}

// Several precise repetitions as one table: each cell's and each rung's smallest figure of the
// repetitions in which it settled (of all, and unsettled, where it settled in none), a wrong
// answer where any repetition gave one, and the ruler fitted again.
PreciseTable SmallestOf(const std::vector<PreciseTable>& tables) {
  PreciseTable combined = tables[0];
  const auto take = [](Settling* into, double* intoFigure, const Settling& from,
                       double fromFigure) {
    const bool better = from.settled == into->settled ? fromFigure < *intoFigure : from.settled;
    if (!better) return;
    *into = from;
    *intoFigure = fromFigure;
  };
  for (const PreciseTable& table : tables) {
    for (size_t row = 0; row < combined.faultedAt.size(); ++row)
      if (table.faultedAt[row] < combined.faultedAt[row]) {
        combined.faultedAt[row] = table.faultedAt[row];
        combined.stoppedBy[row] = table.stoppedBy[row];
        combined.stopReasons[row] = table.stopReasons[row];
      }
    for (uint32_t i = 0; i < RungCount; ++i)
      take(&combined.rungSettling[i], &combined.rung[i], table.rungSettling[i], table.rung[i]);
    for (size_t k = 0; k < combined.cells.size(); ++k) {
      PreciseCellFigure& into = combined.cells[k];
      const PreciseCellFigure& from = table.cells[k];
      take(&into.settling, &into.figure.perCall, from.settling, from.figure.perCall);
      into.figure.everyCallAgreed = into.figure.everyCallAgreed && from.figure.everyCallAgreed;
    }
  }
  combined.rounds = combined.roundsSetAside = 0;
  combined.elapsedNs = 0;
  for (const PreciseTable& table : tables) {  // the settling line tells of all of them
    combined.rounds += table.rounds;
    combined.roundsSetAside += table.roundsSetAside;
    combined.elapsedNs += table.elapsedNs;
  }
  // The slope held where it held within each repetition, and the repetitions' own slopes agree
  // with the line fitted again as its stretches' would.
  RulerFit& ruler = combined.setup.ruler;
  ruler = FitRuler(combined.rung);
  ruler.slopeSettled = ruler.valid;
  for (const PreciseTable& table : tables) {
    const RulerFit& own = table.setup.ruler;
    ruler.slopeSettled =
        ruler.slopeSettled && own.slopeSettled &&
        std::fabs(own.ticksPerCycle - ruler.ticksPerCycle) <= SlopeAllowance(ruler);
    if (own.stretchSlopes == 0) continue;
    const bool firstSlopes = ruler.stretchSlopes == 0;
    ruler.stretchSlopes += own.stretchSlopes;
    ruler.stretchSlopesOff += own.stretchSlopesOff;  // each from its own line
    ruler.lowestStretchSlope = firstSlopes
                                   ? own.lowestStretchSlope
                                   : std::min(ruler.lowestStretchSlope, own.lowestStretchSlope);
    ruler.highestStretchSlope = firstSlopes
                                    ? own.highestStretchSlope
                                    : std::max(ruler.highestStretchSlope, own.highestStretchSlope);
  }
  return combined;
}

// The precise table: measured whole before anything of it is printed, since its rounds span the
// run.
void RunPreciseTable(ReportPrinter* printer, const RunSettings& settings, const bool* wanted,
                     const platform::CodeSlot& slot, const CandidateRow* rows, uint32_t rowCount,
                     const char* corpusText, RunRecord* record) {
  ProgressLine progress(settings.repetitions > 1 && platform::ErrorIsTerminal());
  std::vector<PreciseTable> tables;
  for (uint32_t round = 0; round < settings.repetitions; ++round) {
    progress.Show(round, settings.repetitions, nullptr);
    tables.push_back(MeasurePreciseTable(slot, settings.cycles, rows, rowCount, wanted, corpusText,
                                         settings.budgetNs, settings.placements));
    RecordPreciseRound(tables.back(), round, corpusText, record);
  }
  progress.Clear();
  const PreciseTable table = tables.size() == 1 ? tables[0] : SmallestOf(tables);
  record->setup = table.setup;
  PrintRulerLines(table.setup);
  const uint32_t overheadRow = OverheadRowOf(rows, rowCount);
  PrintSettlingLine(table, overheadRow);
  PrintReportHeader();
  PrintPreciseRows(printer, table, rows, rowCount, wanted, corpusText);
  uint32_t cells = 0;
  record->anyUnsettled = SettledCellCount(table, overheadRow, &cells) != cells;
}

}  // namespace

int ExitCodeForOutput(const char* what) {
  switch (platform::StandardOutputState()) {
    case platform::OutputState::Intact:
      return 0;
    case platform::OutputState::ReaderGone:
      return ReaderGoneExitCode;
    case platform::OutputState::Failed:
      break;
  }
  platform::ReportProblem((std::string("cannot write the ") + what + " to standard output").c_str(),
                          platform::StandardOutputFailure());
  return ReportNotWrittenExitCode;
}

int RunBenchmark(const char* corpusPath) {
  return RunBenchmarkOn(corpusPath, CandidateTable.data(), CandidateCount);
}

int RunBenchmarkOn(const char* corpusPath, const CandidateRow* rows, uint32_t rowCount) {
  RunSettings settings;
  settings.corpusPath = corpusPath;
  return RunBenchmarkWith(settings, rows, rowCount);
}

int RunBenchmarkWith(const RunSettings& settings, const CandidateRow* rows, uint32_t rowCount) {
  platform::ResetStandardOutputState();
  UseCallTimeFloor(settings.callTimeFloorNs);
  const platform::CodeSlot slot = PrepareCodeSlot();

  PrintProcessor(1);
  ReferencePointerCell = ReferenceFind;

  char* corpusBuffer = nullptr;
  uint32_t corpusBytes = 0;
  const char* why = "";
  platform::FileIdentity corpusIdentity;  // the record is never renamed over it, loaded or not
  const bool loaded = LoadWholeFileSaying(settings.corpusPath.c_str(), &corpusBuffer, &corpusBytes,
                                          &why, &corpusIdentity) == 1 &&
                      corpusBuffer != nullptr;
  const char* corpusText = loaded ? corpusBuffer : Mainstr;  // the very storage, not a copy
  if (!loaded && settings.corpusNamed) {
    const std::string what = "cannot load the corpus " + ShownFileName(settings.corpusPath);
    platform::ReportProblem(what.c_str(),
                            (std::string(why) + "; the built-in text stands in").c_str());
  }

  UseSerialisation(ChooseSerialisation());

  RunRecord record;
  record.precise = settings.precise;
  record.repetitions = settings.repetitions;
  record.setup.cycles = settings.cycles;
  record.setup.budgetNs = settings.budgetNs;
  record.corpusPath = settings.corpusPath;
  record.corpusLoaded = loaded;
  record.corpusText = corpusText;
  record.corpusBytes = corpusBytes;
  record.rows = rows;
  record.rowCount = rowCount;
  record.executable = settings.executable;
  record.rounds.assign(settings.repetitions,
                       std::vector<CellRecord>(size_t{rowCount} * TestCaseCount));

  ReportPrinter printer;
  const std::unique_ptr<bool[]> wanted = WantedRows(settings, rowCount);
  if (settings.precise) {
    RunPreciseTable(&printer, settings, wanted.get(), slot, rows, rowCount, corpusText, &record);
  } else {
    RunDefaultTable(&printer, settings, wanted.get(), slot, rows, rowCount, corpusText, &record);
    if (!settings.recordPath.empty()) {  // the counter, as a precise run measures it
      record.setup.counterStep = MeasureCounterStep();
      record.setup.ticksPerSecond = MeasureTicksPerSecond();
    }
  }
  PrintFooter(corpusText);
  bool recordWritten = true;
  if (!settings.recordPath.empty()) {
    std::string why;
    recordWritten = platform::WriteWholeFile(settings.recordPath.c_str(), RecordJson(record), &why,
                                             &corpusIdentity);
    if (!recordWritten)
      platform::ReportProblem(
          ("cannot write the record to " + ShownFileName(settings.recordPath)).c_str(),
          why.c_str());
  }
  const int code = FinishRun(slot, loaded ? corpusBuffer : nullptr);
  if (code != 0) return code;
  if (!recordWritten) return ReportNotWrittenExitCode;
  if (record.anyFault) return CandidateFaultedExitCode;
  return settings.requireSettled && record.anyUnsettled ? UnsettledExitCode : 0;
}
