// Every operating-system service the program uses, behind one small interface. Nothing outside
// platform/ includes an operating-system header; each system has one implementation file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// --- Executable code slot ---------------------------------------------------------------------
// A region of at least `size` bytes that code can be copied into and then run from. Three ways are
// tried, in this order, each proved by running a return instruction from it before it is taken:
// - memory that is writable and executable at once, and stays so;
// - one piece of shared memory seen twice, writable at one address and executable at another,
//   for systems that never let a page be both (or let a written page become executable);
// - memory switched writable for each copy and executable again after it.
// A slot that cannot be had in any of these ways ends the program with one line on standard
// error and CodeSlotFailureExitCode, before anything else is printed.
inline constexpr int CodeSlotFailureExitCode = 3;
enum class CodeSlotKind { WritableAndExecutable, TwoViews, SwitchesProtection };
struct CodeSlot {
  unsigned char* start;     // where the code runs
  unsigned char* writable;  // where it is copied to: start itself, or the second view
  size_t size;
  CodeSlotKind kind;
};
CodeSlot CreateCodeSlot(size_t size);
// As CreateCodeSlot, but placed at least `distance` bytes away from `anchor` (both ways); for
// tests that prove code runs away from its own place. Returns a slot with start == nullptr when
// no such place is free.
CodeSlot CreateCodeSlotAwayFrom(size_t size, const void* anchor, uint64_t distance);
// As CreateCodeSlot, but at `address` (a multiple of PlacementGranularity()) where that place is
// free; a slot with start == nullptr where it is not. The precise run maps its slot again at other
// addresses, so that one process samples many placements of the code.
CodeSlot CreateCodeSlotAt(size_t size, uintptr_t address);
// The boundary the system maps at: the page (Linux), the allocation granularity (Windows).
size_t PlacementGranularity();
void ReleaseCodeSlot(const CodeSlot& slot);
// Copies exactly `count` bytes from `code` to the slot's start, in ascending order.
void CopyIntoCodeSlot(const CodeSlot& slot, const unsigned char* code, size_t count);
// Makes the processor see the slot's memory afresh (no work on x86, but kept as the step it is).
void FlushInstructionCache(const void* start, size_t size);

// --- Scheduling -------------------------------------------------------------------------------
// The highest priority the system grants for the runs of one test case. What is refused is done
// without: the runs go on at whatever priority is granted. Linux also keeps the thread on its
// current processor. Windows uses the real-time priority class and a time-critical thread alone:
// that pair is the highest the system grants there, and the thread stays where the system puts it
// until MoveToProcessorInTurn moves it.
void RaiseSchedulingPriority();
// Back to the priority in force before the raise. Where that is refused, the process drops to
// normal priority, so that it never runs on at real-time priority, and says so once on standard
// error.
void RestoreSchedulingPriority();
// While raised: moves the thread to the `turn`-th (counted modulo their number) of the
// processors it could run on before the raise, and keeps it there until the restore. Returns that
// processor's number, or -1 where the thread stays where it is (not raised, or refused).
int MoveToProcessorInTurn(uint32_t turn);
// How many processors the turns go over: those the thread could run on before a raise, or now
// outside one, less those LeaveOutHeldProcessors left out. 1 where the system cannot say.
uint32_t ProcessorsInTurn();
// Looks for the processors the thread could run on that another real-time thread holds now, and
// leaves them out of the turns until the next call: moved onto one at the top real-time priority,
// the thread would not run again until the other let go. Returns their numbers, ascending; none
// where every processor is held. *told is false where the system cannot tell (then none).
// Linux reads /proc: a thread of another process at a real-time policy that ran on one processor
// for most of a look of 30 ms holds it. Windows starts a thread on each processor, at the highest
// priority of the process's class, and one that has not run within 250 ms marks its processor as
// held by a thread of a real-time priority (under Wine, whose threads keep their Linux priority,
// a processor held by a real-time Linux thread may let it run in the moments the kernel keeps for
// other threads, and then counts as free).
std::vector<int> LeaveOutHeldProcessors(bool* told);
// Gives up the rest of the current time slice.
void YieldTimeSlice();

// --- Console ----------------------------------------------------------------------------------
// Writes the bytes unchanged to standard output, retrying short writes and waiting where the
// output was left non-blocking. A failed write loses its bytes without ending the process; the
// first failure since ResetStandardOutputState is remembered. Returns the number of bytes written.
uint32_t WriteStandardOutput(const char* bytes, uint32_t count);
enum class OutputState {
  Intact,      // every byte written
  ReaderGone,  // the reading end of a pipe was closed (a reader that stopped early)
  Failed       // any other failure: no space, a closed output, an input/output error
};
OutputState StandardOutputState();
// The first failure, in the system's words; empty while the output is intact.
const char* StandardOutputFailure();
void ResetStandardOutputState();
// Writes one line, with its line end, to standard error.
void ReportProblem(const char* what, const char* reason);

