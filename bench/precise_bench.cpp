// The precise measurement measured: five runs of the ruler and of every built-in cell, by the
// batches as the program takes them (the fastest of each hundred set aside), by the smallest batch
// of the same runs, and by the other way tried (averaging the single readings of the lowest two
// counter steps), beside the default table's minimum of the same run, and the ruler's slope beside
// a chain of 10,000 dependent adds timed by plain single reads.
//
// Usage: searchbench_precise_bench [--runs N] [--corpus PATH]
// It prints tables; nothing is checked against a figure (the figures are what it is for).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/low_step_average.h"
#include "harness/builtin_texts.h"
#include "harness/code_slot.h"
#include "harness/measure/measure.h"
#include "harness/measure/precise_run.h"
#include "harness/tables.h"
#include "harness/test_cases.h"
#include "platform/cpu_x86.h"
#include "platform/platform.h"
#include "text/text.h"

extern "C" CandidateResult CALLEE_POPS LongAddChain(const char*, const char*);

namespace {

constexpr uint32_t LongChainAdds = 10000;
constexpr uint32_t LongChainCalls = 200;
// The File ratio is taken only of default figures at least this many counter steps long.
constexpr uint32_t RatioMinSteps = 100;

struct Spread {
  double low = INFINITY, high = -INFINITY, sum = 0;
  uint32_t count = 0;
  void Add(double v) { low = std::min(low, v), high = std::max(high, v), sum += v, ++count; }
  double Mean() const { return sum / count; }
  double Range() const { return high - low; }
};

Candidate CopyIn(const platform::CodeSlot& slot, Candidate entry) {
  return PlaceCandidate(slot, entry, AfterPlacing::Serialise);
}

// Ticks per add of the long chain less an empty call, both the minimum of single fenced calls.
double LongChainTicksPerAdd() {
  auto smallest = [](Candidate entry) {
    uint64_t best = UINT64_MAX;
    for (uint32_t i = 0; i < LongChainCalls; ++i) {
      const uint64_t start = cpu::ReadTimeStampCounterFenced();
      entry(Mainstr, Substr1);
      const uint64_t end = cpu::ReadTimeStampCounterFenced();
      best = std::min(best, end - start);
    }
    return static_cast<double>(best);
  };
  platform::RaiseSchedulingPriority();
  const double chain = smallest(LongAddChain);
  const double empty = smallest(OVH);
  platform::RestoreSchedulingPriority();
  return (chain - empty) / LongChainAdds;
}

const char* CaseName(uint32_t c) {
  static const char* const Names[] = {"Short",      "Medium",     "HighAnsi",
                                      "MisMatch_b", "MisMatch_x", "File"};
  return Names[c];
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t runs = 5;
  const char* corpusPath = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = static_cast<uint32_t>(std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--corpus") == 0 && i + 1 < argc) {
      corpusPath = argv[++i];
    } else {
      std::fprintf(stderr, "usage: searchbench_precise_bench [--runs N] [--corpus PATH]\n");
      return 64;
    }
  }
  ReferencePointerCell = ReferenceFind;
  char* corpus = nullptr;
  uint32_t corpusBytes = 0;
  const char* corpusText = Mainstr;
  if (corpusPath != nullptr && LoadWholeFile(corpusPath, &corpus, &corpusBytes) == 1)
    corpusText = corpus;
  UseSerialisation(ChooseSerialisation());
  const platform::CodeSlot slot = platform::CreateCodeSlot(SlotSize);
  const CandidateRow* rows = BuiltInCandidates;
  constexpr uint32_t rowCount = BuiltInCandidateCount;
  constexpr uint32_t overheadRow = OverheadRowOf(BuiltInCandidates, rowCount);

  std::vector<Spread> batchRung(RungCount), lowRung(RungCount);
  Spread batchSlope, lowSlope, chainSlope, batchResidual, lowResidual;
  std::vector<Spread> batchCell(rowCount * TestCaseCount), smallestCell(rowCount * TestCaseCount),
      lowCell(rowCount * TestCaseCount), defaultCell(rowCount * TestCaseCount);
  // Each row's File figures, precise and default, of every run whose default figure spans
  // RatioMinSteps: the ratios of the same run, and to the row's lowest default minimum.
  std::vector<std::vector<double>> preciseFile(rowCount), defaultFile(rowCount);

