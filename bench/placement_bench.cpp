// Which placements move a routine's figure: each cell measured under several placements (the
// run's own, then others drawn afresh), twice over, so that a difference between placements can
// be told from the noise within one. The parts drawn afresh and the bits of the slot's address
// that move are chosen on the command line, one experiment each.
//
// Usage: searchbench_placement_bench [--corpus PATH] [--parts slot,texts,corpus|none]
//                                    [--slot-bits LOW-HIGH] [--placements N] [--batches N]
//                                    [--only LABEL,...]
// It prints a table; nothing is checked against a figure (the figures are what it is for).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "harness/builtin_texts.h"
#include "harness/code_slot.h"
#include "harness/measure/placement.h"
#include "harness/measure/precise.h"
#include "harness/measure/precise_run.h"
#include "harness/record/run_record.h"
#include "harness/tables.h"
#include "harness/test_cases.h"
#include "platform/cpu_x86.h"
#include "platform/platform.h"
#include "text/text.h"

namespace {

// The comparison in main reads seen[0] and seen[1] by index, so another count needs changes there
// too.
constexpr uint32_t Passes = 2;

struct Options {
  const char* corpus = nullptr;
  uint32_t parts = PlaceEverything;
  uint64_t slotBits = 0;  // 0: the default bits
  uint32_t placements = DefaultPlacements;
  uint32_t batches = 24;
  // Holds the list with a comma at each end, as in ",A,B,", so that a search for ",A," finds whole
  // labels and not parts of longer ones. Empty selects every row.
  std::string only;
};

// Does not return, which the parsers rely on: none of them handles a bad value after the call. A
// wrong command line exits with 64, an unreadable corpus with 1.
[[noreturn]] void Usage(const char* why) {
  fprintf(stderr,
          "searchbench_placement_bench: %s; usage: searchbench_placement_bench [--corpus PATH] "
          "[--parts slot,texts,corpus|none] [--slot-bits LOW-HIGH] [--placements N] "
          "[--batches N] [--only LABEL,...]\n",
          why);
  exit(64);
}

// Cuts the list at its commas and ORs one flag per name, so repeats do no harm. "none" is accepted
// only alone; an empty piece, as in "slot,,texts", ends in Usage.
uint32_t PartsOf(const char* list) {
  if (strcmp(list, "none") == 0) return 0;
  uint32_t parts = 0;
  std::string rest = list;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string part = rest.substr(0, comma);
    if (part == "slot")
      parts |= PlaceSlot;
    else if (part == "texts")
      parts |= PlaceTexts;
    else if (part == "corpus")
      parts |= PlaceCorpus;
    else
      Usage("--parts takes slot, texts, corpus or none");
    // The test for npos ends the loop: npos + 1 wraps to 0, and substr(0) would hand back the last
    // name again without end.
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
  }
  return parts;
}

