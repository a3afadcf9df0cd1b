// Why a path is not opened as the corpus, for the user who named it.
#include <windows.h>

#include "platform/platform.h"

namespace platform {

// Runs from the name to the attributes and returns at the first reason found, as a string literal
// the caller must not free.
const char* DescribeUnopenablePath(const char* path) {
  char full[MAX_PATH + 1];
  const DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
  // A buffer too small yields the size needed, so 261 or more means `full` holds no path to
  // inspect.
  if (length == 0 || length >= sizeof full) return "the path is too long or not valid";
  // The full form of NUL is \\.\NUL, caught here; a share like \\host\dir passes on.
  if (full[0] == '\\' && full[1] == '\\' && (full[2] == '.' || full[2] == '?'))
    return "it names a device, not a file";
  WIN32_FILE_ATTRIBUTE_DATA attributes;
  if (!GetFileAttributesExA(full, GetFileExInfoStandard, &attributes)) {
    switch (GetLastError()) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
        return "No such file or directory";
      case ERROR_ACCESS_DENIED:
        return "Permission denied";
      default:
        return "it cannot be looked at";
    }
  }
  if ((attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "it is a directory";
  if ((attributes.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) return "it is a device";
  // Reached by an existing ordinary file, even a readable one.
  return "it cannot be opened for reading";
}

}  // namespace platform
