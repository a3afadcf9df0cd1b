#include "harness/ruler.h"

#include <cmath>

namespace {

struct Line {
  double slope, intercept;
};

// Least squares through the rungs first..RungCount-1 (at least two).
Line FitLine(const double perCall[RungCount], uint32_t first) {
  double n = 0, sumX = 0, sumY = 0, sumXX = 0, sumXY = 0;
  for (uint32_t i = first; i < RungCount; ++i) {
    const double x = RulerTable[i].adds, y = perCall[i];
    n += 1, sumX += x, sumY += y, sumXX += x * x, sumXY += x * y;
  }
  const double spread = n * sumXX - sumX * sumX;
  if (n < 2 || spread <= 0) return {0, 0};
  const double slope = (n * sumXY - sumX * sumY) / spread;
  return {slope, (sumY - slope * sumX) / n};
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
  if (RungCount - first < 2) return fit;

  // Past the knee: the first rung that lies on the line of the longer ones; the longest two
  // always make a line.
  for (; first + 2 < RungCount; ++first) {
    const Line longer = FitLine(perCall, first + 1);
    if (longer.slope <= 0) break;
    const double above =
        perCall[first] - (longer.intercept + longer.slope * RulerTable[first].adds);
    if (std::fabs(above) / longer.slope <= KneeCycles) break;
  }
  // The knee hides part of a chain under the call too.
  fit.deadZoneAdds = RulerTable[first - 1].adds;
  const Line line = FitLine(perCall, first);
  fit.firstFittedAdds = RulerTable[first].adds;
  fit.lastFittedAdds = RulerTable[RungCount - 1].adds;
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
