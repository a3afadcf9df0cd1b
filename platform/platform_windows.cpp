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
#include <string.h>

#include <initializer_list>
#include <string>

#include "platform/platform.h"

namespace platform {
namespace {

constexpr int SlotFailureExitCode = 3;

// The system's words for an error code, without the line break they end in.
const char* DescribeError(DWORD error) {
  static char reason[256];
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, error, 0, reason, sizeof reason, nullptr);
  if (length == 0) snprintf(reason, sizeof reason, "error %lu", static_cast<unsigned long>(error));
  for (DWORD n = length; n > 0 && (reason[n - 1] == '\r' || reason[n - 1] == '\n'); --n)
    reason[n - 1] = 0;
  return reason;
}

[[noreturn]] void FailOnSlot(const std::string& what) {
  // One line, then out: without an executable slot no candidate can run.
  fprintf(stderr, "cannot make the code slot executable: %s\n", what.c_str());
  exit(SlotFailureExitCode);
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

// --- Scheduling -------------------------------------------------------------------------------
// A raise that is refused leaves the runs at whatever priority is granted.

namespace {
bool RestoreFailureReported = false;
}  // namespace

void RaiseSchedulingPriority() {
  // Each refused step falls back to the next highest, as the system grants without privileges.
  if (!SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS))
    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
  if (!SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL))
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
}

void RestoreSchedulingPriority() {
  // Normal is where the process came from, so "drop to normal" is the restore itself, tried for
  // each part even when the other was refused.
  const bool thread = SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL) != 0;
  const DWORD threadError = GetLastError();
  const bool process = SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS) != 0;
  const DWORD processError = GetLastError();
  if ((thread && process) || RestoreFailureReported) return;
  RestoreFailureReported = true;
  const std::string reason = std::string(thread ? "SetPriorityClass: " : "SetThreadPriority: ") +
                             DescribeError(thread ? processError : threadError) +
                             "; the process may run on at a raised priority";
  ReportProblem("cannot restore the scheduling priority", reason.c_str());
}

void YieldTimeSlice() {
  Sleep(0);
}

void EndProcess(int exitCode) {
  ExitProcess(static_cast<UINT>(exitCode));
}

// --- Console ----------------------------------------------------------------------------------

namespace {
struct OutputRecord {
  OutputState state = OutputState::Intact;
  DWORD error = 0;
  bool closed = false;
};
OutputRecord Output;

void RememberOutputFailure(DWORD error, bool closed) {
  if (Output.state != OutputState::Intact) return;
  // A pipe whose reader went away: "the pipe is being closed" or "has been ended".
  const bool readerGone = error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE;
  Output = {readerGone ? OutputState::ReaderGone : OutputState::Failed, error, closed};
}

bool IsConsole(HANDLE handle) {
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}
}  // namespace

uint32_t WriteStandardOutput(const char* bytes, uint32_t count) {
  // The handle anew on every call, so that a redirection made meanwhile counts.
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == INVALID_HANDLE_VALUE || out == nullptr) {
    if (count > 0) RememberOutputFailure(ERROR_INVALID_HANDLE, true);
    return 0;
  }
  uint32_t written = 0;
  while (written < count) {
    DWORD n = 0;
    if (!WriteFile(out, bytes + written, count - written, &n, nullptr)) {
      RememberOutputFailure(GetLastError(), false);
      break;
    }
    if (n == 0) {
      RememberOutputFailure(ERROR_WRITE_FAULT, false);
      break;
    }
    written += n;
  }
  return written;
}

OutputState StandardOutputState() {
  return Output.state;
}

const char* StandardOutputFailure() {
  if (Output.state == OutputState::Intact) return "";
  if (Output.closed) return "standard output is closed";
  return DescribeError(Output.error);
}

void ResetStandardOutputState() {
  Output = OutputRecord{};
}

void ReportProblem(const char* what, const char* reason) {
  fprintf(stderr, "%s: %s\n", what, reason);
}

bool InputIsTerminal() {
  return IsConsole(GetStdHandle(STD_INPUT_HANDLE));
}

bool OutputIsTerminal() {
  return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE));
}

void DiscardPendingInput() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (IsConsole(in)) FlushConsoleInputBuffer(in);
}

int ReadReadyInputByte() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (in == INVALID_HANDLE_VALUE || in == nullptr || IsConsole(in)) return -1;
  // A file never makes a read wait; a pipe only when empty, which a peek tells; any other device
  // (a serial line, say) might, so it is not read at all.
  const DWORD type = GetFileType(in);
  if (type == FILE_TYPE_PIPE) {
    DWORD available = 0;
    if (!PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr) || available == 0) return -1;
  } else if (type != FILE_TYPE_DISK) {
    return -1;
  }
  unsigned char byte;
  DWORD n = 0;
  if (!ReadFile(in, &byte, 1, &n, nullptr) || n != 1) return -1;
  return byte;
}

int ReadOneKey() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (!IsConsole(in)) return ReadReadyInputByte();  // _getch would wait for the console instead
  // Function and cursor keys arrive as a prefix (0 or 224) and a second code: one key.
  constexpr int FunctionKeyPrefix = 0, ExtendedKeyPrefix = 224;
  int code = _getch();
  if (code == FunctionKeyPrefix || code == ExtendedKeyPrefix) code = _getch();
  FlushConsoleInputBuffer(in);  // keys typed right after it do not reach the shell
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

namespace {

bool StartsWith(const char* text, const char* prefix) {
  return _strnicmp(text, prefix, strlen(prefix)) == 0;
}

// Whether a full path names a place in the file system, not the device namespace ("\\.\NUL",
// "\\.\pipe\name", "\\.\COM1", which a reserved name such as "NUL" anywhere becomes) or a named
// pipe on another machine ("\\server\pipe\name").
bool NamesFileSystemPlace(const char* full) {
  if (StartsWith(full, "\\\\.\\")) return false;
  if (StartsWith(full, "\\\\?\\")) {
    const char* rest = full + 4;
    return StartsWith(rest, "UNC\\") || (rest[0] != 0 && rest[1] == ':' && rest[2] == '\\');
  }
  if (StartsWith(full, "\\\\")) {
    const char* share = strchr(full + 2, '\\');
    return share != nullptr && !StartsWith(share + 1, "pipe\\");
  }
  return true;
}

}  // namespace

FileHandle OpenFileForReading(const char* path) {
  // "\dir\file" is already a path from the root of the current drive. Looked at before it is
  // opened: opening a named pipe connects to its server, and opening a device acts on it. The
  // attributes come without opening anything.
  char full[MAX_PATH + 1];
  const DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full || !NamesFileSystemPlace(full)) return InvalidFile;
  WIN32_FILE_ATTRIBUTE_DATA attributes;
  if (!GetFileAttributesExA(full, GetFileExInfoStandard, &attributes) ||
      (attributes.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
    return InvalidFile;
  const HANDLE file =
      CreateFileA(full, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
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
