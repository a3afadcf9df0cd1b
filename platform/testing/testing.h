// Operating-system services that only the tests and benchmarks need: guarded memory, code
// protection, console redirection, running a piece of work in a child process, and the hostile
// surroundings a user's machine can offer (a pipe at the corpus path, an output that refuses
// writes, a kernel that refuses writable code, a terminal with signals and job control).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::testing {

size_t PageSize();

// `accessible` bytes (rounded up to whole pages) of read-write memory with an inaccessible page
// right before and right after them. Returns the first accessible byte.
unsigned char* MapGuarded(size_t accessible, size_t* accessibleRounded);
void UnmapGuarded(unsigned char* start, size_t accessibleRounded);
// Makes the whole pages of [start, start + size) inaccessible; their contents stay for later.
bool SetNoAccess(unsigned char* start, size_t size);
// Makes them readable only, as the report's copies of its texts are.
bool SetReadOnly(unsigned char* start, size_t size);

// Makes the whole pages of [begin, end) readable and executable, or readable only.
bool SetCodeExecutable(const void* begin, const void* end, bool executable);

// Standard output, or standard error, into a temporary file until the matching end, which
// returns everything written.
void BeginCapture();
std::string EndCapture();
void BeginErrorCapture();
std::string EndErrorCapture();
// Standard input from the given bytes (through a pipe whose writer is then closed), from a pipe
// whose writer stays open and silent, or from the null device, until restored.
void RedirectInputFromBytes(const std::string& bytes);
void RedirectInputFromOpenPipe();
void RedirectInputFromNull();
void RestoreInput();
// Standard output into a pipe whose reading end is already closed, into something that refuses
// every write (the full device on Linux, a file opened for reading only on Windows), or closed
// altogether, until RestoreOutput, which also forgets the failures the output met meanwhile.
void RedirectOutputToBrokenPipe();
void RedirectOutputToUnwritable();
void CloseOutput();
void RestoreOutput();

// Runs work() in a child process; returns its exit code, or 128 + signal number when a signal
// ended it (a fault in the work does not take the test program down). With a time limit, a child
// still running after `timeoutMs` is killed and the result is ChildTimedOut. Windows has no fork:
// there the child is a new run of the test program that repeats the current test up to this
// call, so the test must reach it the same way again, with a context made the same way.
inline constexpr int ChildTimedOut = 1000;
int RunInChild(int (*work)(void*), void* context, int timeoutMs = 0);
// Holds the calling thread from outside for `forMs` milliseconds, `afterMs` from now, and then lets
// it go on: on Linux a child process stops the whole process (SIGSTOP, then SIGCONT), on Windows a
// thread suspends the calling thread. EndHold waits until the holder is done. False where it
// cannot be started.
struct Hold {
  intptr_t holder = -1;
};
bool HoldFromOutside(int afterMs, int forMs, Hold* hold);
void EndHold(Hold* hold);
// Linux only: a child process that spins at the top real-time priority on `processor`, as another
// program may, until EndSpin (or 3 s have passed). False where it cannot be had (the priority
// refused, or on Windows).
bool SpinOnProcessorAtRealTime(int processor, Hold* spinner);
void EndSpin(Hold* spinner);
// The processor time the calling thread has used, user and kernel, in nanoseconds (on Windows
// counted at the system clock's ticks).
uint64_t ThreadProcessorNanoseconds();

// How a child ended, for a test's message: "exit code 3", "killed by SIGSEGV (status 139)",
// "timed out and killed", "not run (status -1)". A status of 128 + a signal's number is read as
// that signal (on Windows the fault's, numbered as on Linux).
std::string ChildStatusText(int status);

