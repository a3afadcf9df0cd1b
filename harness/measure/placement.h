// Placements: where a precise run's routines run and where their texts lie. A process draws one
// placement of its code slot and its texts (the system's address-space randomisation chooses
// them), and a routine's speed can depend on that draw: so a precise run keeps several, the
// process's own first and the others mapped afresh, and moves through them as it moves through
// processors. Which parts of a placement moved the figures on this project's machines:
// doc/results/placements-2027-01-04.md.
//
// A placement copies the code slot's role and the texts' bytes, never their offsets within a
// page: each copy lies at the same offset in its page as the original, so that every routine
// reads its texts at the alignment it has in the default report.
#pragma once

#include <cstddef>
#include <cstdint>

#include "candidates/contract.h"
#include "platform/platform.h"

// The parts of a placement that are drawn afresh.
enum PlacementPart : uint32_t {
  PlaceSlot = 1,    // the code slot mapped again at another address
  PlaceTexts = 2,   // the built-in texts copied, together, to other pages
  PlaceCorpus = 4,  // the corpus copied to other pages
  PlaceEverything = PlaceSlot | PlaceTexts | PlaceCorpus,
};

// A corpus longer than this is not copied: every placement reads it where it was loaded.
inline constexpr size_t MaxPlacedCorpusBytes = size_t{16} << 20;
// Addresses tried for a slot before the system is left to choose one.
inline constexpr uint32_t SlotAddressTries = 64;

struct Placement {
  platform::CodeSlot slot;  // start == nullptr: the run's own slot
  unsigned char* texts;     // pages holding the built-in texts; nullptr: the originals
  size_t textsBytes;
  ptrdiff_t textsShift;   // copy less original, for every built-in text
  unsigned char* corpus;  // pages holding the corpus; nullptr: where it was loaded
  size_t corpusBytes;
  ptrdiff_t corpusShift;
};

// What the placements copy from: the run's own slot and the corpus as loaded.
struct PlacementSource {
  const platform::CodeSlot* runSlot;
  const char* corpusText;  // may be a built-in text, which the texts' copy then covers
  size_t corpusBytes;      // its length and the margin after it
  // The bits of the slot's address drawn afresh (the others kept from the run's slot); 0: any
  // address the system gives.
  uint64_t slotAddressBits;
};

// The address bits a placement draws by default: every bit above the mapping boundary that the
// target's user space has.
uint64_t DefaultSlotAddressBits();

// Draws a placement of `parts` from `source`, with `seed` advanced for each random choice.
// Returns false (and a placement of nothing moved) where the system refused memory for a part;
// the parts it did place are kept.
bool MakePlacement(Placement* placement, const PlacementSource& source, uint32_t parts,
                   uint64_t* seed);
void ReleasePlacement(Placement* placement);
// The next of the placements' random numbers from `seed` (splitmix64).
uint64_t NextPlacementRandom(uint64_t* seed);

// The run's own placement: nothing moved.
inline Placement OwnPlacement() {
  return Placement{{nullptr, nullptr, 0, platform::CodeSlotKind::WritableAndExecutable},
                   nullptr,
                   0,
                   0,
                   nullptr,
                   0,
                   0};
}

const platform::CodeSlot& SlotOf(const Placement& placement, const platform::CodeSlot& runSlot);
// Where `text` (a built-in text or the corpus) lies in the placement.
const char* PlacedText(const Placement& placement, const PlacementSource& source, const char* text);
// The answer a routine gives in the placement where it gave `answer` on `mainText`: an address
// in the text moves with the text, a position stays.
CandidateResult PlacedAnswer(CandidateResult answer, const char* mainText, const char* placedMain,
                             uint32_t textLength);
