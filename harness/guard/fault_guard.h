// A candidate that faults, hangs or breaks the calling rules while it is measured costs its own
// row, not the report. Every cell starts with one checking call (checked_call.h) under a time
// limit; the timed calls follow only when it kept the rules, under a limit of their own. A fault
// or a hang is caught and the priority put back; what went wrong is named in one line on standard
// error, and the rest of the row shows the stop's marker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "candidates/contract.h"
#include "harness/measure/measure.h"
#include "harness/run/option_values.h"
#include "harness/test_cases.h"
#include "platform/faults.h"
#include "platform/platform.h"

// Why a row stopped being measured, and what its cells show from there.
enum class RowStop : uint8_t { None, Fault, Hang, Contract };
inline constexpr const char HangMarker[] = "hang";
inline constexpr const char ContractMarker[] = "abi";
const char* StopMarker(RowStop stop);  // FaultMarker, HangMarker or ContractMarker
const char* StopName(RowStop stop);    // for the record: "fault", "hang", "abi"

// The time a routine's calls may take. A checking call may take CallTimeFloor(); the timed calls
// of a cell that follow it may take CallTimeFloor() more, plus HangFactor times as long per call
// as the checking call took. A routine past its limit is stopped as a hang.
// (DefaultCallTimeFloorNanoseconds and its range are --time-limit's, in
// harness/run/option_values.h.)
inline constexpr uint64_t HangFactor = 100;
void UseCallTimeFloor(uint64_t nanoseconds);
uint64_t CallTimeFloor();
uint64_t TimedCallsLimit(uint64_t checkingCallNs, uint64_t calls);

// How a guarded step ended: measured, or stopped with the fault or the changes that stopped it.
struct GuardedOutcome {
  RowStop stop = RowStop::None;
  platform::Fault fault{};
  std::string changes;   // of RowStop::Contract: what the routine changed and left
  uint64_t limitNs = 0;  // of RowStop::Hang: the time it was allowed
};

// The checking call of a cell, with faults caught under CallTimeFloor(): the answer in *result
// and its duration in *elapsedNs when the routine kept the rules.
GuardedOutcome CheckedCallCatchingFaults(Candidate entry, const char* mainText, const char* pattern,
                                         CandidateResult* result, uint64_t* elapsedNs);

// Runs work(context) with faults caught and a time limit. The scheduling priority is left as the
// work left it: the caller's to put back.
GuardedOutcome RunGuarded(void (*work)(void*), void* context, uint64_t limitNs);

struct GuardedMeasurement {
  GuardedOutcome outcome;
  Measurement measurement;  // when outcome.stop is RowStop::None
};

// The checking call, then MeasureCase with faults caught and its calls' time limit. After a fault
// or a hang the scheduling priority is back where it was.
GuardedMeasurement MeasureCaseCatchingFaults(Candidate entry, const char* mainText,
                                             const char* pattern, uint32_t repetitions);

// What stopped the row, in a few words for the record: the fault's name ("SIGSEGV",
// "EXCEPTION_BREAKPOINT"), "hang", or the changes the routine left.
std::string StopReason(const GuardedOutcome& outcome);

// The stop's line in its two halves, "what: reason": what stopped `label` on `where` (a test
// case of the report, or a test's own case), and why: for a fault, the access, where it struck in
// the code at `code` (`codeSize` bytes) and where its address lies among the texts; for a hang,
// the time allowed; for a broken rule, what changed. The texts' lengths are the caller's: a
// test's texts may be unreadable. The report and the routines' tests both name a stop with it.
struct RowStopLine {
  std::string what;
  std::string reason;
};
RowStopLine DescribeRowStop(const char* label, const std::string& where,
                            const GuardedOutcome& outcome, const void* code, size_t codeSize,
                            const char* mainText, size_t mainLength, const char* pattern,
                            size_t patternLength);

// A hang's reason alone: "still running after 2.00 s, the time allowed (--time-limit) at offset
// 0x12 of the routine".
std::string HangText(uint64_t limitNs, const platform::Fault& fault, const void* code,
                     size_t codeSize);

// The one line on standard error: the routine, the test case, what stopped it and where: for a
// fault, the access and where its address lies; for a hang, the time allowed; for a broken rule,
// what changed.
void ReportRowStop(const char* label, const TestCaseRow& testCase, const GuardedOutcome& outcome,
                   const platform::CodeSlot& slot, const char* corpusText);
