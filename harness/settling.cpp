/*
 * Turns the timed batches of one cell into a figure and decides whether enough independent
 * measurements agree with it. Rounds are judged first: their probes give a best reading, and those
 * too far above it are marked in the shared RoundMark list. SettleFigure only reads those marks,
 * so SetAsideContendedRounds has to run before it, and again once rounds are added. The figure is
 * picked first, then the batches are walked a second time for the ones that confirm it.
 */
#include "harness/settling.h"

#include <algorithm>
#include <cmath>

#include "harness/precise.h"

double BestProbe(const std::vector<RoundMark>& rounds) {
  if (rounds.empty()) return INFINITY;
  std::vector<double> probes;
  probes.reserve(rounds.size());
  for (const RoundMark& round : rounds)
    probes.push_back(round.probe);
  // The index rounds down: 40 probes give index 2, the third lowest, while fewer than 20 give
  // index 0, the lowest itself.
  const auto at = probes.begin() + static_cast<std::ptrdiff_t>(probes.size() / ProbeBestDivisor);
  std::nth_element(probes.begin(), at, probes.end());
  return *at;
}

uint32_t SetAsideContendedRounds(std::vector<RoundMark>* rounds) {
  const double best = BestProbe(*rounds);
  uint32_t contended = 0;
  for (RoundMark& round : *rounds) {
    // Assigned rather than only raised, so a later call with a different best can also clear a
    // mark.
    round.setAside = round.probe > best * (1 + ContendedProbeShare);
    contended += round.setAside;
  }
  return contended;
}

Settling SettleFigure(const std::vector<TimedBatch>& batches, uint64_t emptyBatch,
                      uint32_t callsPerBatch, const std::vector<RoundMark>& rounds, double netOf,
                      uint32_t processorsAvailable) {
  Settling s;
  const auto perCall = [&](uint64_t span) {
    // A span shorter than the empty batch counts as 0, since the unsigned difference would wrap to
    // a huge figure.
    const uint64_t calls = span > emptyBatch ? span - emptyBatch : 0;
    return static_cast<double>(calls) / std::max<uint32_t>(callsPerBatch, 1);
  };
  std::vector<double> counted;
  counted.reserve(batches.size());
  for (const TimedBatch& b : batches)
    if (b.round < rounds.size() && !rounds[b.round].setAside) counted.push_back(perCall(b.span));
  // A cell that no counted round reached (they ended before it, as the budget ran out) takes its
  // figure from all its batches; a figure of none would read 0. No batch of a counted round
  // confirms it, so it stays unsettled.
  if (counted.empty())
    for (const TimedBatch& b : batches)
      counted.push_back(perCall(b.span));
  s.batches = static_cast<uint32_t>(counted.size());
  if (counted.empty()) return s;
  const size_t at = std::min(counted.size() / BatchesPerSetAside, counted.size() - 1);
  std::nth_element(counted.begin(), counted.begin() + static_cast<std::ptrdiff_t>(at),
                   counted.end());
  s.perCall = counted[at];
  // nth_element leaves nothing smaller behind position `at`, so the minimum lies in the first at +
  // 1 elements.
  s.perCallOfSmallest = *std::min_element(counted.begin(), counted.begin() + at + 1);

  // The batches that confirm the figure, and where and when they ran.
  const double tolerance =
      std::max(SettleToleranceTicks, SettleToleranceShare * std::fabs(s.perCall - netOf));
  struct Near {
    uint32_t stretch;
    double nearest;  // the batch of the stretch nearest the figure
  };
  std::vector<Near> stretches;
  std::vector<int32_t> processors;
  uint32_t lastRound = UINT32_MAX;
  uint64_t firstNs = UINT64_MAX, lastNs = 0;
  for (const TimedBatch& b : batches) {
    if (b.round >= rounds.size() || rounds[b.round].setAside) continue;
    const double value = perCall(b.span);
    // With perCall 130 and netOf 120 the share gives 0.05, so the floor of 0.2 applies: 129.9
    // confirms, 130.3 does not.
    if (std::fabs(value - s.perCall) > tolerance) continue;
    const RoundMark& round = rounds[b.round];
    if (b.round != lastRound) ++s.rounds;  // a round's batches lie together
    lastRound = b.round;
    firstNs = std::min(firstNs, round.startNs);
    lastNs = std::max(lastNs, round.startNs);
    auto known = std::find_if(stretches.begin(), stretches.end(),
                              [&](const Near& n) { return n.stretch == round.stretch; });
    if (known == stretches.end())
      stretches.push_back({round.stretch, value});
    else if (std::fabs(value - s.perCall) < std::fabs(known->nearest - s.perCall))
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
  // A run limited to one processor needs just that one, and a count of 0 is treated as 1.
  const uint32_t processorsNeeded = std::min(SettleProcessors, std::max(processorsAvailable, 1u));
  // The stretches are tested first: with no confirming batch firstNs is still UINT64_MAX and the
  // time difference would be meaningless.
  s.settled = s.stretches >= SettleStretches && processors.size() >= processorsNeeded &&
              lastNs - firstNs >= SettleSeparationNs;
  return s;
}
