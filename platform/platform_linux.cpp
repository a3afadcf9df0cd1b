// Linux implementation of the platform interface.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"

namespace platform {
namespace {

constexpr int SlotFailureExitCode = 3;

[[noreturn]] void FailOnSlot(const char* what) {
  // One line, then out: without an executable slot no candidate can run.
  fprintf(stderr, "cannot make the code slot executable: %s\n", what);
  exit(SlotFailureExitCode);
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

// --- Scheduling -------------------------------------------------------------------------------

namespace {
struct SavedScheduling {
  bool raised = false;
  bool known = false;  // the settings before the raise could be read
  int policy = SCHED_OTHER;
  sched_param param{};
  int nice = 0;
  bool pinned = false;
  cpu_set_t affinity;
};
SavedScheduling Saved;
bool RestoreFailureReported = false;
}  // namespace

void RaiseSchedulingPriority() {
  Saved.raised = true;
  Saved.policy = sched_getscheduler(0);
  const bool policyKnown = Saved.policy >= 0 && sched_getparam(0, &Saved.param) == 0;
  errno = 0;
  Saved.nice = getpriority(PRIO_PROCESS, 0);
  Saved.known = policyKnown && !(Saved.nice == -1 && errno != 0);

  // Real-time FIFO at the top priority where permitted, else the strongest niceness permitted.
  sched_param top{};
  top.sched_priority = sched_get_priority_max(SCHED_FIFO);
  if (sched_setscheduler(0, SCHED_FIFO, &top) != 0 && Saved.known) {
    for (int nice = -20; nice < Saved.nice; ++nice)
      if (setpriority(PRIO_PROCESS, 0, nice) == 0) break;
  }

  // Keep the runs of one test case on one processor.
  Saved.pinned = false;
  const int current = sched_getcpu();
  if (current >= 0 && sched_getaffinity(0, sizeof Saved.affinity, &Saved.affinity) == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(current, &one);
    Saved.pinned = sched_setaffinity(0, sizeof one, &one) == 0;
  }
}

void RestoreSchedulingPriority() {
  if (!Saved.raised) return;
  Saved.raised = false;
  const char* refused = nullptr;
  int error = 0;
  const auto check = [&](bool done, const char* what) {
    if (!done && refused == nullptr) {
      refused = what;
      error = errno;
    }
  };
  if (Saved.pinned)
    check(sched_setaffinity(0, sizeof Saved.affinity, &Saved.affinity) == 0, "sched_setaffinity");
  if (!Saved.known) {
    errno = 0;
    check(false, "reading the settings before the raise");
  } else {
    check(sched_setscheduler(0, Saved.policy, &Saved.param) == 0, "sched_setscheduler");
    check(setpriority(PRIO_PROCESS, 0, Saved.nice) == 0, "setpriority");
  }
  if (refused == nullptr) return;

  // Staying at real-time priority would starve the rest of the system for the rest of the run.
  sched_param normal{};
  const bool dropped = sched_setscheduler(0, SCHED_OTHER, &normal) == 0;
  const int dropError = errno;
  if (!Saved.known || setpriority(PRIO_PROCESS, 0, Saved.nice) != 0)
    setpriority(PRIO_PROCESS, 0, 0);
  if (RestoreFailureReported) return;
  RestoreFailureReported = true;
  std::string reason =
      std::string(refused) + (error != 0 ? ": " : "") + (error != 0 ? strerror(error) : "");
  reason += dropped
                ? "; dropped to normal priority"
                : std::string("; cannot drop to normal priority either: ") + strerror(dropError);
  ReportProblem("cannot restore the scheduling priority", reason.c_str());
}

void YieldTimeSlice() {
  sched_yield();
}

// --- Console ----------------------------------------------------------------------------------

namespace {
struct OutputRecord {
  OutputState state = OutputState::Intact;
  int error = 0;
};
OutputRecord Output;

void RememberOutputFailure(int error) {
  if (Output.state != OutputState::Intact) return;
  Output.state = error == EPIPE ? OutputState::ReaderGone : OutputState::Failed;
  Output.error = error;
}
}  // namespace

uint32_t WriteStandardOutput(const char* bytes, uint32_t count) {
  // A reader that went away must not end the process: the failure is remembered instead.
  static const bool pipeSignalIgnored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)pipeSignalIgnored;
  uint32_t written = 0;
  while (written < count) {
    const ssize_t n = write(STDOUT_FILENO, bytes + written, count - written);
    if (n > 0) {
      written += static_cast<uint32_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // An output that whoever opened it left non-blocking: wait until it takes more.
      pollfd ready{STDOUT_FILENO, POLLOUT, 0};
      poll(&ready, 1, -1);
      continue;
    }
    RememberOutputFailure(n < 0 ? errno : EIO);
    break;
  }
  return written;
}

OutputState StandardOutputState() {
  return Output.state;
}

const char* StandardOutputFailure() {
  if (Output.state == OutputState::Intact) return "";
  if (Output.error == EBADF) return "standard output is closed";
  return strerror(Output.error);
}

void ResetStandardOutputState() {
  Output = OutputRecord{};
}

void ReportProblem(const char* what, const char* reason) {
  fprintf(stderr, "%s: %s\n", what, reason);
}

bool InputIsTerminal() {
  return isatty(STDIN_FILENO) == 1;
}

bool OutputIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

void DiscardPendingInput() {
  if (InputIsTerminal()) tcflush(STDIN_FILENO, TCIFLUSH);
}

namespace {

// One byte of standard input, read again where a signal interrupts; -1 at its end or on an error.
int ReadInputByte() {
  unsigned char byte;
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

}  // namespace

int ReadReadyInputByte() {
  pollfd ready{STDIN_FILENO, POLLIN, 0};
  if (poll(&ready, 1, 0) != 1 || (ready.revents & (POLLIN | POLLHUP)) == 0) return -1;
  return ReadInputByte();
}

namespace {

// The terminal as it was found, and as the key wait wants it. The signal handlers read them, so
// they are set before any handler is installed.
termios SavedTerminal;
termios RawTerminal;
volatile sig_atomic_t WaitingForKey = 0;

// Signal handlers use only calls that are safe there (tcsetattr, tcgetpgrp, sigaction, raise).
// The terminal is in raw mode only while this process is in the foreground: in the background
// the settings are the shell's, and are left alone.
bool InForeground() {
  return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

void PutBackTerminal() {
  if (InForeground()) tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
}

// In the background the read stops the process, and the continue that follows brings it here
// again.
void ApplyRawModeIfForeground() {
  if (WaitingForKey && InForeground()) tcsetattr(STDIN_FILENO, TCSANOW, &RawTerminal);
}

void ResetToDefaultAndRaise(int signalNumber) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signalNumber, &standard, nullptr);
  raise(signalNumber);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);  // the signal takes its default action here
}

// A signal that ends the process leaves the terminal as it was found.
void EndWithTerminalPutBack(int signalNumber) {
  PutBackTerminal();
  ResetToDefaultAndRaise(signalNumber);
}

struct sigaction StopAction;

// ^Z and the like: the terminal goes back to the shell while the process is stopped, and the key
// wait takes it again when the process continues.
void StopWithTerminalPutBack(int signalNumber) {
  const int savedErrno = errno;
  PutBackTerminal();
  ResetToDefaultAndRaise(signalNumber);  // stopped here until continued
  sigaction(signalNumber, &StopAction, nullptr);
  ApplyRawModeIfForeground();
  errno = savedErrno;
}

// Continued after a stop this process did not see (SIGSTOP), or after a shell took the terminal
// back meanwhile.
void ContinueInRawMode(int) {
  const int savedErrno = errno;
  ApplyRawModeIfForeground();
  errno = savedErrno;
}

bool EndsProcessByDefault(int signalNumber) {
  switch (signalNumber) {
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGCONT:
    case SIGURG:
    case SIGWINCH:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
      return false;
    default:
      return true;
  }
}

bool StopsProcessByDefault(int signalNumber) {
  return signalNumber == SIGTSTP || signalNumber == SIGTTIN || signalNumber == SIGTTOU;
}

// The handlers of the key wait, for every signal whose disposition is still the default: one that
// is ignored stays ignored, and one that someone else handles stays theirs.
struct KeyWaitSignals {
  struct sigaction previous[NSIG];
  bool installed[NSIG];
};

void InstallKeyWaitHandlers(KeyWaitSignals& signals) {
  sigset_t all;
  sigfillset(&all);  // no handler interrupts another, and SIGTTOU cannot stop a put-back
  struct sigaction ending {
  }, continuing{};
  ending.sa_handler = EndWithTerminalPutBack;
  ending.sa_mask = all;
  StopAction = {};
  StopAction.sa_handler = StopWithTerminalPutBack;
  StopAction.sa_mask = all;
  StopAction.sa_flags = SA_RESTART;
  continuing.sa_handler = ContinueInRawMode;
  continuing.sa_mask = all;
  continuing.sa_flags = SA_RESTART;
  for (int s = 1; s < NSIG; ++s) {
    signals.installed[s] = false;
    const struct sigaction* mine = s == SIGCONT               ? &continuing
                                   : StopsProcessByDefault(s) ? &StopAction
                                   : EndsProcessByDefault(s)  ? &ending
                                                              : nullptr;
    if (mine == nullptr || sigaction(s, nullptr, &signals.previous[s]) != 0) continue;
    if (s != SIGCONT && signals.previous[s].sa_handler != SIG_DFL) continue;
    signals.installed[s] = sigaction(s, mine, nullptr) == 0;
  }
}

void RemoveKeyWaitHandlers(const KeyWaitSignals& signals) {
  for (int s = 1; s < NSIG; ++s)
    if (signals.installed[s]) sigaction(s, &signals.previous[s], nullptr);
}

int64_t NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// One byte from the terminal; with a timeout, -1 when none comes in time.
int ReadByte(int timeoutMs) {
  if (timeoutMs >= 0) {
    const int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
      const int64_t left = deadline - NowMs();
      pollfd waiting{STDIN_FILENO, POLLIN, 0};
      const int ready = poll(&waiting, 1, left > 0 ? static_cast<int>(left) : 0);
      if (ready > 0) break;
      if (ready == 0 || errno != EINTR) return -1;
    }
  }
  return ReadInputByte();
}

// The rest of a key that arrives as several bytes: an escape sequence (ESC [ ... final byte, or
// ESC O x) or the continuation bytes of a UTF-8 character. Returns the key's last byte.
int FinishKey(int first) {
  constexpr int FollowMs = 30;  // the bytes of one key arrive together
  int last = first;
  if (first == 0x1B) {
    const int second = ReadByte(FollowMs);
    if (second < 0) return first;  // the Escape key itself
    last = second;
    if (second == '[' || second == 'O') {
      for (int next; (next = ReadByte(FollowMs)) >= 0;) {
        last = next;
        if (second == 'O' || (next >= 0x40 && next <= 0x7E)) break;
      }
    }
  } else if (first >= 0xC0) {
    const int more = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : 1;
    for (int i = 0; i < more; ++i) {
      const int next = ReadByte(FollowMs);
      if (next < 0) break;
      last = next;
    }
  }
  return last;
}

// Keys typed right after the key, and the tail of a key that a slow line delivers late, would
// reach the shell: they are read away until the terminal stays quiet for a moment.
void DiscardFollowingInput() {
  constexpr int QuietMs = 150, LongestMs = 1000;
  const int64_t until = NowMs() + LongestMs;
  while (NowMs() < until && ReadByte(QuietMs) >= 0) {
  }
}

}  // namespace

