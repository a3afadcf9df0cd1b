/*
 * Times one routine on one case in a Google Benchmark loop. Both timing functions raise the
 * priority, read the clocks, loop, read the clocks again and restore the priority before they look
 * at the last answer. A right answer turns the measured span into counters; a wrong one sets
 * AnswerChanged and marks the run as an error, without counters.
 */
#include "bench/companion/timing.h"

#include <chrono>
#include <cstdint>

#include "bench/companion/check.h"
#include "bench/companion/code_slot.h"
#include "platform/cpu_x86.h"
#include "platform/platform.h"

namespace companion {

// Nothing here sets it back to false, so one changed answer stays visible after later good loops.
bool AnswerChanged = false;

namespace {

// The window of one timed loop, in counter ticks and in wall-clock nanoseconds.
struct LoopSpan {
  uint64_t ticks;
  double nanoseconds;
};

struct LoopStart {
  uint64_t ticks;
  std::chrono::steady_clock::time_point time;
};

// The wall clock is read first here and last in EndLoop, so the tick window lies inside the
// wall-clock window and leaves out the clock calls.
LoopStart StartLoop() {
  const auto time = std::chrono::steady_clock::now();
  return {cpu::ReadTimeStampCounterFenced(), time};
}

LoopSpan EndLoop(const LoopStart& start) {
  const uint64_t ticks = cpu::ReadTimeStampCounterFenced();
  const std::chrono::duration<double, std::nano> elapsed =
      std::chrono::steady_clock::now() - start.time;
  return {ticks - start.ticks, elapsed.count()};
}

// A zero window or count gives 0 instead of a division by zero.
double Ratio(double part, double whole) {
  return whole > 0 ? part / whole : 0.0;
}

// The whole text counts for each call, even when the match comes early. A text of 1000 bytes, 10
// iterations and 5000 ticks give 2 bytes per cycle and 500 ticks per call.
void SetCounters(benchmark::State& state, const SearchCase& c, const LoopSpan& span) {
  const double iterations = static_cast<double>(state.iterations());
  const double bytes = static_cast<double>(c.mainLength) * iterations;
  const double ticks = static_cast<double>(span.ticks);
  state.counters["bytes_per_cycle"] = Ratio(bytes, ticks);
  state.counters["bytes_per_ns"] = Ratio(bytes, span.nanoseconds);
  state.counters["ticks_per_call"] = Ratio(ticks, iterations);
  state.counters["text_bytes"] = static_cast<double>(c.mainLength);
  state.counters["pattern_bytes"] = static_cast<double>(c.patternLength);
}

void FlagChangedAnswer(benchmark::State& state) {
  AnswerChanged = true;
  state.SkipWithError("the last timed answer differs from the checked one");
}

}  // namespace

void TimeCandidate(benchmark::State& state, const Routine* routine, const SearchCase* c) {
  // Placed before the clocks start, so copying and serialising are not timed. The entry holds this
  // candidate only until the next placing.
  const Candidate call = PlaceInSlot(routine->candidate, c->pattern);
  const char* mainText = c->mainText;
  const char* pattern = c->pattern;
  CandidateResult result = 0;
  platform::RaiseSchedulingPriority();
  const LoopStart start = StartLoop();
  // The call goes through a pointer the compiler cannot see through, so it is neither dropped nor
  // hoisted. No DoNotOptimize on the result: GCC 12 with both sanitizers loses a value passed
  // through its "+m,r" operand.
  for (auto _ : state)
    result = call(mainText, pattern);
  const LoopSpan span = EndLoop(start);
  platform::RestoreSchedulingPriority();
  // Checked after the priority is restored, so the early return cannot leave it raised.
  if (!CandidateAgrees(result, *c)) return FlagChangedAnswer(state);
  SetCounters(state, *c, span);
  state.SetLabel("candidate");
}

void TimePeer(benchmark::State& state, const Routine* routine, const SearchCase* c) {
  const PeerSearch search = routine->peer;
  const char* mainText = c->mainText;
  const char* pattern = c->pattern;
  const size_t mainLength = c->mainLength, patternLength = c->patternLength;
  int64_t position = 0;
  platform::RaiseSchedulingPriority();
  const LoopStart start = StartLoop();
  for (auto _ : state)  // through a pointer, as above
    position = search(mainText, mainLength, pattern, patternLength);
  const LoopSpan span = EndLoop(start);
  platform::RestoreSchedulingPriority();
  if (!PeerAgrees(position, *c)) return FlagChangedAnswer(state);
  SetCounters(state, *c, span);
  state.SetLabel("peer");
}

}  // namespace companion
