// The companion benchmark: every candidate beside the searches a program would use instead, and
// how the cost of each grows with the text and with the pattern.
//
// Routines: every CandidateTable row but the overhead routine, each copied into one code slot and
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
// --short registers a handful of cases with tiny timing budgets, for CI.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "harness/builtin_texts.h"
#include "harness/driver.h"
#include "harness/result_check.h"
#include "harness/tables.h"
#include "harness/test_cases.h"
#include "platform/cpu_x86.h"
#include "platform/platform.h"
#include "text/text.h"

namespace {

constexpr size_t TextAlignment = 64;  // every stored text starts on a cache line
constexpr uint32_t GeneratedTextSeed = 1789;
constexpr uint32_t RandomTextSeed = 4711;

constexpr size_t ShortestSweepText = 16;
constexpr size_t LongestSweepText = 16u << 20;
constexpr size_t OddSweepLengths[] = {23, 100, 777, 10007, 1000003};
constexpr size_t TextSweepPatternLengths[] = {2, 9, 13};
constexpr size_t PatternSweepTextBytes = 1u << 20;
constexpr size_t PatternSweepLengths[] = {1,  2,  3,  4,  5,  6,  7,  8,   9,   10,  11,  12, 13,
                                          16, 20, 24, 32, 48, 64, 96, 128, 160, 192, 224, 255};

// --short: a few points of each family, on texts of at most 64 KiB.
constexpr size_t ShortTextLengths[] = {16, 1000, 65536};
constexpr size_t ShortPatternSweepTextBytes = 65536;
constexpr size_t ShortPatternLengths[] = {1, 8, 9, 255};

// Flags placed before the user's own, which override them. Repetitions run interleaved in random
// order, so that a slow spell of a shared machine spreads over many benchmarks instead of taking
// every repetition of one.
const char* const FullModeFlags[] = {
    "--benchmark_repetitions=7", "--benchmark_enable_random_interleaving=true",
    "--benchmark_display_aggregates_only=true", "--benchmark_min_time=0.015"};
const char* const ShortModeFlags[] = {"--benchmark_repetitions=2",
                                      "--benchmark_display_aggregates_only=true",
                                      "--benchmark_min_time=0.0005"};

// Every sweep pattern is a prefix of this line, which opens with the report's File pattern. Neither
// built-in sweep text holds "Du", so no prefix of two bytes or more occurs in them.
constexpr char SweepNeedle[] =
    "Duplicate include of \\vardex\\include\\kernel32.inc ignored: the first include at line 12 "
    "of \\vardex\\include\\windows.inc stays in force, and every symbol it declares keeps its "
    "first value. Remove the second line, or guard it with ifndef, to silence this warning.\r\n";
static_assert(sizeof SweepNeedle - 1 >= 255, "the needle covers the longest pattern");

// --- Stored texts ----------------------------------------------------------------------------

// A text on its own cache line, followed by its terminator and the margin of zero bytes every
// text handed to a candidate has.
struct StoredText {
  std::unique_ptr<char[]> storage;
  const char* bytes;
  size_t length;
};

std::deque<StoredText> Texts;  // a deque, so that a text never moves once stored

const StoredText& Store(std::string_view content) {
  StoredText& text = Texts.emplace_back();
  text.storage = std::make_unique<char[]>(content.size() + TextMarginBytes + TextAlignment);
  const auto base = reinterpret_cast<uintptr_t>(text.storage.get());
  char* start = text.storage.get() + (TextAlignment - base % TextAlignment) % TextAlignment;
  std::memcpy(start, content.data(), content.size());
  std::memset(start + content.size(), 0, TextMarginBytes);
  text.bytes = start;
  text.length = content.size();
  return text;
}

// --- Generated texts -------------------------------------------------------------------------

// std::mt19937's output is fixed by the standard; the distributions are not, so draws are plain
// remainders of it.
uint32_t Draw(std::mt19937& numbers, uint32_t bound) {
  return static_cast<uint32_t>(numbers() % bound);
}

// Names in lower case, as such headers are written; with the prototypes' DWORD the text holds
// capital D, but never "Du".
const char* const ProgramNames[] = {"hello",  "dialog", "listview", "tray",    "mdiwin", "toolbar",
                                    "splash", "editor", "hexview",  "sockets", "clock",  "tabs"};
const char* const Libraries[] = {"user32",   "kernel32", "gdi32",  "comctl32", "comdlg32",
                                 "shell32",  "advapi32", "ole32",  "oleaut32", "winmm",
                                 "wsock32",  "urlmon",   "msvcrt", "shlwapi",  "version",
                                 "winspool", "imagehlp", "psapi",  "ntdll",    "riched20"};
const char* const Prototypes[] = {
    "WinMain PROTO :DWORD,:DWORD,:DWORD,:DWORD", "WndProc PROTO :DWORD,:DWORD,:DWORD,:DWORD",
    "TopXY PROTO :DWORD,:DWORD", "Paint_Proc PROTO :DWORD,:DWORD", "ErrorOut PROTO :DWORD"};

// One source header: a banner, the model lines, include lines for some libraries, the matching
// includelib lines, some prototypes and the data sections.
void AppendSourceHeader(std::string& text, std::mt19937& numbers) {
  const std::string name = ProgramNames[Draw(numbers, std::size(ProgramNames))];
  const std::string rule = "; " + std::string(64, '-') + "\r\n";
  text += rule;
  text += ";   " + name + ".asm: window class, messages and data of " + name + "\r\n";
  text += rule + "\r\n";
  text += "      .486\r\n      .model flat, stdcall\r\n      option casemap :none\r\n\r\n";
  text += "      include \\vardex\\include\\windows.inc\r\n";
  std::vector<const char*> chosen;
  for (const char* library : Libraries)
    if (Draw(numbers, 3) == 0) chosen.push_back(library);
  for (const char* library : chosen)
    text += std::string("      include \\vardex\\include\\") + library + ".inc\r\n";
  if (Draw(numbers, 2) == 0) text += "      include \\vardex\\macros\\macros.asm\r\n";
  text += "\r\n";
  for (const char* library : chosen)
    text += std::string("      includelib \\vardex\\lib\\") + library + ".lib\r\n";
  text += "\r\n";
  for (const char* prototype : Prototypes)
    if (Draw(numbers, 2) == 0) text += std::string("      ") + prototype + "\r\n";
  text += "\r\n    .data\r\n      szClassName db \"" + name + "_class\",0\r\n";
  text += "      szDisplayName db \"" + name + " window\",0\r\n\r\n";
  text += "    .data?\r\n      hInstance dd ?\r\n      hWnd dd ?\r\n\r\n";
}

std::string GeneratedText(size_t length) {
  std::mt19937 numbers(GeneratedTextSeed);
  std::string text;
  while (text.size() < length)
    AppendSourceHeader(text, numbers);
  text.resize(length);
  return text;
}

// Bytes 1 to 255, except that "u" never follows "D": the needle's first byte still turns up once
// in 255 bytes, but no sweep pattern of two bytes or more ever occurs.
std::string RandomText(size_t length) {
  std::mt19937 numbers(RandomTextSeed);
  std::string text(length, '\0');
  char previous = 0;
  for (char& byte : text) {
    do {
      byte = static_cast<char>(1 + Draw(numbers, 255));
    } while (previous == SweepNeedle[0] && byte == SweepNeedle[1]);
    previous = byte;
  }
  return text;
}

// The file's bytes up to its first zero byte, as every routine sees it. Ends the program when the
// file cannot be read, since the user asked for it.
std::string ReadCorpus(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "cannot open the corpus file %s\n", path);
    std::exit(1);
  }
  std::string content;
  char block[1 << 16];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0)
    content.append(block, got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    std::fprintf(stderr, "cannot read the corpus file %s\n", path);
    std::exit(1);
  }
  return content.substr(0, content.find('\0'));
}

