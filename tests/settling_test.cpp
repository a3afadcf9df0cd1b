// When a precise figure has settled, and which rounds the contention probe sets aside: rounds and
// batches written out here, as a run would make them, and judged without any timing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "harness/measure/precise.h"
#include "harness/measure/precise_run.h"
#include "harness/measure/settling.h"

namespace {

constexpr uint64_t EmptyBatch = 400;  // the readings' own share of every batch
constexpr uint32_t Calls = 10;        // per batch
constexpr double QuietProbe = 1000;
constexpr double ContendedLimit = QuietProbe * (1 + ContendedProbeShare);
constexpr double ContendedProbe = QuietProbe * (1 + 2 * ContendedProbeShare);
constexpr uint64_t NsPerMs = 1000000;

// The cases of the figures are written for these.
static_assert(SettleStretches == 3 && SettleProcessors == 2 && SettleSeparationNs == 300 * NsPerMs);
static_assert(SettleToleranceTicks == 0.2 && SettleToleranceShare == 0.005);

// Rounds and their batches, stretch by stretch: each round BatchesPerRound batches, its start
// `apartNs` after the one before.
class Script {
 public:
  explicit Script(uint64_t apartNs = 100 * NsPerMs) : apartNs_(apartNs) {}
  // `count` rounds on `processor`, every batch at `perCall`.
  Script& Stretch(int32_t processor, uint32_t count, double perCall, double probe = QuietProbe) {
    for (uint32_t r = 0; r < count; ++r) {
      const auto round = static_cast<uint32_t>(rounds.size());
      rounds.push_back({stretch_, processor, round * apartNs_, probe, false, placement_});
      for (uint32_t b = 0; b < BatchesPerRound; ++b)
        batches.push_back({Span(perCall), round});
    }
    ++stretch_;
    return *this;
  }
  // The stretches after this run in `placement`.
  Script& In(uint32_t placement) {
    placement_ = placement;
    return *this;
  }
  // A round that ended before the cell (the budget ran out): its probe, none of its batches.
  Script& Cut(int32_t processor, double probe = QuietProbe) {
    const auto round = static_cast<uint32_t>(rounds.size());
    rounds.push_back({stretch_++, processor, round * apartNs_, probe, false});
    return *this;
  }
  // The last round's first batch at `perCall` instead.
  Script& Once(double perCall) {
    batches[batches.size() - BatchesPerRound].span = Span(perCall);
    return *this;
  }
  std::vector<RoundMark> rounds;
  std::vector<TimedBatch> batches;

