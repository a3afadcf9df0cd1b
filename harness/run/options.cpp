/*
 * Turns the command line into a RunSettings plus an outcome, and makes the --help text from the
 * same option table. ParseOptions walks the arguments left to right, finds each one's table entry
 * and its value, and hands both to Apply, which checks the value and stores it. A problem stops
 * the walk at once with a message in the caller's error string, so settings may then be partly
 * filled and are not for use. Help and version requests are kept aside until the whole line has
 * parsed.
 */
#include "harness/run/options.h"

#include <string_view>

#include "harness/guard/fault_guard.h"
#include "harness/processor_features.h"
#include "harness/tables.h"

namespace {

// Ends the problem with "; " and the usage line, so callers pass the bare problem without closing
// punctuation.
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

// The index is the row's place in CandidateTable and so also its place in the flags ParseOnly
// fills. The match is exact and case-sensitive; -1 means no such row.
int RowOfLabel(std::string_view label) {
  for (uint32_t i = 0; i < CandidateCount; ++i)
    if (label == CandidateTable[i].label) return static_cast<int>(i);
  return -1;
}

// Starts from all rows off, so a second --only replaces the first instead of adding to it. Naming
// a label twice, or naming the overhead row, changes nothing. On an unknown label the rows marked
// so far stay marked, and the caller must give up on the settings.
bool ParseOnly(std::string_view list, std::vector<bool>* rows, std::string* error) {
  rows->assign(CandidateCount, false);
  (*rows)[OverheadCandidateIndex] = true;  // every figure is net of the overhead row
  size_t at = 0;
  for (;;) {
    // For "a,b" the first pass looks up "a" and moves to 2, the second finds no comma and takes
    // the rest. After a trailing comma, at equals the list's size, which substr allows, and the
    // empty label is looked up like any other.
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
    at = comma + 1;
  }
}

// Seconds with at most three decimals ("5", "0.5", "2.25") in milliseconds; false where the text
// is no such number.
bool ParseMilliseconds(std::string_view text, uint64_t* milliseconds) {
  // Without a point, find gives npos and the whole text becomes the whole part.
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  // Seven digits of seconds keep the result below 10^10 milliseconds, so neither the sums here nor
  // ParseNumber's multiplication by 1000000 can overflow 64 bits.
  if (whole.empty() || whole.size() > 7 || fraction.size() > 3) return false;
  // "5." is refused here, as ".5" is by the empty whole part above.
  if (point != std::string_view::npos && fraction.empty()) return false;
  uint64_t value = 0;
  for (const char c : whole) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  // Three digits are always appended, with zeros for those not given, which scales seconds to
  // milliseconds without floating point: "2.25" goes from 2 to 22, 225 and 2250.
  for (size_t i = 0; i < 3; ++i) {
    const char c = i < fraction.size() ? fraction[i] : '0';
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  *milliseconds = value;
  return true;
}

// Only the full name matches, with no abbreviations. The pointer is into the constant table and
// stays valid for the whole run.
const OptionEntry* FindOption(std::string_view name) {
  for (const OptionEntry& option : OptionTable)
    if (option.name == name) return &option;
  return nullptr;
}

// The column --help's option texts start in: two spaces, the option and its placeholder, a space.
constexpr size_t HelpTextColumn = 23;
// The exit codes are right-aligned in a column this wide, their meanings after one space.
constexpr size_t HelpCodeWidth = 5;

// One option's lines of --help: its name beside the first line of its text, or on a line of its
// own where the name fills the column.
std::string HelpLinesOf(const OptionEntry& option) {
  std::string name = "  " + std::string(option.name);
  if (!option.placeholder.empty()) name += " " + std::string(option.placeholder);
  std::string lines;
  // A name of exactly the column's width also gets its own line, since no space would be left
  // before the text. "  --only LABEL[,LABEL...]" has 25 characters and does; "  --budget SECONDS"
  // has 18 and is padded to 23.
  if (name.size() >= HelpTextColumn) {
    lines = name + "\n";
    name.clear();
  }
  name.resize(HelpTextColumn, ' ');
  const std::string help = OptionHelp(option);
  // The last help line has no '\n' after it, and that ends the loop. Lines after the first are
  // indented by blanks alone.
  for (std::string_view rest = help;;) {
    const size_t end = rest.find('\n');
    lines += name + std::string(rest.substr(0, end)) + "\n";
    if (end == std::string_view::npos) return lines;
    rest.remove_prefix(end + 1);
    name.assign(HelpTextColumn, ' ');
  }
}

std::string MakeHelpText() {
  std::string text = "usage: searchbench [OPTION...]\n" + std::string(ProgramSummary) +
                     "\nWith no option it runs the report as documented; options:\n";
  for (const OptionEntry& option : OptionTable)
    text += HelpLinesOf(option);
  text += std::string(ValueForms) + "\nExit codes:\n";
  for (const ExitCodeEntry& exit : ExitCodeTable) {
    const std::string code = std::to_string(exit.code);
    // The subtraction is unsigned, so a code must not be longer than HelpCodeWidth; 141 gets two
    // spaces before it.
    text += std::string(HelpCodeWidth - code.size(), ' ') + code + " " + std::string(exit.meaning) +
            "\n";
  }
  return text;
}

// What --help and --version ask for, beside the settings of a run.
struct Requests {
  bool help = false;
  bool version = false;
};

// A number in the option's form within its range: seconds with at most three decimals (in
// nanoseconds), or a whole number.
bool ParseNumber(const OptionEntry& option, std::string_view text, uint64_t* number) {
  if (option.value == OptionValue::Seconds) {
    uint64_t milliseconds = 0;
    if (!ParseMilliseconds(text, &milliseconds)) return false;
    *number = milliseconds * 1000000;
  } else {
    // Nine digits cannot overflow the sum, and the limit counts leading zeros too.
    constexpr size_t MostDigits = 9;
    if (text.empty() || text.size() > MostDigits) return false;
    *number = 0;
    for (const char c : text) {
      if (c < '0' || c > '9') return false;
      *number = *number * 10 + static_cast<uint64_t>(c - '0');
    }
  }
  // The table's bounds are in the unit just computed: "0.1" for --budget becomes 100000000
  // nanoseconds, exactly its least value, and passes.
  return *number >= option.least && *number <= option.most;
}

// Stores one option's value. An option given again overwrites its earlier value, except --without,
// which adds up. Options that only make sense for a precise run also switch precise on, and
// nothing here switches it off, so their order does not matter.
bool Apply(const OptionEntry& option, std::string_view value, RunSettings* settings,
           Requests* requests, std::string* error) {
  uint64_t number = 0;
  // Numbers are checked before the switch, so the cases below use number as it is. The table's
  // upper bounds for the two counts, 1000 and 64, make their casts to 32 bits lossless.
  if ((option.value == OptionValue::Seconds || option.value == OptionValue::Count) &&
      !ParseNumber(option, value, &number)) {
    *error = UsageError(OptionValueError(option, value));
    return false;
  }
  switch (option.id) {
    case OptionId::Precise:
      settings->precise = true;
      return true;
    case OptionId::Cycles:
      settings->cycles = settings->precise = true;
      return true;
    case OptionId::RequireSettled:
      settings->requireSettled = settings->precise = true;
      return true;
    case OptionId::Budget:
      settings->budgetNs = number;
      settings->precise = true;
      return true;
    case OptionId::TimeLimit:
      settings->callTimeFloorNs = number;
      return true;
    case OptionId::Repetitions:
      settings->repetitions = static_cast<uint32_t>(number);
      return true;
    case OptionId::Placements:
      settings->placements = static_cast<uint32_t>(number);
      settings->precise = true;
      return true;
    case OptionId::Help:
      requests->help = true;
      return true;
    case OptionId::Version:
      requests->version = true;
      return true;
    case OptionId::Corpus:
      if (value.empty()) {
        *error = UsageError("--corpus: the path is empty");
        return false;
      }
      settings->corpusPath = std::string(value);
      settings->corpusNamed = true;
      return true;
    case OptionId::Only:
      return ParseOnly(value, &settings->onlyRows, error);
    case OptionId::Json:
      if (value.empty()) {
        *error = UsageError("--json: the file name is empty");
        return false;
      }
      // "-" is no file: standard output holds the report, and a record there would mix with it.
      if (value == "-") {
        *error = UsageError(
            "--json: - is standard output, which holds the report; the record is "
            "written to a regular file");
        return false;
      }
      settings->recordPath = std::string(value);
      return true;
    case OptionId::Without: {
      std::string problem;
      uint32_t features = 0;
      // Parsed only to refuse a bad list while a usage error can still be given; the mask is
      // dropped and the text is kept for main to apply.
      if (!ParseFeatureList(value, &features, &problem)) {
        *error = UsageError("--without: " + problem);
        return false;
      }
      // "--without avx2 --without sse4.2" leaves "avx2,sse4.2".
      settings->without += (settings->without.empty() ? "" : ",") + std::string(value);
      return true;
    }
  }
  // Each OptionId returns from its own case, so none of them gets here.
  return true;
}

}  // namespace

// Makes a name fit for a one-line message: a newline shows as \n, and a control byte such as 0x1B
// as \x1b.
std::string ShownFileName(std::string_view name) {
  std::string shown;
  for (const char c : name) {
    // Plain char may be signed, and bytes from 0x80 up would then compare as negative. As unsigned
    // they pass unchanged, which keeps UTF-8 names readable.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
      continue;
    }
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else {
      constexpr char Digits[] = "0123456789abcdef";
      shown += "\\x";
      shown += Digits[byte >> 4];
      shown += Digits[byte & 15];
    }
  }
  return shown;
}

