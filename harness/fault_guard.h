// A candidate that faults while it is measured costs its own row, not the report: the fault is
// caught, the priority put back, the fault named in one line on standard error, and the rest of
// the row shows FaultMarker.
#pragma once

#include <cstdint>

#include "candidates/contract.h"
#include "harness/measure.h"
#include "harness/test_cases.h"
#include "platform/faults.h"
#include "platform/platform.h"

struct GuardedMeasurement {
  bool faulted;
  Measurement measurement;  // when it did not fault
  platform::Fault fault;    // when it did
};

// MeasureCase with faults caught. After a fault the scheduling priority is back where it was.
GuardedMeasurement MeasureCaseCatchingFaults(Candidate entry, const char* mainText,
                                             const char* pattern, uint32_t repetitions);

// The one line on standard error: the routine, the test case, the fault and where it struck,
// as an offset into the routine where the instruction lies in the slot.
void ReportCandidateFault(const char* label, const TestCaseRow& testCase,
                          const platform::Fault& fault, const platform::CodeSlot& slot);
