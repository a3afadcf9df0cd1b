// The cycle measurement of one candidate on one test case.
#pragma once

#include <cstdint>

#include "candidates/contract.h"

// Counts are full 64-bit differences of the counter, so no run wraps, and the minimum starts
// above any count, so it is always a run's own.
inline constexpr uint64_t InitialMinCycles = UINT64_MAX;
inline constexpr uint32_t WarmUpCountdownStart = 10;  // so the first 9 runs are not measured
inline constexpr uint32_t BuiltInRepetitions = 10000;
inline constexpr uint32_t CorpusRepetitions = 50;
inline constexpr uint32_t SerialisationsBeforeStart = 6;

struct Measurement {
  uint64_t minCycles;
  CandidateResult lastResult;  // of the last measured run
};

// How each run is fenced. CPUID serialises on bare metal, but under a hypervisor it traps and
// costs thousands of ticks with jitter to match, which swamps short routines; LFENCE (with
// RDTSCP for the end reading where present) orders the readings there without a trap.
enum class Serialisation { Identify, FenceWithRdtscp, FenceWithRdtsc };
Serialisation ChooseSerialisation();  // by the processor's hypervisor flag; asks CPUID once
void UseSerialisation(Serialisation serialisation);
Serialisation CurrentSerialisation();

// Raises the priorities, makes 9 unmeasured and then `repetitions` measured calls of entry, and
// restores the priorities. The figure kept is the minimum.
Measurement MeasureCase(Candidate entry, const char* mainText, const char* pattern,
                        uint32_t repetitions);
