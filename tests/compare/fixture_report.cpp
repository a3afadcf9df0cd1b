// The program's report and record over rows that show every mark a table can carry, for the test
// that remakes the table from the record (remake_table_test.sh): the nine, a wrong answer in every
// cell, a fault, a hang, a broken calling rule and a row whose feature counts as absent.
//
//   fixture_report [--precise] [--repetitions N] [--budget SECONDS] --json FILE
#include <string>
#include <vector>

#include "generated/contract_routines.h"
#include "generated/fault_routines.h"
#include "generated/fixture_routines.h"
#include "harness/processor_features.h"
#include "harness/run/driver.h"
#include "harness/run/options.h"
#include "harness/tables.h"
#include "platform/platform.h"

namespace {

// A hang is stopped after this; short, for the suite's sake.
constexpr uint64_t HangLimitNs = 300000000;

template <typename Table>
CandidateRow Fixture(const Table& table, const std::string& label) {
  for (const RoutineDeclaration& fixture : table)
    if (label == fixture.label) return {fixture.label, fixture.entry, fixture.needs};
  platform::ReportProblem("fixture_report", ("no fixture " + label).c_str());
  platform::EndProcess(UsageExitCode);
}

}  // namespace

int main(int argc, char** argv) {
  RunSettings settings;
  std::string error;
  if (ParseOptions(argc, argv, &settings, &error) != ParseOutcome::Run ||
      settings.recordPath.empty()) {
    platform::ReportProblem("fixture_report",
                            error.empty() ? "--json FILE is needed" : error.c_str());
    platform::EndProcess(UsageExitCode);
  }
  std::vector<CandidateRow> rows(std::begin(BuiltInCandidates), std::end(BuiltInCandidates));
  // The empty routine under another label answers whatever its result register held: wrong
  // in every cell, so its Overall carries the mark too.
  rows.push_back({"Empty", BuiltInCandidates[0].entry, 0});
  rows.push_back(Fixture(FixtureRoutineTable, "WrongAns"));
  rows.push_back(Fixture(FaultRoutineTable, "FaultIll"));
  rows.push_back(Fixture(ContractRoutineTable, "Hang"));
  rows.push_back(Fixture(ContractRoutineTable, "AbiRbx"));
  // A row that needs AVX2, which counts as absent on any processor.
  CandidateRow needsAvx2 = Fixture(FixtureRoutineTable, "WrongAns");
  needsAvx2.label = "NeedAvx2";
  needsAvx2.needs = CpuAvx2;
  rows.push_back(needsAvx2);
  std::string refused;
  TreatFeaturesAsAbsent("avx2", &refused);

  settings.callTimeFloorNs = HangLimitNs;
  const int code = RunBenchmarkWith(settings, rows.data(), static_cast<uint32_t>(rows.size()));
  platform::EndProcess(code == CandidateFaultedExitCode ? 0 : code == 0 ? 1 : code);
}
