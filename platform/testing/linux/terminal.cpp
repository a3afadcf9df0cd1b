// Linux test services: a job on a terminal of its own, under a stand-in for a shell.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/testing/linux/shared.h"
#include "platform/testing/testing.h"

namespace platform::testing {

namespace {

// Gives the terminal's foreground to a process group, as a shell does; SIGTTOU would stop a
// caller that is not in the foreground itself.
void GiveTerminalTo(int terminal, pid_t group) {
  sighandler_t previous = signal(SIGTTOU, SIG_IGN);
  tcsetpgrp(terminal, group);
  signal(SIGTTOU, previous);
}

[[noreturn]] void RunJob(int terminal, int start, int (*work)(void*), void* context,
                         TerminalSession session) {
  if (session == TerminalSession::Controlling) {
    setpgid(0, 0);
    GiveTerminalTo(terminal, getpgrp());
  } else {
    setsid();  // a session of its own, without a controlling terminal
  }
  dup2(terminal, STDIN_FILENO);
  dup2(terminal, STDOUT_FILENO);
  close(terminal);
  for (int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE})
    signal(fault, SIG_DFL);
  ResetStandardOutputState();  // a terminal of its own, untouched so far
  char go;
  while (read(start, &go, 1) < 0 && errno == EINTR) {
  }
  close(start);
  const int code = work(context);
  fflush(stdout);
  _exit(code);
}

[[noreturn]] void RunShell(const std::string& terminalName, int start, int report, int stopped,
                           int (*work)(void*), void* context, TerminalSession session) {
  setsid();  // the terminal becomes this session's controlling terminal
  const int terminal = open(terminalName.c_str(), O_RDWR);
  if (terminal < 0) _exit(120);
  termios shellSettings{};
  tcgetattr(terminal, &shellSettings);
  const pid_t job = fork();
  if (job == 0) RunJob(terminal, start, work, context, session);
  close(start);
  if (session == TerminalSession::Controlling) {
    // Made a group leader here, the job could not start a session of its own.
    setpgid(job, job);
    GiveTerminalTo(terminal, job);
  }
  if (write(report, &job, sizeof job) != sizeof job) _exit(121);
  int end = -1;  // the job's status, as RunInChild gives it
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) != job) {
      if (errno == EINTR) continue;
      break;
    }
    if (WIFSTOPPED(status)) {
      // As a shell: the terminal back with the shell's own settings, then `fg`.
      GiveTerminalTo(terminal, getpgrp());
      tcsetattr(terminal, TCSADRAIN, &shellSettings);
      GiveTerminalTo(terminal, job);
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
  while (poll(&ready, 1, waitMs) > 0 && (ready.revents & POLLIN) != 0) {
    char chunk[512];
    const ssize_t n = read(master, chunk, sizeof chunk);
    if (n <= 0) break;
    echoed.append(chunk, n);
    waitMs = 0;
  }
}

bool Readable(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return poll(&ready, 1, 0) > 0;
}

}  // namespace

TerminalRun RunOnTerminal(int (*work)(void*), void* context, const std::vector<TerminalStep>& steps,
                          int timeoutMs, TerminalSession session) {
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
    RunShell(terminalName, start[0], report[1], stopped[1], work, context, session);
  }
  close(start[0]);
  close(report[1]);
  close(stopped[1]);
  const int64_t deadline = NowMs() + timeoutMs;
  pid_t job = -1;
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
  close(start[1]);

  int end = -1;
  while (NowMs() < deadline && !Readable(report[0]))
    Collect(master, run.echoed, 5);
  if (Readable(report[0]) && read(report[0], &end, sizeof end) == sizeof end) {
    run.status = end;
  } else {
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
  return RunOnTerminal(
      work, context,
      {TerminalStep::TypeKeys(typedBefore), TerminalStep::Wait(ArrivalMs), TerminalStep::Start(),
       TerminalStep::RawMode(), TerminalStep::TypeKeys(typedDuring)});
}

}  // namespace platform::testing
