/*
 * Runs one measurement under the platform's fault catcher and turns a caught fault into one
 * problem line. The arguments and the result travel through a single context struct, because the
 * catcher takes a plain function and an untyped pointer. A caller measures first and goes on to
 * the reporting function only when the faulted flag is set.
 */
#include "harness/fault_guard.h"

#include <cinttypes>
#include <cstdio>

namespace {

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

}  // namespace

GuardedMeasurement MeasureCaseCatchingFaults(Candidate entry, const char* mainText,
                                             const char* pattern, uint32_t repetitions) {
  CaseToMeasure c{entry, mainText, pattern, repetitions, {}};
  GuardedMeasurement guarded{};
  // RunCatchingFaults gives false when the work was cut short. The result is copied only on the
  // other branch, so after a fault the measurement keeps its initial value.
  guarded.faulted = !platform::RunCatchingFaults(MeasureGuarded, &c, &guarded.fault);
  if (guarded.faulted) {
    // The fault left MeasureCase between its raise and its restore.
    platform::RestoreSchedulingPriority();
    platform::YieldTimeSlice();
  } else {
    guarded.measurement = c.result;
  }
  return guarded;
}

void ReportCandidateFault(const char* label, const TestCaseRow& testCase,
                          const platform::Fault& fault, const platform::CodeSlot& slot) {
  constexpr size_t LineRoom = 256;
  char where[96] = "";
  const auto start = reinterpret_cast<uintptr_t>(slot.start);
  // Asking for start first keeps the unsigned subtraction from wrapping. With start 0x1000 and
  // size 0x40, an instruction at 0x1012 gives offset 0x12, while 0x1040 is already outside.
  if (fault.instruction >= start && fault.instruction - start < slot.size)
    std::snprintf(where, sizeof where, " at offset 0x%" PRIxPTR " of the routine",
                  fault.instruction - start);
  else if (fault.instruction != 0)
    std::snprintf(where, sizeof where, " at 0x%" PRIxPTR " (outside the routine)",
                  fault.instruction);
  char reached[48] = "";
  if (fault.dataAddressKnown)
    std::snprintf(reached, sizeof reached, ", address 0x%" PRIxPTR, fault.dataAddress);
  char what[LineRoom];
  std::snprintf(what, sizeof what, "%s faulted on the %s test case (%s)", label,
                testCase.columnName, testCase.descriptor);
  char reason[LineRoom];
  std::snprintf(reason, sizeof reason, "%s (%s)%s%s; its row shows \"fault\"", fault.name,
                fault.meaning, where, reached);
  platform::ReportProblem(what, reason);
}
