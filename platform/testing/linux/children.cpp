// Linux test services: running a piece of work in a child process, and a child that stops this
// process for a while.
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "platform/testing/linux/shared.h"
#include "platform/testing/testing.h"

namespace platform::testing {

namespace {

void SleepMs(int ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// Waits for the child until the deadline (none for 0); kills it when that passes.
int AwaitChild(pid_t child, int64_t deadline) {
  int status = 0;
  for (;;) {
    const pid_t got = waitpid(child, &status, deadline == 0 ? 0 : WNOHANG);
    if (got == child) return StatusOf(status);
    if (got < 0 && errno != EINTR) return -1;
    if (deadline != 0 && NowMs() >= deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return ChildTimedOut;
    }
    if (deadline != 0) SleepMs(5);
  }
}

}  // namespace

bool HoldFromOutside(int afterMs, int forMs, Hold* hold) {
  const pid_t held = getpid();
  const pid_t holder = fork();
  if (holder < 0) return false;
  if (holder == 0) {
    SleepMs(afterMs);
    kill(held, SIGSTOP);
    SleepMs(forMs);
    kill(held, SIGCONT);
    _exit(0);
  }
  hold->holder = holder;
  return true;
}

void EndHold(Hold* hold) {
  if (hold->holder < 0) return;
  while (waitpid(static_cast<pid_t>(hold->holder), nullptr, 0) < 0 && errno == EINTR) {
  }
  hold->holder = -1;
}

bool SpinOnProcessorAtRealTime(int processor, Hold* spinner) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  const pid_t child = fork();
  if (child < 0) {
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  if (child == 0) {
    close(ends[0]);
    alarm(3);  // ends it whatever becomes of the test
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    sched_param top{};
    top.sched_priority = sched_get_priority_max(SCHED_FIFO);
    const char spins =
        sched_setaffinity(0, sizeof one, &one) == 0 && sched_setscheduler(0, SCHED_FIFO, &top) == 0;
    [[maybe_unused]] const ssize_t written = write(ends[1], &spins, 1);
    close(ends[1]);
    if (!spins) _exit(1);
    // A loop with no effect may be assumed to end, and Clang drops it: each turn writes.
    volatile unsigned turns = 0;
    for (;;)
      turns = turns + 1;
  }
  close(ends[1]);
  char spins = 0;
  ssize_t got;
  while ((got = read(ends[0], &spins, 1)) < 0 && errno == EINTR) {
  }
  close(ends[0]);
  spinner->holder = child;
  if (got == 1 && spins) return true;
  EndSpin(spinner);
  return false;
}

void EndSpin(Hold* spinner) {
  if (spinner->holder < 0) return;
  kill(static_cast<pid_t>(spinner->holder), SIGKILL);
  EndHold(spinner);
}

uint64_t ThreadProcessorNanoseconds() {
  timespec used{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return static_cast<uint64_t>(used.tv_sec) * 1000000000 + static_cast<uint64_t>(used.tv_nsec);
}

int RunInChild(int (*work)(void*), void* context, int timeoutMs) {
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
    _exit(code);
  }
  if (child < 0) return -1;
  return AwaitChild(child, timeoutMs > 0 ? NowMs() + timeoutMs : 0);
}

std::string ChildStatusText(int status) {
  if (status == ChildTimedOut) return "timed out and killed";
  if (status < 0) return "not run (status " + std::to_string(status) + ")";
  if (status > 128 && status < 128 + NSIG)
    if (const char* name = sigabbrev_np(status - 128); name != nullptr)
      return "killed by SIG" + std::string(name) + " (status " + std::to_string(status) + ")";
  return "exit code " + std::to_string(status);
}

}  // namespace platform::testing