// --- Routines --------------------------------------------------------------------------------

// A peer's answer: the 1-based position of the first occurrence, or 0.
using PeerSearch = int64_t (*)(const char* mainText, size_t mainLength, const char* pattern,
                               size_t patternLength);

int64_t PositionOf(const char* found, const char* mainText) {
  return found == nullptr ? 0 : found - mainText + 1;
}

[[gnu::noinline]] int64_t SearchStrstr(const char* mainText, size_t, const char* pattern, size_t) {
  return PositionOf(std::strstr(mainText, pattern), mainText);
}

[[gnu::noinline]] int64_t SearchMemmem(const char* mainText, size_t mainLength, const char* pattern,
                                       size_t patternLength) {
  return PositionOf(static_cast<const char*>(memmem(mainText, mainLength, pattern, patternLength)),
                    mainText);
}

[[gnu::noinline]] int64_t SearchStringView(const char* mainText, size_t mainLength,
                                           const char* pattern, size_t patternLength) {
  const size_t at =
      std::string_view(mainText, mainLength).find(std::string_view(pattern, patternLength));
  return at == std::string_view::npos ? 0 : static_cast<int64_t>(at) + 1;
}

template <typename Searcher>
int64_t SearchWith(const char* mainText, size_t mainLength, const char* pattern,
                   size_t patternLength) {
  const char* end = mainText + mainLength;
  const char* found = std::search(mainText, end, Searcher(pattern, pattern + patternLength));
  return found == end ? 0 : found - mainText + 1;
}

