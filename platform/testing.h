// Operating-system services that only the tests and benchmarks need: guarded memory, code
// protection, console redirection and running a piece of work in a child process.
#pragma once

#include <cstddef>
#include <string>

namespace platform::testing {

size_t PageSize();

// `accessible` bytes (rounded up to whole pages) of read-write memory with an inaccessible page
// right before and right after them. Returns the first accessible byte.
unsigned char* MapGuarded(size_t accessible, size_t* accessibleRounded);
void UnmapGuarded(unsigned char* start, size_t accessibleRounded);
// Makes the whole pages of [start, start + size) inaccessible; their contents stay for later.
bool SetNoAccess(unsigned char* start, size_t size);

// Makes the whole pages of [begin, end) readable and executable, or readable only.
bool SetCodeExecutable(const void* begin, const void* end, bool executable);

// Standard output into a temporary file until EndCapture, which returns everything written.
void BeginCapture();
std::string EndCapture();
// Standard input from the given bytes (through a pipe) or from the null device, until restored.
void RedirectInputFromBytes(const std::string& bytes);
void RedirectInputFromNull();
void RestoreInput();
// Standard output into a pipe whose reading end is already closed, until RestoreOutput.
void RedirectOutputToBrokenPipe();
void RestoreOutput();

// Runs work() in a child process; returns its exit code, or 128 + signal number when a signal
// ended it (a fault in the work does not take the test program down). Windows has no fork: there
// the child is a new run of the test program that repeats the current test up to this call, so
// the test must reach it the same way again, with a context made the same way.
int RunInChild(int (*work)(void*), void* context);

// Linux only. Runs work() in a child whose standard input is a new terminal, as a user at a
// keyboard would: `typedBefore` is typed before work() starts, `typedDuring` once the terminal
// is in raw mode (no line buffering). Reports how the child ended, what the terminal echoed, and
// whether line buffering and echo were back on afterwards.
struct TerminalRun {
  int status;  // as RunInChild
  std::string echoed;
  bool settingsRestored;
};
TerminalRun RunOnTerminal(int (*work)(void*), void* context, const std::string& typedBefore,
                          const std::string& typedDuring);

// Paths of scratch files for tests; created in a fresh temporary directory.
std::string ScratchDirectory();
// A file of the given size that occupies no disk space (a hole); false where unsupported.
bool CreateSparseFile(const std::string& path, unsigned long long size);

}  // namespace platform::testing
