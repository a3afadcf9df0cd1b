// The precise measurement's batches: K back-to-back calls of the slot between two fenced counter
// readings, K chosen per cell so that a batch spans at least MinBatchSteps counter steps; a
// figure is a batch's span less the empty batch's, divided by K. How the figures of a run come
// from them, and why: doc/measurement.md.
//
// The other way tried, averaging the single readings that fall in the lowest two steps (the
// counter's phase is random relative to the call), lies beside the benchmark that compares them
// (bench/low_step_average.h).
#pragma once

#include <cstdint>

#include "candidates/contract.h"

inline constexpr uint32_t BatchCount = 30;
// The figure is the (n / BatchesPerSetAside + 1)-th smallest of a cell's n batches; the smallest
// KeptBatches spans of each cell are kept for it.
inline constexpr uint32_t BatchesPerSetAside = 100;
inline constexpr uint32_t KeptBatches = 64;
inline constexpr uint32_t MinBatchSteps = 1000;
// The calibration's cap: no batch holds more calls, so no cell takes long whatever its routine.
inline constexpr uint32_t MaxCallsPerBatch = 1u << 16;
inline constexpr uint32_t StepProbeReads = 1000;
// Batches of no calls per cell, whose smallest span every batch of the cell is net of.
inline constexpr uint32_t EmptyBatches = 16;
// Untimed calls before each round's timed batches of a cell (at least one batch), so that a call
// of the corpus, one per batch, does not start in the state the other rows left
// (doc/measurement.md).
inline constexpr uint32_t WarmUpCalls = 8;

// The counter's step in ticks: the most frequent non-zero difference of two back-to-back unfenced
// counter reads, averaged over the differences within half a step of it (a counter may advance by
// two neighbouring amounts). Neither the smallest difference nor fenced reads: why, in
// doc/measurement.md.
double MeasureCounterStep();
// The same from given differences (0 for reads within one step), for the tests.
double CounterStepOf(const uint64_t* differences, uint32_t count);

// The counter's rate in ticks per second, measured against the system's monotonic clock over
// RateProbeNanoseconds.
inline constexpr uint64_t RateProbeNanoseconds = 20000000;
double MeasureTicksPerSecond();

// What the figures are counted in: the time-stamp counter's ticks, or core cycles from the
// hardware cycle counter.
enum class PreciseCounter { Ticks, CoreCycles };

struct PreciseFigure {
  double perCall;            // counter units per call: the figure's batch (the smallest once
                             // the fastest are set aside), net of the empty batch, divided by K
  double perCallOfSmallest;  // the same of the smallest batch, none set aside
  CandidateResult result;    // of one unbatched call, made first
  bool everyCallAgreed;      // every batched call gave that same result
  uint32_t callsPerBatch;    // K
  uint32_t batches;          // timed so far
  uint64_t lowestBatches[KeptBatches];  // the smallest spans so far, ascending; the first
                                        // min(batches, KeptBatches) are filled
  uint64_t emptyBatch;  // the smallest span of a batch of no calls: the readings' own share
};

// One unbatched call, the span of a batch of no calls, then the calibration of K: doubled until
// the shorter of two batches spans batchSpan counter units, or K reaches MaxCallsPerBatch. No
// batch is kept yet.
PreciseFigure CalibratePrecise(Candidate entry, const char* mainText, const char* pattern,
                               uint64_t batchSpan, PreciseCounter counter = PreciseCounter::Ticks);
// `batches` more batches of the figure's K; the smallest so far, the fastest set aside, gives
// perCall. Where `spans` is given, it receives each timed batch's span. The caller holds the
// priorities raised.
void AddPreciseBatches(PreciseFigure* figure, Candidate entry, const char* mainText,
                       const char* pattern, uint32_t batches,
                       PreciseCounter counter = PreciseCounter::Ticks, uint64_t* spans = nullptr);
// Both, with BatchCount batches, the priorities raised around them.
PreciseFigure MeasurePrecise(Candidate entry, const char* mainText, const char* pattern,
                             uint64_t batchSpan, PreciseCounter counter = PreciseCounter::Ticks);

// The hardware cycle counter, where the system lets user space read it.
bool OpenCoreCycleCounter(const char** whyNot);

// Test seam: the core-cycle counter counts as available or not, and its readings come from
// `read`; RestoreCoreCycleCounter goes back to the system's.
void UseCoreCycleCounterForTests(bool available, uint64_t (*read)());
void RestoreCoreCycleCounter();
// Test seam: the time-stamp counter's readings of the batches come from `read` too (nullptr: the
// processor's own), so that a whole precise run can be scripted.
void UseTickCounterForTests(uint64_t (*read)());
