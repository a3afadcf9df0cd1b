// The command line, the precise table's figures and the ruler's fit: pure functions, no timing.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "harness/measure/precise.h"
#include "harness/measure/ruler.h"
#include "harness/report/report.h"
#include "harness/run/driver.h"
#include "harness/run/options.h"
#include "harness/tables.h"

namespace {

// Holds what one command line gives, so that a test can check the outcome, the settings and the
// error text side by side. The settings start from their defaults in each new value, and nothing
// carries over from an earlier parse.
struct Parsed {
  ParseOutcome outcome;
  RunSettings settings;
  std::string error;
};

// Takes the list by value because it puts the program's name in front, where ParseOptions expects
// it as argv[0]. The tests thus list only the arguments a user would type. The vector ends without
// the null pointer of a real argv, so the parser has to stop by the count.
Parsed Parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "searchbench");
  Parsed parsed;
  parsed.outcome = ParseOptions(static_cast<int>(arguments.size()), arguments.data(),
                                &parsed.settings, &parsed.error);
  return parsed;
}

TEST(ParseOptions, NoArgumentRunsTheDocumentedReport) {
  const Parsed p = Parse({});
  EXPECT_EQ(p.outcome, ParseOutcome::Run);
  EXPECT_FALSE(p.settings.precise);
  EXPECT_FALSE(p.settings.cycles);
  EXPECT_EQ(p.settings.corpusPath, CorpusPath);
  EXPECT_FALSE(p.settings.corpusNamed);
  EXPECT_TRUE(p.settings.onlyRows.empty());
  // This is the name Parse puts at index 0, passed through unchanged.
  EXPECT_EQ(p.settings.executable, "searchbench") << "the record names the program as started";
}

// Each option that takes a number is declared once, in the option table: its range is what the
// parser takes and refuses, and what the refusal and --help say.
TEST(ParseOptions, ANumbersRangeIsTheTablesInTheParserItsMessageAndTheHelp) {
  const std::string help = HelpText();
  size_t numeric = 0;
  for (const OptionEntry& option : OptionTable) {
    if (option.value != OptionValue::Seconds && option.value != OptionValue::Count) continue;
    ++numeric;
    SCOPED_TRACE(std::string(option.name));
    const std::string name(option.name);
    const auto at = [&](uint64_t number) { return name + "=" + OptionNumberWords(option, number); };
    const uint64_t step = option.value == OptionValue::Seconds ? 1000000 : 1;  // a millisecond
    for (const uint64_t number : {option.least, option.most, option.fallback}) {
      const std::string argument = at(number);
      EXPECT_EQ(Parse({argument.c_str()}).outcome, ParseOutcome::Run) << argument;
    }
    for (const uint64_t number : {option.least - step, option.most + step}) {
      const std::string argument = at(number);
      const Parsed refused = Parse({argument.c_str()});
      EXPECT_EQ(refused.outcome, ParseOutcome::Error) << argument;
      EXPECT_EQ(refused.error.rfind(
                    OptionValueError(option, OptionNumberWords(option, number)) + "; usage: ", 0),
                0u)
          << refused.error;
    }
    EXPECT_NE(help.find(OptionRangeWords(option)), std::string::npos) << help;
  }
  EXPECT_EQ(numeric, 4u) << "--repetitions, --budget, --placements and --time-limit";
}

