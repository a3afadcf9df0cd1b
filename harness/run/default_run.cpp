#include "harness/run/default_run.h"

#include <algorithm>

#include "candidates/contract.h"
#include "harness/code_slot.h"
#include "harness/guard/result_check.h"
#include "harness/processor_features.h"
#include "text/text.h"

namespace {

// A round's measurement into its cell: the table keeps the smallest minimum, and a wrong answer
// where any round gave one.
void KeepRound(DefaultCellFigure* cell, const Measurement& m, bool wrong, uint32_t round) {
  cell->round = m;
  cell->wrong = wrong;
  cell->smallest = std::min(cell->smallest, m.minCycles);
  if (round == 0 || wrong) cell->shown = m.lastResult;
}

// One row's cells of one round, up to where its routine stops.
void MeasureRow(const platform::CodeSlot& slot, const CandidateRow& candidate, uint32_t index,
                const char* corpusText, uint32_t round, DefaultTable* table,
                const DefaultWatch& watch) {
  const auto slotEntry = reinterpret_cast<Candidate>(slot.start);
  for (uint32_t c = 0; c < TestCaseCount; ++c) {
    const TestCaseRow& testCase = TestCaseTable[c];
    const char* mainText = MainTextOf(testCase, corpusText);
    PatternLengthCell = TextLength(testCase.pattern);
    const GuardedMeasurement g = MeasureCaseCatchingFaults(
        slotEntry, mainText, testCase.pattern, RepetitionCountFor(mainText, corpusText));
    if (g.outcome.stop != RowStop::None) {  // the stop costs the rest of this row only
      table->faultedAt[index] = c;
      table->stoppedBy[index] = g.outcome.stop;
      table->stopReasons[index] = StopReason(g.outcome);
      watch(DefaultStep::RowStops, index, c);
      ReportRowStop(candidate.label, testCase, g.outcome, slot, corpusText);
      return;
    }
    const Measurement& m = g.measurement;
    const bool wrong =
        !candidate.isOverhead && !ResultIsRight(m.lastResult, mainText, testCase.pattern);
    KeepRound(&table->cells[index * TestCaseCount + c], m, wrong, round);
    watch(DefaultStep::CellMeasured, index, c);
  }
}

}  // namespace

uint32_t RepetitionCountFor(const char* mainText, const char* corpusText) {
  return mainText == corpusText ? CorpusRepetitions : BuiltInRepetitions;
}

DefaultTable EmptyDefaultTable(const CandidateRow* rows, uint32_t rowCount) {
  DefaultTable table;
  table.cells.assign(size_t{rowCount} * TestCaseCount, DefaultCellFigure{});
  table.missing.resize(rowCount);
  for (uint32_t row = 0; row < rowCount; ++row)
    table.missing[row] = MissingFeatures(rows[row].needs);
  table.faultedAt.assign(rowCount, TestCaseCount);
  table.stoppedBy.assign(rowCount, RowStop::None);
  table.stopReasons.assign(rowCount, "");
  return table;
}

void MeasureDefaultRound(const platform::CodeSlot& slot, const CandidateRow* rows,
                         uint32_t rowCount, const bool* wanted, const char* corpusText,
                         uint32_t round, DefaultTable* table, const DefaultWatch& watch) {
  for (uint32_t index = 0; index < rowCount; ++index) {
    // A stopped row is not run again.
    if ((wanted != nullptr && !wanted[index]) || table->faultedAt[index] != TestCaseCount) continue;
    watch(DefaultStep::RowStarts, index, 0);
    // A routine that needs a feature the processor lacks is never copied, let alone called.
    if (table->missing[index] == 0) {
      // Serialised once per copy; the cache is not flushed again.
      PlaceCandidate(slot, rows[index].entry, AfterPlacing::Serialise);
      MeasureRow(slot, rows[index], index, corpusText, round, table, watch);
    }
    watch(DefaultStep::RowEnds, index, 0);
  }
}
