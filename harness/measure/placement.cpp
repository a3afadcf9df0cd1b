#include "harness/measure/placement.h"

#include <algorithm>
#include <cstring>

#include "harness/builtin_texts.h"
#include "harness/guard/result_check.h"
#include "text/text.h"

namespace {

const char* const BuiltinTexts[] = {Mainstr,  Substr1, Substr2, Substr4,
                                    mismatch, mmStr_b, mmStr_x, WindInc};

// The built-in texts lie together in one section; they are copied as one block of pages, so that
// each keeps its distance to the others as well as its offset in its page.
constexpr size_t BuiltinCount = sizeof BuiltinTexts / sizeof BuiltinTexts[0];

bool IsBuiltin(const char* text) {
  return std::find(std::begin(BuiltinTexts), std::end(BuiltinTexts), text) !=
         std::end(BuiltinTexts);
}

size_t PageSize() {
  // The system's mapping boundary is a whole number of pages on every target this runs on.
  return 4096;
}

// Copies each of `pieces` (start and length) to fresh read-only pages, each at the place it has
// relative to `first`'s page, so that every piece keeps its offset in its page and its distance
// to the others; nothing between the pieces is read. Returns nullptr where refused.
struct Piece {
  const char* start;
  size_t bytes;
};
unsigned char* CopyToPages(const Piece* pieces, size_t count, size_t* pagesBytes,
                           ptrdiff_t* shift) {
  const size_t page = PageSize();
  uintptr_t low = UINTPTR_MAX, high = 0;
  for (size_t i = 0; i < count; ++i) {
    low = std::min(low, reinterpret_cast<uintptr_t>(pieces[i].start));
    high = std::max(high, reinterpret_cast<uintptr_t>(pieces[i].start) + pieces[i].bytes);
  }
  const uintptr_t first = low / page * page;
  *pagesBytes = (high - first + page - 1) / page * page;
  auto* pages = static_cast<unsigned char*>(platform::MapPages(*pagesBytes));
  if (pages == nullptr) return nullptr;
  for (size_t i = 0; i < count; ++i)
    std::memcpy(pages + (reinterpret_cast<uintptr_t>(pieces[i].start) - first), pieces[i].start,
                pieces[i].bytes);
  if (!platform::MakePagesReadOnly(pages, *pagesBytes)) {
    platform::UnmapPages(pages, *pagesBytes);
    return nullptr;
  }
  *shift = reinterpret_cast<intptr_t>(pages) - static_cast<intptr_t>(first);
  return pages;
}

platform::CodeSlot SlotElsewhere(const PlacementSource& source, uint64_t* seed) {
  const size_t size = source.runSlot->size;
  if (source.slotAddressBits != 0) {
    const uint64_t granularity = platform::PlacementGranularity();
    const auto own = reinterpret_cast<uintptr_t>(source.runSlot->start);
    for (uint32_t attempt = 0; attempt < SlotAddressTries; ++attempt) {
      const uint64_t drawn =
          NextPlacementRandom(seed) & source.slotAddressBits & ~(granularity - 1);
      const auto address = static_cast<uintptr_t>((own & ~source.slotAddressBits) | drawn);
      if (address == own || address == 0) continue;
      const platform::CodeSlot slot = platform::CreateCodeSlotAt(size, address);
      if (slot.start != nullptr) return slot;
    }
  }
  // Wherever the system puts it: still fresh memory at another address than the run's slot.
  return platform::CreateCodeSlot(size);
}

}  // namespace

// splitmix64: enough for addresses and orders, and the same on every target.
uint64_t NextPlacementRandom(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t DefaultSlotAddressBits() {
  // x86-64 user space has 47 bits (the top one left alone, for room); 32-bit x86 has 31 at least.
  const unsigned topBit = sizeof(void*) == 8 ? 45 : 30;
  return ((uint64_t{1} << (topBit + 1)) - 1) & ~uint64_t{PageSize() - 1};
}

bool MakePlacement(Placement* placement, const PlacementSource& source, uint32_t parts,
                   uint64_t* seed) {
  *placement = OwnPlacement();
  bool whole = true;
  if (parts & PlaceSlot) placement->slot = SlotElsewhere(source, seed);
  if (parts & PlaceTexts) {
    Piece pieces[BuiltinCount];
    for (size_t i = 0; i < BuiltinCount; ++i)
      pieces[i] = {BuiltinTexts[i], TextLength(BuiltinTexts[i]) + size_t{TextMarginBytes}};
    placement->texts =
        CopyToPages(pieces, BuiltinCount, &placement->textsBytes, &placement->textsShift);
    whole = whole && placement->texts != nullptr;
  }
  if ((parts & PlaceCorpus) && !IsBuiltin(source.corpusText) &&
      source.corpusBytes <= MaxPlacedCorpusBytes) {
    const Piece corpus{source.corpusText, source.corpusBytes};
    placement->corpus = CopyToPages(&corpus, 1, &placement->corpusBytes, &placement->corpusShift);
    whole = whole && placement->corpus != nullptr;
  }
  return whole;
}

void ReleasePlacement(Placement* placement) {
  if (placement->slot.start != nullptr) platform::ReleaseCodeSlot(placement->slot);
  platform::UnmapPages(placement->texts, placement->textsBytes);
  platform::UnmapPages(placement->corpus, placement->corpusBytes);
  *placement = OwnPlacement();
}

const platform::CodeSlot& SlotOf(const Placement& placement, const platform::CodeSlot& runSlot) {
  return placement.slot.start != nullptr ? placement.slot : runSlot;
}

const char* PlacedText(const Placement& placement, const PlacementSource& source,
                       const char* text) {
  if (IsBuiltin(text)) return placement.texts != nullptr ? text + placement.textsShift : text;
  if (text == source.corpusText && placement.corpus != nullptr) return text + placement.corpusShift;
  return text;
}

CandidateResult PlacedAnswer(CandidateResult answer, const char* mainText, const char* placedMain,
                             uint32_t textLength) {
  if (!IsAddressAnswer(answer, mainText, textLength)) return answer;
  return answer - reinterpret_cast<uintptr_t>(mainText) + reinterpret_cast<uintptr_t>(placedMain);
}
