// When a precise figure has settled, and which rounds a contended core spoiled. The method, the
// measurements that chose these constants and what they answer: doc/measurement.md.
//
// A cell's figure is its order statistic over the batches of the rounds not set aside (of n
// batches the (n / BatchesPerSetAside + 1)-th smallest, per call, net of the empty batch), or
// over all its batches where every round that reached it was set aside. It has
// settled when batches within its tolerance of it came from at least SettleStretches stretches
// (a stretch: the rounds run one after another on one processor), on at least SettleProcessors
// processors where the run may use that many, and from rounds at least SettleSeparationNs apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The time a precise run (each repetition of one) may take to settle, unless --budget says.
inline constexpr uint64_t DefaultBudgetNanoseconds = 5000000000;

inline constexpr double SettleToleranceTicks = 0.2;
inline constexpr double SettleToleranceShare = 0.005;  // of the figure as the table shows it
inline constexpr uint32_t SettleStretches = 3;
inline constexpr uint32_t SettleProcessors = 2;
inline constexpr uint64_t SettleSeparationNs = 300000000;
// A round whose contention probe read more than ContendedProbeShare above the run's best is
// contended. The best is the reading that one round in ProbeBestDivisor reached or beat, not the
// lowest: one round's probe now and then reads several per cent below every other.
inline constexpr double ContendedProbeShare = 0.05;
inline constexpr uint32_t ProbeBestDivisor = 20;

// One round of a precise run.
struct RoundMark {
  uint32_t stretch;   // counted from 0; a new one on every move to another processor
  int32_t processor;  // where it ran (-1: not known)
  uint64_t startNs;   // on the system's monotonic clock
  double probe;       // the highest of its contention probe's readings, ticks per call
  bool setAside;      // contended: its batches do not count
};

// A timed batch of a cell, and the round it came from.
struct TimedBatch {
  uint64_t span;  // counter units, the readings' own share included
  uint32_t round;
};

struct Settling {
  bool settled = false;
  double perCall = 0;            // the figure, counter units per call
  double perCallOfSmallest = 0;  // the smallest counted batch's
  uint32_t batches = 0;          // counted (not set aside, unless all were)
  uint32_t rounds = 0;           // rounds with a batch within the tolerance of the figure
  uint32_t stretches = 0;        // stretches with one
  double spread = 0;  // highest less lowest of those stretches' nearest batches, per call
};

// The best of the rounds' probe readings (INFINITY for none).
double BestProbe(const std::vector<RoundMark>& rounds);
// Marks every round whose probe lies above the run's best by more than ContendedProbeShare;
// returns how many.
uint32_t SetAsideContendedRounds(std::vector<RoundMark>* rounds);

// The figure of one cell and whether it settled. The tolerance is a share of the figure as the
// table shows it, not of the cell's own (call and all): with 0.5% of its own, a figure of 10
// ticks net and 130 gross settles within 0.65 ticks, and over five runs 13 to 32 of the 54
// settled figures spread beyond max(1 tick, 3%); net, 0 to 4 (doc/results).
// `netOf`: what the table's figure is net of, in
// the same units (the overhead row's figure on the same case), for the tolerance's share.
Settling SettleFigure(const std::vector<TimedBatch>& batches, uint64_t emptyBatch,
                      uint32_t callsPerBatch, const std::vector<RoundMark>& rounds, double netOf,
                      uint32_t processorsAvailable);
