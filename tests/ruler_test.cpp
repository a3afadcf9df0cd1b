// The ruler's line: how many rungs it takes, the line it prints, what it refuses, and whether its
// slope held from stretch to stretch of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "harness/measure/precise_run.h"
#include "harness/measure/ruler.h"
#include "platform/testing/testing.h"

namespace {

// Rung figures of a call of `overhead` ticks that hides the first `hidden` cycles of a chain, at
// `slope` ticks per cycle beyond.
std::vector<double> RungsOf(double overhead, double hidden, double slope) {
  std::vector<double> perCall;
  for (const RulerRung& rung : RulerTable)
    perCall.push_back(overhead + slope * (rung.adds > hidden ? rung.adds - hidden : 0));
  return perCall;
}

// The Ruler line that PrintRulerLines gives for the fit.
std::string RulerLine(const RulerFit& fit) {
  PreciseSetup setup;
  setup.ruler = fit;
  setup.counterStep = 26;
  setup.ticksPerSecond = 2.6e9;
  platform::testing::BeginCapture();
  PrintRulerLines(setup);
  const std::string out = platform::testing::EndCapture();
  return out.substr(0, out.find("\r\n"));
}

// However the dead zone falls, a line needs MinFittedRungs rungs above it: through two it would
// miss neither, whatever they read.
TEST(RulerLine, ALineTakesFourRungsAboveTheDeadZoneAndSaysHowMany) {
  struct Case {
    double hidden;  // cycles the call hides
    uint32_t fittedRungs;
    bool valid;
    const char* line;
  };
  const Case cases[] = {
      {600, 0, false,
       "Ruler: no line fits the rungs above the call's dead zone (512 adds): 0 lie above it, and "
       "a line takes 4"},
      {300, 2, false,
       "Ruler: no line fits the rungs above the call's dead zone (256 adds): 2 lie above it, and "
       "a line takes 4"},
      {200, 3, false,
       "Ruler: no line fits the rungs above the call's dead zone (192 adds): 3 lie above it, and "
       "a line takes 4"},
      {150, 4, true,
       "Ruler: 0.660 ticks per core cycle (a line through 4 rungs, 192 to 512 adds, residuals "
       "within 0.00 cycles); routines shorter than about 128 cycles hide under the call's own "
       "overhead"},
      {20, 7, true,
       "Ruler: 0.660 ticks per core cycle (a line through 7 rungs, 32 to 512 adds, residuals "
       "within 0.00 cycles); routines shorter than about 16 cycles hide under the call's own "
       "overhead"},
  };
  for (const Case& c : cases) {
    RulerFit fit = FitRuler(RungsOf(110, c.hidden, 0.66).data());
    EXPECT_EQ(fit.valid, c.valid) << c.hidden;
    EXPECT_EQ(fit.fittedRungs, c.fittedRungs) << c.hidden;
    if (fit.valid) {
      EXPECT_NEAR(fit.ticksPerCycle, 0.66, 1e-9) << c.hidden;
    }
    fit.slopeSettled = true;  // as judged over a run whose stretches agree: the line says nothing
    EXPECT_EQ(RulerLine(fit), c.line);
  }
}

TEST(RulerLine, RungsThatDoNotRiseAreNamedAsSuch) {
  std::vector<double> falling = RungsOf(110, 20, 0.66);
  for (double& f : falling)
    f = 400 - f;
  const RulerFit fit = FitRuler(falling.data());
  EXPECT_FALSE(fit.valid);
  EXPECT_EQ(RulerLine(fit),
            "Ruler: no line fits the rungs above the call's dead zone (16 adds): the 7 above it "
            "do not rise");
}

// Rungs a little off their line, by a twentieth of a cycle up and down in turn: the line keeps
// its slope, and its residuals say how far off they lie.
TEST(FitRuler, RungsNearALineFitWithSmallResiduals) {
  std::vector<double> perCall = RungsOf(110, 20, 0.66);
  for (uint32_t i = 0; i < RungCount; ++i)
    perCall[i] += (i % 2 ? 0.05 : -0.05) * 0.66;
  const RulerFit fit = FitRuler(perCall.data());
  ASSERT_TRUE(fit.valid);
  EXPECT_EQ(fit.fittedRungs, 7u);
  EXPECT_NEAR(fit.ticksPerCycle, 0.66, 0.66 * 0.001);
  EXPECT_GT(fit.largestResidualCycles, 0.02);
  EXPECT_LT(fit.largestResidualCycles, 0.1);
}

// Rungs a cycle and a half off the line by turns, as a short run on a busy machine reads them:
// the knee is looked for only just above the dead zone, and the line through the rest shows the
// noise in its residuals, where each rung taken for a knee in turn left no line at all.
TEST(FitRuler, NoisyRungsAboveTheKneeAreFittedNotTakenForIt) {
  constexpr double slope = 0.66;
  std::vector<double> perCall = RungsOf(110, 8, slope);
  for (uint32_t i = 5; i < RungCount; ++i)  // from 16 adds, the first above the dead zone
    perCall[i] += (i % 2 ? 1.5 : -1.5) * slope;
  const RulerFit fit = FitRuler(perCall.data());
  ASSERT_TRUE(fit.valid) << RulerLine(fit);
  EXPECT_GE(fit.fittedRungs, RungCount - 5 - MaxKneeRungs);
  EXPECT_NEAR(fit.ticksPerCycle, slope, 0.02 * slope);
  EXPECT_GT(fit.largestResidualCycles, 1.0) << "the noise shows in the residuals";
}

// An EPYC guest drew each rung at one of two levels about 10 ticks apart; through 64 and 128 adds
// alone, 64 high and 128 low made a slope 1.29 times too low with residuals of none. Over every
// draw of the rungs above its dead zone of 32 adds, a slope more than 1% off now comes with
// residuals of several cycles, or with no line at all.
TEST(FitRuler, RungsAtTwoLevelsShowInTheResidualsNotAsASoundWrongSlope) {
  constexpr double slope = 0.66, levels = 10;
  const std::vector<double> onLine = RungsOf(110, 32, slope);
  const uint32_t first = 7;  // 64 adds, the first rung above the dead zone
  ASSERT_EQ(RulerTable[first].adds, 64u);
  uint32_t valid = 0, wrongSlopes = 0;
  for (uint32_t draw = 0; draw < 1u << (RungCount - first); ++draw) {
    std::vector<double> perCall = onLine;
    for (uint32_t i = first; i < RungCount; ++i)
      perCall[i] += (draw >> (i - first) & 1) * levels;
    const RulerFit fit = FitRuler(perCall.data());
    if (!fit.valid) continue;
    ++valid;
    if (std::fabs(fit.ticksPerCycle - slope) <= 0.01 * slope) continue;
    ++wrongSlopes;
    EXPECT_GT(fit.largestResidualCycles, 4.0)
        << "draw " << draw << ": " << fit.ticksPerCycle << " ticks per cycle";
  }
  // A rung drawn high often sits more than a cycle above the line of the longer ones, as a knee
  // would, and the line starts past it: many draws leave too few rungs for a line.
  EXPECT_GT(valid, 0u);
  EXPECT_GT(wrongSlopes, 0u) << "the levels moved no slope: the test shows nothing";
}

// --- The slope from stretch to stretch ------------------------------------------------------

constexpr uint64_t RungEmptyTicks = 50;  // a rung's empty batch, ticks
constexpr uint32_t RungK = 64;           // a rung's K
constexpr uint32_t StretchRounds = 4;

// A run's rung batches: in each stretch four rounds of two batches of every rung, at the
// stretch's slope, each rung's figure off its line by `offCycles(stretch, rung)`.
struct RungRun {
  std::vector<TimedBatch> batches[RungCount];
  std::vector<RoundMark> rounds;
  uint64_t empty[RungCount];
  uint32_t calls[RungCount];
  double lowest[RungCount];  // each rung's smallest figure: the run's as SettleFigure makes it

