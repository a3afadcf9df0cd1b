#include "harness/driver.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "candidates/contract.h"
#include "harness/builtin_texts.h"
#include "harness/measure.h"
#include "harness/precise_run.h"
#include "harness/processor_features.h"
#include "harness/report.h"
#include "harness/result_check.h"
#include "harness/tables.h"
#include "harness/test_cases.h"
#include "platform/cpu_x86.h"
#include "platform/platform.h"
#include "text/text.h"

uint32_t RepetitionCountFor(const char* mainText, const char* corpusText) {
  return mainText == corpusText ? CorpusRepetitions : BuiltInRepetitions;
}

namespace {

// The slot is made and tried before anything is printed: copied into, made executable and run
// with the overhead routine. Where the system refuses, the program ends with one line of its
// own, not in the middle of the report.
platform::CodeSlot PrepareCodeSlot() {
  const platform::CodeSlot slot = platform::CreateCodeSlot(SlotSize);
  platform::CopyIntoCodeSlot(slot, reinterpret_cast<const unsigned char*>(OVH), SlotSize);
  platform::FlushInstructionCache(slot.start, SlotSize);
  reinterpret_cast<Candidate>(slot.start)(Mainstr, Substr1);
  return slot;
}

int ExitCodeForOutput() {
  switch (platform::StandardOutputState()) {
    case platform::OutputState::Intact:
      return 0;
    case platform::OutputState::ReaderGone:
      return ReaderGoneExitCode;
    case platform::OutputState::Failed:
      break;
  }
  platform::ReportProblem("cannot write the report to standard output",
                          platform::StandardOutputFailure());
  return ReportNotWrittenExitCode;
}

// The precise table, once measured: the ruler's lines, then the rows as the default table
// shows them, each figure with one decimal.
void PrintPreciseRows(const PreciseTable& table, const CandidateRow* rows, uint32_t rowCount,
                      const bool* onlyRows, const char* corpusText) {
  const uint32_t overheadRow = OverheadRowOf(rows, rowCount);
  for (uint32_t index = 0; index < rowCount; ++index) {
    if (onlyRows != nullptr && !onlyRows[index]) continue;
    BeginRow(rows[index].label, index);
    if (const uint32_t missing = MissingFeatures(rows[index].needs); missing != 0) {
      PrintMissingFeatureCells(MissingFeatureMarker(missing));
      continue;
    }
    for (uint32_t c = 0; c < TestCaseCount; ++c) {
      const TestCaseRow& testCase = TestCaseTable[c];
      const char* mainText = testCase.mainText != nullptr ? testCase.mainText : corpusText;
      const PreciseFigure& figure = table.Cell(index, c).figure;
      // The overhead row is exempt by its index, whatever it returns, as in the default table.
      const bool right =
          index == 0 || (figure.everyCallAgreed &&
                         ResultIsRight(figure.result, mainText, testCase.pattern, index));
      PrintPreciseCell(std::llround(NetPreciseFigure(table, index, c, overheadRow) * 10), right);
    }
    EndPreciseRow();
  }
}

// The footer, the release of the corpus and the slot, and the key wait.
int FinishRun(const platform::CodeSlot& slot, const char* corpusText, char* corpusBuffer) {
  PrintFooter(corpusText);
  if (corpusBuffer != nullptr) platform::ReleaseBlock(corpusBuffer);
  platform::ReleaseCodeSlot(slot);
  WaitForKey();  // only where someone can see the prompt
  return ExitCodeForOutput();
}

}  // namespace

int RunBenchmark(const char* corpusPath) {
  return RunBenchmarkOn(corpusPath, CandidateTable.data(), CandidateCount);
}

int RunBenchmarkOn(const char* corpusPath, const CandidateRow* rows, uint32_t rowCount) {
  RunSettings settings;
  settings.corpusPath = corpusPath;
  return RunBenchmarkWith(settings, rows, rowCount);
}

int RunBenchmarkWith(const RunSettings& settings, const CandidateRow* rows, uint32_t rowCount) {
  ResetReportState();
  platform::ResetStandardOutputState();
  const platform::CodeSlot slot = PrepareCodeSlot();
  const auto slotEntry = reinterpret_cast<Candidate>(slot.start);

  PrintProcessor(1);
  ReferencePointerCell = ReferenceFind;

  char* corpusBuffer = nullptr;
  uint32_t corpusBytes = 0;
  const char* why = "";
  const bool loaded =
      LoadWholeFileSaying(settings.corpusPath, &corpusBuffer, &corpusBytes, &why) == 1 &&
      corpusBuffer != nullptr;
  const char* corpusText = loaded ? corpusBuffer : Mainstr;  // the very storage, not a copy
  if (!loaded && settings.corpusNamed) {
    const std::string what = std::string("cannot load the corpus ") + settings.corpusPath;
    platform::ReportProblem(what.c_str(),
                            (std::string(why) + "; the built-in text stands in").c_str());
  }

  UseSerialisation(ChooseSerialisation());

  if (settings.precise) {
    // Measured whole before anything of the table is printed: the rounds span the run.
    const PreciseTable table =
        MeasurePreciseTable(slot, settings.cycles, rows, rowCount, settings.onlyRows, corpusText);
    PrintRulerLines(table.setup);
    PrintReportHeader();
    PrintPreciseRows(table, rows, rowCount, settings.onlyRows, corpusText);
    return FinishRun(slot, corpusText, loaded ? corpusBuffer : nullptr);
  }

  PrintReportHeader();
  for (uint32_t index = 0; index < rowCount; ++index) {
    if (settings.onlyRows != nullptr && !settings.onlyRows[index]) continue;
    const CandidateRow& candidate = rows[index];
    BeginRow(candidate.label, index);
    // A routine that needs a feature the processor lacks is never copied, let alone called.
    if (const uint32_t missing = MissingFeatures(candidate.needs); missing != 0) {
      PrintMissingFeatureCells(MissingFeatureMarker(missing));
      continue;
    }
    platform::CopyIntoCodeSlot(slot, reinterpret_cast<const unsigned char*>(candidate.entry),
                               SlotSize);
    cpu::SerialiseWithIdentify();  // once per copy; the cache is not flushed again
    for (const TestCaseRow& testCase : TestCaseTable) {
      const char* mainText = testCase.mainText != nullptr ? testCase.mainText : corpusText;
      PatternLengthCell = TextLength(testCase.pattern);
      const Measurement m = MeasureCase(slotEntry, mainText, testCase.pattern,
                                        RepetitionCountFor(mainText, corpusText));
      PrintCaseCell(m.minCycles, m.lastResult, mainText, testCase.pattern, index);
    }
    EndRow();
  }

  return FinishRun(slot, corpusText, loaded ? corpusBuffer : nullptr);
}
