#include "harness/ruler.h"

#include <cmath>

RulerFit FitRuler(const double perCall[RungCount]) {
  RulerFit fit{};
  for (uint32_t i = 0; i < RungCount; ++i)
    if (std::fabs(perCall[i] - perCall[0]) <= DeadZoneTicks) fit.deadZoneAdds = RulerTable[i].adds;

  // Least squares over the rungs longer than the dead zone.
  double n = 0, sumX = 0, sumY = 0, sumXX = 0, sumXY = 0;
  for (uint32_t i = 0; i < RungCount; ++i) {
    if (RulerTable[i].adds <= fit.deadZoneAdds) continue;
    const double x = RulerTable[i].adds, y = perCall[i];
    if (n == 0) fit.firstFittedAdds = RulerTable[i].adds;
    fit.lastFittedAdds = RulerTable[i].adds;
    n += 1, sumX += x, sumY += y, sumXX += x * x, sumXY += x * y;
  }
  const double spread = n * sumXX - sumX * sumX;
  if (n < 2 || spread <= 0) return fit;
  fit.ticksPerCycle = (n * sumXY - sumX * sumY) / spread;
  fit.interceptTicks = (sumY - fit.ticksPerCycle * sumX) / n;
  if (fit.ticksPerCycle <= 0) return fit;
  fit.valid = true;
  for (uint32_t i = 0; i < RungCount; ++i) {
    if (RulerTable[i].adds <= fit.deadZoneAdds) continue;
    const double line = fit.interceptTicks + fit.ticksPerCycle * RulerTable[i].adds;
    fit.largestResidualCycles =
        std::fmax(fit.largestResidualCycles, std::fabs(perCall[i] - line) / fit.ticksPerCycle);
  }
  return fit;
}
