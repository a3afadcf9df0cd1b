// The companion benchmark: every candidate beside the searches a program would use instead, and
// how the cost of each grows with the text and with the pattern.
//
// Routines: every CandidateTable row but the overhead routine (the nine's and those of
// candidates/extra/), each copied into one code slot and
// called there exactly as the report does (SlotSize bytes, the pattern-length and reference cells
// set); beside them the C library's strstr and memmem, std::string_view::find, and std::search
// with the Horspool and the Boyer-Moore searchers. The peers are handed both lengths (the
// candidates and strstr find the terminators themselves), and the searchers are built on every
// call, as BMRoxDB builds its skip table on every call.
//
// Cases, in three families:
//   report   the report's six test cases (the sixth on the corpus file, or Mainstr without one);
//   textlen  text lengths from 16 bytes to 16 MiB with a pattern that does not occur, for
//            patterns of 2, 9 and 13 bytes;
//   patlen   patterns of 1 to 255 bytes at the very end of a 1 MiB text.
// The sweeps run on a generated text (assembler source headers full of include lines) and on
// random bytes, or on the file given with --corpus=FILE. Cases outside a routine's range, and
// sweep points a text cannot give, are not registered; they are listed on standard error and in
// the JSON context under "skipped".
//
// Before anything is timed every routine answers every case once and the answer is checked
// against ReferenceFind under the report's result check; one wrong answer ends the program with
// a line naming the routine and the case. Each timed loop is bracketed by time-stamp-counter
// readings, from which come bytes per cycle (counter ticks); bytes per nanosecond is the same
// against wall time. Repetitions and their median are Google Benchmark's own.
//
// --short registers a handful of cases with tiny timing budgets, for CI. --only=LABEL[,LABEL...]
// keeps those candidates alone beside the peers; --check-only checks every answer and ends there.
// Each routine's own test entry runs the check of that routine alone.
//
// This file is the start-up; bench/companion/ holds the rest, one job per file: stored texts,
// generated texts, routines, the code slot, cases, the check and timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bench/companion/cases.h"
#include "bench/companion/check.h"
#include "bench/companion/generated_texts.h"
#include "bench/companion/routines.h"
#include "bench/companion/stored_texts.h"
#include "bench/companion/timing.h"
#include "harness/builtin_texts.h"
#include "harness/processor_features.h"
#include "harness/run/driver.h"
#include "harness/tables.h"
#include "platform/cpu_x86.h"
#include "platform/platform.h"
#include "text/text.h"

using namespace companion;

namespace {

// Flags placed before the user's own, which override them. Repetitions run interleaved in random
// order, so that a slow spell of a shared machine spreads over many benchmarks instead of taking
// every repetition of one.
const char* const FullModeFlags[] = {
    "--benchmark_repetitions=7", "--benchmark_enable_random_interleaving=true",
    "--benchmark_display_aggregates_only=true", "--benchmark_min_time=0.015"};
const char* const ShortModeFlags[] = {"--benchmark_repetitions=2",
                                      "--benchmark_display_aggregates_only=true",
                                      "--benchmark_min_time=0.0005"};

std::string ProcessorBrand() {
  uint32_t values[12];
  for (uint32_t leaf = 0; leaf < 3; ++leaf) {
    const cpu::IdentificationResult r = cpu::Identify(0x80000002u + leaf);
    values[leaf * 4 + 0] = r.eax;
    values[leaf * 4 + 1] = r.ebx;
    values[leaf * 4 + 2] = r.ecx;
    values[leaf * 4 + 3] = r.edx;
  }
  char brand[sizeof values + 1] = {};
  std::memcpy(brand, values, sizeof values);
  std::string text = brand;
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

struct Options {
  bool shortMode = false;
  bool checkOnly = false;
  const char* corpusPath = nullptr;
  std::vector<std::string> only;          // candidates to keep; empty: all of them
  std::vector<char*> benchmarkArguments;  // for benchmark::Initialize
};

constexpr std::string_view CorpusOption = "--corpus=";
constexpr std::string_view ShortOption = "--short";
constexpr std::string_view OnlyOption = "--only=";
constexpr std::string_view CheckOnlyOption = "--check-only";

// Takes out our own options; the rest goes to Google Benchmark behind the mode's defaults.
Options ParseOptions(int argc, char** argv) {
  Options options;
  std::vector<char*> rest;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == ShortOption) {
      options.shortMode = true;
    } else if (argument.substr(0, CorpusOption.size()) == CorpusOption) {
      options.corpusPath = argv[i] + CorpusOption.size();
    } else if (argument == CheckOnlyOption) {
      options.checkOnly = true;
    } else if (argument.substr(0, OnlyOption.size()) == OnlyOption) {
      std::string_view labels = argument.substr(OnlyOption.size());
      for (size_t comma; !labels.empty(); labels.remove_prefix(comma + (comma < labels.size()))) {
        comma = std::min(labels.find(','), labels.size());
        options.only.emplace_back(labels.substr(0, comma));
      }
    } else {
      rest.push_back(argv[i]);
    }
  }
  options.benchmarkArguments.push_back(argv[0]);
  const auto addDefaults = [&](const auto& flags) {
    for (const char* flag : flags)
      options.benchmarkArguments.push_back(const_cast<char*>(flag));
  };
  if (options.shortMode)
    addDefaults(ShortModeFlags);
  else
    addDefaults(FullModeFlags);
  options.benchmarkArguments.insert(options.benchmarkArguments.end(), rest.begin(), rest.end());
  return options;
}