 private:
  static uint64_t Span(double perCall) {
    return EmptyBatch + static_cast<uint64_t>(std::llround(perCall * Calls));
  }
  uint64_t apartNs_;
  uint32_t stretch_ = 0;
  uint32_t placement_ = 0;
};

// The rounds set aside as a run sets them aside, then the figure of the batches.
TEST(SettleFigure, ConfirmedByBatchesOfThreeStretchesOnTwoProcessorsFarEnoughApart) {
  struct Given {
    uint32_t processors = 2;  // available to the run
    double netOf = 0;         // what the table's figure is net of
  };
  struct Outcome {
    uint32_t setAside = 0, batches;
    double perCall, smallest;
    bool settled;
    uint32_t stretches;
  };
  struct Case {
    const char* what;
    Script script;
    Given given;
    Outcome expected;
  };
  const double Contended = ContendedProbe;
  const Case cases[] = {
      // A lone quiet batch.
      {"one fast batch among 30 is the figure, and confirms only itself",
       Script().Stretch(0, 5, 50).Once(48).Stretch(1, 5, 50).Stretch(0, 5, 50),
       {},
       {.batches = 30, .perCall = 48, .smallest = 48, .settled = false, .stretches = 1}},
      {"one fast batch among 120 is set aside: the common level is the figure, and settles",
       Script().Stretch(0, 20, 50).Once(48).Stretch(1, 20, 50).Stretch(0, 20, 50),
       {},
       {.batches = 120, .perCall = 50, .smallest = 48, .settled = true, .stretches = 3}},
      // Two levels.
      {"a lower level reached in one stretch only",
       Script().Stretch(0, 4, 50).Stretch(1, 4, 49).Stretch(0, 4, 50).Stretch(1, 4, 50),
       {},
       {.batches = 32, .perCall = 49, .smallest = 49, .settled = false, .stretches = 1}},
      {"the lower level reached in two stretches",
       Script().Stretch(0, 4, 50).Once(49).Stretch(1, 4, 50).Once(49).Stretch(0, 4, 50),
       {},
       {.batches = 24, .perCall = 49, .smallest = 49, .settled = false, .stretches = 2}},
      {"the lower level reached in three stretches, on two processors, 800 ms apart",
       Script().Stretch(0, 4, 50).Once(49).Stretch(1, 4, 50).Once(49).Stretch(0, 4, 50).Once(49),
       {},
       {.batches = 24, .perCall = 49, .smallest = 49, .settled = true, .stretches = 3}},
      // A contended stretch.
      {"fast batches of contended rounds do not count",
       Script().Stretch(0, 4, 50).Stretch(1, 4, 45, Contended).Stretch(2, 4, 50).Stretch(3, 4, 50),
       {},
       {.setAside = 4,
        .batches = 24,
        .perCall = 50,
        .smallest = 50,
        .settled = true,
        .stretches = 3}},
      {"batches at the figure in contended rounds do not confirm it",
       Script().Stretch(0, 4, 50).Stretch(1, 4, 50, Contended).Stretch(0, 4, 50),
       {},
       {.setAside = 4,
        .batches = 16,
        .perCall = 50,
        .smallest = 50,
        .settled = false,
        .stretches = 2}},
      {"slow batches of contended rounds do not count toward the hundred",
       Script().Stretch(0, 20, 50).Once(48).Stretch(1, 29, 50).Stretch(0, 10, 60, Contended),
       {},
       {.setAside = 10,
        .batches = 98,
        .perCall = 48,
        .smallest = 48,
        .settled = false,
        .stretches = 1}},
      {"a cell that the one quiet round ended before: its figure from the contended rounds, "
       "unsettled",
       Script().Stretch(0, 4, 50, Contended).Stretch(1, 4, 52, Contended).Cut(0),
       {},
       {.setAside = 8,
        .batches = 16,
        .perCall = 50,
        .smallest = 50,
        .settled = false,
        .stretches = 0}},
      // Never settling, and settling on one processor where the run has only one.
      {"three stretches within 220 ms",
       Script(20 * NsPerMs).Stretch(0, 4, 50).Stretch(1, 4, 50).Stretch(0, 4, 50),
       {},
       {.batches = 24, .perCall = 50, .smallest = 50, .settled = false, .stretches = 3}},
      {"three stretches within 330 ms",
       Script(30 * NsPerMs).Stretch(0, 4, 50).Stretch(1, 4, 50).Stretch(0, 4, 50),
       {},
       {.batches = 24, .perCall = 50, .smallest = 50, .settled = true, .stretches = 3}},
      {"one processor of two available",
       Script().Stretch(0, 4, 50).Stretch(0, 4, 50).Stretch(0, 4, 50),
       {},
       {.batches = 24, .perCall = 50, .smallest = 50, .settled = false, .stretches = 3}},
      {"one processor, the only one available",
       Script().Stretch(0, 4, 50).Stretch(0, 4, 50).Stretch(0, 4, 50),
       {.processors = 1},
       {.batches = 24, .perCall = 50, .smallest = 50, .settled = true, .stretches = 3}},
      // The tolerance: 0.2 ticks, or a share of the figure net of the overhead where that is more.
      {"a small figure, within 0.2 ticks",
       Script().Stretch(0, 4, 10).Stretch(1, 4, 10.1).Stretch(0, 4, 10.1),
       {},
       {.batches = 24, .perCall = 10, .smallest = 10, .settled = true, .stretches = 3}},
      {"a small figure, 0.3 ticks off",
       Script().Stretch(0, 4, 10).Stretch(1, 4, 10.3).Stretch(0, 4, 10.3),
       {},
       {.batches = 24, .perCall = 10, .smallest = 10, .settled = false, .stretches = 1}},
      {"a large figure, within its share",
       Script().Stretch(0, 4, 1000).Stretch(1, 4, 1004).Stretch(0, 4, 1004),
       {},
       {.batches = 24, .perCall = 1000, .smallest = 1000, .settled = true, .stretches = 3}},
      {"the same net of an overhead of 900: 0.5 ticks",
       Script().Stretch(0, 4, 1000).Stretch(1, 4, 1004).Stretch(0, 4, 1004),
       {.netOf = 900},
       {.batches = 24, .perCall = 1000, .smallest = 1000, .settled = false, .stretches = 1}},
  };
  for (const Case& c : cases) {
    std::vector<RoundMark> rounds = c.script.rounds;
    EXPECT_EQ(SetAsideContendedRounds(&rounds), c.expected.setAside) << c.what;
    const Settling s = SettleFigure(c.script.batches, EmptyBatch, Calls, rounds, c.given.netOf,
                                    c.given.processors);
    EXPECT_EQ(s.batches, c.expected.batches) << c.what;
    EXPECT_NEAR(s.perCall, c.expected.perCall, 1e-9) << c.what;
    EXPECT_NEAR(s.perCallOfSmallest, c.expected.smallest, 1e-9) << c.what;
    EXPECT_EQ(s.settled, c.expected.settled) << c.what;
    EXPECT_EQ(s.stretches, c.expected.stretches) << c.what;
  }
}

// Four placements, each visited in two stretches (on processors 0 and 1 in turn): `levels` gives
// each placement's level in its first and its second visit.
Script FourPlacements(const double (&levels)[4][2]) {
  Script script;
  for (uint32_t visit = 0; visit < 2; ++visit)
    for (uint32_t p = 0; p < 4; ++p)
      script.In(p).Stretch(static_cast<int32_t>(p % 2), 3, levels[p][visit]);
  return script;
}

// One stretch of three rounds at 50 in each placement named, in turn, on processors 0 and 1 in
// turn.
Script InTurn(std::initializer_list<uint32_t> placements) {
  Script script;
  int32_t processor = 0;
  for (const uint32_t p : placements)
    script.In(p).Stretch(processor++ % 2, 3, 50);
  return script;
}

TEST(SettleFigure, OverPlacementsTheMeanOfTheirMiddleHalfSettlesAndTheirDisagreementIsKept) {
  struct Case {
    const char* what;
    Script script;
    double perCall;
    bool settled, disagree;
  };
  const Case cases[] = {
      {"one placement of four faster in both its visits: the others' level, and they disagree",
       FourPlacements({{50, 50}, {45, 45}, {50, 50}, {50, 50}}), 50, true, true},
      {"two of four faster: the mean of the middle two, each confirmed in its placement",
       FourPlacements({{45, 45}, {50, 50}, {45, 45}, {50, 50}}), 47.5, true, true},
      {"two of four confirm their figure (fast in one visit only): not enough placements",
       FourPlacements({{50, 50}, {45, 50}, {50, 45}, {50, 50}}), 47.5, false, false},
      {"a placement fast in one visit only does not repeat itself: no disagreement",
       FourPlacements({{50, 50}, {45, 50}, {50, 50}, {50, 50}}), 50, true, false},
      {"placements within a tick agree",
       FourPlacements({{50, 50}, {50.8, 50.8}, {50, 50}, {50, 50}}), 50, true, false},
      {"a placement visited once: not every placement sampled twice, not settled",
       InTurn({0, 1, 2, 3, 0, 1, 2}), 50, false, false},
  };
  for (const Case& c : cases) {
    std::vector<RoundMark> rounds = c.script.rounds;
    SetAsideContendedRounds(&rounds);
    const Settling s = SettleFigure(c.script.batches, EmptyBatch, Calls, rounds, 0, 2, 4);
    EXPECT_EQ(s.perCall, c.perCall) << c.what;
    EXPECT_EQ(s.settled, c.settled) << c.what;
    EXPECT_EQ(s.placementsDisagree, c.disagree) << c.what;
    ASSERT_EQ(s.placementPerCall.size(), 4u) << c.what;
  }
}

TEST(SetAsideContendedRounds, ThoseMoreThanTheShareAboveTheReadingOneRoundInTwentyReached) {
  struct Group {
    uint32_t rounds;
    double probe;
    bool setAside;
  };
  struct Case {
    const char* what;
    std::vector<Group> groups;
    double best;
  };
  constexpr uint32_t D = ProbeBestDivisor;
  static_assert(D > 3);
  const Case cases[] = {
      {"a contended stretch", {{2 * D, QuietProbe, false}, {4, ContendedProbe, true}}, QuietProbe},
      {"just within the share, and just beyond it",
       {{2 * D, QuietProbe, false}, {2, ContendedLimit - 1, false}, {2, ContendedLimit + 1, true}},
       QuietProbe},
      // One round now and then reads below every other: not the best while fewer than one in
      // ProbeBestDivisor do. Of 2 D + 3 rounds, the third lowest reading is the best.
      {"two low readings",
       {{2, 900, false}, {2 * D, QuietProbe, false}, {1, ContendedProbe, true}},
       QuietProbe},
      {"three low readings", {{3, 900, false}, {2 * D, QuietProbe, true}}, 900},
      {"the first rounds of a run",
       {{3, QuietProbe, false}, {1, ContendedLimit + 1, true}},
       QuietProbe},
  };
  for (const Case& c : cases) {
    std::vector<RoundMark> rounds;
    uint32_t expected = 0;
    for (const Group& g : c.groups)
      for (uint32_t r = 0; r < g.rounds; ++r) {
        rounds.push_back({0, 0, 0, g.probe, !g.setAside});  // the flag comes out rewritten
        expected += g.setAside;
      }
    EXPECT_DOUBLE_EQ(BestProbe(rounds), c.best) << c.what;
    EXPECT_EQ(SetAsideContendedRounds(&rounds), expected) << c.what;
    size_t at = 0;
    for (const Group& g : c.groups)
      for (uint32_t r = 0; r < g.rounds; ++r, ++at)
        EXPECT_EQ(rounds[at].setAside, g.setAside) << c.what << ": round " << at;
  }
  std::vector<RoundMark> none;
  EXPECT_TRUE(std::isinf(BestProbe(none)));
  EXPECT_EQ(SetAsideContendedRounds(&none), 0u);
}

}  // namespace
