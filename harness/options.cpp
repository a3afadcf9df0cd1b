/*
 * Turns the command line into an Options record or one line of error text, and holds the help
 * text. ParseOptions walks the arguments once from left to right: it looks each one up in
 * OptionTable, which says whether a value belongs to it, and hands name and value to Apply, which
 * checks the value and stores it. The first problem ends the walk, and what earlier arguments
 * stored stays in *options. Help and version requests are answered only once the whole line has
 * parsed.
 */
#include "harness/options.h"

#include <string_view>

#include "harness/fault_guard.h"
#include "harness/processor_features.h"
#include "harness/tables.h"

namespace {

// The limits stand here as plain text while Apply checks against constants such as MaxRepetitions,
// so a changed limit or a new option has to be entered here by hand as well.
constexpr char HelpBody[] =
    "usage: searchbench [OPTION...]\n"
    "Times nine substring-search routines on six test cases, checks every answer against a\n"
    "reference search and prints one table of minimum counts in time-stamp-counter ticks.\n"
    "With no option it runs the report as documented; options:\n"
    "  --precise            batches of back-to-back calls between fenced counter readings, the\n"
    "                       smallest batch (the fastest of each hundred set aside) divided by\n"
    "                       its calls: figures to a tenth of a tick, with the ruler (ticks per\n"
    "                       core cycle, the call's dead zone) above; rounds over the\n"
    "                       processors in turn until every figure has settled, rounds whose\n"
    "                       contention probe reads high set aside; a figure that did not\n"
    "                       settle within the budget carries the mark ~\n"
    "  --cycles             figures in core cycles instead of ticks (implies --precise)\n"
    "  --corpus PATH        the corpus file of the File case instead of the fixed path; where it\n"
    "                       cannot be loaded, one line on standard error says why and the\n"
    "                       built-in text stands in\n"
    "  --only LABEL[,...]   only these rows (OVH is always measured first and printed)\n"
    "  --repetitions N      N rounds of the whole table, rows interleaved (1 to 1000); the\n"
    "                       table shows each cell's minimum over the rounds (precise: over\n"
    "                       the repetitions in which it settled)\n"
    "  --budget SECONDS     the time each precise repetition may take to settle (0.1 to 3600,\n"
    "                       default 5; implies --precise)\n"
    "  --require-settled    exit code 6 where a precise figure did not settle (implies\n"
    "                       --precise)\n"
    "  --time-limit SECONDS a routine's call that runs this long (0.01 to 3600, default 2) is\n"
    "                       a hang: the routine is stopped and its row shows \"hang\"; the\n"
    "                       timed calls of a cell may take as long again, plus 100 times the\n"
    "                       cell's first call for each\n"
    "  --json FILE          the run's record, every round of every cell with the machine's\n"
    "                       description, written to FILE after the report (Google Benchmark's\n"
    "                       JSON layout; scripts/searchbench-compare puts records side by side)\n"
    "  --without FEATURE[,...]  these processor features count as absent (avx2, sse4.2, ...):\n"
    "                       the rows that need them show their marker, on any processor\n"
    "  --help               this text\n"
    "  --version            the version, the commit it was built from\n"
    "Exit codes: 0 report written, 2 report not written, 3 no executable code slot,\n"
    "4 out of memory, 5 a routine faulted, hung or broke a calling rule, 6 a figure did not settle "
    "(--require-settled),\n"
    "64 a command line it cannot take, 141 the reader closed the pipe early.\n";

// `problem` should come without closing punctuation or a line end, since "; " and the usage line
// follow it directly.
std::string UsageError(std::string_view problem) {
  std::string line(problem);
  line += "; ";
  line += UsageLine;
  return line;
}

std::string KnownLabels() {
  std::string labels;
  for (const CandidateRow& row : CandidateTable) {
    if (!labels.empty()) labels += ", ";
    labels += row.label;
  }
  return labels;
}

// The comparison is exact and case-sensitive. The index comes back signed so that -1 can stand for
// an unknown label.
int RowOfLabel(std::string_view label) {
  for (uint32_t i = 0; i < CandidateCount; ++i)
    if (label == CandidateTable[i].label) return static_cast<int>(i);
  return -1;
}

bool ParseOnly(std::string_view list, std::vector<bool>* rows, std::string* error) {
  // assign replaces the selection of an earlier --only, so the last one given counts alone. When a
  // later label is unknown, the rows marked so far stay marked.
  rows->assign(CandidateCount, false);
  (*rows)[0] = true;  // every figure is net of the overhead row
  size_t at = 0;
  for (;;) {
    const size_t comma = list.find(',', at);
    const std::string_view label =
        list.substr(at, comma == std::string_view::npos ? comma : comma - at);
    const int row = RowOfLabel(label);
    if (row < 0) {
      *error = UsageError("--only: unknown label \"" + std::string(label) +
                          "\" (labels: " + KnownLabels() + ")");
      return false;
    }
    (*rows)[static_cast<size_t>(row)] = true;
    if (comma == std::string_view::npos) return true;
    // After a trailing comma `at` equals the list's size, which find and substr still accept: the
    // last label is then empty and is looked up like any other.
    at = comma + 1;
  }
}

enum class Takes { Nothing, Value };
// Whether an option takes a value must be known before Apply runs, since it decides if the next
// argument belongs to this option.
struct OptionRow {
  std::string_view name;
  Takes takes;
};
// A new option needs a row here and a branch in Apply: with the row alone it would be accepted and
// change nothing.
constexpr OptionRow OptionTable[] = {
    {"--precise", Takes::Nothing},
    {"--cycles", Takes::Nothing},
    {"--corpus", Takes::Value},
    {"--only", Takes::Value},
    {"--repetitions", Takes::Value},
    {"--json", Takes::Value},
    {"--without", Takes::Value},
    {"--help", Takes::Nothing},
    {"--version", Takes::Nothing},
    {"--budget", Takes::Value},
    {"--require-settled", Takes::Nothing},
    {"--time-limit", Takes::Value},
};

// Seconds with at most three decimals ("5", "0.5", "2.25") in milliseconds; false where the text
// is no such number.
bool ParseMilliseconds(std::string_view text, uint64_t* milliseconds) {
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  // Seven whole digits and three decimals keep the result below 10^10 milliseconds, so the callers
  // can multiply it by 1000000 in 64 bits without overflow, even before they check their range.
  if (whole.empty() || whole.size() > 7 || fraction.size() > 3) return false;
  // Refuses "5."; a text such as ".5" has already failed on its empty whole part.
  if (point != std::string_view::npos && fraction.empty()) return false;
  uint64_t value = 0;
  for (const char c : whole) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  // Missing decimals count as zeros, so exactly three digits are appended: "2.25" goes 2, 22, 225,
  // 2250.
  for (size_t i = 0; i < 3; ++i) {
    const char c = i < fraction.size() ? fraction[i] : '0';
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  *milliseconds = value;
  return true;
}

const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& row : OptionTable)
    if (row.name == name) return &row;
  return nullptr;
}