ParseOutcome ParseOptions(int argc, const char* const* argv, RunSettings* settings,
                          std::string* error) {
  if (argc > 0) settings->executable = argv[0];
  Requests requests;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // The first '=' splits name from value, so "--corpus=a=b" gives the path "a=b".
    const size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const OptionEntry* option = argument.starts_with("--") ? FindOption(name) : nullptr;
    if (option == nullptr) {
      *error =
          UsageError((argument.starts_with("-") ? "unknown option \"" : "unexpected argument \"") +
                     std::string(argument) + "\"");
      return ParseOutcome::Error;
    }
    std::string_view value;
    if (!option->placeholder.empty()) {
      if (equals != std::string_view::npos) {
        value = argument.substr(equals + 1);
      } else if (i + 1 < argc) {
        // The next argument is taken whatever it looks like, even if it starts with "--", and the
        // step of i keeps it from being read as an option.
        value = argv[++i];
      } else {
        *error = UsageError(std::string(name) + " needs a value");
        return ParseOutcome::Error;
      }
    } else if (equals != std::string_view::npos) {
      *error = UsageError(std::string(name) + " takes no value");
      return ParseOutcome::Error;
    }
    if (!Apply(*option, value, settings, &requests, error)) return ParseOutcome::Error;
  }
  // Asked only after the loop, so an error anywhere on the line wins over --help, and --help wins
  // over --version in either order.
  if (requests.help) return ParseOutcome::Help;
  if (requests.version) return ParseOutcome::Version;
  return ParseOutcome::Run;
}

const char* HelpText() {
  // Built on the first call and kept until the program ends, so the returned pointer stays valid.
  static const std::string text = MakeHelpText();
  return text.c_str();
}