  for (uint32_t run = 0; run < runs; ++run) {
    // The program's way, as a precise run does it.
    const PreciseTable table =
        MeasurePreciseTable(slot, false, rows, rowCount, nullptr, corpusText);
    PreciseTable smallest = table;  // the same batches, figures from the smallest of each cell
    for (PreciseCellFigure& cell : smallest.cells)
      cell.figure.perCall = cell.figure.perCallOfSmallest;
    for (uint32_t i = 0; i < RungCount; ++i)
      batchRung[i].Add(table.rung[i]);
    batchSlope.Add(table.setup.ruler.ticksPerCycle);
    batchResidual.Add(table.setup.ruler.largestResidualCycles);
    for (uint32_t r = 0; r < rowCount; ++r)
      for (uint32_t c = 0; c < TestCaseCount; ++c) {
        batchCell[r * TestCaseCount + c].Add(NetPreciseFigure(table, r, c, overheadRow));
        smallestCell[r * TestCaseCount + c].Add(NetPreciseFigure(smallest, r, c, overheadRow));
      }

    // The other way: the lowest two steps of single readings.
    double lowRungs[RungCount];
    for (uint32_t i = 0; i < RungCount; ++i) {
      lowRungs[i] = MeasureLowStepAverage(CopyIn(slot, RulerTable[i].entry), Mainstr, Substr1,
                                          table.setup.counterStep)
                        .perCall;
      lowRung[i].Add(lowRungs[i]);
    }
    const RulerFit lowFit = FitRuler(lowRungs);
    lowSlope.Add(lowFit.ticksPerCycle);
    lowResidual.Add(lowFit.largestResidualCycles);
    double lowOverhead[TestCaseCount] = {};
    double defaultOverhead = 0;
    for (uint32_t r = 0; r < rowCount; ++r) {
      const Candidate entry = CopyIn(slot, rows[r].entry);
      for (uint32_t c = 0; c < TestCaseCount; ++c) {
        const TestCaseRow& t = TestCaseTable[c];
        const char* mainText = t.mainText != nullptr ? t.mainText : corpusText;
        PatternLengthCell = TextLength(t.pattern);
        const double low =
            MeasureLowStepAverage(entry, mainText, t.pattern, table.setup.counterStep).perCall;
        if (r == overheadRow) lowOverhead[c] = low;
        lowCell[r * TestCaseCount + c].Add(
            low - (r == overheadRow ? (c == 0 ? 0 : lowOverhead[0]) : lowOverhead[c]));
        // The default table's figure: the minimum of single calls less the overhead's Short.
        const Measurement m =
            MeasureCase(entry, mainText, t.pattern,
                        mainText == corpusText ? CorpusRepetitions : BuiltInRepetitions);
        const double minimum = static_cast<double>(m.minCycles);
        if (r == overheadRow && c == 0) defaultOverhead = minimum;
        const double net = r == overheadRow && c == 0 ? minimum : minimum - defaultOverhead;
        defaultCell[r * TestCaseCount + c].Add(net);
        // A ratio to a figure rounded down to a counter step says something only where the figure
        // spans many steps: the File cells of a real corpus, not of the built-in text.
        if (c == TestCaseCount - 1 && r != 0 && net >= RatioMinSteps * table.setup.counterStep) {
          preciseFile[r].push_back(NetPreciseFigure(table, r, c, overheadRow));
          defaultFile[r].push_back(net);
        }
      }
    }
    chainSlope.Add(LongChainTicksPerAdd());
    std::fprintf(stderr, "run %u of %u done (%u rounds)\n", run + 1, runs, table.rounds);
  }