// Expects a name that FindOption has found; an option without a value arrives with an empty
// `value`. On false, *error holds the line to show.
bool Apply(std::string_view name, std::string_view value, Options* options, std::string* error) {
  if (name == "--precise") options->precise = true;
  // The options that imply a precise run set the flag themselves, and nothing here clears it, so
  // their order on the command line does not matter.
  if (name == "--cycles") options->cycles = options->precise = true;
  if (name == "--require-settled") options->requireSettled = options->precise = true;
  if (name == "--budget") {
    uint64_t milliseconds = 0;
    if (!ParseMilliseconds(value, &milliseconds) || milliseconds < MinBudgetMilliseconds ||
        milliseconds > MaxBudgetMilliseconds) {
      *error =
          UsageError("--budget: \"" + std::string(value) + "\" is not a number of seconds from " +
                     "0.1 to " + std::to_string(MaxBudgetMilliseconds / 1000));
      return false;
    }
    // "0.5" arrives as 500 milliseconds and is stored as 500000000 nanoseconds.
    options->budgetNs = milliseconds * 1000000;
    options->precise = true;
  }
  if (name == "--time-limit") {
    uint64_t milliseconds = 0;
    if (!ParseMilliseconds(value, &milliseconds) ||
        milliseconds * 1000000 < MinCallTimeFloorNanoseconds ||
        milliseconds * 1000000 > MaxCallTimeFloorNanoseconds) {
      *error = UsageError("--time-limit: \"" + std::string(value) +
                          "\" is not a number of seconds from 0.01 to 3600");
      return false;
    }
    options->callTimeFloorNs = milliseconds * 1000000;
  }
  if (name == "--help") options->help = true;
  if (name == "--version") options->version = true;
  if (name == "--corpus") {
    // Both "--corpus=" and an empty argument after --corpus end up here.
    if (value.empty()) {
      *error = UsageError("--corpus: the path is empty");
      return false;
    }
    options->corpusPath = std::string(value);
  }
  if (name == "--only") return ParseOnly(value, &options->onlyRows, error);
  if (name == "--json") {
    if (value.empty()) {
      *error = UsageError("--json: the file name is empty");
      return false;
    }
    options->recordPath = std::string(value);
  }
  if (name == "--without") {
    std::string problem;
    uint32_t features = 0;
    // Parsed only to check the names: the bits in `features` go no further, and the text itself is
    // what is kept.
    if (!ParseFeatureList(value, &features, &problem)) {
      *error = UsageError("--without: " + problem);
      return false;
    }
    // Repeated options add up: "avx2" and then "sse4.2" leave "avx2,sse4.2", again a list in the
    // form ParseFeatureList takes.
    options->without += (options->without.empty() ? "" : ",") + std::string(value);
  }
  if (name == "--repetitions") {
    uint32_t count = 0;
    // The length limit keeps the sum below far from overflow. It counts leading zeros too: "0005"
    // passes as 5, "00005" is refused.
    bool digits = !value.empty() && value.size() <= 4;
    for (const char c : value)
      digits = digits && c >= '0' && c <= '9';
    if (digits)
      for (const char c : value)
        count = count * 10 + static_cast<uint32_t>(c - '0');
    if (!digits || count < 1 || count > MaxRepetitions) {
      *error = UsageError("--repetitions: \"" + std::string(value) +
                          "\" is not a whole number from 1 to " + std::to_string(MaxRepetitions));
      return false;
    }
    options->repetitions = count;
  }
  return true;
}

}  // namespace

