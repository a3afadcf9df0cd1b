// Ticks per byte of the candidates beside two floor loops, on a 1 MiB text of assembler-style
// include lines that stays in cache, with a pattern that does not occur.
//
// The floors are the common path of the candidates' loops with nothing else: the byte floor reads
// a block once, compares it with the pattern's first byte and with zero, collects both masks and
// tests each; the pair floor reads it twice (at the block and one byte on), compares both reads
// with the first two pattern bytes as 16-bit lanes and the first read with zero, collects the
// three masks, merges the even and odd hits and tests the hit and terminator masks. A block that
// holds a hit costs a floor nothing more. InstrVq is held against the byte floor, InstrVqw
// against the pair floor; the other rows of the CandidateTable are timed beside them. Two lower
// floors, which merge the compares before a single mask collection, show what that path would
// cost if it were not the candidates' own.
//
// Candidates run from a code slot, copied there as the report does; the floors run from their
// own place. Each figure is the minimum over the iterations of the time-stamp-counter ticks of
// one whole call, divided by the text's length; on the shared virtual machine this was written
// on, the rows whose hits take branches varied up to fourfold between runs and even between
// repetitions, so the least figure over a run is the one to compare. Every timed answer is
// checked.
#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/ticks_of_one_call.h"
#include "harness/code_slot.h"
#include "harness/processor_features.h"
#include "harness/tables.h"
#include "platform/platform.h"

namespace {

constexpr size_t TextBytes = 1u << 20;
constexpr size_t MarginBytes = 32;  // readable zero bytes from the terminator on
constexpr uintptr_t BlockSize = 16;
// The File test case's pattern; the generated text never holds it. Its first byte is common there
// (DWORD, DESTROY, ...), its first pair is not.
constexpr char Pattern[] = "Duplicate inc";
// The control: the same pattern with a first byte that the text never holds, so the byte scans
// see no hit at all and time their common path alone.
constexpr char NoHitPattern[] = "~uplicate inc";

// A fixed linear congruential sequence, so the text is the same on every run and machine.
struct Sequence {
  uint32_t state;
  uint32_t Next(uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % bound;
  }
};

// Names and lines in the manner of a Windows include file for an assembler.
const char* const Prefixes[] = {"WM_",  "WS_",    "SW_",   "VK_",      "MB_", "CS_",
                                "IDC_", "ERROR_", "FILE_", "GENERIC_", "SM_", "HKEY_"};
const char* const Words[] = {"CREATE", "DESTROY", "MOVE",  "SIZE",  "ACTIVATE", "SETFOCUS",
                             "KILL",   "ENABLE",  "PAINT", "CLOSE", "QUERY",    "ERASE",
                             "BKGND",  "SYSTEM",  "COLOR", "SHOW",  "WINDOW",   "ACCESS",
                             "DENIED", "READ",    "WRITE", "SHARE", "MODE",     "NOTIFY"};
const char* const Types[] = {"DWORD", "WORD", "BYTE", "HANDLE", "LPSTR", "BOOL"};
const char* const Routines[] = {"CreateWindowExA",  "DefWindowProcA", "GetMessageA",
                                "DispatchMessageA", "LoadIconA",      "RegisterClassExA",
                                "SendMessageA",     "DeleteObject",   "DrawTextA"};

std::string Name(Sequence& s) {
  std::string name = Prefixes[s.Next(std::size(Prefixes))];
  name += Words[s.Next(std::size(Words))];
  if (s.Next(3) == 0) name += std::string("_") + Words[s.Next(std::size(Words))];
  return name;
}

std::string Hex(Sequence& s) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "0%Xh", s.Next(0x10000));
  return digits;
}

void AppendLine(std::string& text, Sequence& s) {
  switch (s.Next(10)) {
    case 0:
      text += "; " + Name(s) + " and " + Name(s) + " are set by the system\r\n";
      break;
    case 1: {
      const std::string type = Name(s);
      text += type + " STRUCT\r\n";
      for (uint32_t n = 2 + s.Next(5); n > 0; --n) {
        std::string field = "  " + Name(s);
        field.resize(26, ' ');
        text += field + Types[s.Next(std::size(Types))] + "      ?\r\n";
      }
      text += type + " ENDS\r\n\r\n";
      break;
    }
    case 2:
      text += std::string(Routines[s.Next(std::size(Routines))]) +
              " PROTO :DWORD,:DWORD,:DWORD,:DWORD\r\n";
      break;
    default: {
      std::string name = Name(s);
      name.resize(32, ' ');
      text += name + "equ " + Hex(s) + "\r\n";
    }
  }
}

// The text, 16-byte aligned, followed by its terminator and the margin.
struct Text {
  std::vector<unsigned char> storage;
  const char* start;
  size_t length;
};