[[gnu::noinline]] int64_t SearchHorspool(const char* mainText, size_t mainLength,
                                         const char* pattern, size_t patternLength) {
  return SearchWith<std::boyer_moore_horspool_searcher<const char*>>(mainText, mainLength, pattern,
                                                                     patternLength);
}

[[gnu::noinline]] int64_t SearchBoyerMoore(const char* mainText, size_t mainLength,
                                           const char* pattern, size_t patternLength) {
  return SearchWith<std::boyer_moore_searcher<const char*>>(mainText, mainLength, pattern,
                                                            patternLength);
}

struct PeerRow {
  const char* name;
  PeerSearch search;
};
constexpr PeerRow PeerTable[] = {
    {"strstr", SearchStrstr},
    {"memmem", SearchMemmem},
    {"string_view::find", SearchStringView},
    {"search(bmh)", SearchHorspool},
    {"search(bm)", SearchBoyerMoore},
};

// Pattern lengths a candidate handles; a row not listed handles every length.
struct PatternRange {
  const char* label;
  size_t shortest, longest;
  const char* reason;
};
constexpr PatternRange PatternRanges[] = {
    {"BMRoxDB", 9, 255,
     "searches patterns of 9 to 255 bytes; below 9 it answers the text's address"},
};

const PatternRange* RangeOf(const char* label) {
  for (const PatternRange& range : PatternRanges)
    if (std::strcmp(range.label, label) == 0) return &range;
  return nullptr;
}

// A routine under test: a candidate (run from the slot) or a peer.
struct Routine {
  const char* name;
  Candidate candidate;  // nullptr for a peer
  PeerSearch peer;      // nullptr for a candidate
};

std::vector<Routine> Routines() {
  std::vector<Routine> routines;
  for (uint32_t index = 1; index < CandidateCount; ++index)  // 0 is the overhead routine
    routines.push_back({CandidateTable[index].label, CandidateTable[index].entry, nullptr});
  for (const PeerRow& peer : PeerTable)
    routines.push_back({peer.name, nullptr, peer.search});
  return routines;
}

// --- The code slot ---------------------------------------------------------------------------

const platform::CodeSlot& Slot() {
  static const platform::CodeSlot slot = platform::CreateCodeSlot(SlotSize);
  return slot;
}

// As the report does before a candidate's cells: the copy, the cells, one serialisation.
Candidate PlaceInSlot(Candidate entry, const char* pattern) {
  const platform::CodeSlot& slot = Slot();
  platform::CopyIntoCodeSlot(slot, reinterpret_cast<const unsigned char*>(entry), SlotSize);
  platform::FlushInstructionCache(slot.start, SlotSize);
  ReferencePointerCell = ReferenceFind;
  PatternLengthCell = TextLength(pattern);
  cpu::SerialiseWithIdentify();
  return reinterpret_cast<Candidate>(slot.start);
}

