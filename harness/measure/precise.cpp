#include "harness/measure/precise.h"

#include <algorithm>
#include <vector>

#include "harness/measure/batch_of_calls.h"
#include "platform/cpu_x86.h"
#include "platform/platform.h"

namespace {

// The hardware cycle counter once opened, and the test seam's stand-in.
platform::CycleCounter CoreCycles{0, 64};
bool CoreCyclesOpen = false;
bool SeamInUse = false;
bool SeamAvailable = false;
uint64_t (*SeamRead)() = nullptr;

uint64_t (*TickSeamRead)() = nullptr;

struct TickCounter {
  static uint64_t Read() {
    if (TickSeamRead != nullptr) {
      cpu::LoadFence();
      const uint64_t value = TickSeamRead();
      cpu::LoadFence();
      return value;
    }
    return cpu::ReadTimeStampCounterFenced();
  }
  static uint64_t Span(uint64_t start, uint64_t end) { return end - start; }
};
struct CoreCycleCounter {
  static uint64_t Read() {
    cpu::LoadFence();
    const uint64_t value = cpu::ReadPerformanceCounter(CoreCycles.index);
    cpu::LoadFence();
    return value;
  }
  // The counter is narrower than 64 bits: the difference is taken within its width.
  static uint64_t Span(uint64_t start, uint64_t end) {
    const uint64_t mask =
        CoreCycles.widthBits >= 64 ? ~uint64_t{0} : (uint64_t{1} << CoreCycles.widthBits) - 1;
    return (end - start) & mask;
  }
};
struct SeamCounter {
  static uint64_t Read() {
    cpu::LoadFence();
    const uint64_t value = SeamRead();
    cpu::LoadFence();
    return value;
  }
  static uint64_t Span(uint64_t start, uint64_t end) { return end - start; }
};

// K back-to-back calls between two readings (BatchOfCalls: a load fence after each call, then the
// spacer chain). Every result is compared with the first call's.
template <class Counter>
uint64_t Batch(Candidate entry, const char* mainText, const char* pattern, uint32_t calls,
               CandidateResult expected, CandidateResult* differences) {
  const uint64_t start = Counter::Read();
  const CandidateResult differ = BatchOfCalls(entry, mainText, pattern, calls, expected);
  const uint64_t end = Counter::Read();
  *differences |= differ;
  return Counter::Span(start, end);
}

// The span of a batch of no calls: the two readings' own share of every batch, which comes off
// each batch before it is divided by its calls, so that figures of cells with different K agree.
// The smallest of EmptyBatches.
template <class Counter>
uint64_t EmptyBatchSpan(Candidate entry, const char* mainText, const char* pattern) {
  CandidateResult unused = 0;
  uint64_t smallest = UINT64_MAX;
  for (uint32_t i = 0; i < EmptyBatches; ++i)
    smallest = std::min(smallest, Batch<Counter>(entry, mainText, pattern, 0, 0, &unused));
  return smallest;
}

template <class Counter>
PreciseFigure Calibrate(Candidate entry, const char* mainText, const char* pattern,
                        uint64_t batchSpan) {
  PreciseFigure figure{};
  figure.result = entry(mainText, pattern);
  figure.emptyBatch = EmptyBatchSpan<Counter>(entry, mainText, pattern);
  CandidateResult differences = 0;
  // Each K is timed twice and the shorter counts: one batch stretched by an interruption would
  // otherwise end the doubling early, and the cell would be timed with half its K or less.
  const auto shorter = [&](uint32_t calls) {
    const uint64_t first =
        Batch<Counter>(entry, mainText, pattern, calls, figure.result, &differences);
    return std::min(first,
                    Batch<Counter>(entry, mainText, pattern, calls, figure.result, &differences));
  };
  uint32_t calls = 1;
  while (calls < MaxCallsPerBatch && shorter(calls) < batchSpan)
    calls *= 2;
  figure.callsPerBatch = calls;
  figure.everyCallAgreed = differences == 0;
  return figure;
}

// Puts a batch's span among the figure's lowest, which stay in ascending order.
void KeepIfLow(PreciseFigure* figure, uint64_t span) {
  uint32_t at = std::min(figure->batches, KeptBatches);
  if (at == KeptBatches) {
    if (span >= figure->lowestBatches[KeptBatches - 1]) return;
    --at;
  }
  for (; at > 0 && figure->lowestBatches[at - 1] > span; --at)
    figure->lowestBatches[at] = figure->lowestBatches[at - 1];
  figure->lowestBatches[at] = span;
}

double PerCall(const PreciseFigure& figure, uint64_t span) {
  const uint64_t calls = span > figure.emptyBatch ? span - figure.emptyBatch : 0;
  return static_cast<double>(calls) / figure.callsPerBatch;
}

template <class Counter>
void AddBatches(PreciseFigure* figure, Candidate entry, const char* mainText, const char* pattern,
                uint32_t batches, uint64_t* spans) {
  CandidateResult differences = 0;
  // Untimed batches first, at least WarmUpCalls calls: in a round the other rows ran just
  // before, and the caches, the prefetchers and the branch predictors hold their state.
  const uint32_t calls = std::max<uint32_t>(figure->callsPerBatch, 1);
  for (uint32_t warm = 0; warm < (WarmUpCalls + calls - 1) / calls; ++warm)
    Batch<Counter>(entry, mainText, pattern, figure->callsPerBatch, figure->result, &differences);
  for (uint32_t b = 0; b < batches; ++b) {
    const uint64_t span = Batch<Counter>(entry, mainText, pattern, figure->callsPerBatch,
                                         figure->result, &differences);
    KeepIfLow(figure, span);
    if (spans != nullptr) spans[b] = span;
    ++figure->batches;
  }
  figure->everyCallAgreed = figure->everyCallAgreed && differences == 0;
  if (figure->batches == 0) return;
  const uint32_t kept = std::min(figure->batches, KeptBatches);
  const uint32_t at = std::min(figure->batches / BatchesPerSetAside, kept - 1);
  figure->perCall = PerCall(*figure, figure->lowestBatches[at]);
  figure->perCallOfSmallest = PerCall(*figure, figure->lowestBatches[0]);
}

}  // namespace

