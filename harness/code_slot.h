// A candidate's code placed in the code slot, where every timed call runs it from.
#pragma once

#include "candidates/contract.h"
#include "platform/cpu_x86.h"
#include "platform/platform.h"

// What follows the copy. The sites differ, and each keeps what it did: the flush costs nothing on
// x86; the CPUID fences the copy from the timed calls after it.
enum class AfterPlacing { Nothing, Flush, Serialise, FlushAndSerialise };

// Copies SlotSize bytes from `entry` into the slot, does `after`, and returns the copy's entry.
inline Candidate PlaceCandidate(const platform::CodeSlot& slot, Candidate entry,
                                AfterPlacing after) {
  platform::CopyIntoCodeSlot(slot, reinterpret_cast<const unsigned char*>(entry), SlotSize);
  if (after == AfterPlacing::Flush || after == AfterPlacing::FlushAndSerialise)
    platform::FlushInstructionCache(slot.start, SlotSize);
  if (after == AfterPlacing::Serialise || after == AfterPlacing::FlushAndSerialise)
    cpu::SerialiseWithIdentify();
  return reinterpret_cast<Candidate>(slot.start);
}
