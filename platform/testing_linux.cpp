// Linux implementation of the test services.
#include <errno.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "platform/testing.h"

namespace platform::testing {

size_t PageSize() {
  return static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Rounds the request up to whole pages and keeps one inaccessible page on each side. With
// 4096-byte pages, 5000 becomes (5000 + 4095) / 4096 * 4096 = 8192, inside a mapping of 16384.
// Only an access beyond the rounded size faults: bytes 5000 to 8191 are still usable.
unsigned char* MapGuarded(size_t accessible, size_t* accessibleRounded) {
  const size_t page = PageSize();
  const size_t rounded = (accessible + page - 1) / page * page;
  // Everything starts without access and only the middle is opened below, so the guard pages never
  // need a protection change of their own.
  void* p = mmap(nullptr, rounded + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  auto* start = static_cast<unsigned char*>(p) + page;
  if (mprotect(start, rounded, PROT_READ | PROT_WRITE) != 0) return nullptr;
  *accessibleRounded = rounded;
  return start;
}

// Takes the rounded size that MapGuarded reported, not the size first asked for: the mapping's
// base and length are worked out again from it.
void UnmapGuarded(unsigned char* start, size_t accessibleRounded) {
  munmap(start - PageSize(), accessibleRounded + 2 * PageSize());
}

// mprotect works on whole pages: start must lie on a page boundary, and a size that ends inside a
// page takes in the rest of that page.
bool SetNoAccess(unsigned char* start, size_t size) {
  return mprotect(start, size, PROT_NONE) == 0;
}

// Widens the range outwards to page boundaries: with 4096-byte pages, 0x1234 to 0x2010 becomes
// 0x1000 to 0x3000. Whatever else shares those pages changes with it, and they are not writable in
// either state. The masks rely on the page size being a power of two.
bool SetCodeExecutable(const void* begin, const void* end, bool executable) {
  const uintptr_t page = PageSize();
  const uintptr_t from = reinterpret_cast<uintptr_t>(begin) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(end) + page - 1) & ~(page - 1);
  return mprotect(reinterpret_cast<void*>(from), to - from,
                  PROT_READ | (executable ? PROT_EXEC : 0)) == 0;
}

// --- Redirection ------------------------------------------------------------------------------

namespace {

// One standard descriptor and, between Redirect and Restore, a duplicate of what it referred to.
// There is room for one duplicate, so each Redirect needs its Restore before the same stream is
// redirected again.
struct Redirection {
  int fd;
  int saved = -1;
};
Redirection Input{STDIN_FILENO};
Redirection Output{STDOUT_FILENO};
Redirection Error{STDERR_FILENO};
int OutputCapture = -1;
int ErrorCapture = -1;
// The write end that RedirectInputFromOpenPipe leaves open until RestoreInput; -1 when there is
// none.
int OpenPipeWriter = -1;

// Puts `fd` (or nothing, for -1) in the redirected descriptor's place; fd stays open.
void Redirect(Redirection& r, int fd) {
  // Text still buffered belongs to the old destination, so it has to leave before the descriptor
  // changes.
  fflush(stdout);
  fflush(stderr);
  r.saved = dup(r.fd);
  if (fd >= 0)
    dup2(fd, r.fd);
  else
    close(r.fd);
}

// The flushes send the last buffered text to the redirected target before dup2 puts the old one
// back. dup2 also works where CloseOutput left the descriptor closed.
void Restore(Redirection& r) {
  fflush(stdout);
  fflush(stderr);
  dup2(r.saved, r.fd);
  close(r.saved);
  r.saved = -1;
}

int OpenCaptureFile() {
  char name[] = "/tmp/searchbench-capture-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) abort();
  // The name goes at once; the file lives on through its descriptors and disappears when the last
  // one is closed, even if the test crashes.
  unlink(name);
  return fd;
}

std::string ReadWhole(int fd) {
  std::string captured;
  char chunk[4096];
  // Descriptors made by dup2 share one file offset, so after the captured writes it stands at the
  // end.
  lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;)
    captured.append(chunk, n);
  close(fd);
  return captured;
}

}  // namespace

void BeginCapture() {
  OutputCapture = OpenCaptureFile();
  Redirect(Output, OutputCapture);
}

std::string EndCapture() {
  // Restoring comes first because it flushes the remaining output into the capture file, which
  // would otherwise be read without its tail.
  Restore(Output);
  return ReadWhole(OutputCapture);
}

void BeginErrorCapture() {
  ErrorCapture = OpenCaptureFile();
  Redirect(Error, ErrorCapture);
}

std::string EndErrorCapture() {
  Restore(Error);
  return ReadWhole(ErrorCapture);
}

void RedirectInputFromBytes(const std::string& bytes) {
  int ends[2];
  if (pipe(ends) != 0) abort();
  // Nobody reads yet, so the bytes must fit into the pipe's buffer; a longer input would block
  // here.
  if (write(ends[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) abort();
  // With the last write end gone, the reader meets end of input after the bytes instead of waiting
  // for more.
  close(ends[1]);
  Redirect(Input, ends[0]);
  close(ends[0]);
}

// Input that stays silent without ending: a read blocks, since the write end is kept open and
// nothing is written to it.
void RedirectInputFromOpenPipe() {
  int ends[2];
  if (pipe(ends) != 0) abort();
  OpenPipeWriter = ends[1];
  Redirect(Input, ends[0]);
  close(ends[0]);
}

void RedirectInputFromNull() {
  const int null = open("/dev/null", O_RDONLY);
  Redirect(Input, null);
  close(null);
}

void RestoreInput() {
  Restore(Input);
  if (OpenPipeWriter >= 0) close(OpenPipeWriter);
  OpenPipeWriter = -1;
}

void RedirectOutputToBrokenPipe() {
  int ends[2];
  if (pipe(ends) != 0) abort();
  // A pipe without a reader makes every write fail with EPIPE, after a SIGPIPE unless that signal
  // is ignored or blocked.
  close(ends[0]);
  Redirect(Output, ends[1]);
  close(ends[1]);
}

void RedirectOutputToUnwritable() {
  // Opening this device for writing succeeds, but each write to it fails with ENOSPC.
  const int full = open("/dev/full", O_WRONLY);
  if (full < 0) abort();
  Redirect(Output, full);
  close(full);
}

void CloseOutput() {
  Redirect(Output, -1);
}

void RestoreOutput() {
  Restore(Output);
  ResetStandardOutputState();
}

// --- Children ---------------------------------------------------------------------------------

namespace {

// The monotonic clock does not jump when the wall clock is set, so deadlines built from it hold.
// Its values only make sense compared with each other.
int64_t NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

void SleepMs(int ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  // An interrupted nanosleep stores the time left in pause, so the loop sleeps only the remainder.
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// Folds both ways of ending into one number, as shells do: exit code 3 gives 3, death by SIGSEGV
// (11) gives 139.
int StatusOf(int waitStatus) {
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return WEXITSTATUS(waitStatus);
}

// Waits for the child until the deadline (none for 0); kills it when that passes.
int AwaitChild(pid_t child, int64_t deadline) {
  int status = 0;
  for (;;) {
    // Without a deadline this blocks; with one it returns 0 while the child runs, and the loop
    // polls every 5 ms.
    const pid_t got = waitpid(child, &status, deadline == 0 ? 0 : WNOHANG);
    if (got == child) return StatusOf(status);
    if (got < 0 && errno != EINTR) return -1;
    if (deadline != 0 && NowMs() >= deadline) {
      kill(child, SIGKILL);
      // Reaps the killed child so that no zombie stays behind. Its status is dropped: the result
      // is a timeout even if the child ended just before the kill.
      waitpid(child, &status, 0);
      return ChildTimedOut;
    }
    if (deadline != 0) SleepMs(5);
  }
}

}  // namespace

int RunInChild(int (*work)(void*), void* context, int timeoutMs) {
  // A forked child inherits unflushed buffers and would print their text a second time.
  fflush(stdout);
  fflush(stderr);
  const pid_t child = fork();
  if (child == 0) {
    // A fault ends the child by its own signal, also where a sanitizer would catch it first.
    for (int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE})
      signal(fault, SIG_DFL);
    const int code = work(context);
    fflush(stdout);
    fflush(stderr);
    // Leaves without the exit handlers and static destructors inherited from the test program,
    // hence the flushes by hand. Only the low 8 bits of the code reach the parent: 256 arrives as
    // 0.
    _exit(code);
  }
  if (child < 0) return -1;
  return AwaitChild(child, timeoutMs > 0 ? NowMs() + timeoutMs : 0);
}

// --- Special files ----------------------------------------------------------------------------

bool MakeSpecialFile(SpecialFileKind kind, SpecialFile* made) {
  const bool pipe = kind == SpecialFileKind::Pipe || kind == SpecialFileKind::PipeThroughLink;
  const bool linked =
      kind == SpecialFileKind::PipeThroughLink || kind == SpecialFileKind::DeviceThroughLink;
  made->directory = ScratchDirectory();
  const std::string target = made->directory + (pipe ? "/fifo" : "/device");
  constexpr unsigned NullDeviceMajor = 1, NullDeviceMinor = 3;
  // Making a device node needs privileges, so the device kinds normally fail for an ordinary user,
  // while a fifo does not.
  const int madeTarget =
      pipe ? mkfifo(target.c_str(), 0600)
           : mknod(target.c_str(), S_IFCHR | 0600, makedev(NullDeviceMajor, NullDeviceMinor));
  made->path = target;
  if (madeTarget != 0) return false;
  if (linked) {
    made->path = made->directory + "/link-to-" + (pipe ? "fifo" : "device");
    if (symlink(target.c_str(), made->path.c_str()) != 0) return false;
  }
  // Opening the target, by any path, is an event on its inode.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // Stored before it is checked, so that RemoveSpecialFile can close it even when adding the watch
  // fails.
  made->watch = watch;
  return watch >= 0 && inotify_add_watch(watch, target.c_str(), IN_OPEN) >= 0;
}

// The read does not block, so it fails when nothing was opened. It also consumes the events: a
// second call is true only after another opening.
bool WasOpened(const SpecialFile& file) {
  alignas(inotify_event) char events[4096];
  return read(static_cast<int>(file.watch), events, sizeof events) > 0;
}

void RemoveSpecialFile(SpecialFile& file) {
  if (file.watch >= 0) close(static_cast<int>(file.watch));
  file.watch = -1;
  if (file.directory.empty()) return;
  // The kind is not recorded, so all possible names are tried and the missing ones simply fail.
  // This must precede rmdir, which removes only empty directories.
  for (const char* name : {"/link-to-fifo", "/link-to-device", "/fifo", "/device"})
    unlink((file.directory + name).c_str());
  rmdir(file.directory.c_str());
  file.directory.clear();
}

// --- Hostile kernels --------------------------------------------------------------------------

namespace {

#if defined(__x86_64__)
constexpr uint32_t ThisArchitecture = AUDIT_ARCH_X86_64;
#else
constexpr uint32_t ThisArchitecture = AUDIT_ARCH_I386;
#endif

// A filter that refuses one system call with EPERM: always (argument -1), or where the low 32
// bits of its argument number `argument` equal `value`.
bool RefuseSystemCall(long number, int argument, uint32_t value) {
  constexpr uint32_t Allow = SECCOMP_RET_ALLOW, Refuse = SECCOMP_RET_ERRNO | EPERM;
  // The arguments start at byte 16 of seccomp_data and take 8 bytes each, so argument 1 is loaded
  // from offset 24.
  const uint32_t argumentLow =  // little-endian: the low half comes first
      static_cast<uint32_t>(offsetof(seccomp_data, args) +
                            sizeof(uint64_t) * (argument < 0 ? 0 : argument));
  const sock_filter refuseAlways = BPF_STMT(BPF_RET | BPF_K, Refuse);
  const sock_filter loadArgument = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argumentLow);
  // In each jump "1, 0" skips one instruction on a match and none otherwise, so a mismatch falls
  // into the Allow that follows. The architecture is tested first because call numbers differ
  // between architectures. For argument -1 the seventh instruction already returns the refusal,
  // and the rest is not reached.
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ThisArchitecture, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, Allow),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(number), 1, 0),
      BPF_STMT(BPF_RET | BPF_K, Allow),
      argument < 0 ? refuseAlways : loadArgument,
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, Allow),
      BPF_STMT(BPF_RET | BPF_K, Refuse),
  };
  sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  // Without privileges, the kernel accepts a filter only after no_new_privs is set. Neither can be
  // undone and both pass to children, so this belongs in a process that may be spoiled, such as
  // the one RunInChild makes.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

}  // namespace

