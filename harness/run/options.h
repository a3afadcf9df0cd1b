// The command line. With no argument the program runs the report exactly as it always does;
// everything else is an option. The parser is the program's own, so that it builds with nothing
// but a compiler (also for 32-bit Windows), and it never prints: the caller does, on the stream
// each outcome belongs to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "harness/guard/fault_guard.h"
#include "harness/measure/precise_run.h"
#include "harness/measure/settling.h"
#include "harness/run/option_table.h"

// The options, the usage line and UsageExitCode are those of harness/run/option_table.h.

// The ranges and defaults of the options that take numbers are those of
// harness/run/option_values.h.

// The corpus, from the root of the current drive.
inline constexpr char CorpusPath[] = "\\vardex\\include\\windows.inc";

// How a run measures and what it shows, as the command line chose; the defaults are the report as
// documented.
struct RunSettings {
  std::string corpusPath = CorpusPath;
  bool corpusNamed = false;    // by --corpus: a load that fails says why on standard error
  bool precise = false;        // batches of calls between fenced counter readings
  bool cycles = false;         // figures in core cycles (implies precise)
  std::vector<bool> onlyRows;  // empty: every row; else one flag per row: which are measured
  uint32_t repetitions = DefaultRepetitions;     // rounds of the whole table, rows interleaved
  uint64_t budgetNs = DefaultBudgetNanoseconds;  // each precise repetition's, to settle
  uint32_t placements = DefaultPlacements;       // precise: the placements sampled
  bool requireSettled = false;  // an unsettled figure gives UnsettledExitCode; implies precise
  uint64_t callTimeFloorNs = DefaultCallTimeFloorNanoseconds;  // see fault_guard.h
  std::string recordPath;  // where the run's record goes, after the report; empty: no record
  std::string without;     // features taken as absent ("avx2,sse4.2"), checked when parsed
  std::string executable;  // the program as it was started, for the record
};

// A file name as a message shows it: control bytes (a line end, ESC, ...) as \n, \r, \t or
// \xHH, so that a name can neither break the line nor drive the terminal; the rest unchanged.
std::string ShownFileName(std::string_view name);

// What the caller does next.
enum class ParseOutcome { Run, Help, Version, Error };

// Reads argv[1..argc-1] into `settings`, and argv[0] as the executable. Values follow their option
// as the next argument or after '='
// (`--corpus x`, `--corpus=x`). On Error, `error` holds one line (without the program's name and
// the line end) that names the problem and ends with the usage.
ParseOutcome ParseOptions(int argc, const char* const* argv, RunSettings* settings,
                          std::string* error);

// The text of --help, made from the tables of option_table.h: what each option does, in lines of
// at most 80 columns, then the exit codes, ending with a line end.
const char* HelpText();