  std::printf("Ruler, %u runs: ticks per call of each rung (mean, and max - min over the runs)\n",
              runs);
  std::printf("%6s %18s %18s\n", "adds", "batches", "lowest two steps");
  for (uint32_t i = 0; i < RungCount; ++i)
    std::printf("%6u %10.2f %7.2f %10.2f %7.2f\n", RulerTable[i].adds, batchRung[i].Mean(),
                batchRung[i].Range(), lowRung[i].Mean(), lowRung[i].Range());
  std::printf(
      "slope, ticks per core cycle: batches %.4f (%.4f to %.4f), largest residual %.2f "
      "cycles; lowest two steps %.4f (%.4f to %.4f), largest residual %.2f cycles\n",
      batchSlope.Mean(), batchSlope.low, batchSlope.high, batchResidual.high, lowSlope.Mean(),
      lowSlope.low, lowSlope.high, lowResidual.high);
  std::printf(
      "10,000 dependent adds by single reads: %.4f ticks per add (%.4f to %.4f); the "
      "batches' slope differs by %.2f%%\n\n",
      chainSlope.Mean(), chainSlope.low, chainSlope.high,
      100 * (batchSlope.Mean() - chainSlope.Mean()) / chainSlope.Mean());

  std::printf(
      "Cells, %u runs, net ticks: batches mean (spread), smallest batch mean (spread), lowest "
      "two steps mean (spread), default minimum mean (spread)\n",
      runs);
  for (uint32_t r = 0; r < rowCount; ++r) {
    double worstBatch = 0, worstSmallest = 0, worstLow = 0;
    for (uint32_t c = 0; c < TestCaseCount; ++c) {
      const Spread& b = batchCell[r * TestCaseCount + c];
      const Spread& s = smallestCell[r * TestCaseCount + c];
      const Spread& l = lowCell[r * TestCaseCount + c];
      const Spread& d = defaultCell[r * TestCaseCount + c];
      std::printf("%-8s %-10s %10.1f (%6.1f) %10.1f (%6.1f) %10.1f (%6.1f) %10.0f (%6.0f)\n",
                  rows[r].label, CaseName(c), b.Mean(), b.Range(), s.Mean(), s.Range(), l.Mean(),
                  l.Range(), d.Mean(), d.Range());
      const auto against = [](const Spread& x) {
        return x.Range() / std::max(1.0, 0.03 * std::fabs(x.Mean()));
      };
      if (c + 1 < TestCaseCount) {
        worstBatch = std::max(worstBatch, against(b));
        worstSmallest = std::max(worstSmallest, against(s));
        worstLow = std::max(worstLow, against(l));
      }
    }
    std::printf(
        "%-8s largest spread of a built-in cell against max(1 tick, 3%%): batches %.2f, "
        "smallest batch %.2f, lowest two steps %.2f\n",
        rows[r].label, worstBatch, worstSmallest, worstLow);
  }
  // A default minimum from 50 calls back to back reads high when the host is busy for the
  // while; the lowest of the runs is the default measurement's best figure of the row.
  Spread toSameRun, toLowest;
  for (uint32_t r = 0; r < rowCount; ++r) {
    if (defaultFile[r].empty()) continue;
    const double lowest = *std::min_element(defaultFile[r].begin(), defaultFile[r].end());
    for (size_t run = 0; run < preciseFile[r].size(); ++run) {
      toSameRun.Add(preciseFile[r][run] / defaultFile[r][run]);
      toLowest.Add(preciseFile[r][run] / lowest);
    }
  }
  if (toSameRun.count != 0) {
    std::printf("File: precise figure / default minimum, every row and run: %.3f to %.3f\n",
                toSameRun.low, toSameRun.high);
    std::printf(
        "File: precise figure / the row's lowest default minimum of the runs, every row and run: "
        "%.3f to %.3f\n",
        toLowest.low, toLowest.high);
  } else {
    std::printf("File: no default figure spans %u counter steps (the built-in text): no ratio\n",
                RatioMinSteps);
  }
  platform::ReleaseCodeSlot(slot);
  if (corpus != nullptr) platform::ReleaseBlock(corpus);
  return 0;
}
