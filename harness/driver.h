// The benchmark's whole course, from the processor line to the key wait.
#pragma once

// The corpus, from the root of the current drive.
inline constexpr char CorpusPath[] = "\\vardex\\include\\windows.inc";

#include <cstdint>

#include "harness/fault_guard.h"
#include "harness/settling.h"

// The measured runs of a test case: few on the CorpusText itself, compared by identity of storage
// and not by content, many on the built-in texts.
uint32_t RepetitionCountFor(const char* mainText, const char* corpusText);

// Exit codes besides 0. A report that could not be written ends with one line on standard
// error. A reader that stopped early (`| head`) hears nothing: it chose to stop; the code is the
// one a shell shows for a writer ended by SIGPIPE, so pipelines see what they see with any other
// program. A code slot that cannot be made executable ends the program before any output, with
// code 3 and one line on standard error. Memory the system refuses (an address-space limit,
// `ulimit -v`) ends the program with code 4 and one line on standard error, wherever it happens.
inline constexpr int ReportNotWrittenExitCode = 2;
inline constexpr int OutOfMemoryExitCode = 4;
// The whole report was written, but a candidate faulted (an illegal instruction, a bad address,
// a bus error, an arithmetic fault): its row shows "fault" from that test case on, and one line
// on standard error names the routine, the test case and the fault. A routine that hangs past its
// time limit or breaks a calling rule ends the same way. A failed output still gives its own code.
inline constexpr int CandidateFaultedExitCode = 5;
// With --require-settled: the whole report was written, but a precise figure did not settle
// within the budget (its cell carries the UnsettledMark). A fault or a failed output still gives
// its own code.
inline constexpr int UnsettledExitCode = 6;
inline constexpr int ReaderGoneExitCode = 141;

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
