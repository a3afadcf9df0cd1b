// Windows: the executable code slot, on VirtualAlloc, VirtualProtect and FlushInstructionCache.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include <initializer_list>
#include <string>

#include "platform/platform.h"
#include "platform/windows/shared.h"

namespace platform {

namespace {

[[noreturn]] void FailOnSlot(const std::string& what) {
  // One line, then out: without an executable slot no candidate can run.
  fprintf(stderr, "cannot make the code slot executable: %s\n", what.c_str());
  exit(CodeSlotFailureExitCode);
}

// Copies into the slot, switching its protection around the copy where it must; false (with the
// last error set) where a switch is refused.
bool WriteIntoSlot(const CodeSlot& slot, const unsigned char* code, size_t count) {
  const bool switches = slot.kind == CodeSlotKind::SwitchesProtection;
  DWORD previous = 0;
  if (switches && !VirtualProtect(slot.start, slot.size, PAGE_READWRITE, &previous)) return false;
  for (size_t i = 0; i < count; ++i)
    slot.writable[i] = code[i];
  return !switches || VirtualProtect(slot.start, slot.size, PAGE_EXECUTE_READ, &previous) != 0;
}

void FreeSlot(const CodeSlot& slot) {
  if (slot.start == nullptr) return;
  if (slot.kind == CodeSlotKind::TwoViews) {
    UnmapViewOfFile(slot.writable);
    UnmapViewOfFile(slot.start);
  } else {
    VirtualFree(slot.start, 0, MEM_RELEASE);
  }
}

// A slot is taken only once code has run from it: a process may be granted the memory and
// refused the step that makes it executable.
bool RunsCode(const CodeSlot& slot) {
  constexpr unsigned char ReturnInstruction = 0xC3;
  if (!WriteIntoSlot(slot, &ReturnInstruction, 1)) return false;
  ::FlushInstructionCache(GetCurrentProcess(), slot.start, 1);
  reinterpret_cast<void (*)()>(slot.start)();
  return true;
}

// The slot's own pages: reserved and committed read-write, then switched to
// PAGE_EXECUTE_READWRITE for the whole run (or, for the last way, PAGE_EXECUTE_READ between the
// copies). The previous protection is not needed again.
CodeSlot AllocateSlot(size_t size, void* at, DWORD protection, CodeSlotKind kind) {
  auto* p =
      static_cast<unsigned char*>(VirtualAlloc(at, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (p == nullptr) return {nullptr, nullptr, 0, kind};
  DWORD previous = 0;
  if (!VirtualProtect(p, size, protection, &previous)) {
    const DWORD error = GetLastError();
    VirtualFree(p, 0, MEM_RELEASE);
    SetLastError(error);
    return {nullptr, nullptr, 0, kind};
  }
  return {p, p, size, kind};
}

CodeSlot MapWritableAndExecutable(size_t size, void* at) {
  return AllocateSlot(size, at, PAGE_EXECUTE_READWRITE, CodeSlotKind::WritableAndExecutable);
}

// One section mapped twice, writable at one address and executable at another.
CodeSlot MapTwoViews(size_t size, void* at) {
  const HANDLE section = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_EXECUTE_READWRITE,
                                            0, static_cast<DWORD>(size), nullptr);
  if (section == nullptr) return {nullptr, nullptr, 0, CodeSlotKind::TwoViews};
  CodeSlot slot{nullptr, nullptr, size, CodeSlotKind::TwoViews};
  slot.start = static_cast<unsigned char*>(
      MapViewOfFileEx(section, FILE_MAP_READ | FILE_MAP_EXECUTE, 0, 0, size, at));
  if (slot.start != nullptr) {
    slot.writable = static_cast<unsigned char*>(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, size));
    if (slot.writable == nullptr) {
      const DWORD error = GetLastError();
      UnmapViewOfFile(slot.start);
      slot.start = nullptr;
      SetLastError(error);
    }
  }
  const DWORD error = GetLastError();
  CloseHandle(section);  // the views keep it
  SetLastError(error);
  return slot;
}

CodeSlot MapSwitchingProtection(size_t size, void* at) {
  return AllocateSlot(size, at, PAGE_EXECUTE_READ, CodeSlotKind::SwitchesProtection);
}

// The three ways in order; `refusals` collects why each failed, for the one line that ends the
// program when none works.
CodeSlot MapSlot(size_t size, void* at, std::string* refusals) {
  struct Way {
    const char* name;
    CodeSlot (*map)(size_t, void*);
  };
  static constexpr Way Ways[] = {
      {"writable and executable memory", MapWritableAndExecutable},
      {"two views of one section", MapTwoViews},
      {"switching the protection", MapSwitchingProtection},
  };
  for (const Way& way : Ways) {
    const CodeSlot slot = way.map(size, at);
    if (slot.start != nullptr && RunsCode(slot)) return slot;
    const DWORD error = GetLastError();
    FreeSlot(slot);
    if (refusals != nullptr) {
      if (!refusals->empty()) *refusals += ", ";
      *refusals += std::string(way.name) + " (" + DescribeError(error) + ")";
    }
  }
  return {nullptr, nullptr, 0, CodeSlotKind::WritableAndExecutable};
}

size_t AllocationGranularity() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwAllocationGranularity;
}

}  // namespace

