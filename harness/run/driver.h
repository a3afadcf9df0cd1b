// The benchmark's whole course, from the processor line to the key wait.
#pragma once

#include <cstdint>

#include "harness/guard/fault_guard.h"
#include "harness/run/default_run.h"
#include "harness/run/option_table.h"
#include "harness/run/options.h"

// The exit codes are those of harness/run/option_table.h.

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
