// Everything a run measured, kept for the run's record (--json) and for the table of a run of
// several rounds (--repetitions), which shows each cell's minimum over the rounds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "candidates/contract.h"
#include "harness/guard/fault_guard.h"
#include "harness/measure/precise_run.h"
#include "harness/measure/ruler.h"
#include "harness/test_cases.h"

struct CandidateRow;

struct CellRecord {
  bool measured = false;  // false for rows left out, or whose routine cannot run here
  double rawTicks = 0;    // the cell's own figure: the minimum, or per call (precise)
  double netTicks = 0;    // less the overhead, as the table shows it
  bool hasCycles = false;
  double cycles = 0;  // core cycles, where known
  CandidateResult result = 0;
  int32_t reference = 0;  // the reference search's answer
  bool wrong = false;
  bool fault = false;            // the routine stopped here or earlier in its row: no figures
  RowStop stop = RowStop::None;  // why: a fault, a hang or a broken calling rule
  uint32_t stopCase = 0;         // the test case where the row stopped
  std::string stopReason;        // the fault's name, "hang", or what the routine changed
  uint64_t iterations = 0;       // measured calls
  uint32_t callsPerBatch = 1;    // precise: K, the calls between two readings; default: 1
  uint64_t batches = 0;          // the spans timed: precise batches, or the default's single calls
  bool hasSettling = false;      // precise: the three below are known
  bool settled = false;          // the figure as the table shows it: its own and what it is net of
  bool figureSettled = false;    // its own figure alone
  uint32_t settledRounds = 0;    // rounds with a batch that confirms the figure
  double settlingSpreadTicks = 0;      // of the confirming stretches' batches, per call
  std::vector<double> placementTicks;  // each placement's figure, raw, ticks per call
  bool placementsDisagree = false;     // beyond the agreement limit: two speeds by placement
};

// How one precise repetition settled.
struct SettlingRecord {
  uint32_t rounds = 0;
  uint32_t roundsSetAside = 0;
  uint32_t cellsSettled = 0;
  uint32_t cells = 0;
  uint64_t budgetNs = 0;
  uint64_t elapsedNs = 0;
  double probeBestTicks = 0;
  std::vector<double> probeTicks;    // per round, the highest reading
  std::vector<int32_t> processors;   // per round
  std::vector<bool> setAside;        // per round
  std::vector<uint32_t> placements;  // per round, which placement it ran in
  RulerFit ruler{};                  // this repetition's own fit
  std::vector<double> rungTicks;     // its rungs' figures, ticks per call, the empty call included
};

struct RunRecord {
  bool precise = false;
  uint32_t repetitions = 1;
  // The precise table's setup (the ruler fitted again over several repetitions); of a default
  // run, the figures asked for and, where a record is written, the counter's step and rate.
  PreciseSetup setup{};
  std::string corpusPath;
  bool corpusLoaded = false;
  const char* corpusText = nullptr;
  uint32_t corpusBytes = 0;  // the loaded file's bytes
  const CandidateRow* rows = nullptr;
  uint32_t rowCount = 0;
  std::string executable;
  bool anyFault = false;      // some routine faulted
  bool anyUnsettled = false;  // some precise figure of the table shown did not settle
  // rounds[r][row * TestCaseCount + case]
  std::vector<std::vector<CellRecord>> rounds;
  std::vector<SettlingRecord> settling;  // precise: one per repetition
};

// The record as JSON, in Google Benchmark's layout (a context object and a benchmarks array), so
// that its tools read it; the keys of our own sit beside its own (README: "The run's record").
std::string RecordJson(const RunRecord& record);

// The name of a test case in the record: its column name, and for the two columns of one name
// the last letter of the pattern's name ("MisMatch_b", "MisMatch_x").
std::string CaseRecordName(uint32_t testCase);
