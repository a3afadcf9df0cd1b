// Timing: each timed loop is bracketed by time-stamp-counter readings, from which come bytes per
// cycle (counter ticks); bytes per nanosecond is the same against wall time. Repetitions and their
// median are Google Benchmark's own.
#pragma once

#include <benchmark/benchmark.h>

#include "bench/companion/cases.h"
#include "bench/companion/routines.h"

namespace companion {

extern bool AnswerChanged;  // a timed loop's last answer differed from the checked one

void TimeCandidate(benchmark::State& state, const Routine* routine, const SearchCase* c);
void TimePeer(benchmark::State& state, const Routine* routine, const SearchCase* c);

}  // namespace companion
