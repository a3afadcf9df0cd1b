// What finding the end of the text costs BMRoxDB: ticks per byte of BMRoxDB beside the same skip
// search with the end found by separate byte-wise runs ahead of the window (BMRoxDBRunsAhead) and
// a plain byte loop to the terminator (bench/bmroxdb_end_peers.cpp), on a corpus file, with the
// File test case's pattern and two longer ones from a line the corpus does not hold.
//
// BMRoxDB may read nothing past the terminator, so every byte up to the last window is looked at
// one by one before a window reads it. BMRoxDB proves a few bytes with each window, while the
// window waits for its table entry; BMRoxDBRunsAhead proves them in runs between the windows, so
// it pays for the windows and the runs one after the other. The byte loop alone shows what the
// runs cost.
//
// All three run from one code slot, as the report runs candidates. Each figure is the least
// time-stamp-counter ticks of one whole call over the iterations, divided by the text's length;
// the machine this was written on is shared, so only figures of one run are set side by side.
// Every timed answer is checked against the reference search.
//
// Usage: bmroxdb_end --corpus=FILE [--short] [Google Benchmark flags]
//   --short  a few iterations of each case: proves that the benchmark runs and checks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/ticks_of_one_call.h"
#include "candidates/contract.h"
#include "harness/code_slot.h"
#include "platform/platform.h"

extern "C" {
CandidateResult CALLEE_POPS BMRoxDBRunsAhead(const char* mainText, const char* pattern);
CandidateResult CALLEE_POPS ByteLoopToTerminator(const char* mainText, const char* pattern);
}

namespace {

constexpr size_t MarginBytes = 32;  // readable zero bytes from the terminator on
constexpr int ShortIterations = 3;
// The File test case's pattern, and a line the stand-in corpus does not hold for the longer ones.
constexpr char FilePattern[] = "Duplicate inc";
constexpr char LongLine[] =
    "Duplicate include of the same name in the vardex tree, which the assembler reports once per "
    "file and line; every later definition of the symbol is ignored by the first pass of the "
    "build and its second pass alike, so look in the folders of the include path for the two "
    "files and keep the one that the program needs";
constexpr size_t LongerPatterns[] = {40, 255};

struct Routine {
  const char* name;
  Candidate entry;
  bool isSearch;  // answers the search (else: the text's length)
};
const Routine Routines[] = {
    {"BMRoxDB", BMRoxDB, true},
    {"BMRoxDBRunsAhead", BMRoxDBRunsAhead, true},
    {"ByteLoopToTerminator", ByteLoopToTerminator, false},
};

// The corpus with the margin after it; the text ends at its first zero byte, as the report's.
struct Corpus {
  std::vector<char> bytes;
  size_t length;
};

bool LoadCorpus(const std::string& path, Corpus* corpus) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  corpus->bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (file.bad()) return false;
  corpus->bytes.resize(corpus->bytes.size() + MarginBytes, 0);
  corpus->length = std::strlen(corpus->bytes.data());
  return true;
}

const Corpus* TheCorpus = nullptr;
bool AnyWrongAnswer = false;

// A pattern followed by the margin every text handed to a candidate has.
struct Pattern {
  std::string bytes;
  size_t length;
  const char* c_str() const { return bytes.c_str(); }
};
Pattern WithMargin(std::string_view text) {
  return {std::string(text) + std::string(MarginBytes, '\0'), text.size()};
}

struct Case {
  const Routine* routine;
  Pattern pattern;
  CandidateResult expected;
};

// The least ticks per byte of each case over the whole run, by routine and pattern length.
std::map<std::pair<std::string, size_t>, double>& LeastTicksPerByte() {
  static std::map<std::pair<std::string, size_t>, double> least;
  return least;
}

