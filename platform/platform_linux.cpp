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
#include <unistd.h>

#include <string>

#include "platform/platform.h"

namespace platform {
namespace {

[[noreturn]] void FailOnSlot(const char* what, int error) {
  // One line, then out: without an executable slot no candidate can run.
  fprintf(stderr, "cannot make the code slot executable: %s: %s\n", what, strerror(error));
  exit(3);
}

size_t PageRound(size_t size) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

CodeSlot MapSlot(size_t size, void* hint, int extraFlags) {
  const size_t length = PageRound(size);
  void* p = mmap(hint, length, PROT_READ | PROT_WRITE | PROT_EXEC,
                 MAP_PRIVATE | MAP_ANONYMOUS | extraFlags, -1, 0);
  if (p != MAP_FAILED) return {static_cast<unsigned char*>(p), length, false};
  if (errno != EACCES && errno != EPERM) {
    if (hint != nullptr) return {nullptr, 0, false};
    FailOnSlot("mapping", errno);
  }
  // Writable and executable at once is refused: keep the slot executable and switch it writable
  // only while code is copied in.
  p = mmap(hint, length, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS | extraFlags, -1, 0);
  if (p == MAP_FAILED) {
    if (hint != nullptr) return {nullptr, 0, false};
    FailOnSlot("mapping", errno);
  }
  return {static_cast<unsigned char*>(p), length, true};
}

}  // namespace

CodeSlot CreateCodeSlot(size_t size) {
  return MapSlot(size, nullptr, 0);
}

CodeSlot CreateCodeSlotAwayFrom(size_t size, const void* anchor, uint64_t distance) {
  const auto base = reinterpret_cast<uintptr_t>(anchor);
  const auto farEnough = [&](const CodeSlot& slot) {
    const uintptr_t got = reinterpret_cast<uintptr_t>(slot.start);
    return (got > base ? got - base : base - got) >= distance;
  };
  // Where the system puts it unasked is usually far from the program image already.
  CodeSlot slot = MapSlot(size, nullptr, 0);
  if (farEnough(slot)) return slot;
  munmap(slot.start, slot.size);
  // Otherwise try above the anchor, then below it, in steps of the distance.
  for (uint64_t step = 1; step <= 64; ++step) {
    for (int direction : {1, -1}) {
      const uint64_t offset = step * distance;
      if (direction < 0 && offset > base) continue;
      const uintptr_t at = (direction > 0 ? base + offset : base - offset) & ~uintptr_t{0xFFFF};
      slot = MapSlot(size, reinterpret_cast<void*>(at), MAP_FIXED_NOREPLACE);
      if (slot.start == nullptr) continue;
      if (farEnough(slot)) return slot;
      munmap(slot.start, slot.size);
    }
  }
  return {nullptr, 0, false};
}

void ReleaseCodeSlot(const CodeSlot& slot) {
  if (slot.start != nullptr) munmap(slot.start, slot.size);
}

void CopyIntoCodeSlot(const CodeSlot& slot, const unsigned char* code, size_t count) {
  if (slot.switchesProtection && mprotect(slot.start, slot.size, PROT_READ | PROT_WRITE) != 0)
    FailOnSlot("switching it writable", errno);
  for (size_t i = 0; i < count; ++i)
    slot.start[i] = code[i];
  if (slot.switchesProtection && mprotect(slot.start, slot.size, PROT_READ | PROT_EXEC) != 0)
    FailOnSlot("switching it executable", errno);
}

void FlushInstructionCache(const void* start, size_t size) {
  auto* begin = static_cast<char*>(const_cast<void*>(start));
  __builtin___clear_cache(begin, begin + size);
}

// --- Scheduling -------------------------------------------------------------------------------

namespace {
struct SavedScheduling {
  bool saved = false;
  int policy = SCHED_OTHER;
  sched_param param{};
  int nice = 0;
  bool pinned = false;
  cpu_set_t affinity;
};
SavedScheduling Saved;
}  // namespace

void RaiseSchedulingPriority() {
  Saved.saved = true;
  Saved.policy = sched_getscheduler(0);
  sched_getparam(0, &Saved.param);
  errno = 0;
  Saved.nice = getpriority(PRIO_PROCESS, 0);

  // Real-time FIFO at the top priority where permitted, else the strongest niceness permitted.
  sched_param top{};
  top.sched_priority = sched_get_priority_max(SCHED_FIFO);
  if (sched_setscheduler(0, SCHED_FIFO, &top) != 0) {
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
  if (!Saved.saved) return;
  if (Saved.pinned) sched_setaffinity(0, sizeof Saved.affinity, &Saved.affinity);
  sched_setscheduler(0, Saved.policy, &Saved.param);
  setpriority(PRIO_PROCESS, 0, Saved.nice);
  Saved.saved = false;
}

void YieldTimeSlice() {
  sched_yield();
}

// --- Console ----------------------------------------------------------------------------------

uint32_t WriteStandardOutput(const char* bytes, uint32_t count) {
  // A reader that went away must not end the process: its output is simply lost.
  static const bool pipeSignalIgnored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)pipeSignalIgnored;
  uint32_t written = 0;
  while (written < count) {
    const ssize_t n = write(STDOUT_FILENO, bytes + written, count - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<uint32_t>(n);
  }
  return written;
}

void DiscardPendingInput() {
  if (isatty(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
}

namespace {

termios SavedTerminal;
volatile sig_atomic_t TerminalChanged = 0;

void RestoreTerminal() {
  if (TerminalChanged) tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
  TerminalChanged = 0;
}

// Ctrl-C, a hang-up or a kill during the wait leaves the terminal as it was found.
void RestoreTerminalAndReraise(int signalNumber) {
  RestoreTerminal();
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

constexpr int KeyInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

int ReadByte(int timeoutMs) {
  if (timeoutMs >= 0) {
    pollfd waiting{STDIN_FILENO, POLLIN, 0};
    if (poll(&waiting, 1, timeoutMs) <= 0) return -1;
  }
  unsigned char byte;
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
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

}  // namespace

int ReadOneKey() {
  if (!isatty(STDIN_FILENO)) return ReadByte(-1);  // a pipe or a file: at most one byte

  if (tcgetattr(STDIN_FILENO, &SavedTerminal) != 0) return ReadByte(-1);
  struct sigaction restore {
  }, previous[sizeof KeyInterruptSignals / sizeof(int)];
  restore.sa_handler = RestoreTerminalAndReraise;
  sigemptyset(&restore.sa_mask);
  for (size_t i = 0; i < sizeof KeyInterruptSignals / sizeof(int); ++i)
    sigaction(KeyInterruptSignals[i], &restore, &previous[i]);

  termios raw = SavedTerminal;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  TerminalChanged = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);

  const int first = ReadByte(-1);
  const int key = first < 0 ? first : FinishKey(first);

  RestoreTerminal();
  for (size_t i = 0; i < sizeof KeyInterruptSignals / sizeof(int); ++i)
    sigaction(KeyInterruptSignals[i], &previous[i], nullptr);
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

FileHandle OpenFileForReading(const char* path) {
  // "\dir\file" names a file from the root of the current drive; here that is "/dir/file".
  std::string native(path);
  for (char& c : native)
    if (c == '\\') c = '/';
  const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  return fd < 0 ? InvalidFile : FileHandle{fd};
}

bool QueryFileSize(FileHandle file, uint64_t* size) {
  struct stat st;
  if (fstat(static_cast<int>(file), &st) != 0 || !S_ISREG(st.st_mode)) return false;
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
