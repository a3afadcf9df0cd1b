// Linux: the executable code slot.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"

namespace platform {

namespace {

[[noreturn]] void FailOnSlot(const char* what) {
  // One line, then out: without an executable slot no candidate can run.
  fprintf(stderr, "cannot make the code slot executable: %s\n", what);
  exit(CodeSlotFailureExitCode);
}

size_t PageRound(size_t size) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

// Copies into the slot, switching its protection around the copy where it must; false (with
// errno) where a switch is refused.
bool WriteIntoSlot(const CodeSlot& slot, const unsigned char* code, size_t count) {
  const bool switches = slot.kind == CodeSlotKind::SwitchesProtection;
  if (switches && mprotect(slot.start, slot.size, PROT_READ | PROT_WRITE) != 0) return false;
  for (size_t i = 0; i < count; ++i)
    slot.writable[i] = code[i];
  return !switches || mprotect(slot.start, slot.size, PROT_READ | PROT_EXEC) == 0;
}

void UnmapSlot(const CodeSlot& slot) {
  if (slot.start == nullptr) return;
  if (slot.writable != slot.start) munmap(slot.writable, slot.size);
  munmap(slot.start, slot.size);
}

// A slot is taken only once code has run from it: some systems grant the mapping and refuse the
// step that makes written code executable (the kernel's memory-deny-write-execute, for one).
bool RunsCode(const CodeSlot& slot) {
  constexpr unsigned char ReturnInstruction = 0xC3;
  if (!WriteIntoSlot(slot, &ReturnInstruction, 1)) return false;
  FlushInstructionCache(slot.start, 1);
  reinterpret_cast<void (*)()>(slot.start)();
  return true;
}

void* MapAt(void* hint, size_t length, int protection, int flags, int fd) {
  void* p = mmap(hint, length, protection, flags, fd, 0);
  return p == MAP_FAILED ? nullptr : p;
}

CodeSlot MapWritableAndExecutable(size_t length, void* hint, int extraFlags) {
  auto* p = static_cast<unsigned char*>(MapAt(hint, length, PROT_READ | PROT_WRITE | PROT_EXEC,
                                              MAP_PRIVATE | MAP_ANONYMOUS | extraFlags, -1));
  return {p, p, length, CodeSlotKind::WritableAndExecutable};
}

// One memory file mapped twice: no page is ever writable and executable, and no page that was
// written becomes executable, so a kernel that refuses both still runs the copies.
CodeSlot MapTwoViews(size_t length, void* hint, int extraFlags) {
  constexpr unsigned MayExecute =
      0x10;  // MFD_EXEC: where memory files are not executable by default
  int fd = memfd_create("searchbench code slot", MFD_CLOEXEC | MayExecute);
  if (fd < 0 && errno == EINVAL) fd = memfd_create("searchbench code slot", MFD_CLOEXEC);
  if (fd < 0) return {nullptr, nullptr, 0, CodeSlotKind::TwoViews};
  CodeSlot slot{nullptr, nullptr, length, CodeSlotKind::TwoViews};
  if (ftruncate(fd, static_cast<off_t>(length)) == 0) {
    slot.start = static_cast<unsigned char*>(
        MapAt(hint, length, PROT_READ | PROT_EXEC, MAP_SHARED | extraFlags, fd));
    if (slot.start != nullptr) {
      slot.writable = static_cast<unsigned char*>(
          MapAt(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd));
      if (slot.writable == nullptr) {
        const int error = errno;
        munmap(slot.start, length);
        slot.start = nullptr;
        errno = error;
      }
    }
  }
  const int error = errno;
  close(fd);  // the mappings keep the memory
  errno = error;
  return slot;
}

CodeSlot MapSwitchingProtection(size_t length, void* hint, int extraFlags) {
  auto* p = static_cast<unsigned char*>(
      MapAt(hint, length, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS | extraFlags, -1));
  return {p, p, length, CodeSlotKind::SwitchesProtection};
}

// The three ways in order; with a hint, only at that place. `refusals` collects why each way
// failed, for the one line that ends the program when none works.
CodeSlot MapSlot(size_t size, void* hint, int extraFlags, std::string* refusals) {
  struct Way {
    const char* name;
    CodeSlot (*map)(size_t, void*, int);
  };
  static constexpr Way Ways[] = {
      {"writable and executable memory", MapWritableAndExecutable},
      {"two views of one memory file", MapTwoViews},
      {"switching the protection", MapSwitchingProtection},
  };
  const size_t length = PageRound(size);
  for (const Way& way : Ways) {
    CodeSlot slot = way.map(length, hint, extraFlags);
    if (slot.start == nullptr && errno == EEXIST) break;  // the place asked for is taken
    if (slot.start != nullptr && RunsCode(slot)) return slot;
    const int error = errno;
    UnmapSlot(slot);
    if (refusals != nullptr) {
      if (!refusals->empty()) *refusals += ", ";
      *refusals += std::string(way.name) + " (" + strerror(error) + ")";
    }
  }
  return {nullptr, nullptr, 0, CodeSlotKind::WritableAndExecutable};
}

}  // namespace

CodeSlot CreateCodeSlot(size_t size) {
  std::string refusals;
  const CodeSlot slot = MapSlot(size, nullptr, 0, &refusals);
  if (slot.start == nullptr) FailOnSlot(("refused: " + refusals).c_str());
  return slot;
}

CodeSlot CreateCodeSlotAwayFrom(size_t size, const void* anchor, uint64_t distance) {
  const auto base = reinterpret_cast<uintptr_t>(anchor);
  const auto farEnough = [&](const CodeSlot& slot) {
    const uintptr_t got = reinterpret_cast<uintptr_t>(slot.start);
    return (got > base ? got - base : base - got) >= distance;
  };
  // Where the system puts it unasked is usually far from the program image already.
  CodeSlot slot = CreateCodeSlot(size);
  if (farEnough(slot)) return slot;
  ReleaseCodeSlot(slot);
  // Otherwise try above the anchor, then below it, in steps of the distance.
  for (uint64_t step = 1; step <= 64; ++step) {
    for (int direction : {1, -1}) {
      const uint64_t offset = step * distance;
      if (direction < 0 && offset > base) continue;
      const uintptr_t at = (direction > 0 ? base + offset : base - offset) & ~uintptr_t{0xFFFF};
      slot = MapSlot(size, reinterpret_cast<void*>(at), MAP_FIXED_NOREPLACE, nullptr);
      if (slot.start == nullptr) continue;
      if (farEnough(slot)) return slot;
      ReleaseCodeSlot(slot);
    }
  }
  return {nullptr, nullptr, 0, CodeSlotKind::WritableAndExecutable};
}

CodeSlot CreateCodeSlotAt(size_t size, uintptr_t address) {
  CodeSlot slot = MapSlot(size, reinterpret_cast<void*>(address), MAP_FIXED_NOREPLACE, nullptr);
  // A kernel older than MAP_FIXED_NOREPLACE takes the address as a hint only.
  if (slot.start != nullptr && reinterpret_cast<uintptr_t>(slot.start) != address) {
    ReleaseCodeSlot(slot);
    return {nullptr, nullptr, 0, CodeSlotKind::WritableAndExecutable};
  }
  return slot;
}

size_t PlacementGranularity() {
  return static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

void ReleaseCodeSlot(const CodeSlot& slot) {
  UnmapSlot(slot);
}

void CopyIntoCodeSlot(const CodeSlot& slot, const unsigned char* code, size_t count) {
  if (!WriteIntoSlot(slot, code, count))
    FailOnSlot((std::string("switching its protection: ") + strerror(errno)).c_str());
}

void FlushInstructionCache(const void* start, size_t size) {
  auto* begin = static_cast<char*>(const_cast<void*>(start));
  __builtin___clear_cache(begin, begin + size);
}

}  // namespace platform
