// Windows: what several of the services share.
#include <stdio.h>
#include <windows.h>

#include "platform/windows/shared.h"

namespace platform {

const char* DescribeError(DWORD error) {
  // One buffer serves every call: the next call overwrites the text, so a caller that keeps it
  // copies it first.
  static char reason[256];
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, error, 0, reason, sizeof reason, nullptr);
  if (length == 0) snprintf(reason, sizeof reason, "error %lu", static_cast<unsigned long>(error));
  // Walks back from the end, so "text\r\n" loses both; after the fallback length is 0 and nothing
  // is trimmed.
  for (DWORD n = length; n > 0 && (reason[n - 1] == '\r' || reason[n - 1] == '\n'); --n)
    reason[n - 1] = 0;
  return reason;
}

bool IsConsole(HANDLE handle) {
  DWORD mode;
  // GetConsoleMode fails on anything but a console; the mode itself is not used.
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

}  // namespace platform