Text MakeText() {
  std::string lines;
  Sequence s{12345};
  while (lines.size() < TextBytes)
    AppendLine(lines, s);
  lines.resize(TextBytes);
  Text text;
  text.storage.assign(TextBytes + MarginBytes + BlockSize, 0);
  const auto base = reinterpret_cast<uintptr_t>(text.storage.data());
  auto* start = text.storage.data() + ((BlockSize - base % BlockSize) % BlockSize);
  std::memcpy(start, lines.data(), lines.size());
  text.start = reinterpret_cast<const char*>(start);
  text.length = lines.size();
  return text;
}

const Text& TheText() {
  static const Text text = MakeText();
  return text;
}

// A floor's answer: the 1-based position of the block that holds the terminator. It depends on
// every block read, so the compiler cannot drop the loop.
CandidateResult TerminatorBlock(const char* mainText, const char* block) {
  return static_cast<CandidateResult>(block - mainText) + 1;
}

// Byte floor: stops at the terminator, passes over hits. The text is 16-byte aligned.
[[gnu::noinline]] CandidateResult CALLEE_POPS ByteScanFloor(const char* mainText,
                                                            const char* pattern) {
  const __m128i first = _mm_set1_epi8(pattern[0]);
  const __m128i zero = _mm_setzero_si128();
  for (const char* block = mainText;; block += BlockSize) {
    const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
    const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, first));
    const int ends = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero));
    if (__builtin_expect(hits == 0 && ends == 0, 1)) continue;
    if (ends != 0) return TerminatorBlock(mainText, block);
  }
}

// Pair floor: the same with two reads per block and 16-bit lane compares for the pair.
[[gnu::noinline]] CandidateResult CALLEE_POPS PairScanFloor(const char* mainText,
                                                            const char* pattern) {
  uint16_t pairValue;
  std::memcpy(&pairValue, pattern, sizeof pairValue);
  const __m128i pair = _mm_set1_epi16(static_cast<short>(pairValue));
  const __m128i zero = _mm_setzero_si128();
  for (const char* block = mainText;; block += BlockSize) {
    const __m128i even = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
    const __m128i odd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 1));
    const int evenHits = _mm_movemask_epi8(_mm_cmpeq_epi16(even, pair)) & 0x5555;
    const int oddHits = _mm_movemask_epi8(_mm_cmpeq_epi16(odd, pair)) & 0x5555;
    const int hits = evenHits | (oddHits << 1);
    const int ends = _mm_movemask_epi8(_mm_cmpeq_epi8(even, zero));
    if (__builtin_expect(hits == 0 && ends == 0, 1)) continue;
    if (ends != 0) return TerminatorBlock(mainText, block);
  }
}

// Merged byte floor: both compares merged before one mask collection and one test.
[[gnu::noinline]] CandidateResult CALLEE_POPS MergedByteScanFloor(const char* mainText,
                                                                  const char* pattern) {
  const __m128i first = _mm_set1_epi8(pattern[0]);
  const __m128i zero = _mm_setzero_si128();
  for (const char* block = mainText;; block += BlockSize) {
    const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
    const __m128i either = _mm_or_si128(_mm_cmpeq_epi8(bytes, first), _mm_cmpeq_epi8(bytes, zero));
    if (__builtin_expect(_mm_movemask_epi8(either) == 0, 1)) continue;
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)) != 0)
      return TerminatorBlock(mainText, block);
  }
}

// Merged pair floor: the three compares merged before one mask collection and one test.
[[gnu::noinline]] CandidateResult CALLEE_POPS MergedPairScanFloor(const char* mainText,
                                                                  const char* pattern) {
  uint16_t pairValue;
  std::memcpy(&pairValue, pattern, sizeof pairValue);
  const __m128i pair = _mm_set1_epi16(static_cast<short>(pairValue));
  const __m128i zero = _mm_setzero_si128();
  for (const char* block = mainText;; block += BlockSize) {
    const __m128i even = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
    const __m128i odd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 1));
    const __m128i ends = _mm_cmpeq_epi8(even, zero);
    const __m128i any =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(even, pair), _mm_cmpeq_epi16(odd, pair)), ends);
    if (__builtin_expect(_mm_movemask_epi8(any) == 0, 1)) continue;
    if (_mm_movemask_epi8(ends) != 0) return TerminatorBlock(mainText, block);
  }
}

// One timed row: what runs, from where, on which pattern, and the answer it must give.
struct Row {
  std::string name;
  Candidate entry;
  bool inSlot;  // copied into the code slot and called there, as the report does
  const char* pattern;
  CandidateResult expected;
};

// The least ticks per byte of each row over all its runs, for the ratios printed at the end.
std::map<std::string, double>& LeastTicksPerByte() {
  static std::map<std::string, double> least;
  return least;
}