TEST(ParseOptions, EachOptionAndBothFormsOfAValue) {
  // The path holds a space, and it has to arrive whole as one argument.
  Parsed p = Parse({"--precise", "--corpus", "/tmp/a b.inc"});
  EXPECT_EQ(p.outcome, ParseOutcome::Run);
  EXPECT_TRUE(p.settings.precise);
  EXPECT_FALSE(p.settings.cycles);
  EXPECT_EQ(p.settings.corpusPath, "/tmp/a b.inc");
  EXPECT_TRUE(p.settings.corpusNamed);

  // The assignment replaces the whole result, so --precise can be on here only because --cycles
  // brought it.
  p = Parse({"--cycles", "--corpus=x=y"});
  EXPECT_TRUE(p.settings.cycles);
  EXPECT_TRUE(p.settings.precise) << "--cycles implies --precise";
  EXPECT_EQ(p.settings.corpusPath, "x=y") << "only the first '=' separates the value";

  p = Parse({"--repetitions", "12", "--json=run.json"});
  EXPECT_EQ(p.settings.repetitions, 12u);
  EXPECT_EQ(p.settings.recordPath, "run.json");
  // The upper bound is itself accepted; 1001 is among the refused values of the error test.
  EXPECT_EQ(Parse({"--repetitions=1000"}).settings.repetitions, MaxRepetitions);
  // Repeated --without options add up in the order given, joined by commas, unlike --only, where
  // the last one counts.
  EXPECT_EQ(Parse({"--without", "avx2", "--without=sse4.2,bmi2"}).settings.without,
            "avx2,sse4.2,bmi2");

  EXPECT_EQ(Parse({"--help"}).outcome, ParseOutcome::Help);
  EXPECT_EQ(Parse({"--version"}).outcome, ParseOutcome::Version);
  // Help wins although --version comes first, so the parser may not settle on the first of the two
  // that it meets.
  EXPECT_EQ(Parse({"--version", "--help"}).outcome, ParseOutcome::Help);
}

// Both ends of the range are accepted, and the seconds arrive as nanoseconds: 0.01 s is 10,000,000
// ns. The 3600 s end, 3.6e12 ns, needs more than 32 bits. Unlike --budget, this option leaves the
// precise mode off.
TEST(ParseOptions, TimeLimitInSecondsFromOneHundredthOn) {
  EXPECT_EQ(Parse({"--time-limit", "0.01"}).settings.callTimeFloorNs, 10000000u);
  EXPECT_EQ(Parse({"--time-limit=3600"}).settings.callTimeFloorNs, 3600000000000u);
  EXPECT_EQ(Parse({}).settings.callTimeFloorNs, DefaultCallTimeFloorNanoseconds);
  EXPECT_FALSE(Parse({"--time-limit", "5"}).settings.precise);
}

// Each option must switch on --precise by itself but leave --cycles off. The expected budgets are
// exact integers, so a decimal such as 1.234 may lose nothing on its way to 1,234,000,000 ns.
TEST(ParseOptions, BudgetInSecondsAndRequireSettledImplyPrecise) {
  struct Case {
    std::vector<const char*> arguments;
    uint64_t budgetNs;
    bool requireSettled;
  };
  const Case cases[] = {
      {{"--budget", "2.5"}, 2500000000, false},
      {{"--budget=0.1"}, 100000000, false},          // the least
      {{"--budget", "3600"}, 3600000000000, false},  // the most
      {{"--budget", "1.234"}, 1234000000, false},    // three decimals
      {{"--require-settled"}, DefaultBudgetNanoseconds, true},
      {{"--require-settled", "--budget", "0.75"}, 750000000, true},
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(c.arguments);
    // A refused command line ends the test here, since its settings would say nothing; the
    // parser's own error text is printed with the case.
    ASSERT_EQ(p.outcome, ParseOutcome::Run) << c.arguments.back() << ": " << p.error;
    EXPECT_EQ(p.settings.budgetNs, c.budgetNs) << c.arguments.back();
    EXPECT_EQ(p.settings.requireSettled, c.requireSettled) << c.arguments.back();
    EXPECT_TRUE(p.settings.precise) << c.arguments.back();
    EXPECT_FALSE(p.settings.cycles) << c.arguments.back();
  }
  EXPECT_EQ(Parse({"--precise"}).settings.budgetNs, DefaultBudgetNanoseconds);
  EXPECT_FALSE(Parse({"--precise"}).settings.requireSettled);
}