ParseOutcome ParseOptions(int argc, const char* const* argv, Options* options, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // Only the first '=' splits, so "--json=a=b.json" names the file "a=b.json". Without one,
    // `equals` is npos and the whole argument is the name.
    const size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const OptionRow* option = argument.starts_with("--") ? FindOption(name) : nullptr;
    if (option == nullptr) {
      *error =
          UsageError((argument.starts_with("-") ? "unknown option \"" : "unexpected argument \"") +
                     std::string(argument) + "\"");
      return ParseOutcome::Error;
    }
    std::string_view value;
    if (option->takes == Takes::Value) {
      if (equals != std::string_view::npos) {
        value = argument.substr(equals + 1);
      } else if (i + 1 < argc) {
        // The next argument is taken whatever it looks like: "--json --precise" writes to a file
        // called "--precise". Advancing i keeps the loop from reading the value again as an
        // option.
        value = argv[++i];
      } else {
        *error = UsageError(std::string(name) + " needs a value");
        return ParseOutcome::Error;
      }
    } else if (equals != std::string_view::npos) {
      *error = UsageError(std::string(name) + " takes no value");
      return ParseOutcome::Error;
    }
    if (!Apply(name, value, options, error)) return ParseOutcome::Error;
  }
  // Looked at only after the loop, so an error anywhere on the line wins over --help, and --help
  // wins over --version.
  if (options->help) return ParseOutcome::Help;
  if (options->version) return ParseOutcome::Version;
  return ParseOutcome::Run;
}

const char* HelpText() {
  return HelpBody;
}
