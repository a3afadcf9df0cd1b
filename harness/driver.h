// The benchmark's whole course, from the processor line to the key wait.
#pragma once

// The corpus, from the root of the current drive.
inline constexpr char CorpusPath[] = "\\vardex\\include\\windows.inc";

#include <cstdint>

#include "harness/default_run.h"
#include "harness/fault_guard.h"
#include "harness/option_table.h"
#include "harness/settling.h"

// The exit codes are those of harness/option_table.h.

// How a run measures and what it shows; the defaults are the report as documented.
struct RunSettings {
  const char* corpusPath = CorpusPath;
  bool corpusNamed = false;  // named by the user: a load that fails says why on standard error
  bool precise = false;      // batches between fenced readings, figures to a tenth
  bool cycles = false;       // precise figures in core cycles
  const bool* onlyRows = nullptr;  // one flag per row: which are measured; nullptr: all
  uint32_t repetitions = 1;        // rounds of the whole table, rows interleaved
  uint64_t budgetNs = DefaultBudgetNanoseconds;  // each precise repetition's, to settle
  bool requireSettled = false;                   // an unsettled figure gives UnsettledExitCode
  uint64_t callTimeFloorNs = DefaultCallTimeFloorNanoseconds;  // see fault_guard.h
  const char* recordPath = nullptr;  // where the run's record goes, after the report
  const char* executable = "";       // the program as it was started, for the record
};

// The exit code for what went to standard output: 0, ReaderGoneExitCode, or, after one line
// "cannot write the WHAT to standard output: REASON", ReportNotWrittenExitCode.
int ExitCodeForOutput(const char* what);

// Runs the benchmark with the corpus at corpusPath (the program passes CorpusPath) and returns
// the exit code: 0 when the whole report was written, else one of the codes above.
int RunBenchmark(const char* corpusPath);
// The same over other rows than the CandidateTable's (tests).
struct CandidateRow;
int RunBenchmarkOn(const char* corpusPath, const CandidateRow* rows, uint32_t rowCount);
int RunBenchmarkWith(const RunSettings& settings, const CandidateRow* rows, uint32_t rowCount);
