// Writes searchbench(1), the man page, from the option and exit-code tables the program itself is
// built with (harness/run/option_table.h), so that the page and --help cannot disagree. Built and
// run for the building machine at every build. Usage: man_page VERSION OUTPUT
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "harness/run/option_table.h"

namespace {

// Text as roff reads it: a backslash and a minus written out, and a line that would start with a
// control character ('.' or '\'') made plain text.
std::string RoffText(std::string_view text) {
  std::string roff;
  bool lineStart = true;
  for (const char c : text) {
    if (lineStart && (c == '.' || c == '\'')) roff += "\\&";
    lineStart = c == '\n';
    if (c == '\\') {
      roff += "\\e";
    } else if (c == '-') {
      roff += "\\-";
    } else {
      roff += c;
    }
  }
  return roff;
}

// The option in bold and its placeholder in italics, as a macro line of its own.
std::string OptionLine(const OptionEntry& option) {
  if (option.placeholder.empty()) return ".B " + RoffText(option.name) + "\n";
  return ".BI \"" + RoffText(option.name) + " \" " + RoffText(option.placeholder) + "\n";
}

std::string Synopsis() {
  std::string synopsis = ".SH SYNOPSIS\n.B searchbench\n";
  for (const OptionEntry& option : OptionTable) {
    synopsis += "[\\fB" + RoffText(option.name) + "\\fR";
    // The placeholder stays on its option's line, and "...]" ends no sentence.
    if (!option.placeholder.empty()) synopsis += "\\ \\fI" + RoffText(option.placeholder) + "\\fR";
    synopsis += "]\\&\n";
  }
  return synopsis;
}

std::string Options() {
  std::string options = ".SH OPTIONS\n";
  for (const OptionEntry& option : OptionTable)
    options += ".TP\n" + OptionLine(option) + RoffText(OptionHelp(option)) + "\n";
  return options + ".PP\n" + RoffText(ValueForms) + "\n";
}

std::string ExitStatus() {
  std::string status = ".SH EXIT STATUS\n";
  for (const ExitCodeEntry& exit : ExitCodeTable)
    status += ".TP\n.B " + std::to_string(exit.code) + "\n" + RoffText(exit.meaning) + "\n";
  return status;
}

std::string ManPage(std::string_view version) {
  return ".TH SEARCHBENCH 1 \"\" \"searchbench " + RoffText(version) +
         "\" \"User Commands\"\n"
         ".nh\n"  // options and placeholders are never split
         ".ad l\n"
         ".SH NAME\n"
         "searchbench \\- a console benchmark of substring\\-search routines\n" +
         Synopsis() + ".SH DESCRIPTION\n" + RoffText(ProgramSummary) +
         "\nWith no option it runs the report as documented; the options choose another\n"
         "measurement, another corpus or fewer rows.\n" +
         Options() + ExitStatus() +
         ".SH SEE ALSO\n"
         ".B searchbench\\-compare \\-\\-help\n"
         "for records side by side;\n"
         "the README, doc/cli.md and doc/measurement.md of the source tree.\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: man_page VERSION OUTPUT\n");
    return UsageExitCode;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << ManPage(argv[1]);
  out.close();
  if (!out) {
    std::fprintf(stderr, "man_page: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