// Reads the arguments in pairs, taking the value before it looks at the name, so an option left
// last without a value is refused whatever it is called. Counts below 2, and text that atoi reads
// as 0, become 2: a single placement would leave nothing to compare.
Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (value == nullptr) Usage("every option takes a value");
    ++i;
    if (strcmp(a, "--corpus") == 0)
      o.corpus = value;
    else if (strcmp(a, "--parts") == 0)
      o.parts = PartsOf(value);
    else if (strcmp(a, "--slot-bits") == 0) {
      unsigned low = 0, high = 0;
      if (sscanf(value, "%u-%u", &low, &high) != 2 || low > high || high > 62)
        Usage("--slot-bits takes LOW-HIGH, bits 0 to 62");
      // Sets bits low to high, both included: 6-11 gives 0xfff & ~0x3f = 0xfc0. The limit of 62
      // keeps the shift by high + 1 at 63 or less, within the 64-bit type.
      o.slotBits = ((uint64_t{1} << (high + 1)) - 1) & ~((uint64_t{1} << low) - 1);
    } else if (strcmp(a, "--placements") == 0)
      o.placements = std::max(2, atoi(value));
    else if (strcmp(a, "--batches") == 0)
      o.batches = std::max(2, atoi(value));
    else if (strcmp(a, "--only") == 0)
      o.only = std::string(",") + value + ",";
    else
      Usage("unknown option");
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  const platform::CodeSlot slot = platform::CreateCodeSlot(SlotSize);
  ReferencePointerCell = ReferenceFind;
  char* corpusBuffer = nullptr;
  uint32_t corpusBytes = 0;
  const char* corpusText = Mainstr;
  if (o.corpus != nullptr) {
    if (LoadWholeFile(o.corpus, &corpusBuffer, &corpusBytes) != 1) {
      fprintf(stderr, "searchbench_placement_bench: cannot read %s\n", o.corpus);
      return 1;
    }
    corpusText = corpusBuffer;
  }
  const double step = MeasureCounterStep();
  // Adding 0.5 before the cast rounds to the nearest tick: 86.6 becomes 87, not 86.
  const auto span = static_cast<uint64_t>(step * MinBatchSteps + 0.5);
  const PlacementSource source{&slot, corpusText, size_t{corpusBytes} + TextMarginBytes,
                               o.slotBits != 0 ? o.slotBits : DefaultSlotAddressBits()};
  // Seeded from the counter, so another run draws other placements; the addresses printed below
  // tell which ones a table belongs to.
  uint64_t seed = cpu::ReadTimeStampCounter();
  // Entry 0 stays the run's own placement, as the drawing starts at 1. A refused part is reported
  // but the placement keeps its column.
  std::vector<Placement> placements(o.placements, OwnPlacement());
  for (uint32_t p = 1; p < o.placements; ++p)
    if (!MakePlacement(&placements[p], source, o.parts, &seed))
      fprintf(stderr, "placement %u: memory refused for a part; it stays where it was\n", p);

  printf("placements: %u (the run's own first), parts drawn afresh:%s%s%s%s; slot bits %#llx\n",
         o.placements, o.parts & PlaceSlot ? " slot" : "", o.parts & PlaceTexts ? " texts" : "",
         o.parts & PlaceCorpus ? " corpus" : "", o.parts == 0 ? " none" : "",
         static_cast<unsigned long long>(source.slotAddressBits));
  for (uint32_t p = 0; p < o.placements; ++p)
    printf("  %u: slot %p, Mainstr %p, corpus %p\n", p,
           static_cast<void*>(SlotOf(placements[p], slot).start),
           static_cast<const void*>(PlacedText(placements[p], source, Mainstr)),
           static_cast<const void*>(PlacedText(placements[p], source, corpusText)));
  printf(
      "figures in ticks per call, the (n/100 + 1)-th smallest of %u batches, pass 1 / pass 2;\n"
      "* where the placements differ beyond max(1 tick, 3%%) and beyond twice the passes do\n",
      o.batches);

  for (const CandidateRow& row : CandidateTable) {
    if (row.entry == nullptr) continue;
    if (!o.only.empty() && o.only.find(std::string(",") + row.label + ",") == std::string::npos)
      continue;
    for (uint32_t c = 0; c < TestCaseCount; ++c) {
      const TestCaseRow& testCase = TestCaseTable[c];
      std::vector<PreciseFigure> figures(o.placements);
      std::vector<double> seen[Passes];
      // The pass is the outer loop, so the two figures of a placement lie a whole round of the
      // others apart, and slow drift of the machine shows up as difference within a placement.
      for (uint32_t pass = 0; pass < Passes; ++pass)
        for (uint32_t p = 0; p < o.placements; ++p) {
          const Placement& placement = placements[p];
          const Candidate entry =
              PlaceCandidate(SlotOf(placement, slot), row.entry, AfterPlacing::Serialise);
          const char* mainText = PlacedText(placement, source, MainTextOf(testCase, corpusText));
          const char* pattern = PlacedText(placement, source, testCase.pattern);
          PatternLengthCell = TextLength(pattern);
          platform::RaiseSchedulingPriority();
          PreciseFigure& figure = figures[p];
          // Calibration is done once per placement; the second pass goes on with the figure that
          // the first one left.
          if (pass == 0) {
            figure = CalibratePrecise(entry, mainText, pattern, span);
          } else {
            figure.batches = 0;  // each pass its own figure
          }
          AddPreciseBatches(&figure, entry, mainText, pattern, o.batches);
          platform::RestoreSchedulingPriority();
          seen[pass].push_back(figure.perCall);
        }
      // within is the largest gap between the two passes of any one placement; low and high span
      // the better pass of each.
      double within = 0, low = INFINITY, high = -INFINITY;
      for (uint32_t p = 0; p < o.placements; ++p) {
        within = std::max(within, std::fabs(seen[0][p] - seen[1][p]));
        const double best = std::min(seen[0][p], seen[1][p]);
        low = std::min(low, best), high = std::max(high, best);
      }
      // Both conditions must hold. Passes of 100/101 and 106/105 give bests of 100 and 105, a
      // difference of 5 against max(1, 3) = 3 and 2 * 1 = 2: marked. With 109/105 for the second,
      // within is 4, and 5 does not exceed 8: unmarked.
      const bool moved = high - low > std::max(1.0, 0.03 * low) && high - low > 2 * within;
      printf("%-9s %-10s", row.label, CaseRecordName(c).c_str());
      for (uint32_t p = 0; p < o.placements; ++p)
        printf(" %8.1f/%-8.1f", seen[0][p], seen[1][p]);
      printf(" | between %7.1f within %7.1f%s\n", high - low, within, moved ? " *" : "");
    }
  }
  for (Placement& p : placements)
    ReleasePlacement(&p);
  // Null when no corpus was named; corpusText is then the built-in Mainstr, which must not be
  // released.
  if (corpusBuffer != nullptr) platform::ReleaseBlock(corpusBuffer);
  platform::ReleaseCodeSlot(slot);
  return 0;
}
