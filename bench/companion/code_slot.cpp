#include "bench/companion/code_slot.h"

#include "platform/cpu_x86.h"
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
  platform::CopyIntoCodeSlot(slot, reinterpret_cast<const unsigned char*>(entry), SlotSize);
  platform::FlushInstructionCache(slot.start, SlotSize);
  ReferencePointerCell = ReferenceFind;
  PatternLengthCell = TextLength(pattern);
  cpu::SerialiseWithIdentify();
  return reinterpret_cast<Candidate>(slot.start);
}

}  // namespace companion
