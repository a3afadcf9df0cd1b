// When a precise figure has settled, and which rounds a contended core spoiled. The method, the
// measurements that chose these constants and what they answer: doc/measurement.md.
//
// The batches of a cell are grouped by placement (where the code slot and the texts lay when they
// ran: harness/measure/placement.h). Each placement's figure is its order statistic over its
// batches of the rounds not set aside (of n batches the (n / BatchesPerSetAside + 1)-th smallest,
// per call, net of the empty batch), or over all its batches where every round that reached the
// cell was set aside. The cell's figure is the mean of the middle half of its placements' figures:
// the figure the next process reads again, whichever placements it draws. A batch confirms its
// placement's figure where it lies within the cell's tolerance of it. The figure has settled when
// confirming batches came from at least SettleStretches stretches (a stretch: the rounds run one
// after another on one processor and one placement), on at least SettleProcessors processors
// where the run may use that many, and from rounds at least SettleSeparationNs apart; with
// several placements, also when every placement was visited in SettleVisits stretches and at
// least SettlePlacements of them confirmed their figure in SettleVisits stretches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "harness/run/option_values.h"  // DefaultBudgetNanoseconds

inline constexpr double SettleToleranceTicks = 0.2;
inline constexpr double SettleToleranceShare = 0.005;  // of the figure as the table shows it
inline constexpr uint32_t SettleStretches = 3;
inline constexpr uint32_t SettleProcessors = 2;
inline constexpr uint64_t SettleSeparationNs = 300000000;
inline constexpr uint32_t SettlePlacements = 3;
// Where a run has several placements, each must have been visited this often (in so many
// stretches), so that its figure comes from two moments and its own repeat can be judged.
inline constexpr uint32_t SettleVisits = 2;
// A placement's figure counts only from this many counted batches (unless none has so
// many): a figure of one or two batches is a reading, not the placement's level.
inline constexpr uint32_t MinPlacementBatches = 4;
// A placement's figure is at least its PlacementLeastRank-th smallest batch (where it has that
// many): of its hundred or so, the run's rule alone would take the smallest or the second.
inline constexpr uint32_t PlacementLeastRank = 3;
// Placements whose figures lie further apart than the larger of these disagree: the routine has
// two speeds, by where it or its texts lie.
inline constexpr double PlacementAgreeTicks = 1.0;
inline constexpr double PlacementAgreeShare = 0.03;  // of the figure as the table shows it
// A round whose contention probe read more than ContendedProbeShare above the run's best is
// contended. The best is the reading that one round in ProbeBestDivisor reached or beat, not the
// lowest: one round's probe now and then reads several per cent below every other.
inline constexpr double ContendedProbeShare = 0.05;
inline constexpr uint32_t ProbeBestDivisor = 20;

// One round of a precise run.
struct RoundMark {
  uint32_t stretch;        // counted from 0; a new one on every move to another processor
  int32_t processor;       // where it ran (-1: not known)
  uint64_t startNs;        // on the system's monotonic clock
  double probe;            // the highest of its contention probe's readings, ticks per call
  bool setAside;           // contended: its batches do not count
  uint32_t placement = 0;  // which of the run's placements it ran in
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
  double spread = 0;        // highest less lowest of those stretches' nearest batches, per call
  uint32_t placements = 0;  // placements with batches within the tolerance of the figure
  // Each placement's figure, one per placement of the run; NAN where it gave none (no counted
  // batch, or fewer than MinPlacementBatches where another had so many).
  std::vector<double> placementPerCall;
  // How far apart each placement's figures of its odd and its even visits lie (NAN: visited
  // once, or no figure).
  std::vector<double> placementRepeat;
  bool placementsDisagree = false;  // those that repeat themselves, beyond the agreement limit
};

// The best of the rounds' probe readings (INFINITY for none).
double BestProbe(const std::vector<RoundMark>& rounds);
// Marks every round whose probe lies above the run's best by more than ContendedProbeShare;
// returns how many.
uint32_t SetAsideContendedRounds(std::vector<RoundMark>* rounds);

// Whether the placements' figures of `cell` lie further apart than the larger of
// PlacementAgreeTicks and PlacementAgreeShare of the figure as the table shows it, each net of
// `overhead`'s figure in the same placement where given (else the figure shown is net of
// `netOf`). Only placements whose odd and even visits agree within half that limit take part.
bool PlacementsDisagree(const Settling& cell, const Settling* overhead, double netOf);

// The figure of one cell and whether it settled. The tolerance is a share of the figure as the
// table shows it, not of the cell's own (call and all): with 0.5% of its own (about 0.6 ticks on
// a cell of 10 ticks net), 13 to 32 of the 54 settled figures spread beyond max(1 tick, 3%) over
// a set of five runs; with 0.5% of the figure shown, 0 to 4 (doc/results/settling-2026-12-25.md,
// "The tolerance").
// `netOf`: what the table's figure is net of, in
// the same units (the overhead row's figure on the same case), for the tolerance's share.
// `placementsInRun`: how many placements the run moves through (each round's `placement` lies
// below it).
Settling SettleFigure(const std::vector<TimedBatch>& batches, uint64_t emptyBatch,
                      uint32_t callsPerBatch, const std::vector<RoundMark>& rounds, double netOf,
                      uint32_t processorsAvailable, uint32_t placementsInRun = 1);
