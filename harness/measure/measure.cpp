/*
 * Times a routine call by call with the time-stamp counter and keeps the smallest count.
 * ChooseSerialisation only proposes a fencing mode; it takes effect once passed to
 * UseSerialisation, which stores it for every later MeasureCase. MeasureCase turns that stored
 * mode into a template argument, so the timed loop holds no mode test.
 */
#include "harness/measure/measure.h"

#include "platform/cpu_x86.h"
#include "platform/platform.h"

namespace {

Serialisation Chosen = Serialisation::Identify;

// One run: serialise, start reading, the call, serialise, end reading. Everything is inlined into
// the run loop so that no work but the readings and the call lies between two runs.
template <Serialisation S>
__attribute__((always_inline)) inline uint64_t TimedRun(Candidate entry, const char* mainText,
                                                        const char* pattern,
                                                        CandidateResult& lastResult) {
  uint64_t start;
  if constexpr (S == Serialisation::Identify) {
    for (uint32_t i = 0; i < SerialisationsBeforeStart; ++i)
      cpu::SerialiseWithIdentify();
    start = cpu::ReadTimeStampCounter();
  } else {
    for (uint32_t i = 0; i < SerialisationsBeforeStart; ++i)
      cpu::LoadFence();
    start = cpu::ReadTimeStampCounter();
    // Keeps the call from starting before the counter has been read.
    cpu::LoadFence();
  }
  lastResult = entry(mainText, pattern);
  uint64_t end;
  if constexpr (S == Serialisation::Identify) {
    cpu::SerialiseWithIdentify();
    end = cpu::ReadTimeStampCounter();
  } else if constexpr (S == Serialisation::FenceWithRdtscp) {
    // RDTSCP waits for earlier instructions but does not hold back later ones, so the fence after
    // it keeps the following work out of the reading.
    end = cpu::ReadTimeStampCounterAfterPrevious();
    cpu::LoadFence();
  } else {
    cpu::LoadFence();
    end = cpu::ReadTimeStampCounter();
  }
  return end - start;
}

template <Serialisation S>
Measurement MeasureRuns(Candidate entry, const char* mainText, const char* pattern,
                        uint32_t repetitions) {
  Measurement m{InitialMinCycles, 0};
  uint32_t remaining = repetitions;
  uint32_t warmUp = WarmUpCountdownStart;
  platform::YieldTimeSlice();
  uint64_t cycles;
  // The tenth pass brings the countdown to 0 and leaves its count in cycles, which the loop below
  // takes as the first measured run: 50 repetitions make 59 calls.
  do {  // a run made while the countdown is still above zero after its decrement is discarded
    --warmUp;
    cycles = TimedRun<S>(entry, mainText, pattern, m.lastResult);
  } while (warmUp != 0);
  for (;;) {
    if (cycles <= m.minCycles) m.minCycles = cycles;
    // Decremented before the test, so repetitions must be at least 1; 0 would wrap round to
    // UINT32_MAX.
    if (--remaining == 0) break;
    cycles = TimedRun<S>(entry, mainText, pattern, m.lastResult);
  }
  return m;
}

}  // namespace

Serialisation ChooseSerialisation() {
  // The hypervisor test comes first, so RDTSCP support matters only under one.
  if (!cpu::RunsUnderHypervisor()) return Serialisation::Identify;
  return cpu::HasRdtscp() ? Serialisation::FenceWithRdtscp : Serialisation::FenceWithRdtsc;
}

void UseSerialisation(Serialisation serialisation) {
  Chosen = serialisation;
}
Serialisation CurrentSerialisation() {
  return Chosen;
}

Measurement MeasureCase(Candidate entry, const char* mainText, const char* pattern,
                        uint32_t repetitions) {
  platform::RaiseSchedulingPriority();
  Measurement m;
  switch (Chosen) {
    case Serialisation::Identify:
      m = MeasureRuns<Serialisation::Identify>(entry, mainText, pattern, repetitions);
      break;
    case Serialisation::FenceWithRdtscp:
      m = MeasureRuns<Serialisation::FenceWithRdtscp>(entry, mainText, pattern, repetitions);
      break;
    case Serialisation::FenceWithRdtsc:
      m = MeasureRuns<Serialisation::FenceWithRdtsc>(entry, mainText, pattern, repetitions);
      break;
  }
  platform::RestoreSchedulingPriority();
  platform::YieldTimeSlice();
  return m;
}