namespace {

// The differences of back-to-back unfenced reads, the fastest reads there are.
void ProbeSteps(uint64_t differences[StepProbeReads]) {
  uint64_t previous = cpu::ReadTimeStampCounter();
  for (uint32_t i = 0; i < StepProbeReads; ++i) {
    const uint64_t now = cpu::ReadTimeStampCounter();
    differences[i] = now - previous;
    previous = now;
  }
}

}  // namespace

double CounterStepOf(const uint64_t* differences, uint32_t count) {
  // The most frequent non-zero difference.
  std::vector<uint64_t> sorted(differences, differences + count);
  std::sort(sorted.begin(), sorted.end());
  uint64_t step = 0;
  size_t most = 0;
  for (size_t at = 0; at < sorted.size();) {
    size_t end = at;
    while (end < sorted.size() && sorted[end] == sorted[at])
      ++end;
    if (sorted[at] != 0 && end - at > most) step = sorted[at], most = end - at;
    at = end;
  }
  if (step == 0) return 1;
  uint64_t sum = 0, near = 0;
  for (const uint64_t d : sorted)
    if (d + step / 2 >= step && d <= step + step / 2) sum += d, ++near;
  return static_cast<double>(sum) / static_cast<double>(near);
}

double MeasureCounterStep() {
  static uint64_t differences[StepProbeReads];
  ProbeSteps(differences);
  return CounterStepOf(differences, StepProbeReads);
}

double MeasureTicksPerSecond() {
  const uint64_t startNs = platform::MonotonicNanoseconds();
  const uint64_t startTicks = cpu::ReadTimeStampCounterFenced();
  uint64_t nowNs;
  do {
    nowNs = platform::MonotonicNanoseconds();
  } while (nowNs - startNs < RateProbeNanoseconds);
  const uint64_t ticks = cpu::ReadTimeStampCounterFenced() - startTicks;
  return static_cast<double>(ticks) * 1e9 / static_cast<double>(nowNs - startNs);
}

PreciseFigure CalibratePrecise(Candidate entry, const char* mainText, const char* pattern,
                               uint64_t batchSpan, PreciseCounter counter) {
  if (counter == PreciseCounter::Ticks)
    return Calibrate<TickCounter>(entry, mainText, pattern, batchSpan);
  if (SeamInUse) return Calibrate<SeamCounter>(entry, mainText, pattern, batchSpan);
  return Calibrate<CoreCycleCounter>(entry, mainText, pattern, batchSpan);
}

void AddPreciseBatches(PreciseFigure* figure, Candidate entry, const char* mainText,
                       const char* pattern, uint32_t batches, PreciseCounter counter,
                       uint64_t* spans) {
  if (counter == PreciseCounter::Ticks)
    AddBatches<TickCounter>(figure, entry, mainText, pattern, batches, spans);
  else if (SeamInUse)
    AddBatches<SeamCounter>(figure, entry, mainText, pattern, batches, spans);
  else
    AddBatches<CoreCycleCounter>(figure, entry, mainText, pattern, batches, spans);
}

PreciseFigure MeasurePrecise(Candidate entry, const char* mainText, const char* pattern,
                             uint64_t batchSpan, PreciseCounter counter) {
  platform::RaiseSchedulingPriority();
  platform::YieldTimeSlice();
  PreciseFigure figure = CalibratePrecise(entry, mainText, pattern, batchSpan, counter);
  AddPreciseBatches(&figure, entry, mainText, pattern, BatchCount, counter);
  platform::RestoreSchedulingPriority();
  platform::YieldTimeSlice();
  return figure;
}

bool OpenCoreCycleCounter(const char** whyNot) {
  if (SeamInUse) {
    if (!SeamAvailable) *whyNot = "the system shows no performance-counter unit";
    return SeamAvailable;
  }
  if (CoreCyclesOpen) return true;
  CoreCyclesOpen = platform::OpenCycleCounter(&CoreCycles, whyNot);
  return CoreCyclesOpen;
}

void UseCoreCycleCounterForTests(bool available, uint64_t (*read)()) {
  SeamInUse = true;
  SeamAvailable = available;
  SeamRead = read;
}

void RestoreCoreCycleCounter() {
  SeamInUse = false;
}

void UseTickCounterForTests(uint64_t (*read)()) {
  TickSeamRead = read;
}