// The setting cannot be taken back and is inherited over fork. A kernel that does not know it
// refuses the call, which gives false.
bool ForbidWritableCode() {
  constexpr int SetMemoryDenyWriteExecute = 65, RefuseExecGain = 1;  // PR_SET_MDWE, since 6.3
  return prctl(SetMemoryDenyWriteExecute, RefuseExecGain, 0, 0, 0) == 0;
}

bool RefuseMemoryFiles() {
  return RefuseSystemCall(SYS_memfd_create, -1, 0);
}

bool MakePriorityRestoreFail() {
  sched_param none{};
  // The switch to SCHED_BATCH has to come before the filter, which would refuse it too. Afterwards
  // the process can still change to another policy but cannot return to this one.
  if (sched_setscheduler(0, SCHED_BATCH, &none) != 0) return false;
  return RefuseSystemCall(SYS_sched_setscheduler, 1, SCHED_BATCH);
}

bool AtRealTimePriority() {
  const int policy = sched_getscheduler(0);
  return policy == SCHED_FIFO || policy == SCHED_RR;
}

// Takes names without "SIG": "INT" gives SIGINT, "RTMIN+3" gives SIGRTMIN + 3, and an unknown name
// gives 0. The 6 is the length of "RTMIN+".
int SignalByName(const char* name) {
  const std::string wanted(name);
  if (wanted.rfind("RTMIN+", 0) == 0) return SIGRTMIN + atoi(name + 6);
  for (int s = 1; s < NSIG; ++s) {
    const char* abbreviation = sigabbrev_np(s);
    if (abbreviation != nullptr && wanted == abbreviation) return s;
  }
  return 0;
}

