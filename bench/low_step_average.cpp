/*
 * Times one call at a time between fenced counter readings and averages only the readings near the
 * smallest, so the mean can fall between two counter steps. A first, untimed call gives the result
 * that the timed ones are compared with. The readings are all stored, because the cut-off is known
 * only after the last one.
 */
#include "bench/low_step_average.h"

#include <algorithm>
#include <iterator>

#include "harness/measure/batch_of_calls.h"
#include "platform/cpu_x86.h"
#include "platform/platform.h"

namespace {

// One call between two fenced readings, as a precise batch of one call times it.
uint64_t SingleReading(Candidate entry, const char* mainText, const char* pattern,
                       CandidateResult expected, CandidateResult* differences) {
  const uint64_t start = cpu::ReadTimeStampCounterFenced();
  const CandidateResult differ = BatchOfCalls(entry, mainText, pattern, 1, expected);
  const uint64_t end = cpu::ReadTimeStampCounterFenced();
  *differences |= differ;
  return end - start;
}

}  // namespace

PreciseFigure MeasureLowStepAverage(Candidate entry, const char* mainText, const char* pattern,
                                    double counterStep) {
  static uint64_t readings[LowStepReadings];
  platform::RaiseSchedulingPriority();
  platform::YieldTimeSlice();
  PreciseFigure figure{};
  figure.result = entry(mainText, pattern);
  CandidateResult differences = 0;
  for (uint64_t& reading : readings)
    reading = SingleReading(entry, mainText, pattern, figure.result, &differences);
  platform::RestoreSchedulingPriority();
  platform::YieldTimeSlice();

  const uint64_t lowest = *std::min_element(std::begin(readings), std::end(readings));
  // With a step of 2 ticks and a lowest reading of 100 the ceiling is 103: readings of 100 and 102
  // count, 104 does not. The lowest reading itself passes, so the division below never meets a
  // count of zero.
  const double ceiling = static_cast<double>(lowest) + 1.5 * counterStep;  // the lowest two steps
  uint64_t sum = 0, count = 0;
  for (const uint64_t reading : readings)
    if (static_cast<double>(reading) <= ceiling) sum += reading, ++count;
  figure.perCall = static_cast<double>(sum) / static_cast<double>(count);
  figure.everyCallAgreed = differences == 0;
  figure.callsPerBatch = 1;
  figure.batches = LowStepReadings;
  return figure;
}
