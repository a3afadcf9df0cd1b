// Time-stamp-counter ticks of one call of a routine, for the benchmarks that time single calls.
#pragma once

#include <cstdint>

#include "candidates/contract.h"
#include "platform/cpu_x86.h"

inline uint64_t TicksOfOneCall(Candidate entry, const char* mainText, const char* pattern,
                               CandidateResult* result) {
  const uint64_t start = cpu::ReadTimeStampCounterFenced();
  *result = entry(mainText, pattern);
  return cpu::ReadTimeStampCounterFenced() - start;
}