// Whether standard input or output is an interactive terminal (a console on Windows).
bool InputIsTerminal();
bool OutputIsTerminal();
// Discards pending key presses, so that keys pressed earlier do not count.
void DiscardPendingInput();
// Reads one key on a terminal without echo and without waiting for a line end; a key that
// arrives as several codes counts once, and keys that follow it closely are discarded. The
// terminal's settings come back afterwards, also when a signal ends or stops the process, and
// are applied again when it continues. Returns the last code read, or -1 at the end of input.
// On standard input that is not a terminal it never waits (ReadReadyInputByte).
int ReadOneKey();
// At most one byte that standard input holds already; -1 when none is there at once. Never
// waits, whatever standard input is.
int ReadReadyInputByte();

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
// Opens an existing regular file for reading, others may read it too. `path` is written as the
// program writes it, from the root of the current drive with backslashes ("\dir\file").
// Anything else (a directory, a pipe, a device, also when reached through a symbolic link) gives
// InvalidFile at once, without being opened: opening a pipe waits for a writer, and opening a
// device can act on it.
FileHandle OpenFileForReading(const char* path);
// The size of an opened regular file; false for anything that is not a readable regular file.
bool QueryFileSize(FileHandle file, uint64_t* size);
// Which file an opened one is: its volume (device) and its number there. Two names of one file
// give one identity, so a record about to be renamed over a name can be told from the corpus.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool known = false;
  bool operator==(const FileIdentity&) const = default;
};
// An opened regular file's identity, size and time of its last change (in the system's own
// units), for telling whether it changed while it was read; false as QueryFileSize.
struct FileState {
  FileIdentity identity;
  uint64_t size = 0;
  int64_t modified = 0;
};
bool QueryFileState(FileHandle file, FileState* state);
// Reads up to `count` bytes; false on a read error. `*bytesRead` may be short at end of file.
bool ReadFileBytes(FileHandle file, void* buffer, uint64_t count, uint64_t* bytesRead);
void CloseFile(FileHandle file);
// A fixed, zero-filled block; nullptr when it cannot be had.
void* AllocateZeroedBlock(size_t size);
void ReleaseBlock(void* block);
// Whole pages of zero bytes, mapped afresh (fresh physical pages, at an address the system
// chooses), and made read-only once written; nullptr where refused. For copies of the texts.
void* MapPages(size_t size);
bool MakePagesReadOnly(void* pages, size_t size);
void UnmapPages(void* pages, size_t size);
// Why OpenFileForReading refuses `path` (written as it takes it), in a few words: the system's
// reason, or what the path names instead of a regular file. Only asked after a refusal, for the
// line that tells a user why the file they named was not loaded.
const char* DescribeUnopenablePath(const char* path);

// --- Counters ---------------------------------------------------------------------------------
// The system's monotonic clock in nanoseconds, for measuring the time-stamp counter's rate.
uint64_t MonotonicNanoseconds();
// The hardware core-cycle counter of this thread, where the system lets user space read it with
// RDPMC: the counter's index for RDPMC and its width in bits. Where it cannot be had, false and
// one phrase saying why.
struct CycleCounter {
  uint32_t index;
  uint32_t widthBits;
};
bool OpenCycleCounter(CycleCounter* counter, const char** whyNot);

// --- The machine and the run's record --------------------------------------------------------
// The machine's network name; empty where the system does not say.
std::string HostName();
// The operating system's name ("Linux", "Windows") and its release ("6.1.0-28-amd64",
// "10.0.19045"); whether the Windows program runs under Wine, and Wine's version then.
struct SystemDescription {
  std::string name;
  std::string release;
  bool underWine = false;
  std::string wineVersion;
};
SystemDescription DescribeSystem();
// The processor's microcode revision as the system shows it ("0x1000065"); empty where it does
// not.
std::string MicrocodeRevision();
// The system's load averages over 1, 5 and 15 minutes; false where it keeps none (Windows).
bool LoadAverages(double averages[3]);
// A text that tells this machine from any other, two guests of one host included: the firmware's
// product UUID where it can be read, else the installation's own identifier; empty where the
// system gives neither. `source` names where it came from ("dmi", "machine-id", "registry"). It
// names the machine, so the record keeps only its digest.
std::string MachineIdentity(std::string* source);
// Writes `bytes` to the file at `path` (the user's own path, as given), new or replaced whole: the
// bytes go to a file of their own in the same folder under a short name, which is then renamed
// into place, so that a write that fails (a full disk, a file-size limit) or is interrupted (a
// signal, the process ended) never leaves a part of a file or the file of its own behind, never
// harms an earlier one, and of several writers at once one wins whole. A name that is a link is
// replaced, never written through. An existing file the user may not write is refused; a
// replaced one keeps its mode (Windows: its attributes). Just before the rename the name is
// looked at again: where it has become the file `keep` names (the corpus as it was opened) or
// standard output or error, nothing is replaced. False with the reason where it cannot.
bool WriteWholeFile(const char* path, const std::string& bytes, std::string* why,
                    const FileIdentity* keep = nullptr);
// Why a file may not be written at `path`, in words after the path ("is a folder", "is a FIFO",
// "is a device", "is the corpus", "is the report's standard output"); empty where it may. A path
// that exists must be a regular file that is neither the file at `otherPath` (in the program's own
// spelling; nullptr for none) nor standard output or standard error.
std::string WriteTargetProblem(const char* path, const char* otherPath);
// Whether standard error is a terminal (a console on Windows), and a text written to it as is.
bool ErrorIsTerminal();
void WriteStandardError(const char* text);

}  // namespace platform