TEST(ParseOptions, OnlyKeepsTheOverheadRowAndTheNamedOnes) {
  const Parsed p = Parse({"--only", "InstrVq,finstr2", "--only=BMRoxDB"});
  ASSERT_EQ(p.outcome, ParseOutcome::Run);
  // The loop below indexes onlyRows by candidate number, so a wrong size must stop the test first.
  // Without --only the vector is empty, which stands for every row.
  ASSERT_EQ(p.settings.onlyRows.size(), CandidateCount);
  std::string chosen;
  for (uint32_t i = 0; i < CandidateCount; ++i)
    if (p.settings.onlyRows[i]) chosen += std::string(CandidateTable[i].label) + " ";
  // The labels are gathered in table order, each followed by a space. OVH appears although no
  // option named it, and InstrVq and finstr2 from the first --only are gone.
  EXPECT_EQ(chosen, "OVH BMRoxDB ") << "a later --only replaces an earlier one";
  // Naming the overhead row, which is kept anyway, is no error.
  EXPECT_EQ(Parse({"--only", "OVH"}).outcome, ParseOutcome::Run);
}

TEST(ParseOptions, EveryErrorIsOneLineEndingInTheUsage) {
  struct Case {
    std::vector<const char*> arguments;
    const char* problem;
  };
  // Each text is only the start of the expected message, so a wording given in full once is cut
  // short in the cases after it. The numbers sit just past a limit (0.099, 3600.001, 1001), have
  // one decimal too many (1.2345) or are in a form the parser refuses (1e3, \"1.\", 3x). Labels
  // are matched by case, so instrvq is unknown while InstrVq is not.
  const Case cases[] = {
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"-h"}, "unknown option \"-h\""},
      {{"windows.inc"}, "unexpected argument \"windows.inc\""},
      {{"--corpus"}, "--corpus needs a value"},
      {{"--precise", "--only"}, "--only needs a value"},
      {{"--corpus="}, "--corpus: the path is empty"},
      {{"--precise=yes"}, "--precise takes no value"},
      {{"--only", "finstr2,nope"}, "--only: unknown label \"nope\" (labels: OVH, InstrVdx, "},
      {{"--only", "instrvq"}, "--only: unknown label \"instrvq\""},
      {{"--only", "finstr2,"}, "--only: unknown label \"\""},
      {{"--repetitions", "0"}, "--repetitions: \"0\" is not a whole number from 1 to 1000"},
      {{"--repetitions", "1001"}, "--repetitions: \"1001\" is not"},
      {{"--repetitions", "3x"}, "--repetitions: \"3x\" is not"},
      {{"--repetitions", "-2"}, "--repetitions: \"-2\" is not"},
      {{"--repetitions=99999999999"}, "--repetitions: \"99999999999\" is not"},
      {{"--json"}, "--json needs a value"},
      {{"--without", "avx3"}, "--without: unknown processor feature \"avx3\" (known: "},
      {{"--without", "avx2,"}, "--without: an empty feature name in \"avx2,\""},
      {{"--json="}, "--json: the file name is empty"},
      {{"--budget"}, "--budget needs a value"},
      {{"--budget", "0"}, "--budget: \"0\" is not a number of seconds from 0.1 to 3600"},
      {{"--budget", "0.05"}, "--budget: \"0.05\" is not a number of seconds from 0.1 to 3600"},
      {{"--budget", "0.099"}, "--budget: \"0.099\" is not"},
      {{"--budget", "3601"}, "--budget: \"3601\" is not"},
      {{"--budget", "3600.001"}, "--budget: \"3600.001\" is not"},
      {{"--budget", "1.2345"}, "--budget: \"1.2345\" is not"},
      {{"--budget", "abc"}, "--budget: \"abc\" is not"},
      {{"--budget", "1."}, "--budget: \"1.\" is not"},
      {{"--budget", "-1"}, "--budget: \"-1\" is not"},
      {{"--budget", "1e3"}, "--budget: \"1e3\" is not"},
      {{"--budget="}, "--budget: \"\" is not"},
      {{"--budget", "99999999999"}, "--budget: \"99999999999\" is not"},
      {{"--require-settled=yes"}, "--require-settled takes no value"},
      {{"--time-limit", "0.005"},
       "--time-limit: \"0.005\" is not a number of seconds from 0.01 to 3600"},
      {{"--time-limit", "3601"}, "--time-limit: \"3601\" is not"},
      {{"--time-limit", "x"}, "--time-limit: \"x\" is not"},
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(c.arguments);
    EXPECT_EQ(p.outcome, ParseOutcome::Error) << c.problem;
    // A search backwards from position 0 can match only at the start, so this checks that the
    // message begins with the problem.
    EXPECT_EQ(p.error.rfind(c.problem, 0), 0u) << p.error;
    EXPECT_NE(p.error.find(std::string("; ") + UsageLine), std::string::npos) << p.error;
    EXPECT_EQ(p.error.find('\n'), std::string::npos) << p.error;
  }
}

