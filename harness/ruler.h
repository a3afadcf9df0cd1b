// The ruler: routines of known length in core cycles (harness/ruler.S), timed from the code
// slot exactly as the candidates are, and what their figures say about the counter and the call.
#pragma once

#include <cstdint>

#include "candidates/contract.h"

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

struct RulerFit {
  bool valid;            // at least two rungs above the dead zone
  double ticksPerCycle;  // the slope of the straight line through them
  double interceptTicks;
  double largestResidualCycles;
  // The longest chain within DeadZoneTicks of the empty one, or past it the knee's longest rung:
  // the call hides these wholly or in part.
  uint32_t deadZoneAdds;
  uint32_t firstFittedAdds;  // the first rung above the dead zone
  uint32_t lastFittedAdds;
};

// Fits a line to the rungs' figures (ticks per call, one per RulerTable row).
RulerFit FitRuler(const double perCall[RungCount]);
