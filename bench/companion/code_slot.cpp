/*
 * Keeps one code slot, created on first use, and sets the cells before copying a candidate in;
 * each placing replaces the previous one.
 */
#include "bench/companion/code_slot.h"

#include "harness/code_slot.h"
#include "platform/platform.h"
#include "text/text.h"

namespace companion {

namespace {

const platform::CodeSlot& Slot() {
  static const platform::CodeSlot slot = platform::CreateCodeSlot(SlotSize);
  return slot;
}

}  // namespace

Candidate PlaceInSlot(Candidate entry, const char* pattern) {
  const platform::CodeSlot& slot = Slot();
  ReferencePointerCell = ReferenceFind;
  // CompiledBMRoxDB reads its length here, so each new pattern needs a new placing.
  PatternLengthCell = TextLength(pattern);
  return PlaceCandidate(slot, entry, AfterPlacing::FlushAndSerialise);
}

}  // namespace companion
