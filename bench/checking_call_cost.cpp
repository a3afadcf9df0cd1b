// The checking call costs no timed figure: every cell of the default table measured with and
// without a checking call ahead of its timed runs, alternately in one process, each figure the
// smallest of its trials. Prints both figures per cell and how many cells differ by more than one
// step of the counter; with --precise, the precise figure (MeasurePrecise, ticks per call) and how
// many differ by more than the repeatability limit, the larger of 1 tick and 3%.
//
// Usage: searchbench_checking_call_cost [--precise] [--trials N]   (default 20)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "candidates/contract.h"
#include "harness/builtin_texts.h"
#include "harness/code_slot.h"
#include "harness/guard/checked_call.h"
#include "harness/measure/measure.h"
#include "harness/measure/precise.h"
#include "harness/processor_features.h"
#include "harness/tables.h"
#include "harness/test_cases.h"
#include "platform/platform.h"
#include "text/text.h"

namespace {

constexpr uint32_t DefaultTrials = 20;

double Measured(Candidate entry, const char* mainText, const char* pattern, bool checked,
                bool precise, uint64_t batchSpan) {
  if (checked) CheckedCall(entry, mainText, pattern);
  if (precise) return MeasurePrecise(entry, mainText, pattern, batchSpan).perCall;
  return static_cast<double>(MeasureCase(entry, mainText, pattern, BuiltInRepetitions).minCycles);
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t trials = DefaultTrials;
  bool precise = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--precise") == 0) {
      precise = true;
    } else if (std::strcmp(argv[i], "--trials") == 0 && i + 1 < argc &&
               std::atoi(argv[i + 1]) > 0) {
      trials = static_cast<uint32_t>(std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: searchbench_checking_call_cost [--precise] [--trials N]\n");
      return 64;
    }
  }
  const platform::CodeSlot slot = platform::CreateCodeSlot(SlotSize);
  const auto entry = reinterpret_cast<Candidate>(slot.start);
  ReferencePointerCell = ReferenceFind;
  UseSerialisation(ChooseSerialisation());
  const double step = MeasureCounterStep();
  const auto batchSpan = static_cast<uint64_t>(step * MinBatchSteps + 0.5);
  std::printf("%s figures; trials: %u per cell and way, alternately; counter step %.1f ticks\n",
              precise ? "precise" : "default", trials, step);
  std::printf("%-9s %-9s %9s %9s %6s\n", "row", "case", "without", "with", "diff");
  uint32_t cells = 0, apart = 0;
  for (const CandidateRow& row : CandidateTable) {
    if (MissingFeatures(row.needs) != 0) continue;
    PlaceCandidate(slot, row.entry, AfterPlacing::Serialise);
    for (const TestCaseRow& testCase : TestCaseTable) {
      const char* mainText = testCase.mainText != nullptr ? testCase.mainText : Mainstr;
      PatternLengthCell = TextLength(testCase.pattern);
      double without = INFINITY, with = INFINITY;
      for (uint32_t t = 0; t < trials; ++t) {
        without = std::min(without,
                           Measured(entry, mainText, testCase.pattern, false, precise, batchSpan));
        with =
            std::min(with, Measured(entry, mainText, testCase.pattern, true, precise, batchSpan));
      }
      const double diff = with - without;
      const double limit = precise ? std::max(1.0, 0.03 * without) : step;
      ++cells;
      apart += std::fabs(diff) > limit;
      std::printf("%-9s %-9s %9.1f %9.1f %6.1f\n", row.label, testCase.columnName, without, with,
                  diff);
    }
  }
  std::printf("cells more than %s apart: %u of %u\n",
              precise ? "the larger of 1 tick and 3%" : "one counter step", apart, cells);
  platform::ReleaseCodeSlot(slot);
  return 0;
}
