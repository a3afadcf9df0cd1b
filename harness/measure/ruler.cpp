#include "harness/measure/ruler.h"

#include <algorithm>
#include <cmath>

#include "harness/measure/precise.h"

namespace {

struct Line {
  double slope, intercept;
};

// Least squares through the rungs first..RungCount-1 (at least two), `ticks` per rung.
Line FitLine(const double ticks[RungCount], uint32_t first) {
  double n = 0, sumX = 0, sumY = 0, sumXX = 0, sumXY = 0;
  for (uint32_t i = first; i < RungCount; ++i) {
    const double x = RulerTable[i].adds, y = ticks[i];
    n += 1, sumX += x, sumY += y, sumXX += x * x, sumXY += x * y;
  }
  const double spread = n * sumXX - sumX * sumX;
  if (n < 2 || spread <= 0) return {0, 0};
  const double slope = (n * sumXY - sumX * sumY) / spread;
  return {slope, (sumY - slope * sumX) / n};
}

// The order statistic a settled figure is (settling.h), of per-call values.
double FigureOf(std::vector<double>* perCall) {
  const size_t at = std::min(perCall->size() / BatchesPerSetAside, perCall->size() - 1);
  std::nth_element(perCall->begin(), perCall->begin() + static_cast<std::ptrdiff_t>(at),
                   perCall->end());
  return (*perCall)[at];
}

}  // namespace

RulerFit FitRuler(const double perCall[RungCount]) {
  RulerFit fit{};
  uint32_t first = 0;  // the first rung above the dead zone
  for (uint32_t i = 0; i < RungCount; ++i)
    if (std::fabs(perCall[i] - perCall[0]) <= DeadZoneTicks) {
      fit.deadZoneAdds = RulerTable[i].adds;
      first = i + 1;
    }
  // Past the knee: the first rung that lies on the line of the longer ones, within MaxKneeRungs
  // of the dead zone; the longest two always make a line.
  const uint32_t kneeEnd = first + MaxKneeRungs;
  for (; first + 2 < RungCount && first < kneeEnd; ++first) {
    const Line longer = FitLine(perCall, first + 1);
    if (longer.slope <= 0) break;
    const double above =
        perCall[first] - (longer.intercept + longer.slope * RulerTable[first].adds);
    if (std::fabs(above) / longer.slope <= KneeCycles) break;
  }
  fit.fittedRungs = RungCount - first;
  if (fit.fittedRungs == 0) return fit;
  // The knee hides part of a chain under the call too.
  if (first > 0) fit.deadZoneAdds = RulerTable[first - 1].adds;
  fit.firstFittedAdds = RulerTable[first].adds;
  fit.lastFittedAdds = RulerTable[RungCount - 1].adds;
  if (fit.fittedRungs < MinFittedRungs) return fit;
  const Line line = FitLine(perCall, first);
  fit.ticksPerCycle = line.slope;
  fit.interceptTicks = line.intercept;
  if (fit.ticksPerCycle <= 0) return fit;
  fit.valid = true;
  for (uint32_t i = first; i < RungCount; ++i) {
    const double onLine = line.intercept + line.slope * RulerTable[i].adds;
    fit.largestResidualCycles =
        std::fmax(fit.largestResidualCycles, std::fabs(perCall[i] - onLine) / line.slope);
  }
  return fit;
}

double SlopeAllowance(const RulerFit& fit) {
  if (!fit.valid) return 0;
  // Rungs that each lie e ticks off a line tilt the least-squares line through them by at most
  // e * sum |x - mean| / sum (x - mean)^2.
  const uint32_t first = RungCount - fit.fittedRungs;
  double mean = 0;
  for (uint32_t i = first; i < RungCount; ++i)
    mean += RulerTable[i].adds;
  mean /= fit.fittedRungs;
  double sumAbs = 0, sumSquares = 0;
  for (uint32_t i = first; i < RungCount; ++i) {
    const double d = RulerTable[i].adds - mean;
    sumAbs += std::fabs(d), sumSquares += d * d;
  }
  const double ticksOff = fit.ticksPerCycle * (fit.largestResidualCycles + StretchRungCycles);
  return ticksOff * sumAbs / sumSquares;
}

void JudgeRulerSlope(RulerFit* fit, const std::vector<TimedBatch> rungBatches[RungCount],
                     const uint64_t emptyBatch[RungCount], const uint32_t callsPerBatch[RungCount],
                     const std::vector<RoundMark>& rounds) {
  fit->slopeSettled = false;
  fit->stretchSlopes = fit->stretchSlopesOff = 0;
  fit->lowestStretchSlope = fit->highestStretchSlope = 0;
  if (!fit->valid || rounds.empty()) return;
  const uint32_t first = RungCount - fit->fittedRungs;
  const uint32_t stretches = rounds.back().stretch + 1;
  // Each stretch's counted batches of each fitted rung, per call.
  std::vector<std::vector<double>> perCall(size_t{stretches} * RungCount);
  for (uint32_t i = first; i < RungCount; ++i)
    for (const TimedBatch& b : rungBatches[i]) {
      if (b.round >= rounds.size() || rounds[b.round].setAside) continue;
      const uint64_t calls = b.span > emptyBatch[i] ? b.span - emptyBatch[i] : 0;
      perCall[size_t{rounds[b.round].stretch} * RungCount + i].push_back(
          static_cast<double>(calls) / std::max<uint32_t>(callsPerBatch[i], 1));
    }
  const double allowance = SlopeAllowance(*fit);
  for (uint32_t stretch = 0; stretch < stretches; ++stretch) {
    double ticks[RungCount] = {};
    bool everyRung = true;
    for (uint32_t i = first; i < RungCount && everyRung; ++i) {
      std::vector<double>& values = perCall[size_t{stretch} * RungCount + i];
      everyRung = !values.empty();
      if (everyRung) ticks[i] = FigureOf(&values);
    }
    if (!everyRung) continue;
    const double slope = FitLine(ticks, first).slope;
    if (fit->stretchSlopes++ == 0) fit->lowestStretchSlope = fit->highestStretchSlope = slope;
    fit->lowestStretchSlope = std::min(fit->lowestStretchSlope, slope);
    fit->highestStretchSlope = std::max(fit->highestStretchSlope, slope);
    fit->stretchSlopesOff += std::fabs(slope - fit->ticksPerCycle) > allowance;
  }
  // The run's slope, like its figures, is that of its quickest rounds: stretches where the core
  // ran slower read a higher slope and do not take it back, but at least SettleStretches must
  // confirm it.
  fit->slopeSettled = fit->stretchSlopes - fit->stretchSlopesOff >= SettleStretches;
}