void TicksPerByte(benchmark::State& state, Case c) {
  static const platform::CodeSlot slot = platform::CreateCodeSlot(SlotSize);
  ReferencePointerCell = ReferenceFind;
  PatternLengthCell = static_cast<uint32_t>(c.pattern.length);
  const Candidate call = PlaceCandidate(slot, c.routine->entry, AfterPlacing::Flush);
  const char* text = TheCorpus->bytes.data();
  uint64_t least = UINT64_MAX;
  CandidateResult result = 0;
  for (auto _ : state) {
    const uint64_t ticks = TicksOfOneCall(call, text, c.pattern.c_str(), &result);
    if (ticks < least) least = ticks;
    if (result != c.expected) {
      std::fprintf(stderr, "%s, %zu-byte pattern: answered %llu, the reference %llu\n",
                   c.routine->name, c.pattern.length, static_cast<unsigned long long>(result),
                   static_cast<unsigned long long>(c.expected));
      AnyWrongAnswer = true;
      state.SkipWithError("wrong answer");
      return;
    }
  }
  const double perByte = static_cast<double>(least) / static_cast<double>(TheCorpus->length);
  state.counters["ticks/byte"] = perByte;
  auto [entry, fresh] =
      LeastTicksPerByte().try_emplace({c.routine->name, c.pattern.length}, perByte);
  if (!fresh && perByte < entry->second) entry->second = perByte;
}

// The expected answer: the reference search's position (the report's check), or the length.
CandidateResult Expected(const Routine& routine, const Pattern& pattern) {
  if (!routine.isSearch) return TheCorpus->length;
  const int32_t position = ReferenceFind(1, TheCorpus->bytes.data(), pattern.c_str());
  return position > 0 ? static_cast<CandidateResult>(position) : 0;
}

void PrintSummary(const std::vector<Pattern>& patterns) {
  const auto& least = LeastTicksPerByte();
  std::printf("\nleast ticks per byte over the run (%zu-byte text):\n", TheCorpus->length);
  for (const Pattern& pattern : patterns) {
    for (const Routine& routine : Routines) {
      const auto row = least.find({routine.name, pattern.length});
      if (row != least.end())
        std::printf("  p%-3zu %-22s %.3f\n", pattern.length, routine.name, row->second);
    }
    const auto mine = least.find({"BMRoxDB", pattern.length});
    const auto runs = least.find({"BMRoxDBRunsAhead", pattern.length});
    if (mine != least.end() && runs != least.end())
      std::printf("  p%-3zu BMRoxDB / BMRoxDBRunsAhead   %.2f\n", pattern.length,
                  mine->second / runs->second);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string corpusPath;
  bool shortMode = false;
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--corpus=", 9) == 0)
      corpusPath = argv[i] + 9;
    else if (std::strcmp(argv[i], "--short") == 0)
      shortMode = true;
    else
      rest.push_back(argv[i]);
  }
  if (corpusPath.empty()) {
    std::fprintf(stderr, "usage: bmroxdb_end --corpus=FILE [--short] [benchmark flags]\n");
    return 2;
  }
  static Corpus corpus;
  if (!LoadCorpus(corpusPath, &corpus)) {
    std::fprintf(stderr, "cannot read the corpus %s\n", corpusPath.c_str());
    return 1;
  }
  TheCorpus = &corpus;

  static_assert(sizeof LongLine > 255, "the longest pattern is a prefix of the line");
  std::vector<Pattern> patterns = {WithMargin(FilePattern)};
  for (size_t length : LongerPatterns)
    patterns.push_back(WithMargin(std::string_view(LongLine, length)));
  for (const Pattern& pattern : patterns) {
    for (const Routine& routine : Routines) {
      const std::string name = std::string(routine.name) + "/p" + std::to_string(pattern.length);
      auto* b = benchmark::RegisterBenchmark(name.c_str(), TicksPerByte,
                                             Case{&routine, pattern, Expected(routine, pattern)});
      if (shortMode) b->Iterations(ShortIterations);
    }
  }
  benchmark::AddCustomContext("corpus", corpusPath);
  benchmark::AddCustomContext("text bytes", std::to_string(corpus.length));

  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary(patterns);
  return AnyWrongAnswer ? 1 : 0;
}