  template <typename Slope, typename Off>
  RungRun(uint32_t stretches, Slope slopeOf, Off offCycles) {
    std::fill(std::begin(empty), std::end(empty), RungEmptyTicks);
    std::fill(std::begin(calls), std::end(calls), RungK);
    std::fill(std::begin(lowest), std::end(lowest), INFINITY);
    for (uint32_t s = 0; s < stretches; ++s)
      for (uint32_t r = 0; r < StretchRounds; ++r) {
        const auto round = static_cast<uint32_t>(rounds.size());
        rounds.push_back({s, static_cast<int32_t>(s % 2), uint64_t{round} * 10000000, 1, false});
        const double slope = slopeOf(s);
        for (uint32_t i = 0; i < RungCount; ++i) {
          const double perCall =
              RungsOf(110, 20, slope)[i] + slope * offCycles(s, i) + 0.1 * (r % 2);
          const auto span = RungEmptyTicks + static_cast<uint64_t>(std::llround(perCall * RungK));
          batches[i].push_back({span, round});
          batches[i].push_back({span + RungK / 8, round});
          lowest[i] = std::min(lowest[i], static_cast<double>(span - RungEmptyTicks) / RungK);
        }
      }
  }
  RulerFit Judged() const {
    RulerFit fit = FitRuler(lowest);
    JudgeRulerSlope(&fit, batches, empty, calls, rounds);
    return fit;
  }
};

TEST(RulerSlope, SettlesWhereTheStretchesAgreeWithinWhatTheRungsAllow) {
  const auto steady = [](uint32_t) { return 0.66; };
  const auto onLine = [](uint32_t, uint32_t) { return 0.0; };
  struct Case {
    const char* what;
    RungRun run;
    bool settled;
    uint32_t off;  // stretches whose slope lies beyond the allowance
  };
  const Case cases[] = {
      {"ten stretches at one slope", RungRun(10, steady, onLine), true, 0},
      {"rungs off the line by up to 1.5 cycles, changing from stretch to stretch",
       RungRun(10, steady,
               [](uint32_t s, uint32_t i) { return (s + i) % 3 == 0 ? 1.5 : (s + i) % 3 - 1.0; }),
       true, 0},
      {"the clock a quarter slower from the sixth of ten stretches on: five confirm the slope of "
       "the quickest",
       RungRun(
           10, [](uint32_t s) { return s < 5 ? 0.66 : 0.825; }, onLine),
       true, 5},
      {"one stretch of twenty 2% off",
       RungRun(
           20, [](uint32_t s) { return s == 7 ? 0.673 : 0.66; }, onLine),
       true, 1},
      {"two stretches of twenty 2% off",
       RungRun(
           20, [](uint32_t s) { return s == 7 || s == 12 ? 0.673 : 0.66; }, onLine),
       true, 2},
      {"each stretch 3% above the one before: one confirms the slope",
       RungRun(
           10, [](uint32_t s) { return 0.66 * (1 + 0.03 * s); }, onLine),
       false, 9},
      {"two of ten at the quickest slope: too few confirm it",
       RungRun(
           10, [](uint32_t s) { return s < 2 ? 0.66 : 0.825; }, onLine),
       false, 8},
      {"two stretches only", RungRun(2, steady, onLine), false, 0},
  };
  for (const Case& c : cases) {
    const RulerFit fit = c.run.Judged();
    ASSERT_TRUE(fit.valid) << c.what;
    EXPECT_EQ(fit.slopeSettled, c.settled) << c.what;
    EXPECT_EQ(fit.stretchSlopes, c.run.rounds.back().stretch + 1) << c.what;
    EXPECT_EQ(fit.stretchSlopesOff, c.off) << c.what;
  }
}

// The slope 3% higher in each stretch than in the one before: the line names how many stretches
// lie off, how far they may, and the slopes they read.
TEST(RulerSlope, ASlopeThatMovedIsNamedOnTheRulerLine) {
  const RungRun run(
      10, [](uint32_t s) { return 0.66 * (1 + 0.03 * s); }, [](uint32_t, uint32_t) { return 0.0; });
  const RulerFit fit = run.Judged();
  ASSERT_TRUE(fit.valid);
  ASSERT_FALSE(fit.slopeSettled);
  EXPECT_NEAR(fit.lowestStretchSlope, 0.66, 0.002);
  EXPECT_NEAR(fit.highestStretchSlope, 0.66 * 1.27, 0.002);
  char tail[160];
  snprintf(tail, sizeof tail,
           "; the slope moved between stretches of rounds: 9 of 10 lie more than %.3f from it "
           "(0.660 to %.3f)",
           SlopeAllowance(fit), fit.highestStretchSlope);
  const std::string line = RulerLine(fit);
  ASSERT_GE(line.size(), strlen(tail)) << line;
  EXPECT_EQ(line.substr(line.size() - strlen(tail)), tail) << line;
}

// Rounds set aside as contended give no stretch a slope: a stretch of only such rounds counts for
// nothing, however its rungs read.
TEST(RulerSlope, StretchesOfRoundsSetAsideDoNotCount) {
  RungRun run(
      10, [](uint32_t s) { return s < 5 ? 0.66 : 0.825; }, [](uint32_t, uint32_t) { return 0.0; });
  for (RoundMark& round : run.rounds)
    round.setAside = round.stretch >= 5;
  // The run's figures are those of the stretches that count.
  const RungRun counted(
      5, [](uint32_t) { return 0.66; }, [](uint32_t, uint32_t) { return 0.0; });
  std::copy(std::begin(counted.lowest), std::end(counted.lowest), std::begin(run.lowest));
  const RulerFit fit = run.Judged();
  EXPECT_TRUE(fit.slopeSettled);
  EXPECT_EQ(fit.stretchSlopes, 5u);
}

// The allowance is what moving every fitted rung by the residual and StretchRungCycles can do to
// a least-squares slope: tilting the rungs by that much at the ends reaches it, and no more.
TEST(RulerSlope, TheAllowanceIsTheMostThatRungsSoFarOffCanTilt) {
  const std::vector<double> perCall = RungsOf(110, 20, 0.66);
  const RulerFit fit = FitRuler(perCall.data());
  ASSERT_TRUE(fit.valid);
  const double allowance = SlopeAllowance(fit);
  const double off = 0.66 * StretchRungCycles;  // the residual is nought
  const uint32_t first = RungCount - fit.fittedRungs;
  double mean = 0;
  for (uint32_t i = first; i < RungCount; ++i)
    mean += RulerTable[i].adds / static_cast<double>(fit.fittedRungs);
  // Each rung moved by the full amount, down below the mean and up above it.
  std::vector<double> tilted = perCall;
  for (uint32_t i = first; i < RungCount; ++i)
    tilted[i] += RulerTable[i].adds < mean ? -off : off;
  EXPECT_NEAR(FitRuler(tilted.data()).ticksPerCycle - 0.66, allowance, 1e-9);
  // Any smaller move tilts less.
  for (uint32_t i = first; i < RungCount; ++i)
    tilted[i] = perCall[i] + (RulerTable[i].adds < mean ? -off : off) * (i % 2 ? 1 : 0.5);
  EXPECT_LT(FitRuler(tilted.data()).ticksPerCycle - 0.66, allowance);
}

}  // namespace