// --- Cases -----------------------------------------------------------------------------------

struct SearchCase {
  std::string name;  // family/text/series/point
  const char* mainText;
  size_t mainLength;
  const char* pattern;
  size_t patternLength;
  int32_t reference;  // ReferenceFind(1, main, pattern)
  int64_t plain;      // the plain first occurrence, 1-based, or 0
};

std::vector<std::string> Skipped;  // one line per case or routine left out, with the reason

void Skip(const std::string& line) {
  Skipped.push_back(line);
}

SearchCase MakeCase(std::string name, const char* mainText, size_t mainLength,
                    const StoredText& pattern) {
  const int64_t plain = PositionOf(
      static_cast<const char*>(memmem(mainText, mainLength, pattern.bytes, pattern.length)),
      mainText);
  return {std::move(name),
          mainText,
          mainLength,
          pattern.bytes,
          pattern.length,
          ReferenceFind(1, mainText, pattern.bytes),
          plain};
}

void AddReportCases(std::vector<SearchCase>& cases, const char* corpusText) {
  for (const TestCaseRow& row : TestCaseTable) {
    const char* mainText = row.mainText != nullptr ? row.mainText : corpusText;
    const std::string descriptor = row.descriptor;
    const std::string name = std::string("report/") + row.columnName + "/" + descriptor;
    cases.push_back(MakeCase(name, mainText, std::strlen(mainText),
                             Store(std::string_view(row.pattern, std::strlen(row.pattern)))));
  }
}

struct SweepText {
  const char* name;
  std::string content;
};

// A pattern of `length` bytes that does not occur in the text: the needle's prefix, or, where the
// text holds it (a user's file may), the prefix with its last byte replaced. Empty when none of
// those is absent.
std::string AbsentPattern(std::string_view text, size_t length) {
  std::string pattern(SweepNeedle, length);
  if (text.find(pattern) == std::string_view::npos) return pattern;
  for (int last = 1; last < 256; ++last) {
    pattern.back() = static_cast<char>(last);
    if (text.find(pattern) == std::string_view::npos) return pattern;
  }
  return {};
}

std::vector<size_t> TextSweepLengths(bool shortMode) {
  if (shortMode) return {std::begin(ShortTextLengths), std::end(ShortTextLengths)};
  std::vector<size_t> lengths;
  for (size_t length = ShortestSweepText; length <= LongestSweepText; length *= 2)
    lengths.push_back(length);
  lengths.insert(lengths.end(), std::begin(OddSweepLengths), std::end(OddSweepLengths));
  std::sort(lengths.begin(), lengths.end());
  return lengths;
}

void AddTextSweep(std::vector<SearchCase>& cases, const SweepText& text, bool shortMode) {
  std::vector<size_t> lengths = TextSweepLengths(shortMode);
  const auto tooLong = std::find_if(lengths.begin(), lengths.end(),
                                    [&](size_t length) { return length > text.content.size(); });
  if (tooLong != lengths.end()) {
    Skip(std::string("textlen/") + text.name + ": " + std::to_string(lengths.end() - tooLong) +
         " lengths above the text's " + std::to_string(text.content.size()) + " bytes");
    lengths.erase(tooLong, lengths.end());
  }
  std::vector<const StoredText*> prefixes;
  for (size_t length : lengths)
    prefixes.push_back(&Store(std::string_view(text.content).substr(0, length)));
  for (size_t patternLength : TextSweepPatternLengths) {
    const std::string series =
        std::string("textlen/") + text.name + "/p" + std::to_string(patternLength);
    const std::string pattern = AbsentPattern(text.content, patternLength);
    if (pattern.empty()) {
      Skip(series + ": no absent pattern of this length derived from the needle");
      continue;
    }
    if (pattern.compare(0, patternLength, SweepNeedle, patternLength) != 0)
      std::fprintf(stderr, "%s: the needle's prefix occurs in this text; its last byte is 0x%02X\n",
                   series.c_str(), static_cast<unsigned char>(pattern.back()));
    const StoredText& stored = Store(pattern);
    for (size_t i = 0; i < lengths.size(); ++i)
      cases.push_back(MakeCase(series + "/" + std::to_string(lengths[i]), prefixes[i]->bytes,
                               prefixes[i]->length, stored));
  }
}

