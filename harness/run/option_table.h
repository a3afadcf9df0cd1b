// The command line's options and the program's exit codes, one table each. The parser, the usage
// line, --help and the man page (tools/man_page.cpp) are all made from these tables, so that none
// of them names an option or a code the others do not. Nothing here needs more than the compiler:
// the man page tool is built for the building machine from this header alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "harness/run/option_values.h"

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

// What each option does to a run: the parser's one switch over these (harness/run/options.cpp), so
// that no option is named twice.
enum class OptionId : uint8_t {
  Precise,
  Cycles,
  Corpus,
  Only,
  Repetitions,
  Budget,
  Placements,
  RequireSettled,
  TimeLimit,
  Json,
  Without,
  Help,
  Version
};
// The value an option takes: none, a number of seconds (at most three decimals), a whole number,
// or a text the option reads itself.
enum class OptionValue : uint8_t { None, Seconds, Count, Text };

struct OptionEntry {
  OptionId id;
  std::string_view name;         // "--budget"
  std::string_view placeholder;  // what its value stands for; empty where it takes none
  // Its --help lines, separated by '\n'; RangeMark stands for its range and default.
  std::string_view help;
  OptionValue value = OptionValue::None;
  // Of a Seconds or Count value: the range in nanoseconds or as the count, and the default.
  uint64_t least = 0, most = 0, fallback = 0;
};
inline constexpr std::string_view RangeMark = "%range";

// In the order of the usage line and of --help.
inline constexpr OptionEntry OptionTable[] = {
    {OptionId::Precise, "--precise", "",
     "figures to a tenth of a tick from batches of calls\n"
     "between fenced counter readings; see doc/measurement.md"},
    {OptionId::Cycles, "--cycles", "", "figures in core cycles, not ticks (implies --precise)"},
    {OptionId::Corpus, "--corpus", "PATH",
     "the corpus file of the File case instead of the fixed\n"
     "path; where it cannot be loaded, one line on standard\n"
     "error says why and the built-in text stands in",
     OptionValue::Text},
    {OptionId::Only, "--only", "LABEL[,LABEL...]",
     "only these rows (OVH is always measured and printed)", OptionValue::Text},
    {OptionId::Repetitions, "--repetitions", "N",
     "N rounds of the whole table, rows interleaved\n"
     "(%range); each cell shows its minimum over\n"
     "the rounds (precise: over the repetitions in which it\n"
     "settled)",
     OptionValue::Count, 1, MaxRepetitions, DefaultRepetitions},
    {OptionId::Budget, "--budget", "SECONDS",
     "the time each precise repetition may take to settle\n"
     "(%range; implies --precise)",
     OptionValue::Seconds, MinBudgetNanoseconds, MaxBudgetNanoseconds, DefaultBudgetNanoseconds},
    {OptionId::Placements, "--placements", "N",
     "the placements a precise run moves through\n"
     "(%range): the code slot mapped again and the\n"
     "texts copied elsewhere, so that a figure does not hang on\n"
     "where one process put them; 1: the process's own alone\n"
     "(implies --precise)",
     OptionValue::Count, 1, MaxPlacements, DefaultPlacements},
    {OptionId::RequireSettled, "--require-settled", "",
     "exit code 6 where a precise figure did not settle\n"
     "(implies --precise)"},
    {OptionId::TimeLimit, "--time-limit", "SECONDS",
     "a routine's call that runs this long on the processor\n"
     "(%range) is a hang: the routine is\n"
     "stopped and its row shows \"hang\"; the timed calls of a\n"
     "cell may take as long again, plus 100 times the cell's\n"
     "first call for each",
     OptionValue::Seconds, MinCallTimeFloorNanoseconds, MaxCallTimeFloorNanoseconds,
     DefaultCallTimeFloorNanoseconds},
    {OptionId::Json, "--json", "FILE",
     "the run's record, every round of every cell with the\n"
     "machine's description, written to FILE after the report\n"
     "(Google Benchmark's JSON layout; searchbench-compare puts\n"
     "records side by side); FILE - is refused, since standard\n"
     "output holds the report; a link at FILE is replaced",
     OptionValue::Text},
    {OptionId::Without, "--without", "FEATURE[,FEATURE...]",
     "these processor features count as absent (avx2, sse4.2,\n"
     "...): the rows that need them show their marker, on any\n"
     "processor",
     OptionValue::Text},
    {OptionId::Help, "--help", "", "what each option does, and the exit codes"},
    {OptionId::Version, "--version", "",
     "the version, the commit it was built from and the SHA-256\n"
     "digest of each candidate's code"},
};

// A number of the option's value in words: seconds with the decimals they need ("0.01", "5"),
// a count as it is.
inline std::string OptionNumberWords(const OptionEntry& option, uint64_t number) {
  if (option.value != OptionValue::Seconds) return std::to_string(number);
  constexpr uint64_t PerMillisecond = 1000000, PerSecond = 1000000000;
  std::string words = std::to_string(number / PerSecond);
  std::string decimals = std::to_string(number % PerSecond / PerMillisecond + 1000).substr(1);
  while (!decimals.empty() && decimals.back() == '0')
    decimals.pop_back();
  return decimals.empty() ? words : words + "." + decimals;
}
// "0.1 to 3600, default 5"
inline std::string OptionRangeWords(const OptionEntry& option) {
  return OptionNumberWords(option, option.least) + " to " + OptionNumberWords(option, option.most) +
         ", default " + OptionNumberWords(option, option.fallback);
}
// Its help lines with its range and default in place of RangeMark.
inline std::string OptionHelp(const OptionEntry& option) {
  std::string help(option.help);
  if (const size_t at = help.find(RangeMark); at != std::string::npos)
    help.replace(at, RangeMark.size(), OptionRangeWords(option));
  return help;
}
// The one line a value out of the option's form or range gets: "--budget: "0" is not a number of
// seconds from 0.1 to 3600".
inline std::string OptionValueError(const OptionEntry& option, std::string_view value) {
  return std::string(option.name) + ": \"" + std::string(value) + "\" is not " +
         (option.value == OptionValue::Seconds ? "a number of seconds" : "a whole number") +
         " from " + OptionNumberWords(option, option.least) + " to " +
         OptionNumberWords(option, option.most);
}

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
