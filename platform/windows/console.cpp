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
  bool partial = false;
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
  // Once a write failed, no more is written: a disk file under a file-size limit under Wine
  // would end the process at its next write.
  if (Output.state != OutputState::Intact) return 0;
  // A disk file is written at its position, given as an offset: Wine then makes one write of the
  // system's and gives back what it took, where it would go on writing the rest, and a write
  // begun at a file-size limit ends the process with SIGXFSZ. The position is moved on after.
  LARGE_INTEGER position{};
  const bool disk = GetFileType(out) == FILE_TYPE_DISK &&
                    SetFilePointerEx(out, LARGE_INTEGER{}, &position, FILE_CURRENT);
  uint32_t written = 0;
  while (written < count) {
    DWORD n = 0;
    OVERLAPPED at{};
    const uint64_t offset = static_cast<uint64_t>(position.QuadPart) + written;
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const BOOL done = WriteFile(out, bytes + written, count - written, &n, disk ? &at : nullptr);
    if (disk) {
      LARGE_INTEGER after;
      after.QuadPart = static_cast<LONGLONG>(offset + (done ? n : 0));
      SetFilePointerEx(out, after, nullptr, FILE_BEGIN);
    }
    if (!done) {
      RememberOutputFailure(GetLastError(), false);
      break;
    }
    if (n == 0 || (disk && n < count - written)) {
      RememberOutputFailure(ERROR_WRITE_FAULT, false);
      Output.partial = n != 0;
      written += n;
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
  if (Output.partial) return PartialWriteReason;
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
