/*
 * Runs each routine once on each case within its pattern range and ends the program with status 1
 * at the first fault or wrong answer. Candidates are copied into the slot and called under the
 * fault catcher; peers are called directly. The agreement tests also serve the timed loops, which
 * apply them to their last answer.
 */
#include "bench/companion/check.h"

#include <cstdio>
#include <cstdlib>

#include "bench/companion/code_slot.h"
#include "harness/fault_line.h"
#include "harness/result_check.h"
#include "platform/faults.h"

namespace companion {

namespace {

struct SlotCall {
  Candidate code;
  const char* mainText;
  const char* pattern;
  CandidateResult result;
};

// The fault catcher takes a function and one untyped pointer, so the arguments and the result both
// travel through the SlotCall.
void CallSlot(void* context) {
  auto* call = static_cast<SlotCall*>(context);
  call->result = call->code(call->mainText, call->pattern);
}

}  // namespace

bool CandidateAgrees(CandidateResult result, const SearchCase& c) {
  if (ResultAgrees(result, c.reference, c.mainText)) return true;
  return c.reference == -1 && ResultAgrees(result, static_cast<int32_t>(c.plain), c.mainText);
}

// Exact equality, with no second chance: for a pattern equal to the whole text the reference is -1
// and plain is 1, so a peer must answer 1.
bool PeerAgrees(int64_t position, const SearchCase& c) {
  return position == (c.reference == -1 ? c.plain : c.reference);
}

// Both bounds are inclusive: BMRoxDB skips a pattern of 8 bytes and takes one of 9.
bool InRange(const Routine& routine, const SearchCase& c) {
  if (routine.candidate == nullptr) return true;
  const PatternRange* range = RangeOf(routine.name);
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
        // A fault ends the check with its line, as the report names it, not with a crash.
        SlotCall call{PlaceInSlot(routine.candidate, c.pattern), c.mainText, c.pattern, 0};
        platform::Fault fault{};
        if (!platform::RunCatchingFaults(CallSlot, &call, &fault)) {
          // call.code is the slot's entry, not the routine's own address, so the fault is
          // described relative to the copy that ran.
          std::fprintf(stderr, "fault: %s on %s: %s\n", routine.name, c.name.c_str(),
                       CandidateFaultText(fault, reinterpret_cast<const void*>(call.code), SlotSize)
                           .c_str());
          std::exit(1);
        }
        right = CandidateAgrees(call.result, c);
        answer = static_cast<long long>(call.result);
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
