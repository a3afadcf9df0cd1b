// Linux implementation of the test services.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/testing.h"

namespace platform::testing {

size_t PageSize() {
  return static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

unsigned char* MapGuarded(size_t accessible, size_t* accessibleRounded) {
  const size_t page = PageSize();
  const size_t rounded = (accessible + page - 1) / page * page;
  void* p = mmap(nullptr, rounded + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  auto* start = static_cast<unsigned char*>(p) + page;
  if (mprotect(start, rounded, PROT_READ | PROT_WRITE) != 0) return nullptr;
  *accessibleRounded = rounded;
  return start;
}

void UnmapGuarded(unsigned char* start, size_t accessibleRounded) {
  munmap(start - PageSize(), accessibleRounded + 2 * PageSize());
}

bool SetNoAccess(unsigned char* start, size_t size) {
  return mprotect(start, size, PROT_NONE) == 0;
}

bool SetCodeExecutable(const void* begin, const void* end, bool executable) {
  const uintptr_t page = PageSize();
  const uintptr_t from = reinterpret_cast<uintptr_t>(begin) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(end) + page - 1) & ~(page - 1);
  return mprotect(reinterpret_cast<void*>(from), to - from,
                  PROT_READ | (executable ? PROT_EXEC : 0)) == 0;
}

namespace {
int SavedOutput = -1;
int CaptureFile = -1;
int SavedInput = -1;
}  // namespace

void BeginCapture() {
  fflush(stdout);
  char name[] = "/tmp/searchbench-capture-XXXXXX";
  CaptureFile = mkstemp(name);
  unlink(name);
  SavedOutput = dup(STDOUT_FILENO);
  dup2(CaptureFile, STDOUT_FILENO);
}

std::string EndCapture() {
  fflush(stdout);
  dup2(SavedOutput, STDOUT_FILENO);
  close(SavedOutput);
  std::string captured;
  char chunk[4096];
  lseek(CaptureFile, 0, SEEK_SET);
  for (ssize_t n; (n = read(CaptureFile, chunk, sizeof chunk)) > 0;)
    captured.append(chunk, n);
  close(CaptureFile);
  return captured;
}

void RedirectInputFromBytes(const std::string& bytes) {
  int ends[2];
  if (pipe(ends) != 0) abort();
  if (write(ends[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) abort();
  close(ends[1]);
  SavedInput = dup(STDIN_FILENO);
  dup2(ends[0], STDIN_FILENO);
  close(ends[0]);
}

void RedirectInputFromNull() {
  const int null = open("/dev/null", O_RDONLY);
  SavedInput = dup(STDIN_FILENO);
  dup2(null, STDIN_FILENO);
  close(null);
}

void RestoreInput() {
  dup2(SavedInput, STDIN_FILENO);
  close(SavedInput);
}

void RedirectOutputToBrokenPipe() {
  int ends[2];
  if (pipe(ends) != 0) abort();
  close(ends[0]);
  fflush(stdout);
  SavedOutput = dup(STDOUT_FILENO);
  dup2(ends[1], STDOUT_FILENO);
  close(ends[1]);
}

void RestoreOutput() {
  dup2(SavedOutput, STDOUT_FILENO);
  close(SavedOutput);
}

int RunInChild(int (*work)(void*), void* context) {
  fflush(stdout);
  fflush(stderr);
  const pid_t child = fork();
  if (child == 0) {
    // A fault ends the child by its own signal, also where a sanitizer would catch it first.
    for (int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE})
      signal(fault, SIG_DFL);
    _exit(work(context));
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

TerminalRun RunOnTerminal(int (*work)(void*), void* context, const std::string& typedBefore,
                          const std::string& typedDuring) {
  TerminalRun run{-1, "", false};
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
  const std::string slaveName = ptsname(master);
  fflush(stdout);
  fflush(stderr);
  const pid_t child = fork();
  if (child == 0) {
    setsid();  // the terminal becomes the child's controlling terminal, so Ctrl-C reaches it
    const int slave = open(slaveName.c_str(), O_RDWR);
    if (slave < 0) _exit(120);
    dup2(slave, STDIN_FILENO);
    close(slave);
    close(master);
    usleep(100 * 1000);  // the keys typed before arrive first
    _exit(work(context));
  }
  if (write(master, typedBefore.data(), typedBefore.size()) < 0) return run;
  // Wait until the child has switched line buffering off, then type.
  const int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
  for (int i = 0; i < 500; ++i) {
    termios now{};
    tcgetattr(slave, &now);
    if ((now.c_lflag & ICANON) == 0) break;
    usleep(10 * 1000);
  }
  if (write(master, typedDuring.data(), typedDuring.size()) < 0) return run;
  int status = 0;
  waitpid(child, &status, 0);
  run.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  termios after{};
  tcgetattr(slave, &after);
  run.settingsRestored = (after.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    char chunk[256];
    if (poll(&ready, 1, 0) <= 0) break;
    const ssize_t n = read(master, chunk, sizeof chunk);
    if (n <= 0) break;
    run.echoed.append(chunk, n);
  }
  close(slave);
  close(master);
  return run;
}

std::string ScratchDirectory() {
  char name[] = "/tmp/searchbench-test-XXXXXX";
  const char* made = mkdtemp(name);
  return made != nullptr ? std::string(made) : std::string("/tmp");
}

bool CreateSparseFile(const std::string& path, unsigned long long size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  const bool ok = ftruncate(fd, static_cast<off_t>(size)) == 0;
  close(fd);
  return ok;
}

}  // namespace platform::testing
