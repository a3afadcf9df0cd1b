// Every operating-system service the program uses, behind one small interface. Nothing outside
// platform/ includes an operating-system header; each system has one implementation file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// --- Executable code slot ---------------------------------------------------------------------
// A region of at least `size` bytes that code can be copied into and then run from. Where the
// system grants writable and executable memory at once the slot stays so; where it refuses, each
// copy switches the slot writable and back to executable. A slot that cannot be made executable
// ends the program with one line on standard error and a non-zero exit.
struct CodeSlot {
  unsigned char* start;
  size_t size;
  bool switchesProtection;  // true where writable+executable memory was refused
};
CodeSlot CreateCodeSlot(size_t size);
// As CreateCodeSlot, but placed at least `distance` bytes away from `anchor` (both ways); for
// tests that prove code runs away from its own place. Returns a slot with start == nullptr when
// no such place is free.
CodeSlot CreateCodeSlotAwayFrom(size_t size, const void* anchor, uint64_t distance);
void ReleaseCodeSlot(const CodeSlot& slot);
// Copies exactly `count` bytes from `code` to the slot's start, in ascending order.
void CopyIntoCodeSlot(const CodeSlot& slot, const unsigned char* code, size_t count);
// Makes the processor see the slot's memory afresh (no work on x86, but kept as the step it is).
void FlushInstructionCache(const void* start, size_t size);

// --- Scheduling -------------------------------------------------------------------------------
// The highest priority the system grants, and the thread kept on its current processor, for the
// runs of one test case; results are not examined. Windows uses the real-time priority class and
// a time-critical thread alone: that pair is the highest the system grants there.
void RaiseSchedulingPriority();
void RestoreSchedulingPriority();
// Gives up the rest of the current time slice.
void YieldTimeSlice();

// --- Console ----------------------------------------------------------------------------------
// Writes the bytes unchanged to standard output, retrying short writes; a closed or broken
// output loses them without ending the process. Returns the number of bytes written.
uint32_t WriteStandardOutput(const char* bytes, uint32_t count);
// Discards pending key presses, so that keys pressed earlier do not count.
void DiscardPendingInput();
// Reads one key without echo and without waiting for a line end; a key that arrives as several
// codes counts once. Returns the last code read, or -1 at the end of input. Never waits when
// standard input is not an interactive console.
int ReadOneKey();

// --- Process ----------------------------------------------------------------------------------
// Ends the process with the exit code; does not return.
[[noreturn]] void EndProcess(int exitCode);

// --- Texts ------------------------------------------------------------------------------------
// The system's own copy and append of zero-terminated texts; the destination has room.
void CopyText(char* destination, const char* source);
void AppendText(char* destination, const char* source);

// --- Files and memory -------------------------------------------------------------------------
using FileHandle = intptr_t;
inline constexpr FileHandle InvalidFile = -1;
// Opens an existing file for reading, others may read it too. `path` is written as the program
// writes it, from the root of the current drive with backslashes ("\dir\file").
FileHandle OpenFileForReading(const char* path);
// The size of an opened regular file; false for anything that is not a readable regular file.
bool QueryFileSize(FileHandle file, uint64_t* size);
// Reads up to `count` bytes; false on a read error. `*bytesRead` may be short at end of file.
bool ReadFileBytes(FileHandle file, void* buffer, uint64_t count, uint64_t* bytesRead);
void CloseFile(FileHandle file);
// A fixed, zero-filled block; nullptr when it cannot be had.
void* AllocateZeroedBlock(size_t size);
void ReleaseBlock(void* block);

}  // namespace platform
