#include "harness/driver.h"

#include "candidates/contract.h"
#include "harness/builtin_texts.h"
#include "harness/fault_guard.h"
#include "harness/measure.h"
#include "harness/processor_features.h"
#include "harness/report.h"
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

}  // namespace

int RunBenchmark(const char* corpusPath) {
  return RunBenchmarkOn(corpusPath, CandidateTable.data(), CandidateCount);
}

int RunBenchmarkOn(const char* corpusPath, const CandidateRow* rows, uint32_t rowCount) {
  ResetReportState();
  platform::ResetStandardOutputState();
  const platform::CodeSlot slot = PrepareCodeSlot();
  const auto slotEntry = reinterpret_cast<Candidate>(slot.start);

  PrintProcessor(1);
  ReferencePointerCell = ReferenceFind;

  char* corpusBuffer = nullptr;
  uint32_t corpusBytes = 0;
  const bool loaded =
      LoadWholeFile(corpusPath, &corpusBuffer, &corpusBytes) == 1 && corpusBuffer != nullptr;
  const char* corpusText = loaded ? corpusBuffer : Mainstr;  // the very storage, not a copy

  UseSerialisation(ChooseSerialisation());

  PrintReportHeader();
  bool anyFault = false;
  for (uint32_t index = 0; index < rowCount; ++index) {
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
    bool faulted = false;
    for (const TestCaseRow& testCase : TestCaseTable) {
      const char* mainText = testCase.mainText != nullptr ? testCase.mainText : corpusText;
      PatternLengthCell = TextLength(testCase.pattern);
      const GuardedMeasurement g = MeasureCaseCatchingFaults(
          slotEntry, mainText, testCase.pattern, RepetitionCountFor(mainText, corpusText));
      faulted = g.faulted;
      if (faulted) {  // the fault costs the rest of this row only
        ReportCandidateFault(candidate.label, testCase, g.fault, slot);
        break;
      }
      const Measurement& m = g.measurement;
      PrintCaseCell(m.minCycles, m.lastResult, mainText, testCase.pattern, index);
    }
    anyFault = anyFault || faulted;
    faulted ? PrintFaultCells() : EndRow();
  }

  PrintFooter(corpusText);
  if (loaded) platform::ReleaseBlock(corpusBuffer);
  platform::ReleaseCodeSlot(slot);
  WaitForKey();  // only where someone can see the prompt
  const int outputCode = ExitCodeForOutput();
  return outputCode == 0 && anyFault ? CandidateFaultedExitCode : outputCode;
}
