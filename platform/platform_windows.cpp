// Windows implementation of the platform interface, on the kernel services of 32-bit x86 Windows,
// the program's first target: VirtualProtect and FlushInstructionCache for the code slot, the
// priority class and thread priority around the runs, Sleep(0), CreateFileA/GetFileSize/ReadFile
// with GlobalAlloc and GlobalFree for the corpus, WriteFile on the standard output handle, and the
// C runtime's _getch for the key wait.
#include <windows.h>
// After windows.h, which it needs.
#include <conio.h>
#include <stdio.h>
#include <stdlib.h>

#include <initializer_list>

#include "platform/platform.h"

namespace platform {
namespace {

constexpr int SlotFailureExitCode = 3;

[[noreturn]] void FailOnSlot(const char* what) {
  // One line, then out: without an executable slot no candidate can run.
  const DWORD error = GetLastError();
  char reason[256] = "unknown error";
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, error, 0, reason, sizeof reason, nullptr);
  // The system's text ends in a line break of its own.
  for (DWORD n = length; n > 0 && (reason[n - 1] == '\r' || reason[n - 1] == '\n'); --n)
    reason[n - 1] = 0;
  fprintf(stderr, "cannot make the code slot executable: %s: %s (error %lu)\n", what, reason,
          static_cast<unsigned long>(error));
  exit(SlotFailureExitCode);
}

// The slot's own pages: reserved and committed read-write, then switched to
// PAGE_EXECUTE_READWRITE for the whole run. The previous protection is not needed again.
CodeSlot AllocateSlot(size_t size, void* at) {
  void* p = VirtualAlloc(at, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (p == nullptr) {
    if (at != nullptr) return {nullptr, 0, false};
    FailOnSlot("allocating it");
  }
  DWORD previous = 0;
  if (!VirtualProtect(p, size, PAGE_EXECUTE_READWRITE, &previous)) {
    if (at != nullptr) {
      VirtualFree(p, 0, MEM_RELEASE);
      return {nullptr, 0, false};
    }
    FailOnSlot("VirtualProtect");
  }
  return {static_cast<unsigned char*>(p), size, false};
}

size_t AllocationGranularity() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwAllocationGranularity;
}

}  // namespace

CodeSlot CreateCodeSlot(size_t size) {
  return AllocateSlot(size, nullptr);
}

CodeSlot CreateCodeSlotAwayFrom(size_t size, const void* anchor, uint64_t distance) {
  const auto base = reinterpret_cast<uintptr_t>(anchor);
  const auto farEnough = [&](const CodeSlot& slot) {
    const uintptr_t got = reinterpret_cast<uintptr_t>(slot.start);
    return (got > base ? got - base : base - got) >= distance;
  };
  // Where the system puts it unasked may be far enough already.
  CodeSlot slot = AllocateSlot(size, nullptr);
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
      slot = AllocateSlot(size,
                          reinterpret_cast<void*>(static_cast<uintptr_t>(at) & ~(granularity - 1)));
      if (slot.start == nullptr) continue;
      if (farEnough(slot)) return slot;
      ReleaseCodeSlot(slot);
    }
  }
  return {nullptr, 0, false};
}

void ReleaseCodeSlot(const CodeSlot& slot) {
  if (slot.start != nullptr) VirtualFree(slot.start, 0, MEM_RELEASE);
}

void CopyIntoCodeSlot(const CodeSlot& slot, const unsigned char* code, size_t count) {
  for (size_t i = 0; i < count; ++i)
    slot.start[i] = code[i];
}

void FlushInstructionCache(const void* start, size_t size) {
  ::FlushInstructionCache(GetCurrentProcess(), start, size);
}

// --- Scheduling -------------------------------------------------------------------------------
// The results are not examined: the runs go on at whatever priority is granted.

void RaiseSchedulingPriority() {
  SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
}

void RestoreSchedulingPriority() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
  SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
}

void YieldTimeSlice() {
  Sleep(0);
}

void EndProcess(int exitCode) {
  ExitProcess(static_cast<UINT>(exitCode));
}

// --- Console ----------------------------------------------------------------------------------

uint32_t WriteStandardOutput(const char* bytes, uint32_t count) {
  // The handle anew on every call, so that a redirection made meanwhile counts.
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == INVALID_HANDLE_VALUE || out == nullptr) return 0;
  uint32_t written = 0;
  while (written < count) {
    DWORD n = 0;
    if (!WriteFile(out, bytes + written, count - written, &n, nullptr) || n == 0) break;
    written += n;
  }
  return written;
}

namespace {
bool InputIsConsole(HANDLE in) {
  DWORD mode;
  return in != INVALID_HANDLE_VALUE && in != nullptr && GetConsoleMode(in, &mode);
}
}  // namespace

void DiscardPendingInput() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (InputIsConsole(in)) FlushConsoleInputBuffer(in);
}

int ReadOneKey() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (!InputIsConsole(in)) {
    // A pipe, a file or the null device: a key is at most one byte, and the end of the input
    // ends the wait. _getch would wait for the console instead.
    unsigned char byte;
    DWORD n = 0;
    if (in == INVALID_HANDLE_VALUE || in == nullptr || !ReadFile(in, &byte, 1, &n, nullptr) ||
        n != 1)
      return -1;
    return byte;
  }
  // Function and cursor keys arrive as a prefix (0 or 224) and a second code: one key.
  constexpr int FunctionKeyPrefix = 0, ExtendedKeyPrefix = 224;
  int code = _getch();
  if (code == FunctionKeyPrefix || code == ExtendedKeyPrefix) code = _getch();
  return code;
}

// --- Texts ------------------------------------------------------------------------------------

void CopyText(char* destination, const char* source) {
  lstrcpyA(destination, source);
}
void AppendText(char* destination, const char* source) {
  lstrcatA(destination, source);
}

// --- Files and memory -------------------------------------------------------------------------

FileHandle OpenFileForReading(const char* path) {
  // "\dir\file" is already a path from the root of the current drive.
  const HANDLE file =
      CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  return file == INVALID_HANDLE_VALUE ? InvalidFile : reinterpret_cast<FileHandle>(file);
}

bool QueryFileSize(FileHandle file, uint64_t* size) {
  const auto handle = reinterpret_cast<HANDLE>(file);
  // A disk file only: a device or a pipe opened by that name has no size to trust.
  if (GetFileType(handle) != FILE_TYPE_DISK) return false;
  DWORD high = 0;
  const DWORD low = GetFileSize(handle, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
  *size = (uint64_t{high} << 32) | low;
  return true;
}

bool ReadFileBytes(FileHandle file, void* buffer, uint64_t count, uint64_t* bytesRead) {
  // One request as far as the caller is concerned; ReadFile counts in 32 bits.
  auto* out = static_cast<char*>(buffer);
  uint64_t done = 0;
  while (done < count) {
    const uint64_t left = count - done;
    const DWORD ask = left > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<DWORD>(left);
    DWORD n = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(file), out + done, ask, &n, nullptr)) return false;
    if (n == 0) break;
    done += n;
  }
  *bytesRead = done;
  return true;
}

void CloseFile(FileHandle file) {
  CloseHandle(reinterpret_cast<HANDLE>(file));
}

void* AllocateZeroedBlock(size_t size) {
  return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
}

void ReleaseBlock(void* block) {
  GlobalFree(block);
}

}  // namespace platform