// --- Terminal ---------------------------------------------------------------------------------

namespace {

// Gives the terminal's foreground to a process group, as a shell does; SIGTTOU would stop a
// caller that is not in the foreground itself.
void GiveTerminalTo(int terminal, pid_t group) {
  sighandler_t previous = signal(SIGTTOU, SIG_IGN);
  tcsetpgrp(terminal, group);
  signal(SIGTTOU, previous);
}

[[noreturn]] void RunJob(int terminal, int start, int (*work)(void*), void* context) {
  // The shell makes the same two settings for the job. Whichever process runs first, the group
  // exists and owns the terminal before the work begins.
  setpgid(0, 0);
  GiveTerminalTo(terminal, getpgrp());
  dup2(terminal, STDIN_FILENO);
  dup2(terminal, STDOUT_FILENO);
  close(terminal);
  for (int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE})
    signal(fault, SIG_DFL);
  ResetStandardOutputState();  // a terminal of its own, untouched so far
  char go;
  // Waits for the start byte. End of file releases it as well, so the work also runs when the test
  // program closes its end without a StartWork step.
  while (read(start, &go, 1) < 0 && errno == EINTR) {
  }
  close(start);
  const int code = work(context);
  fflush(stdout);
  _exit(code);
}

// The process between the test program and the job, acting as an interactive shell. Through report
// it sends first the job's process id and later its status; through stopped it sends one byte per
// stop. The reader relies on that order.
[[noreturn]] void RunShell(const std::string& terminalName, int start, int report, int stopped,
                           int (*work)(void*), void* context) {
  setsid();  // the terminal becomes this session's controlling terminal
  const int terminal = open(terminalName.c_str(), O_RDWR);
  if (terminal < 0) _exit(120);
  // Read before the fork, so these are the settings from before the job could change any.
  termios shellSettings{};
  tcgetattr(terminal, &shellSettings);
  const pid_t job = fork();
  if (job == 0) RunJob(terminal, start, work, context);
  close(start);
  setpgid(job, job);
  GiveTerminalTo(terminal, job);
  if (write(report, &job, sizeof job) != sizeof job) _exit(121);
  int end = -1;  // the job's status, as RunInChild gives it
  for (;;) {
    int status = 0;
    // WUNTRACED makes waitpid report stops as well as the end.
    if (waitpid(job, &status, WUNTRACED) != job) {
      if (errno == EINTR) continue;
      break;
    }
    if (WIFSTOPPED(status)) {
      // As a shell: the terminal back with the shell's own settings, then `fg`.
      GiveTerminalTo(terminal, getpgrp());
      tcsetattr(terminal, TCSADRAIN, &shellSettings);
      GiveTerminalTo(terminal, job);
      // Continued only once it owns the foreground again; in the background, its next read from
      // the terminal would stop it once more.
      kill(-job, SIGCONT);
      if (write(stopped, "s", 1) != 1) _exit(123);
      continue;
    }
    end = StatusOf(status);
    break;
  }
  if (write(report, &end, sizeof end) != sizeof end) _exit(122);
  _exit(0);
}

