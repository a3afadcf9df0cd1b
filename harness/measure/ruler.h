// The ruler: routines of known length in core cycles (harness/measure/ruler.S), timed from the code
// slot exactly as the candidates are, and what their figures say about the counter and the call.
#pragma once

#include <cstdint>
#include <vector>

#include "candidates/contract.h"
#include "harness/measure/settling.h"

extern "C" {
CandidateResult CALLEE_POPS RulerAdds0(const char*, const char*);
CandidateResult CALLEE_POPS RulerAdds1(const char*, const char*);
CandidateResult CALLEE_POPS RulerAdds2(const char*, const char*);
CandidateResult CALLEE_POPS RulerAdds4(const char*, const char*);
CandidateResult CALLEE_POPS RulerAdds8(const char*, const char*);
CandidateResult CALLEE_POPS RulerAdds16(const char*, const char*);
CandidateResult CALLEE_POPS RulerAdds32(const char*, const char*);
CandidateResult CALLEE_POPS RulerAdds64(const char*, const char*);
CandidateResult CALLEE_POPS RulerAdds128(const char*, const char*);
CandidateResult CALLEE_POPS RulerAdds192(const char*, const char*);
CandidateResult CALLEE_POPS RulerAdds256(const char*, const char*);
CandidateResult CALLEE_POPS RulerAdds384(const char*, const char*);
CandidateResult CALLEE_POPS RulerAdds512(const char*, const char*);
}

struct RulerRung {
  uint32_t adds;  // dependent one-cycle adds: the rung's length in core cycles
  Candidate entry;
};
inline constexpr RulerRung RulerTable[] = {
    {0, RulerAdds0},     {1, RulerAdds1},     {2, RulerAdds2},     {4, RulerAdds4},
    {8, RulerAdds8},     {16, RulerAdds16},   {32, RulerAdds32},   {64, RulerAdds64},
    {128, RulerAdds128}, {192, RulerAdds192}, {256, RulerAdds256}, {384, RulerAdds384},
    {512, RulerAdds512},
};
inline constexpr uint32_t RungCount = sizeof RulerTable / sizeof RulerTable[0];
// A rung within this many ticks of the empty one hides under the call's own overhead.
inline constexpr double DeadZoneTicks = 1.0;
// Just above the dead zone the call still hides part of a rung's chain: that rung lies cycles
// above the line through the longer ones (the knee) and would tilt the line. The line starts at
// the first rung within this many cycles of the line through the rungs longer than it.
inline constexpr double KneeCycles = 1.0;
// The knee is the call's, just above the dead zone: it is looked for in this many rungs past it
// and no further. Further up, a rung off the line is noise, which the residuals show; taken for
// a knee, a few noisy rungs in a short or starved run walked the line's start up to the last two
// rungs and left no line.
inline constexpr uint32_t MaxKneeRungs = 2;

// A line through fewer rungs is refused. Through two the residuals are nought whatever the rungs
// read: an EPYC guest fitted only 64 and 128 adds, and where it drew the one rung at its high
// level and the other at its low one, the slope read 1.29 times too low and looked sound
// (doc/measurement.md, the ruler).
inline constexpr uint32_t MinFittedRungs = 4;
// How far, in cycles, one stretch's figure of a fitted rung may lie off the run's line beyond the
// line's own largest residual, with nothing moved, before its slope counts as moved. A stretch's
// figure is the smallest of a few batches, against the run's of hundreds, and a long rung's batch
// counts its calls in steps of more than half a cycle (MinBatchSteps counter steps over 64
// calls): on an EPYC guest the stretches' own lines missed a rung by 0.8 cycles at the median and
// 1.8 to 2.2 at the 95th percentile (doc/results/ruler-rungs-2027-01-04.md).
inline constexpr double StretchRungCycles = 2.0;

struct RulerFit {
  bool valid;            // a rising line through at least MinFittedRungs rungs above the dead zone
  double ticksPerCycle;  // the slope of the straight line through them
  double interceptTicks;
  double largestResidualCycles;
  // The longest chain within DeadZoneTicks of the empty one, or past it the knee's longest rung:
  // the call hides these wholly or in part.
  uint32_t deadZoneAdds;
  uint32_t firstFittedAdds;  // the first rung above the dead zone
  uint32_t lastFittedAdds;
  // The rungs the line goes through; where it was refused, the rungs that lay above the dead zone.
  uint32_t fittedRungs;
  // Whether the slope held between the run's stretches of rounds (JudgeRulerSlope): false until
  // judged, and where the fit is not valid.
  bool slopeSettled;
  uint32_t stretchSlopes;     // the stretches with a slope of their own
  uint32_t stretchSlopesOff;  // of them, those further from the fit's than SlopeAllowance
  double lowestStretchSlope, highestStretchSlope;  // ticks per cycle
};

// Fits a line to the rungs' figures (ticks per call, one per RulerTable row).
RulerFit FitRuler(const double perCall[RungCount]);

// How far a slope fitted through the same rungs may lie from the fit's own, in ticks per cycle,
// where each rung lies off its line by no more than the largest residual and StretchRungCycles:
// the most that moving the rungs by that much can tilt a least-squares line.
double SlopeAllowance(const RulerFit& fit);

// Fits the fitted rungs again within each stretch of rounds that has counted batches of every one
// of them (each rung's figure there made as the run's is, from those batches alone). The slope
// settled where at least SettleStretches stretches have a slope within SlopeAllowance of the
// fit's: they confirm it. Stretches further off are counted, not held against it: on a virtual
// machine the core's clock moves from stretch to stretch (a slower one reads a higher slope),
// while the fit, like every figure, is made of the quickest batches, and figures in cycles by
// each run's own slope agreed across processes within about 1%
// (doc/results/ruler-rungs-2027-01-04.md). `rungBatches`,
// `emptyBatch` and `callsPerBatch`: per rung.
void JudgeRulerSlope(RulerFit* fit, const std::vector<TimedBatch> rungBatches[RungCount],
                     const uint64_t emptyBatch[RungCount], const uint32_t callsPerBatch[RungCount],
                     const std::vector<RoundMark>& rounds);