// Something that is not a regular file, made for a test, that tells whether anyone opened it
// since: a FIFO (on Windows a named pipe, whose path lies in the system's pipe namespace) or a
// character device, each also through a symbolic link. MakeSpecialFile gives false where the
// system (or the test's privileges) has no such thing; RemoveSpecialFile removes what it made.
enum class SpecialFileKind { Pipe, PipeThroughLink, Device, DeviceThroughLink };
struct SpecialFile {
  std::string path;
  std::string directory;  // where it was made, on Linux
  intptr_t watch = -1;    // how opening is noticed
  intptr_t server = -1;   // the named pipe's own end, on Windows
  intptr_t pending = -1;  // the named pipe's wait for a client, on Windows
};
bool MakeSpecialFile(SpecialFileKind kind, SpecialFile* made);
bool WasOpened(const SpecialFile& file);
void RemoveSpecialFile(SpecialFile& file);

// Linux only; each gives false where it cannot be done, and each lasts for the rest of the
// process, so it belongs in a child.
// - The kernel refuses memory that is writable and executable, and refuses to make memory
//   executable that was not so from the start (memory-deny-write-execute).
bool ForbidWritableCode();
// - Creating a memory file is refused.
bool RefuseMemoryFiles();
// - The process runs in the batch policy, and any change back to that policy is refused: a
//   priority raised from there cannot be restored.
bool MakePriorityRestoreFail();
// Whether the process runs at real-time priority.
bool AtRealTimePriority();
// On every system: the number of the processor the calling thread runs on now, -1 where the
// system cannot say.
int CurrentProcessor();
// The number of the signal with the given name without "SIG" ("USR1", "RTMIN+1"); 0 if none.
int SignalByName(const char* name);

// Linux only. Runs work() as a job of its own on a new terminal, which is its standard input and
// output, under a stand-in for a shell: when the job stops (^Z), the shell takes the terminal
// back and puts back its own settings, then gives it to the job again and continues it, as `fg`
// does. The steps are carried out in order, as by a user at the keyboard. Reports how the job
// ended, what the terminal showed, whether line buffering and echo were back on afterwards, and
// what typed input the terminal still held for the next reader (the shell).
struct TerminalStep {
  enum class Kind {
    Type,          // type `text`
    StartWork,     // let work() begin; keys typed before it are typed before the work started
    AwaitRawMode,  // wait until line buffering is off (or the job has ended)
    AwaitStop,     // wait until the job has stopped and the shell has continued it
    Pause,         // wait `value` milliseconds
    Signal         // send signal `value` to the job
  };
  Kind kind;
  std::string text;
  int value;
  static TerminalStep TypeKeys(const std::string& keys) { return {Kind::Type, keys, 0}; }
  static TerminalStep Start() { return {Kind::StartWork, "", 0}; }
  static TerminalStep RawMode() { return {Kind::AwaitRawMode, "", 0}; }
  static TerminalStep Stopped() { return {Kind::AwaitStop, "", 0}; }
  static TerminalStep Wait(int ms) { return {Kind::Pause, "", ms}; }
  static TerminalStep Send(int signalNumber) { return {Kind::Signal, "", signalNumber}; }
};
struct TerminalRun {
  int status;  // as RunInChild; ChildTimedOut when the job had to be killed
  std::string echoed;
  bool settingsRestored;
  std::string leftOver;  // typed but never read: it would reach the shell
  int stops;             // how often the job stopped
};
// With TerminalSession::NotControlling the job starts a session of its own (as under `setsid`):
// the terminal is its standard input and output but not its controlling terminal, so it is in
// no foreground group and no ^Z reaches it.
enum class TerminalSession { Controlling, NotControlling };
TerminalRun RunOnTerminal(int (*work)(void*), void* context, const std::vector<TerminalStep>& steps,
                          int timeoutMs = 10000,
                          TerminalSession session = TerminalSession::Controlling);
// The common course: `typedBefore` is typed before work() starts, `typedDuring` once the terminal
// is in raw mode.
TerminalRun RunOnTerminal(int (*work)(void*), void* context, const std::string& typedBefore,
                          const std::string& typedDuring);

// Paths of scratch files for tests; created in a fresh temporary directory.
std::string ScratchDirectory();
// A file of the given size that occupies no disk space (a hole); false where unsupported.
bool CreateSparseFile(const std::string& path, unsigned long long size);

}  // namespace platform::testing
