/*
 * Runs each routine over the cases in its range and ends the program with status 1 at the first
 * wrong answer or stopped call. Candidates run from the code slot through a guarded call, while
 * peers are called directly with both lengths. Each kind has its own comparison with the answers
 * stored in the case. Returning at all means that every pair tried agreed.
 */
#include "bench/companion/check.h"

#include <cstdio>
#include <cstdlib>

#include "bench/companion/code_slot.h"
#include "harness/guard/fault_guard.h"
#include "harness/guard/result_check.h"

namespace companion {

namespace {}  // namespace

bool CandidateAgrees(CandidateResult result, const SearchCase& c) {
  if (ResultAgrees(result, c.reference, c.mainText)) return true;
  // With a pattern equal to the whole text, reference is -1 and plain is 1: a candidate passes by
  // matching either, a peer only with 1.
  return c.reference == -1 && ResultAgrees(result, static_cast<int32_t>(c.plain), c.mainText);
}

bool PeerAgrees(int64_t position, const SearchCase& c) {
  return position == (c.reference == -1 ? c.plain : c.reference);
}

bool InRange(const Routine& routine, const SearchCase& c) {
  if (routine.candidate == nullptr) return true;
  const PatternRange* range = RangeOf(routine.name);
  // No range entry means no limit; both bounds are inclusive.
  return range == nullptr ||
         (c.patternLength >= range->shortest && c.patternLength <= range->longest);
}

void CheckEveryAnswer(const std::vector<Routine>& routines, const std::vector<SearchCase>& cases) {
  for (const Routine& routine : routines) {
    for (const SearchCase& c : cases) {
      if (!InRange(routine, c)) continue;
      bool right;
      long long answer;
      if (routine.candidate != nullptr) {
        // Through the report's checking call, under its time limit: a fault, a hang or a broken
        // calling rule ends the check with the report's line, before the state it left reaches
        // the peers or the C library.
        const Candidate code = PlaceInSlot(routine.candidate, c.pattern);
        CandidateResult result = 0;
        uint64_t elapsedNs = 0;
        const GuardedOutcome outcome =
            CheckedCallCatchingFaults(code, c.mainText, c.pattern, &result, &elapsedNs);
        // The stop is tested before result is used: after a stopped call, its initial 0 could pass
        // for "not found".
        if (outcome.stop != RowStop::None) {
          const RowStopLine line =
              DescribeRowStop(routine.name, c.name, outcome, reinterpret_cast<const void*>(code),
                              SlotSize, c.mainText, c.mainLength, c.pattern, c.patternLength);
          std::fprintf(stderr, "%s: %s\n", line.what.c_str(), line.reason.c_str());
          std::exit(1);
        }
        right = CandidateAgrees(result, c);
        answer = static_cast<long long>(result);
      } else {
        const int64_t position = routine.peer(c.mainText, c.mainLength, c.pattern, c.patternLength);
        right = PeerAgrees(position, c);
        answer = position;
      }
      if (!right) {
        std::fprintf(stderr, "wrong answer: %s on %s answers %lld, the reference %d\n",
                     routine.name, c.name.c_str(), answer, c.reference);
        std::exit(1);
      }
    }
  }
}

}  // namespace companion
