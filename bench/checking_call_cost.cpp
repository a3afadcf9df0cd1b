// The checking call costs no timed figure: every cell of the default table measured with and
// without a checking call ahead of its timed runs, alternately in one process, each figure the
// smallest of its trials. Prints both figures per cell and how many cells differ by more than one
// step of the counter.
//
// Usage: searchbench_checking_call_cost [--trials N]   (default 20)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "candidates/contract.h"
#include "harness/builtin_texts.h"
#include "harness/checked_call.h"
#include "harness/measure.h"
#include "harness/precise.h"
#include "harness/processor_features.h"
#include "harness/tables.h"
#include "harness/test_cases.h"
#include "platform/cpu_x86.h"
#include "platform/platform.h"
#include "text/text.h"

namespace {

constexpr uint32_t DefaultTrials = 20;

uint64_t Measured(Candidate entry, const char* mainText, const char* pattern, bool checked) {
  if (checked) CheckedCall(entry, mainText, pattern);
  return MeasureCase(entry, mainText, pattern, BuiltInRepetitions).minCycles;
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t trials = DefaultTrials;
  if (argc == 3 && std::strcmp(argv[1], "--trials") == 0 && std::atoi(argv[2]) > 0) {
    trials = static_cast<uint32_t>(std::atoi(argv[2]));
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: searchbench_checking_call_cost [--trials N]\n");
    return 64;
  }
  const platform::CodeSlot slot = platform::CreateCodeSlot(SlotSize);
  const auto entry = reinterpret_cast<Candidate>(slot.start);
  ReferencePointerCell = ReferenceFind;
  UseSerialisation(ChooseSerialisation());
  const double step = MeasureCounterStep();
  std::printf("trials: %u per cell and way, alternately; counter step %.1f ticks\n", trials, step);
  std::printf("%-9s %-9s %9s %9s %6s\n", "row", "case", "without", "with", "diff");
  uint32_t cells = 0, apart = 0;
  for (const CandidateRow& row : CandidateTable) {
    if (MissingFeatures(row.needs) != 0) continue;
    platform::CopyIntoCodeSlot(slot, reinterpret_cast<const unsigned char*>(row.entry), SlotSize);
    cpu::SerialiseWithIdentify();
    for (const TestCaseRow& testCase : TestCaseTable) {
      const char* mainText = testCase.mainText != nullptr ? testCase.mainText : Mainstr;
      PatternLengthCell = TextLength(testCase.pattern);
      uint64_t without = UINT64_MAX, with = UINT64_MAX;
      for (uint32_t t = 0; t < trials; ++t) {
        without = std::min(without, Measured(entry, mainText, testCase.pattern, false));
        with = std::min(with, Measured(entry, mainText, testCase.pattern, true));
      }
      const auto diff = static_cast<int64_t>(with) - static_cast<int64_t>(without);
      ++cells;
      apart += static_cast<double>(diff < 0 ? -diff : diff) > step;
      std::printf("%-9s %-9s %9llu %9llu %6lld\n", row.label, testCase.columnName,
                  static_cast<unsigned long long>(without), static_cast<unsigned long long>(with),
                  static_cast<long long>(diff));
    }
  }
  std::printf("cells more than one counter step apart: %u of %u\n", apart, cells);
  platform::ReleaseCodeSlot(slot);
  return 0;
}
