// The command line's options and the program's exit codes, one table each. The parser, the usage
// line, --help and the man page (tools/man_page.cpp) are all made from these tables, so that none
// of them names an option or a code the others do not. Nothing here needs more than the compiler:
// the man page tool is built for the building machine from this header alone.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/platform.h"

// Exit codes besides 0. A report that could not be written ends with one line on standard
// error. A reader that stopped early (`| head`) hears nothing: it chose to stop; the code is the
// one a shell shows for a writer ended by SIGPIPE, so pipelines see what they see with any other
// program. A code slot that cannot be made executable ends the program before any output
// (platform::CodeSlotFailureExitCode, one line on standard error). Memory the system refuses (an
// address-space limit, `ulimit -v`) ends the program with one line on standard error, wherever it
// happens.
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
// A command line the program cannot take (the value BSD's sysexits.h calls a usage error); no
// other outcome uses it.
inline constexpr int UsageExitCode = 64;
inline constexpr int ReaderGoneExitCode = 141;

struct ExitCodeEntry {
  int code;
  std::string_view meaning;  // a few words, for --help and the man page
};
inline constexpr ExitCodeEntry ExitCodeTable[] = {
    {0, "the whole report was written"},
    {ReportNotWrittenExitCode, "the report, the record, the help or the version was not written"},
    {platform::CodeSlotFailureExitCode, "no executable code slot could be had"},
    {OutOfMemoryExitCode, "out of memory"},
    {CandidateFaultedExitCode, "a routine faulted, hung or broke a calling rule"},
    {UnsettledExitCode, "a figure did not settle (--require-settled)"},
    {UsageExitCode, "a command line it cannot take"},
    {ReaderGoneExitCode, "the reader closed the pipe early"},
};

struct OptionEntry {
  std::string_view name;         // "--budget"
  std::string_view placeholder;  // what its value stands for; empty where it takes none
  std::string_view help;         // its --help lines, separated by '\n'
};
// In the order of the usage line and of --help.
inline constexpr OptionEntry OptionTable[] = {
    {"--precise", "",
     "figures to a tenth of a tick from batches of calls\n"
     "between fenced counter readings; see doc/measurement.md"},
    {"--cycles", "", "figures in core cycles, not ticks (implies --precise)"},
    {"--corpus", "PATH",
     "the corpus file of the File case instead of the fixed\n"
     "path; where it cannot be loaded, one line on standard\n"
     "error says why and the built-in text stands in"},
    {"--only", "LABEL[,LABEL...]", "only these rows (OVH is always measured and printed)"},
    {"--repetitions", "N",
     "N rounds of the whole table, rows interleaved (1 to\n"
     "1000); each cell shows its minimum over the rounds\n"
     "(precise: over the repetitions in which it settled)"},
    {"--budget", "SECONDS",
     "the time each precise repetition may take to settle (0.1\n"
     "to 3600, default 5; implies --precise)"},
    {"--placements", "N",
     "the placements a precise run moves through (1 to 64,\n"
     "default 8): the code slot mapped again and the texts\n"
     "copied elsewhere, so that a figure does not hang on where\n"
     "one process put them; 1: the process's own alone\n"
     "(implies --precise)"},
    {"--require-settled", "",
     "exit code 6 where a precise figure did not settle\n"
     "(implies --precise)"},
    {"--time-limit", "SECONDS",
     "a routine's call that runs this long on the processor\n"
     "(0.01 to 3600, default 2) is a hang: the routine is\n"
     "stopped and its row shows \"hang\"; the timed calls of a\n"
     "cell may take as long again, plus 100 times the cell's\n"
     "first call for each"},
    {"--json", "FILE",
     "the run's record, every round of every cell with the\n"
     "machine's description, written to FILE after the report\n"
     "(Google Benchmark's JSON layout; searchbench-compare puts\n"
     "records side by side); FILE - is refused, since standard\n"
     "output holds the report; a link at FILE is replaced"},
    {"--without", "FEATURE[,FEATURE...]",
     "these processor features count as absent (avx2, sse4.2,\n"
     "...): the rows that need them show their marker, on any\n"
     "processor"},
    {"--help", "", "what each option does, and the exit codes"},
    {"--version", "",
     "the version, the commit it was built from and the SHA-256\n"
     "digest of each candidate's code"},
};

// What the program does, in the words of --help and the man page.
inline constexpr std::string_view ProgramSummary =
    "Times nine substring-search routines on six test cases, checks every answer\n"
    "against a reference search and prints one table of minimum counts in\n"
    "time-stamp-counter ticks.";
inline constexpr std::string_view ValueForms =
    "A value follows its option as the next argument or after '=': --corpus x or\n"
    "--corpus=x.";

// The usage line, "usage: searchbench [--precise] ... [--version]", made from the option table
// when the program is compiled; every usage error ends with it.
namespace usage_line {

inline constexpr std::string_view Start = "usage: searchbench";

constexpr size_t Length() {
  size_t length = Start.size();
  for (const OptionEntry& option : OptionTable) {
    length += std::string_view(" [").size() + option.name.size() + std::string_view("]").size();
    if (!option.placeholder.empty()) length += 1 + option.placeholder.size();
  }
  return length;
}

using Text = std::array<char, Length() + 1>;  // with its terminating zero

constexpr Text Make() {
  Text line{};
  size_t at = 0;
  const auto append = [&line, &at](std::string_view text) {
    for (const char c : text)
      line[at++] = c;
  };
  append(Start);
  for (const OptionEntry& option : OptionTable) {
    append(" [");
    append(option.name);
    if (!option.placeholder.empty()) {
      append(" ");
      append(option.placeholder);
    }
    append("]");
  }
  return line;
}

inline constexpr Text Made = Make();

}  // namespace usage_line

inline constexpr const char* UsageLine = usage_line::Made.data();