int ReadOneKey() {
  if (!InputIsTerminal() || tcgetattr(STDIN_FILENO, &SavedTerminal) != 0)
    return ReadReadyInputByte();
  RawTerminal = SavedTerminal;
  RawTerminal.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  RawTerminal.c_cc[VMIN] = 1;
  RawTerminal.c_cc[VTIME] = 0;

  KeyWaitSignals signals;
  InstallKeyWaitHandlers(signals);
  WaitingForKey = 1;
  // Outside the foreground this stops the process (SIGTTOU) until it is continued there.
  tcsetattr(STDIN_FILENO, TCSANOW, &RawTerminal);

  const int first = ReadByte(-1);
  const int key = first < 0 ? first : FinishKey(first);
  if (first >= 0) DiscardFollowingInput();

  WaitingForKey = 0;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &SavedTerminal);  // and whatever came in meanwhile goes
  RemoveKeyWaitHandlers(signals);
  return key;
}

// --- Process ----------------------------------------------------------------------------------

void EndProcess(int exitCode) {
  exit(exitCode);
}

// --- Texts ------------------------------------------------------------------------------------

void CopyText(char* destination, const char* source) {
  strcpy(destination, source);
}
void AppendText(char* destination, const char* source) {
  strcat(destination, source);
}

// --- Files and memory -------------------------------------------------------------------------