// The pattern of n bytes that sits at a sweep text's end: the needle's prefix; for one byte, where
// the text already holds the needle's first byte, the first byte value from '!' on (wrapping past
// 0xFF to 0x01) that the text lacks, if any.
std::string EndPattern(std::string_view body, size_t n) {
  const std::string prefix(SweepNeedle, n);
  if (n != 1 || body.find(prefix) == std::string_view::npos) return prefix;
  for (unsigned step = 0; step < 255; ++step) {
    const char byte = static_cast<char>(1 + ('!' - 1 + step) % 255);
    if (body.find(byte) == std::string_view::npos) return std::string(1, byte);
  }
  return prefix;
}

void AddPatternSweep(std::vector<SearchCase>& cases, const SweepText& text, bool shortMode) {
  const size_t textBytes =
      std::min(shortMode ? ShortPatternSweepTextBytes : PatternSweepTextBytes, text.content.size());
  const std::string series = std::string("patlen/") + text.name + "/t" + std::to_string(textBytes);
  const size_t* lengths =
      shortMode ? std::begin(ShortPatternLengths) : std::begin(PatternSweepLengths);
  const size_t* end = shortMode ? std::end(ShortPatternLengths) : std::end(PatternSweepLengths);
  for (; lengths != end; ++lengths) {
    const size_t n = *lengths;
    const std::string name = series + "/p" + std::to_string(n);
    if (n >= textBytes) {
      Skip(name + ": the text is not longer than the pattern");
      continue;
    }
    std::string content = text.content.substr(0, textBytes - n);
    const std::string pattern = EndPattern(content, n);
    if (pattern.compare(0, n, SweepNeedle, n) != 0)
      std::fprintf(stderr, "%s: the text holds the needle's first byte; the pattern is 0x%02X\n",
                   name.c_str(), static_cast<unsigned char>(pattern[0]));
    content += pattern;
    if (content.find(pattern) != textBytes - n) {
      Skip(name + ": the pattern occurs before the end of this text");
      continue;
    }
    const StoredText& main = Store(content);
    cases.push_back(MakeCase(name, main.bytes, main.length, Store(pattern)));
  }
}

// --- The check -------------------------------------------------------------------------------

// ReferenceFind's answer under the result check's rules; where it declines (-1: the pattern is not
// shorter than the text) the plain first occurrence is accepted too.
bool CandidateAgrees(CandidateResult result, const SearchCase& c) {
  if (ResultAgrees(result, c.reference, c.mainText)) return true;
  return c.reference == -1 && ResultAgrees(result, static_cast<int32_t>(c.plain), c.mainText);
}

bool PeerAgrees(int64_t position, const SearchCase& c) {
  return position == (c.reference == -1 ? c.plain : c.reference);
}

bool InRange(const Routine& routine, const SearchCase& c) {
  if (routine.candidate == nullptr) return true;
  const PatternRange* range = RangeOf(routine.name);
  return range == nullptr ||
         (c.patternLength >= range->shortest && c.patternLength <= range->longest);
}

// Every routine answers every case it is timed on once; a wrong answer ends the program.
void CheckEveryAnswer(const std::vector<Routine>& routines, const std::vector<SearchCase>& cases) {
  for (const Routine& routine : routines) {
    for (const SearchCase& c : cases) {
      if (!InRange(routine, c)) continue;
      bool right;
      long long answer;
      if (routine.candidate != nullptr) {
        const CandidateResult result =
            PlaceInSlot(routine.candidate, c.pattern)(c.mainText, c.pattern);
        right = CandidateAgrees(result, c);
        answer = static_cast<long long>(result);
      } else {
        const int64_t position = routine.peer(c.mainText, c.mainLength, c.pattern, c.patternLength);
        right = PeerAgrees(position, c);
        answer = position;
      }
      if (!right) {
        std::fprintf(stderr, "wrong answer: %s on %s answers %lld, the reference %d\n",
                     routine.name, c.name.c_str(), answer, c.reference);
        std::exit(1);
      }
    }
  }
}

