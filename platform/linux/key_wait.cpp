// Linux: reading standard input, and the key wait on a terminal.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/platform.h"

namespace platform {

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
// Set before the raw settings are applied and cleared once the found ones are back, so that a
// signal in between puts back whatever this process changed.
volatile sig_atomic_t TerminalChanged = 0;

// Signal handlers use only calls that are safe there (tcsetattr, tcgetpgrp, sigaction, raise).
// On its controlling terminal the process sets the terminal only from the foreground: in the
// background the settings are the shell's, and are left alone. A terminal that is not its
// controlling terminal (started under `setsid`) has no foreground for it to be in and no shell
// that takes it back by job control: there it is the process's own to set and put back.
bool MaySetTerminal() {
  const int savedErrno = errno;
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  const bool may = foreground == getpgrp() || (foreground < 0 && errno == ENOTTY);
  errno = savedErrno;
  return may;
}

void PutBackTerminal() {
  if (TerminalChanged && MaySetTerminal() && tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal) == 0)
    TerminalChanged = 0;
}

// In the background the read stops the process, and the continue that follows brings it here
// again.
void ApplyRawModeIfForeground() {
  if (!WaitingForKey || !MaySetTerminal()) return;
  TerminalChanged = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &RawTerminal);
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
  TerminalChanged = 1;
  // Outside the foreground this stops the process (SIGTTOU) until it is continued there.
  tcsetattr(STDIN_FILENO, TCSANOW, &RawTerminal);

  const int first = ReadByte(-1);
  const int key = first < 0 ? first : FinishKey(first);
  if (first >= 0) DiscardFollowingInput();

  WaitingForKey = 0;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &SavedTerminal);  // and whatever came in meanwhile goes
  TerminalChanged = 0;
  RemoveKeyWaitHandlers(signals);
  return key;
}

}  // namespace platform
