#include "harness/measure/settling.h"

#include <algorithm>
#include <cmath>

#include "harness/measure/precise.h"

double BestProbe(const std::vector<RoundMark>& rounds) {
  if (rounds.empty()) return INFINITY;
  std::vector<double> probes;
  probes.reserve(rounds.size());
  for (const RoundMark& round : rounds)
    probes.push_back(round.probe);
  const auto at = probes.begin() + static_cast<std::ptrdiff_t>(probes.size() / ProbeBestDivisor);
  std::nth_element(probes.begin(), at, probes.end());
  return *at;
}

uint32_t SetAsideContendedRounds(std::vector<RoundMark>* rounds) {
  const double best = BestProbe(*rounds);
  uint32_t contended = 0;
  for (RoundMark& round : *rounds) {
    round.setAside = round.probe > best * (1 + ContendedProbeShare);
    contended += round.setAside;
  }
  return contended;
}

namespace {

// Of n figures the (n / BatchesPerSetAside + 1)-th smallest: the fastest of each hundred set aside.
double OrderStatistic(std::vector<double> values, size_t leastRank = 0) {
  const size_t at =
      std::min(std::max(values.size() / BatchesPerSetAside, leastRank), values.size() - 1);
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

// The mean of the middle half: the lowest and the highest quarter left out.
double InterquartileMean(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t cut = values.size() / 4;
  double sum = 0;
  for (size_t i = cut; i < values.size() - cut; ++i)
    sum += values[i];
  return sum / static_cast<double>(values.size() - 2 * cut);
}

}  // namespace

bool PlacementsDisagree(const Settling& cell, const Settling* overhead, double netOf) {
  const double shown =
      overhead != nullptr ? cell.perCall - overhead->perCall : cell.perCall - netOf;
  const double limit = std::max(PlacementAgreeTicks, PlacementAgreeShare * std::fabs(shown));
  double low = INFINITY, high = -INFINITY;
  for (size_t p = 0; p < cell.placementPerCall.size(); ++p) {
    // Only a placement that repeats its own figure over its visits tells of its level: one that
    // met a busy moment in one visit says nothing of the others.
    if (!(cell.placementRepeat[p] <= limit / 2)) continue;
    double figure = cell.placementPerCall[p];
    // Net of the overhead in the same placement, where it has a figure there: a placement that
    // moves the call itself moves both alike.
    if (overhead != nullptr && p < overhead->placementPerCall.size()) {
      if (std::isnan(overhead->placementPerCall[p])) continue;
      figure -= overhead->placementPerCall[p];
    }
    low = std::min(low, figure), high = std::max(high, figure);
  }
  return high - low > limit;
}

Settling SettleFigure(const std::vector<TimedBatch>& batches, uint64_t emptyBatch,
                      uint32_t callsPerBatch, const std::vector<RoundMark>& rounds, double netOf,
                      uint32_t processorsAvailable, uint32_t placementsInRun) {
  Settling s;
  const uint32_t placements = std::max(placementsInRun, 1u);
  const auto perCall = [&](uint64_t span) {
    const uint64_t calls = span > emptyBatch ? span - emptyBatch : 0;
    return static_cast<double>(calls) / std::max<uint32_t>(callsPerBatch, 1);
  };
  const auto placementOf = [&](const TimedBatch& b) {
    return std::min(rounds[b.round].placement, placements - 1);
  };
  const auto counts = [&](const TimedBatch& b) {
    return b.round < rounds.size() && !rounds[b.round].setAside;
  };
  // A cell that no counted round reached (they ended before it, as the budget ran out) takes its
  // figure from all its batches; a figure of none would read 0. No batch of a counted round
  // confirms it, so it stays unsettled.
  const bool anyCounted = std::any_of(batches.begin(), batches.end(), counts);
  std::vector<std::vector<double>> byPlacement(placements), halves[2];
  halves[0].resize(placements), halves[1].resize(placements);
  // Each placement's visits (its stretches), contended or not: every placement must have been
  // visited often enough for the run to have sampled it. Its counted batches alternate between
  // two halves by visit, so that its own repeat can be told from a difference between placements.
  std::vector<uint32_t> lastStretch(placements, UINT32_MAX), visits(placements, 0);
  std::vector<uint32_t> lastCounted(placements, UINT32_MAX), countedVisits(placements, 0);
  double smallest = INFINITY;
  for (const TimedBatch& b : batches) {
    if (b.round >= rounds.size()) continue;
    const uint32_t p = placementOf(b);
    const uint32_t stretch = rounds[b.round].stretch;
    visits[p] += stretch != lastStretch[p];
    lastStretch[p] = stretch;
    if (anyCounted && !counts(b)) continue;
    countedVisits[p] += stretch != lastCounted[p];
    lastCounted[p] = stretch;
    const double value = perCall(b.span);
    byPlacement[p].push_back(value);
    halves[countedVisits[p] % 2][p].push_back(value);
    smallest = std::min(smallest, value);
    ++s.batches;
  }
  if (s.batches == 0) return s;
  s.perCallOfSmallest = smallest;

  // Each placement's figure; the mean of the middle half of those with enough batches is the
  // cell's.
  size_t most = 0;
  for (const std::vector<double>& values : byPlacement)
    most = std::max(most, values.size());
  const size_t least = std::max<size_t>(std::min<size_t>(MinPlacementBatches, most), 1);
  // A placement holds a share of the run's batches: its figure is never its very smallest, or a
  // lone fast batch would be its level, which nothing confirms.
  const size_t leastRank = placements > 1 ? PlacementLeastRank - 1 : 0;
  s.placementPerCall.assign(placements, NAN);
  s.placementRepeat.assign(placements, NAN);
  std::vector<double> joined;
  for (uint32_t p = 0; p < placements; ++p)
    if (byPlacement[p].size() >= least) {
      s.placementPerCall[p] = OrderStatistic(byPlacement[p], leastRank);
      joined.push_back(s.placementPerCall[p]);
      if (!halves[0][p].empty() && !halves[1][p].empty())
        s.placementRepeat[p] = std::fabs(OrderStatistic(halves[0][p], leastRank) -
                                         OrderStatistic(halves[1][p], leastRank));
    }
  s.perCall = InterquartileMean(joined);
  s.placementsDisagree = PlacementsDisagree(s, nullptr, netOf);

  // The batches that confirm the figure, each its own placement's, and where and when they ran.
  const double tolerance =
      std::max(SettleToleranceTicks, SettleToleranceShare * std::fabs(s.perCall - netOf));
  struct Near {
    uint32_t stretch;
    double nearest;  // the batch of the stretch nearest its placement's figure
  };
  std::vector<Near> stretches;
  std::vector<int32_t> processors;
  std::vector<std::vector<uint32_t>> nearStretches(placements);  // per placement
  uint32_t lastRound = UINT32_MAX;
  uint64_t firstNs = UINT64_MAX, lastNs = 0;
  for (const TimedBatch& b : batches) {
    if (!counts(b)) continue;
    const uint32_t p = placementOf(b);
    const double own = s.placementPerCall[p];
    const double value = perCall(b.span);
    if (std::isnan(own) || std::fabs(value - own) > tolerance) continue;
    const RoundMark& round = rounds[b.round];
    if (b.round != lastRound) ++s.rounds;  // a round's batches lie together
    lastRound = b.round;
    firstNs = std::min(firstNs, round.startNs);
    lastNs = std::max(lastNs, round.startNs);
    if (std::find(nearStretches[p].begin(), nearStretches[p].end(), round.stretch) ==
        nearStretches[p].end())
      nearStretches[p].push_back(round.stretch);
    auto known = std::find_if(stretches.begin(), stretches.end(),
                              [&](const Near& n) { return n.stretch == round.stretch; });
    if (known == stretches.end())
      stretches.push_back({round.stretch, value});
    else if (std::fabs(value - own) < std::fabs(known->nearest - own))
      known->nearest = value;
    if (std::find(processors.begin(), processors.end(), round.processor) == processors.end())
      processors.push_back(round.processor);
  }
  s.stretches = static_cast<uint32_t>(stretches.size());
  if (!stretches.empty()) {
    const auto [low, high] =
        std::minmax_element(stretches.begin(), stretches.end(),
                            [](const Near& a, const Near& b) { return a.nearest < b.nearest; });
    s.spread = high->nearest - low->nearest;
  }
  const uint32_t processorsNeeded = std::min(SettleProcessors, std::max(processorsAvailable, 1u));
  s.settled = anyCounted && s.stretches >= SettleStretches &&
              processors.size() >= processorsNeeded && lastNs - firstNs >= SettleSeparationNs;
  if (placements > 1) {
    // A placement confirms its figure where batches at it came from SettleVisits of its
    // stretches; enough of them must, and every placement must have been visited as often.
    for (const std::vector<uint32_t>& near : nearStretches)
      s.placements += near.size() >= SettleVisits;
    s.settled = s.settled && *std::min_element(visits.begin(), visits.end()) >= SettleVisits &&
                s.placements >= std::min(SettlePlacements, placements);
  }
  return s;
}
