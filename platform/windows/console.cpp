// Windows: WriteFile on the standard output handle, standard error, and whether the standard
// handles are consoles.
#include <stdio.h>
#include <windows.h>

#include "platform/platform.h"
#include "platform/windows/shared.h"

namespace platform {

namespace {
struct OutputRecord {
  OutputState state = OutputState::Intact;
  DWORD error = 0;
  bool closed = false;
};
OutputRecord Output;

void RememberOutputFailure(DWORD error, bool closed) {
  if (Output.state != OutputState::Intact) return;
  // A pipe whose reader went away: "the pipe is being closed", "has been ended", or, from a
  // Unix pipe under Wine, "not connected".
  const bool readerGone =
      error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
  Output = {readerGone ? OutputState::ReaderGone : OutputState::Failed, error, closed};
}

}  // namespace

uint32_t WriteStandardOutput(const char* bytes, uint32_t count) {
  // The handle anew on every call, so that a redirection made meanwhile counts.
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == INVALID_HANDLE_VALUE || out == nullptr) {
    if (count > 0) RememberOutputFailure(ERROR_INVALID_HANDLE, true);
    return 0;
  }
  uint32_t written = 0;
  while (written < count) {
    DWORD n = 0;
    if (!WriteFile(out, bytes + written, count - written, &n, nullptr)) {
      RememberOutputFailure(GetLastError(), false);
      break;
    }
    if (n == 0) {
      RememberOutputFailure(ERROR_WRITE_FAULT, false);
      break;
    }
    written += n;
  }
  return written;
}

OutputState StandardOutputState() {
  return Output.state;
}

const char* StandardOutputFailure() {
  if (Output.state == OutputState::Intact) return "";
  if (Output.closed) return "standard output is closed";
  return DescribeError(Output.error);
}

void ResetStandardOutputState() {
  Output = OutputRecord{};
}

void ReportProblem(const char* what, const char* reason) {
  fprintf(stderr, "%s: %s\n", what, reason);
}

bool InputIsTerminal() {
  return IsConsole(GetStdHandle(STD_INPUT_HANDLE));
}

bool OutputIsTerminal() {
  return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE));
}

}  // namespace platform
