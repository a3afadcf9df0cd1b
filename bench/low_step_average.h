// The other way tried to resolve below the counter's step, beside the precise measurement's
// batches: single fenced calls, the counter's phase random relative to each, and the mean of the
// readings in the lowest two steps. Only the benchmark that compares the two ways times it.
#pragma once

#include <cstdint>

#include "candidates/contract.h"
#include "harness/measure/precise.h"

// Single readings per cell.
inline constexpr uint32_t LowStepReadings = 10000;

// LowStepReadings single fenced calls; the mean of the readings that lie within one and a half
// steps of the lowest.
PreciseFigure MeasureLowStepAverage(Candidate entry, const char* mainText, const char* pattern,
                                    double counterStep);
