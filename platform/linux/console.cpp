// Linux: standard output, standard error and whether the standard streams are terminals.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "platform/linux/file_size_signal.h"
#include "platform/platform.h"

namespace platform {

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
  const FileSizeSignalHeld held;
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
  const FileSizeSignalHeld held;  // standard error may be a file at its limit too
  fprintf(stderr, "%s: %s\n", what, reason);
}

bool InputIsTerminal() {
  return isatty(STDIN_FILENO) == 1;
}

bool OutputIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

}  // namespace platform