namespace {
bool IsRegular(int fd, struct stat* st) {
  return fstat(fd, st) == 0 && S_ISREG(st->st_mode);
}
}  // namespace

FileHandle OpenFileForReading(const char* path) {
  // "\dir\file" names a file from the root of the current drive; here that is "/dir/file".
  std::string native(path);
  for (char& c : native)
    if (c == '\\') c = '/';
  constexpr int ReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

  // Looked at before it is opened: a path-only descriptor reaches the file, symbolic links
  // followed, without opening it, so a FIFO does not wait for a writer and a device's driver is
  // not called.
  const int located = open(native.c_str(), O_PATH | O_CLOEXEC);
  if (located < 0) return InvalidFile;
  struct stat seen;
  if (!IsRegular(located, &seen)) {
    close(located);
    return InvalidFile;
  }
  // Opened through that descriptor, so what is read is the very file examined.
  const std::string self = "/proc/self/fd/" + std::to_string(located);
  int fd = open(self.c_str(), ReadFlags);
  if (fd < 0 && errno == ENOENT) fd = open(native.c_str(), ReadFlags);  // no /proc mounted
  close(located);
  struct stat opened;
  if (fd >= 0 &&
      (!IsRegular(fd, &opened) || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino)) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) return InvalidFile;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return FileHandle{fd};
}

bool QueryFileSize(FileHandle file, uint64_t* size) {
  struct stat st;
  if (!IsRegular(static_cast<int>(file), &st)) return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool ReadFileBytes(FileHandle file, void* buffer, uint64_t count, uint64_t* bytesRead) {
  // One request as far as the caller is concerned; the kernel may hand it over in pieces.
  auto* out = static_cast<char*>(buffer);
  uint64_t done = 0;
  while (done < count) {
    const ssize_t n = read(static_cast<int>(file), out + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<uint64_t>(n);
  }
  *bytesRead = done;
  return true;
}

void CloseFile(FileHandle file) {
  close(static_cast<int>(file));
}

void* AllocateZeroedBlock(size_t size) {
  return calloc(1, size);
}

void ReleaseBlock(void* block) {
  free(block);
}

}  // namespace platform