// The sixth report case runs on the corpus: the user's file, else the report's own corpus file,
// else Mainstr itself, as in the report.
const char* ReportCorpus(const Options& options, const std::vector<SweepText>& texts,
                         char** loaded) {
  if (options.corpusPath != nullptr) return Store(texts.front().content).bytes;
  uint32_t count = 0;
  if (LoadWholeFile(CorpusPath, loaded, &count) == 1 && *loaded != nullptr) return *loaded;
  return Mainstr;
}
}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);

  std::vector<SweepText> texts;
  const size_t longest =
      options.shortMode ? ShortTextLengths[std::size(ShortTextLengths) - 1] : LongestSweepText;
  if (options.corpusPath != nullptr) {
    texts.push_back({"file", ReadCorpus(options.corpusPath)});
  } else {
    texts.push_back({"generated", GeneratedText(longest)});
    texts.push_back({"random", RandomText(longest)});
  }

  char* loadedCorpus = nullptr;
  std::vector<SearchCase> cases;
  AddReportCases(cases, ReportCorpus(options, texts, &loadedCorpus));
  for (const SweepText& text : texts)
    AddTextSweep(cases, text, options.shortMode);
  for (const SweepText& text : texts)
    AddPatternSweep(cases, text, options.shortMode);
  texts.clear();  // every case holds its own stored copy

  // With --only, the candidates named (the peers stay, as the yardstick).
  const auto kept = [&](const char* label) {
    return options.only.empty() ||
           std::find(options.only.begin(), options.only.end(), label) != options.only.end();
  };
  std::vector<Routine> routines = Routines();
  std::erase_if(routines,
                [&](const Routine& r) { return r.candidate != nullptr && !kept(r.name); });
  for (const std::string& label : options.only)
    if (std::none_of(CandidateTable.begin(), CandidateTable.end(),
                     [&](const CandidateRow& row) { return label == row.label; })) {
      std::fprintf(stderr, "--only: no candidate \"%s\"\n", label.c_str());
      return 1;
    }
  for (const Routine& routine : routines) {
    const PatternRange* range = routine.candidate != nullptr ? RangeOf(routine.name) : nullptr;
    if (range == nullptr) continue;
    size_t outside = 0;
    for (const SearchCase& c : cases)
      outside += !InRange(routine, c);
    if (outside > 0)
      Skip(std::string(routine.name) + ": " + std::to_string(outside) + " cases (" + range->reason +
           ")");
  }
  for (const CandidateRow& row : CandidateTable)
    if (const uint32_t missing = MissingFeatures(row.needs); missing != 0 && kept(row.label))
      Skip(std::string(row.label) + ": never run here (" + MissingFeatureMarker(missing) + ")");
  CheckEveryAnswer(routines, cases);
  if (options.checkOnly) {
    std::fprintf(stderr, "every answer of %zu routines on %zu cases agrees with the reference\n",
                 routines.size(), cases.size());
    if (loadedCorpus != nullptr) platform::ReleaseBlock(loadedCorpus);
    return 0;
  }

  for (const SearchCase& c : cases) {
    for (const Routine& routine : routines) {
      if (!InRange(routine, c)) continue;
      const std::string name = c.name + "/" + routine.name;
      if (routine.candidate != nullptr)
        benchmark::RegisterBenchmark(name.c_str(), TimeCandidate, &routine, &c)->UseRealTime();
      else
        benchmark::RegisterBenchmark(name.c_str(), TimePeer, &routine, &c)->UseRealTime();
    }
  }

  std::string skippedLines;
  for (const std::string& line : Skipped) {
    std::fprintf(stderr, "skipped, not timed: %s\n", line.c_str());
    skippedLines += (skippedLines.empty() ? "" : "; ") + line;
  }
  std::fprintf(stderr, "every answer of %zu routines on %zu cases agrees with the reference\n",
               routines.size(), cases.size());
  benchmark::AddCustomContext("processor", ProcessorBrand());
  benchmark::AddCustomContext("skipped", skippedLines.empty() ? "none" : skippedLines);
  benchmark::AddCustomContext("bytes_per_cycle", "text bytes per time-stamp-counter tick");

  int benchmarkArgc = static_cast<int>(options.benchmarkArguments.size());
  options.benchmarkArguments.push_back(nullptr);
  benchmark::Initialize(&benchmarkArgc, options.benchmarkArguments.data());
  if (benchmark::ReportUnrecognizedArguments(benchmarkArgc, options.benchmarkArguments.data()))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (loadedCorpus != nullptr) platform::ReleaseBlock(loadedCorpus);
  if (AnswerChanged) {
    std::fprintf(stderr, "a timed answer differed from the checked one (see the errors above)\n");
    return 1;
  }
  return 0;
}