// Everything the terminal shows, collected while the steps go on so that the job never waits
// for room to write.
void Collect(int master, std::string& echoed, int waitMs) {
  pollfd ready{master, POLLIN, 0};
  // Only the first poll waits; after a chunk has arrived, the loop just drains what is already
  // there.
  while (poll(&ready, 1, waitMs) > 0 && (ready.revents & POLLIN) != 0) {
    char chunk[512];
    const ssize_t n = read(master, chunk, sizeof chunk);
    if (n <= 0) break;
    echoed.append(chunk, n);
    waitMs = 0;
  }
}

// Also true at end of file, so a wait on a pipe ends when its writer has died, not only when data
// arrives.
bool Readable(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return poll(&ready, 1, 0) > 0;
}

}  // namespace

// Plays the person at the keyboard: it holds the master side, while a forked shell runs the work
// as a job on the other side. The steps run in order, then the job's end is awaited under the same
// deadline. Failures in setting up return early with status -1.
TerminalRun RunOnTerminal(int (*work)(void*), void* context, const std::vector<TerminalStep>& steps,
                          int timeoutMs) {
  TerminalRun run{-1, "", false, "", 0};
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
  const std::string terminalName = ptsname(master);
  int start[2], report[2], stopped[2];
  if (pipe(start) != 0 || pipe(report) != 0 || pipe(stopped) != 0) return run;
  fflush(stdout);
  fflush(stderr);
  const pid_t shell = fork();
  if (shell == 0) {
    close(master);
    close(start[1]);
    close(report[0]);
    close(stopped[0]);
    RunShell(terminalName, start[0], report[1], stopped[1], work, context);
  }
  // The parent's copies of the child's ends must go, or report and stopped would never reach end
  // of file if the shell died.
  close(start[0]);
  close(report[1]);
  close(stopped[1]);
  const int64_t deadline = NowMs() + timeoutMs;
  pid_t job = -1;
  // The first message is the job's process id; from here on, report becoming readable means that
  // the job has ended or the shell is gone.
  if (read(report[0], &job, sizeof job) != sizeof job) job = -1;
  // The test program's own view of the terminal, to read its settings and what it still holds.
  const int terminal = open(terminalName.c_str(), O_RDWR | O_NOCTTY);

  for (const TerminalStep& step : steps) {
    switch (step.kind) {
      case TerminalStep::Kind::Type:
        if (write(master, step.text.data(), step.text.size()) < 0) break;
        break;
      case TerminalStep::Kind::StartWork:
        if (write(start[1], "g", 1) < 0) break;
        break;
      case TerminalStep::Kind::AwaitRawMode:
        while (NowMs() < deadline && !Readable(report[0])) {
          termios now{};
          tcgetattr(terminal, &now);
          // Raw mode is recognised by line buffering being off. The loop also gives up at the
          // deadline or when the job ends without entering it.
          if ((now.c_lflag & ICANON) == 0) break;
          Collect(master, run.echoed, 5);
        }
        break;
      case TerminalStep::Kind::AwaitStop:
        while (NowMs() < deadline && !Readable(report[0]) && !Readable(stopped[0]))
          Collect(master, run.echoed, 5);
        if (Readable(stopped[0])) {
          char stop;
          if (read(stopped[0], &stop, 1) == 1) ++run.stops;
        }
        break;
      case TerminalStep::Kind::Pause:
        for (const int64_t until = NowMs() + step.value; NowMs() < until;)
          Collect(master, run.echoed, 5);
        break;
      case TerminalStep::Kind::Signal:
        if (job > 0) kill(job, step.value);
        break;
    }
  }
  // Releases a job that no step has started, so that the wait below can end.
  close(start[1]);

  int end = -1;
  while (NowMs() < deadline && !Readable(report[0]))
    Collect(master, run.echoed, 5);
  if (Readable(report[0]) && read(report[0], &end, sizeof end) == sizeof end) {
    run.status = end;
  } else {
    // The negative id kills the job's whole process group, including processes the work started
    // there. The shell is in another group and is killed separately.
    if (job > 0) kill(-job, SIGKILL);
    kill(shell, SIGKILL);
    run.status = ChildTimedOut;
  }
  int shellStatus = 0;
  waitpid(shell, &shellStatus, 0);
  close(report[0]);
  for (char stop; Readable(stopped[0]) && read(stopped[0], &stop, 1) == 1;)
    ++run.stops;  // stops no step waited for
  close(stopped[0]);
  Collect(master, run.echoed, 0);

  termios after{};
  tcgetattr(terminal, &after);
  run.settingsRestored = (after.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
  // What is still queued: read without line buffering, so a partial line counts too.
  termios raw = after;
  // With line buffering a read would hold back an unfinished line. VMIN and VTIME of 0 make it
  // return at once when the queue is empty, which ends the loop.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(terminal, TCSANOW, &raw);
  for (char chunk[256];;) {
    const ssize_t n = read(terminal, chunk, sizeof chunk);
    if (n <= 0) break;
    run.leftOver.append(chunk, n);
  }
  close(terminal);
  close(master);
  return run;
}

TerminalRun RunOnTerminal(int (*work)(void*), void* context, const std::string& typedBefore,
                          const std::string& typedDuring) {
  constexpr int ArrivalMs = 100;  // keys typed before the work reach the terminal first
  // The pause lets typedBefore queue up while the job is still held at its start; typedDuring is
  // sent once raw mode is seen, or the wait for it is given up.
  return RunOnTerminal(
      work, context,
      {TerminalStep::TypeKeys(typedBefore), TerminalStep::Wait(ArrivalMs), TerminalStep::Start(),
       TerminalStep::RawMode(), TerminalStep::TypeKeys(typedDuring)});
}

// --- Scratch files ----------------------------------------------------------------------------

std::string ScratchDirectory() {
  char name[] = "/tmp/searchbench-test-XXXXXX";
  const char* made = mkdtemp(name);
  // When no directory can be made, the result is the shared /tmp itself, so a caller cannot assume
  // that it is empty or its own.
  return made != nullptr ? std::string(made) : std::string("/tmp");
}

bool CreateSparseFile(const std::string& path, unsigned long long size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  // Growing a file by ftruncate writes no data: the range reads as zeros and, where the file
  // system supports holes, takes almost no disk space.
  const bool ok = ftruncate(fd, static_cast<off_t>(size)) == 0;
  close(fd);
  return ok;
}

}  // namespace platform::testing