void TicksPerByte(benchmark::State& state, Row row) {
  static const platform::CodeSlot slot = platform::CreateCodeSlot(SlotSize);
  const Text& text = TheText();
  ReferencePointerCell = ReferenceFind;
  PatternLengthCell = static_cast<uint32_t>(std::strlen(row.pattern));
  Candidate call = row.entry;
  if (row.inSlot) {
    call = PlaceCandidate(slot, row.entry, AfterPlacing::Flush);
  }
  uint64_t least = UINT64_MAX;
  CandidateResult result = 0;
  for (auto _ : state) {
    const uint64_t ticks = TicksOfOneCall(call, text.start, row.pattern, &result);
    if (ticks < least) least = ticks;
    if (result != row.expected) {
      state.SkipWithError("wrong answer");
      return;
    }
  }
  const double perByte = static_cast<double>(least) / static_cast<double>(text.length);
  state.counters["ticks/byte"] = perByte;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.length));
  auto [entry, fresh] = LeastTicksPerByte().try_emplace(row.name, perByte);
  if (!fresh && perByte < entry->second) entry->second = perByte;
}

// Share of the blocks that hold a first-byte hit and a pair hit: what the loops pay beyond the
// floors' common path.
void DescribeText() {
  const Text& text = TheText();
  size_t byteBlocks = 0, pairBlocks = 0;
  for (size_t at = 0; at < text.length; at += BlockSize) {
    bool byteHit = false, pairHit = false;
    for (size_t i = at; i < at + BlockSize && i < text.length; ++i) {
      byteHit |= text.start[i] == Pattern[0];
      pairHit |= text.start[i] == Pattern[0] && text.start[i + 1] == Pattern[1];
    }
    byteBlocks += byteHit;
    pairBlocks += pairHit;
  }
  const double blocks = static_cast<double>((text.length + BlockSize - 1) / BlockSize);
  char line[96];
  std::snprintf(line, sizeof line,
                "%zu bytes; blocks with a first-byte hit %.2f%%, pair hit %.3f%%", text.length,
                100.0 * byteBlocks / blocks, 100.0 * pairBlocks / blocks);
  benchmark::AddCustomContext("text", line);
  benchmark::AddCustomContext("pattern", Pattern);
}

// Each vector candidate beside the floor of its kind.
struct Comparison {
  const char* candidate;
  const char* floor;
};
constexpr Comparison Comparisons[] = {
    {"InstrVq", "floor/byte scan"},
    {"InstrVqw", "floor/pair scan"},
    {"InstrVq, no hits", "floor/byte scan, no hits"},
    {"InstrVq", "floor/byte scan, merged masks"},
    {"InstrVqw", "floor/pair scan, merged masks"},
};

// The least figure of every row over the whole run, in the order the rows were added, then each
// vector candidate's ratio to its floor.
void PrintSummary(const std::vector<std::string>& order) {
  const auto& least = LeastTicksPerByte();
  std::printf("\nleast ticks per byte over the run:\n");
  for (const std::string& name : order) {
    const auto row = least.find(name);
    if (row != least.end()) std::printf("  %-26s %.3f\n", name.c_str(), row->second);
  }
  for (const Comparison& c : Comparisons) {
    const auto candidate = least.find(c.candidate);
    const auto floor = least.find(c.floor);
    if (candidate == least.end() || floor == least.end()) continue;
    std::printf("%-18s %.2fx %s\n", c.candidate, candidate->second / floor->second, c.floor);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (std::strstr(TheText().start, Pattern) != nullptr ||
      std::strchr(TheText().start, NoHitPattern[0]) != nullptr) {
    std::fprintf(stderr, "the generated text holds a pattern or the control's first byte\n");
    return 1;
  }
  DescribeText();
  // A floor answers with the position of the block that holds the terminator; every candidate
  // answers 0, since the pattern is absent (the reference row too).
  const CandidateResult floorAnswer = (TheText().length & ~(BlockSize - 1)) + 1;
  std::vector<std::string> order;
  const auto add = [&order](const Row& row) {
    benchmark::RegisterBenchmark(row.name.c_str(), TicksPerByte, row);
    order.push_back(row.name);
  };
  add({"floor/byte scan", ByteScanFloor, false, Pattern, floorAnswer});
  add({"floor/pair scan", PairScanFloor, false, Pattern, floorAnswer});
  add({"floor/byte scan, merged masks", MergedByteScanFloor, false, Pattern, floorAnswer});
  add({"floor/pair scan, merged masks", MergedPairScanFloor, false, Pattern, floorAnswer});
  for (const CandidateRow& row : CandidateTable) {
    if (row.isOverhead) continue;                   // no work to time
    if (MissingFeatures(row.needs) != 0) continue;  // never executed
    add({row.label, row.entry, true, Pattern, 0});
  }
  add({"floor/byte scan, no hits", ByteScanFloor, false, NoHitPattern, floorAnswer});
  for (const CandidateRow& row : CandidateTable) {
    if (std::strcmp(row.label, "InstrVq") == 0)
      add({std::string(row.label) + ", no hits", row.entry, true, NoHitPattern, 0});
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary(order);
  return 0;
}
