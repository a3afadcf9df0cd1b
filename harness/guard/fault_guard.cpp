/*
 * Measures one cell in two guarded steps and explains a stop in words. The first call goes through
 * the checking thunk with the floor as its limit, and its duration sets the limit for the repeated
 * timed calls, which run only if the first one ended without a stop. Each step carries its
 * arguments and result in a context struct, since the guard takes a plain function and an untyped
 * pointer. The outcome's stop kind then selects the marker, the reason and the report line. The
 * floor is state shared by all cells, so a new value affects only steps started after it is set.
 */
#include "harness/guard/fault_guard.h"

#include <algorithm>
#include <cstdio>

#include "harness/guard/checked_call.h"
#include "harness/guard/fault_line.h"
#include "harness/report/report.h"
#include "text/text.h"

namespace {

uint64_t Floor = DefaultCallTimeFloorNanoseconds;

// Bytes past a text's terminator that a routine may read; an address there is still the text's.
constexpr uintptr_t ReadableTail = 32;

struct CheckingCall {
  Candidate entry;
  const char* mainText;
  const char* pattern;
  CandidateResult result;
  uint64_t elapsedNs;
};

// The duration covers the thunk as well as the routine, and it is written only if the call
// returns.
void CallChecking(void* context) {
  auto* c = static_cast<CheckingCall*>(context);
  const uint64_t start = platform::MonotonicNanoseconds();
  c->result = CheckedCall(c->entry, c->mainText, c->pattern);
  c->elapsedNs = platform::MonotonicNanoseconds() - start;
}

struct CaseToMeasure {
  Candidate entry;
  const char* mainText;
  const char* pattern;
  uint32_t repetitions;
  Measurement result;
};

void MeasureGuarded(void* context) {
  auto* c = static_cast<CaseToMeasure*>(context);
  c->result = MeasureCase(c->entry, c->mainText, c->pattern, c->repetitions);
}

struct LimitedWork {
  void (*work)(void*);
  void* context;
  uint64_t limitNs;
};

// Sets the limit from inside the guarded run and before the work starts, so the work itself needs
// to know nothing of it.
void RunLimited(void* context) {
  auto* w = static_cast<LimitedWork*>(context);
  platform::LimitGuardedTime(w->limitNs);
  w->work(w->context);
}

// A half-open range test that computes no end address, so a range at the top of the address space
// cannot overflow. An address below the start is refused before the subtraction could wrap.
bool Within(uintptr_t address, const void* start, uintptr_t size) {
  const auto from = reinterpret_cast<uintptr_t>(start);
  return address >= from && address - from < size;
}

// Where a fault's address lies beyond address 0 (which CandidateFaultText names), in words: ""
// where none of the places the harness knows.
std::string PlaceOf(uintptr_t address, const char* mainText, size_t mainLength, const char* pattern,
                    size_t patternLength, const void* code, size_t codeSize) {
  const auto textPlace = [&](const char* text, uintptr_t length, const char* name) -> std::string {
    // The terminator counts as part of the text, hence length + 1. For a text of 5 characters,
    // offsets 0 to 5 are in the text, 6 to 37 are just past its terminator, and 38 is neither.
    if (Within(address, text, length + 1)) return std::string(" (in the ") + name + ")";
    if (Within(address, text + length + 1, ReadableTail))
      return std::string(" (just past the ") + name + "'s terminator)";
    return "";
  };
  if (std::string place = textPlace(mainText, mainLength, "main text"); !place.empty())
    return place;
  if (std::string place = textPlace(pattern, patternLength, "pattern"); !place.empty())
    return place;
  if (Within(address, code, codeSize))
    return " (in the routine's code, which runs and is not written)";
  return "";
}

}  // namespace

const char* StopMarker(RowStop stop) {
  switch (stop) {
    case RowStop::Hang:
      return HangMarker;
    case RowStop::Contract:
      return ContractMarker;
    // None shares the fault's marker here, whereas StopName gives it an empty string, so a marker
    // means something only for a row that has stopped.
    case RowStop::Fault:
    case RowStop::None:
      break;
  }
  return FaultMarker;
}

const char* StopName(RowStop stop) {
  switch (stop) {
    case RowStop::None:
      return "";
    case RowStop::Fault:
      return "fault";
    case RowStop::Hang:
      return "hang";
    case RowStop::Contract:
      return "abi";
  }
  return "";
}

void UseCallTimeFloor(uint64_t nanoseconds) {
  Floor = nanoseconds;
}

uint64_t CallTimeFloor() {
  return Floor;
}

uint64_t TimedCallsLimit(uint64_t checkingCallNs, uint64_t calls) {
  // A very quick checking call can read as 0 ns. Counting it as 1 keeps the allowance per call
  // above zero and the division below valid.
  const uint64_t perCall = std::max<uint64_t>(checkingCallNs, 1) * HangFactor;
  // Dividing first finds an overflow before the multiplication could wrap, and such a limit
  // becomes UINT64_MAX. With a floor of 2,000,000,000 ns, a checking call of 50 ns and 1,000
  // calls, perCall is 5,000 and the limit is 2,005,000,000 ns.
  return calls > (UINT64_MAX - Floor) / perCall ? UINT64_MAX : Floor + perCall * calls;
}