TEST(ParseOptions, TheHelpNamesEveryOptionAndTheUsageExitCode) {
  const std::string help = HelpText();
  for (const char* option : {"--precise", "--cycles", "--corpus PATH", "--only", "--budget SECONDS",
                             "--require-settled", "--time-limit SECONDS", "--help", "--version"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
  // The number comes from the constant, so a changed exit code fails here until the help text
  // follows.
  EXPECT_NE(help.find(std::to_string(UsageExitCode) + " a command line"), std::string::npos);
  EXPECT_NE(help.find(std::to_string(UnsettledExitCode) + " a figure did not settle"),
            std::string::npos);
}

// Every code the program can end with, each on a line of its own after "Exit codes:", and what
// --version prints and where the precise method is told: a user learns them from --help alone.
TEST(ParseOptions, TheHelpNamesEveryExitCodeAndWhatTheVersionShows) {
  const std::string help = HelpText();
  const size_t codes = help.find("\nExit codes:\n");
  ASSERT_NE(codes, std::string::npos) << help;
  // The codes are right-aligned to five columns. The leading line break and spaces pin each number
  // to the start of its line, so the 4 of 64 cannot pass for code 4. The search starts at the
  // heading, so a number earlier in the help does not count.
  for (const char* line : {"\n    0 ", "\n    2 ", "\n    3 ", "\n    4 ", "\n    5 ", "\n    6 ",
                           "\n   64 ", "\n  141 "})
    EXPECT_NE(help.find(line, codes), std::string::npos)
        << "no exit code line \"" << line + 1 << "\"";
  // The help breaks its line after SHA-256, so the sentence is looked for in two pieces;
  // rewrapping that paragraph fails this test.
  EXPECT_NE(help.find("the commit it was built from and the SHA-256\n"), std::string::npos);
  EXPECT_NE(help.find("digest of each candidate's code"), std::string::npos);
  EXPECT_NE(help.find("see doc/measurement.md"), std::string::npos);
}

// No line of --help is wider than a terminal of 80 columns.
TEST(ParseOptions, TheHelpLinesFitEightyColumns) {
  const std::string help = HelpText();
  // The loop measures only lines closed by a line break, so an unclosed last line would escape it.
  ASSERT_EQ(help.back(), '\n');
  size_t start = 0;
  for (size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
}

TEST(ShapeTenths, OneDecimalWhileItFitsThenTheScaledCount) {
  struct Case {
    int64_t tenths;
    const char* mark;
    const char* shown;
  };
  // No expected text is longer than eight characters. 12345.6~ just fits and keeps its decimal;
  // 12345.6e~ would take nine and becomes 12345e~. Where the whole number is still too long, it is
  // cut to thousands (k) or millions (M): 1234567890 becomes 1234567k, and with two marks 1234Me~.
  // Digits are dropped, not rounded: 1234567.8 shows as 1234567. The sign has to survive a whole
  // part of zero, as in -0.4.
  const Case cases[] = {
      {243, "", "24.3"},
      {-4, "", "-0.4"},
      {0, "", "0.0"},
      {-10, "", "-1.0"},
      {-243, "e", "-24.3e"},
      {123456, "", "12345.6"},
      {12345678, "", "1234567"},
      {12345678, "e", "1234567e"},
      {123456789, "", "12345678"},
      {-12345678, "", "-1234567"},
      {12345678901, "", "1234567k"},
      // Unsettled, and wrong and unsettled: the marks after the figure, the decimal kept while
      // the whole leaves a space before it in the cell, else the scaled form with both marks.
      {243, "~", "24.3~"},
      {243, "e~", "24.3e~"},
      {-4, "~", "-0.4~"},
      {0, "e~", "0.0e~"},
      {123456, "~", "12345.6~"},
      {123456, "e~", "12345e~"},
      {1234567, "~", "123456~"},
      {12345678, "~", "1234567~"},
      {12345678, "e~", "1234ke~"},
      {-12345678, "~", "-1234k~"},
      {12345678901, "e~", "1234Me~"},
  };
  for (const Case& c : cases) {
    char out[CellWidth + 3];
    ShapeTenths(c.tenths, c.mark, out);
    EXPECT_STREQ(out, c.shown) << c.tenths << " \"" << c.mark << "\"";
  }
}

// Differences of back-to-back counter reads: `pattern` over and over, `count` in all.
std::vector<uint64_t> RepeatedReads(const std::vector<uint64_t>& pattern, size_t count) {
  // The pattern must not be empty, since its size is the divisor. The last round is cut off where
  // the count is reached.
  std::vector<uint64_t> differences;
  while (differences.size() < count)
    differences.push_back(pattern[differences.size() % pattern.size()]);
  return differences;
}

// A counter of 26-tick steps that splits one update in `every` into 25 and 1, read within one
// step (0) between updates.
std::vector<uint64_t> SplitUpdates(uint32_t every, size_t count) {
  // With every = 10 the pattern is nine pairs of 0 and 26, then 0, 25, 0, 1: 22 reads for ten
  // updates. The split update still adds up to 26 ticks.
  std::vector<uint64_t> pattern;
  for (uint32_t update = 1; update < every; ++update)
    pattern.insert(pattern.end(), {0, 26});
  pattern.insert(pattern.end(), {0, 25, 0, 1});
  return RepeatedReads(pattern, count);
}

TEST(CounterStepOf, TheMostFrequentStepAveragedOverItsNeighbours) {
  constexpr size_t Reads = 2000;
  struct Case {
    const char* what;
    std::vector<uint64_t> differences;
    double step, within;
  };
  // The tolerances follow from the averages: nine 26s and one 25 give 25.9, within 0.11 of 26, and
  // 39 to one give 25.975, within 0.03. Counting the 1s as well would pull the first down to about
  // 23.6. The 73 and 74 are three steps of 24.5 and must stay out of the average. Where every
  // difference is zero, the answer is 1.
  const Case cases[] = {
      // The 25s count toward the step's average, the 1s do not.
      {"26 ticks, one update in forty split into 25 and 1", SplitUpdates(40, Reads), 26, 0.03},
      {"26 ticks, one update in ten split into 25 and 1", SplitUpdates(10, Reads), 26, 0.11},
      {"differences of 1 in one read in five", RepeatedReads({1, 26, 26, 26, 26}, Reads), 26, 0},
      {"24 and 25 in turn, and differences of three steps",
       RepeatedReads({0, 24, 0, 25, 0, 24, 0, 25, 73, 74}, Reads), 24.5, 1e-9},
      {"every read within one step", std::vector<uint64_t>(Reads, 0), 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(CounterStepOf(c.differences.data(), static_cast<uint32_t>(c.differences.size())),
                c.step, c.within)
        << c.what;
}

// Rung figures made from a call of `overhead` ticks under which the first `hidden` cycles vanish,
// at `slope` ticks per cycle beyond.
std::vector<double> Rungs(double overhead, double hidden, double slope) {
  // A rung no longer than the hidden part costs just the overhead. With 20, 10 and 0.78, 8 adds
  // read 20 ticks and 16 adds read 20 + 0.78 * 6 = 24.68.
  std::vector<double> perCall;
  for (const RulerRung& rung : RulerTable)
    perCall.push_back(overhead + slope * (rung.adds > hidden ? rung.adds - hidden : 0));
  return perCall;
}

TEST(FitRuler, SlopeDeadZoneAndResiduals) {
  std::vector<double> perCall = Rungs(20, 10, 0.78);
  RulerFit fit = FitRuler(perCall.data());
  ASSERT_TRUE(fit.valid);
  EXPECT_NEAR(fit.ticksPerCycle, 0.78, 1e-9);
  EXPECT_EQ(fit.deadZoneAdds, 8u) << "8 adds measure within a tick of none";
  EXPECT_EQ(fit.firstFittedAdds, 16u);
  EXPECT_EQ(fit.lastFittedAdds, 512u);
  EXPECT_NEAR(fit.largestResidualCycles, 0, 1e-9);

  perCall[7] += 0.39;  // the 64-add rung half a cycle high
  fit = FitRuler(perCall.data());
  EXPECT_GT(fit.largestResidualCycles, 0.25);
  EXPECT_LT(fit.largestResidualCycles, 0.5);
}

// Rungs as the 32-bit Windows build read them (2026-12-25, under Wine): the 8-add rung is 1.2
// ticks above the empty one, but 4.6 cycles above the line of the longer ones: the call still
// hides part of its chain. Through it the line read 0.693 with residuals of 2.9 cycles. That
// build had no rungs past 128 adds; here they lie on the line through 16 to 128.
TEST(FitRuler, TheLineStartsPastTheKneeAboveTheDeadZone) {
  const double perCall[RungCount] = {121.062, 121.570, 121.773, 121.875, 122.281, 124.719, 135.992,
                                     158.641, 203.938, 249.208, 294.485, 385.041, 475.596};
  const RulerFit fit = FitRuler(perCall);
  ASSERT_TRUE(fit.valid);
  EXPECT_EQ(fit.deadZoneAdds, 8u) << "the knee is in the dead zone";
  EXPECT_EQ(fit.firstFittedAdds, 16u);
  EXPECT_NEAR(fit.ticksPerCycle, (203.938 - 124.719) / 112, 0.002);
  EXPECT_LT(fit.largestResidualCycles, 0.1);
}

// The first rung out of the dead zone is fitted where it lies on the line, not where it lies a
// cycle and a half above it; half a cycle off is noise and kept.
TEST(FitRuler, TheFirstRungOutOfTheDeadZoneIsFittedOnlyOnTheLine) {
  // The 4-add rung reads 120, like the empty one. The 8-add rung reads 120 + 0.7 * 1.5 = 121.05,
  // just over the one tick that ends the dead zone.
  std::vector<double> perCall = Rungs(120, 6.5, 0.7);  // 8 adds: 1.05 ticks above none
  RulerFit fit = FitRuler(perCall.data());
  EXPECT_EQ(fit.deadZoneAdds, 4u);
  EXPECT_EQ(fit.firstFittedAdds, 8u);
  EXPECT_NEAR(fit.ticksPerCycle, 0.7, 1e-9);

  // Lifts the 8-add rung by 1.5 cycles, to 122.1 ticks. Though further from the empty rung than
  // before, it now counts to the dead zone, and the slope comes back as exactly 0.7 because the
  // fit leaves it out.
  perCall[4] += 0.7 * 1.5;
  fit = FitRuler(perCall.data());
  EXPECT_EQ(fit.deadZoneAdds, 8u);
  EXPECT_EQ(fit.firstFittedAdds, 16u);
  EXPECT_NEAR(fit.ticksPerCycle, 0.7, 1e-9);

  // Built afresh, since the 8-add rung still carries the lift of the step before.
  perCall = Rungs(120, 6.5, 0.7);
  perCall[4] += 0.7 * 0.5;
  fit = FitRuler(perCall.data());
  EXPECT_EQ(fit.firstFittedAdds, 8u);
  // The kept rung has to show in the residual: half a cycle of lift leaves about 0.3 in a
  // least-squares line through the five rungs.
  EXPECT_GT(fit.largestResidualCycles, 0.2);
}

// A fit without a rising slope must report itself invalid, so callers have to check that flag
// before they use its figures.
TEST(FitRuler, NoSlopeWhereTheRungsDoNotRise) {
  const std::vector<double> flat(RungCount, 20.0);
  EXPECT_FALSE(FitRuler(flat.data()).valid);
  std::vector<double> falling = Rungs(20, 0, 0.5);
  // Mirrors the rungs into a straight line falling from 180 ticks to 116 at 128 adds. The points
  // fit a line perfectly, so only the sign of the slope can rule it out.
  for (double& f : falling)
    f = 200 - f;
  EXPECT_FALSE(FitRuler(falling.data()).valid);
}

}  // namespace