CodeSlot CreateCodeSlot(size_t size) {
  std::string refusals;
  const CodeSlot slot = MapSlot(size, nullptr, &refusals);
  if (slot.start == nullptr) FailOnSlot("refused: " + refusals);
  return slot;
}

CodeSlot CreateCodeSlotAwayFrom(size_t size, const void* anchor, uint64_t distance) {
  const auto base = reinterpret_cast<uintptr_t>(anchor);
  const auto farEnough = [&](const CodeSlot& slot) {
    const uintptr_t got = reinterpret_cast<uintptr_t>(slot.start);
    return (got > base ? got - base : base - got) >= distance;
  };
  // Where the system puts it unasked may be far enough already.
  CodeSlot slot = CreateCodeSlot(size);
  if (farEnough(slot)) return slot;
  ReleaseCodeSlot(slot);
  // Otherwise try above the anchor, then below it, in steps of the distance, on the boundaries
  // the system allocates at.
  const uintptr_t granularity = AllocationGranularity();
  const uint64_t top = UINTPTR_MAX;
  for (uint64_t step = 1; step <= 64; ++step) {
    for (int direction : {1, -1}) {
      const uint64_t offset = step * distance;
      if (direction > 0 ? offset > top - base : offset > base) continue;
      const uint64_t at = direction > 0 ? base + offset : base - offset;
      slot = MapSlot(size, reinterpret_cast<void*>(static_cast<uintptr_t>(at) & ~(granularity - 1)),
                     nullptr);
      if (slot.start == nullptr) continue;
      if (farEnough(slot)) return slot;
      ReleaseCodeSlot(slot);
    }
  }
  return {nullptr, nullptr, 0, CodeSlotKind::WritableAndExecutable};
}

CodeSlot CreateCodeSlotAt(size_t size, uintptr_t address) {
  const CodeSlot slot = MapSlot(size, reinterpret_cast<void*>(address), nullptr);
  if (slot.start != nullptr && reinterpret_cast<uintptr_t>(slot.start) != address) {
    FreeSlot(slot);
    return {nullptr, nullptr, 0, CodeSlotKind::WritableAndExecutable};
  }
  return slot;
}

size_t PlacementGranularity() {
  return AllocationGranularity();
}

void ReleaseCodeSlot(const CodeSlot& slot) {
  FreeSlot(slot);
}

void CopyIntoCodeSlot(const CodeSlot& slot, const unsigned char* code, size_t count) {
  if (!WriteIntoSlot(slot, code, count))
    FailOnSlot(std::string("switching its protection: ") + DescribeError(GetLastError()));
}

void FlushInstructionCache(const void* start, size_t size) {
  ::FlushInstructionCache(GetCurrentProcess(), start, size);
}

}  // namespace platform