GuardedOutcome RunGuarded(void (*work)(void*), void* context, uint64_t limitNs) {
  LimitedWork limited{work, context, limitNs};
  GuardedOutcome outcome;
  if (!platform::RunCatchingFaults(RunLimited, &limited, &outcome.fault)) {
    // A hang arrives through the same fault record as a real fault, and only its hang flag tells
    // them apart.
    outcome.stop = outcome.fault.hang ? RowStop::Hang : RowStop::Fault;
    outcome.limitNs = limitNs;
  }
  return outcome;
}

GuardedOutcome CheckedCallCatchingFaults(Candidate entry, const char* mainText, const char* pattern,
                                         CandidateResult* result, uint64_t* elapsedNs) {
  CheckingCall call{entry, mainText, pattern, 0, 0};
  GuardedOutcome outcome = RunGuarded(CallChecking, &call, Floor);
  if (outcome.stop != RowStop::None) return outcome;
  // The shared state has to be read before another CheckedCall replaces it. The answer and the
  // duration are handed over only past this test, so after a stop the caller's variables keep what
  // they held.
  outcome.changes = ContractChanges(CheckedCall_State);
  if (!outcome.changes.empty()) {
    outcome.stop = RowStop::Contract;
    return outcome;
  }
  *result = call.result;
  *elapsedNs = call.elapsedNs;
  return outcome;
}

GuardedMeasurement MeasureCaseCatchingFaults(Candidate entry, const char* mainText,
                                             const char* pattern, uint32_t repetitions) {
  GuardedMeasurement guarded{};
  CandidateResult answer = 0;
  uint64_t checkingNs = 0;
  guarded.outcome = CheckedCallCatchingFaults(entry, mainText, pattern, &answer, &checkingNs);
  if (guarded.outcome.stop != RowStop::None) return guarded;
  CaseToMeasure c{entry, mainText, pattern, repetitions, {}};
  // Widened to 64 bits before the addition, so that a repetition count near the 32-bit maximum
  // cannot wrap and give far too short a limit.
  const uint64_t calls = uint64_t{repetitions} + WarmUpCountdownStart;
  guarded.outcome = RunGuarded(MeasureGuarded, &c, TimedCallsLimit(checkingNs, calls));
  if (guarded.outcome.stop != RowStop::None) {
    // The fault or the hang left MeasureCase between its raise and its restore.
    platform::RestoreSchedulingPriority();
    platform::YieldTimeSlice();
  }
  guarded.measurement = c.result;
  return guarded;
}

std::string StopReason(const GuardedOutcome& outcome) {
  switch (outcome.stop) {
    case RowStop::None:
      return "";
    case RowStop::Fault:
      return outcome.fault.name;
    case RowStop::Hang:
      return "hang";
    case RowStop::Contract:
      return outcome.changes;
  }
  return "";
}

std::string HangText(uint64_t limitNs, const platform::Fault& fault, const void* code,
                     size_t codeSize) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", static_cast<double>(limitNs) / 1e9);
  return std::string("still running after ") + seconds + " s, the time allowed (--time-limit)" +
         InstructionPlace(fault, code, codeSize);
}

RowStopLine DescribeRowStop(const char* label, const std::string& where,
                            const GuardedOutcome& outcome, const void* code, size_t codeSize,
                            const char* mainText, size_t mainLength, const char* pattern,
                            size_t patternLength) {
  const platform::Fault& fault = outcome.fault;
  RowStopLine line;
  switch (outcome.stop) {
    case RowStop::Hang:
      line.what = std::string(label) + " hung on " + where;
      line.reason = HangText(outcome.limitNs, fault, code, codeSize);
      break;
    case RowStop::Contract:
      line.what = std::string(label) + " broke the calling rules on " + where;
      line.reason = outcome.changes;
      break;
    case RowStop::Fault:
    case RowStop::None:
      line.what = std::string(label) + " faulted on " + where;
      line.reason = CandidateFaultText(fault, code, codeSize);
      // An address in the first 64 KiB already has its explanation from CandidateFaultText, so
      // looking for a place as well could explain it twice.
      if (fault.dataAddressKnown && !NearAddressZero(fault))
        line.reason += PlaceOf(fault.dataAddress, mainText, mainLength, pattern, patternLength,
                               code, codeSize);
      break;
  }
  return line;
}

void ReportRowStop(const char* label, const TestCaseRow& testCase, const GuardedOutcome& outcome,
                   const platform::CodeSlot& slot, const char* corpusText) {
  const std::string where =
      std::string("the ") + testCase.columnName + " test case (" + testCase.descriptor + ")";
  const char* mainText = MainTextOf(testCase, corpusText);
  // DescribeRowStop works from addresses and lengths alone, so both lengths are taken here, where
  // the texts are the report's own.
  RowStopLine line =
      DescribeRowStop(label, where, outcome, slot.start, slot.size, mainText, TextLength(mainText),
                      testCase.pattern, TextLength(testCase.pattern));
  line.reason += std::string("; its row shows \"") + StopMarker(outcome.stop) + "\"";
  platform::ReportProblem(line.what.c_str(), line.reason.c_str());
}