// --- Timing ----------------------------------------------------------------------------------

bool AnswerChanged = false;  // a timed loop's last answer differed from the checked one

uint64_t TicksNow() {
  cpu::LoadFence();
  const uint64_t ticks = cpu::ReadTimeStampCounter();
  cpu::LoadFence();
  return ticks;
}

// The window of one timed loop, in counter ticks and in wall-clock nanoseconds.
struct LoopSpan {
  uint64_t ticks;
  double nanoseconds;
};

struct LoopStart {
  uint64_t ticks;
  std::chrono::steady_clock::time_point time;
};

LoopStart StartLoop() {
  const auto time = std::chrono::steady_clock::now();
  return {TicksNow(), time};
}

LoopSpan EndLoop(const LoopStart& start) {
  const uint64_t ticks = TicksNow();
  const std::chrono::duration<double, std::nano> elapsed =
      std::chrono::steady_clock::now() - start.time;
  return {ticks - start.ticks, elapsed.count()};
}

double Ratio(double part, double whole) {
  return whole > 0 ? part / whole : 0.0;
}

void SetCounters(benchmark::State& state, const SearchCase& c, const LoopSpan& span) {
  const double iterations = static_cast<double>(state.iterations());
  const double bytes = static_cast<double>(c.mainLength) * iterations;
  const double ticks = static_cast<double>(span.ticks);
  state.counters["bytes_per_cycle"] = Ratio(bytes, ticks);
  state.counters["bytes_per_ns"] = Ratio(bytes, span.nanoseconds);
  state.counters["ticks_per_call"] = Ratio(ticks, iterations);
  state.counters["text_bytes"] = static_cast<double>(c.mainLength);
  state.counters["pattern_bytes"] = static_cast<double>(c.patternLength);
}

void FlagChangedAnswer(benchmark::State& state) {
  AnswerChanged = true;
  state.SkipWithError("the last timed answer differs from the checked one");
}

void TimeCandidate(benchmark::State& state, const Routine* routine, const SearchCase* c) {
  const Candidate call = PlaceInSlot(routine->candidate, c->pattern);
  const char* mainText = c->mainText;
  const char* pattern = c->pattern;
  CandidateResult result = 0;
  platform::RaiseSchedulingPriority();
  const LoopStart start = StartLoop();
  // The call goes through a pointer the compiler cannot see through, so it is neither dropped nor
  // hoisted. No DoNotOptimize on the result: GCC 12 with both sanitizers loses a value passed
  // through its "+m,r" operand.
  for (auto _ : state)
    result = call(mainText, pattern);
  const LoopSpan span = EndLoop(start);
  platform::RestoreSchedulingPriority();
  if (!CandidateAgrees(result, *c)) return FlagChangedAnswer(state);
  SetCounters(state, *c, span);
  state.SetLabel("candidate");
}

void TimePeer(benchmark::State& state, const Routine* routine, const SearchCase* c) {
  const PeerSearch search = routine->peer;
  const char* mainText = c->mainText;
  const char* pattern = c->pattern;
  const size_t mainLength = c->mainLength, patternLength = c->patternLength;
  int64_t position = 0;
  platform::RaiseSchedulingPriority();
  const LoopStart start = StartLoop();
  for (auto _ : state)  // through a pointer, as above
    position = search(mainText, mainLength, pattern, patternLength);
  const LoopSpan span = EndLoop(start);
  platform::RestoreSchedulingPriority();
  if (!PeerAgrees(position, *c)) return FlagChangedAnswer(state);
  SetCounters(state, *c, span);
  state.SetLabel("peer");
}

// --- Start-up --------------------------------------------------------------------------------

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
  const char* corpusPath = nullptr;
  std::vector<char*> benchmarkArguments;  // for benchmark::Initialize
};

constexpr std::string_view CorpusOption = "--corpus=";
constexpr std::string_view ShortOption = "--short";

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

  const std::vector<Routine> routines = Routines();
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
  CheckEveryAnswer(routines, cases);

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
