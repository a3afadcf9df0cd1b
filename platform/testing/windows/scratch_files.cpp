// Windows test services: scratch directories and sparse files.
#include <windows.h>
// After windows.h, which it needs.
#include <winioctl.h>

#include <string>

#include "platform/platform.h"
#include "platform/testing/testing.h"

namespace platform::testing {

namespace {
bool IsDirectory(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
bool SameDrive(const char* a, const char* b) {
  return a[0] != 0 && a[1] == ':' && b[0] != 0 && b[1] == ':' && (a[0] | 0x20) == (b[0] | 0x20);
}
}  // namespace

std::string ScratchDirectory() {
  // As on Linux, a path from the root of the current drive where one can be had ("\dir\..."),
  // so that a test may name its files with backslashes alone.
  char temp[MAX_PATH + 1], current[MAX_PATH + 1];
  std::string base;
  if (GetTempPathA(sizeof temp, temp) == 0) temp[0] = 0;
  if (GetCurrentDirectoryA(sizeof current, current) == 0) current[0] = 0;
  if (SameDrive(temp, current))
    base = temp + 2;
  else if (IsDirectory("\\tmp"))
    base = "\\tmp\\";
  else
    base = temp;
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string path = base + "searchbench-test-" + std::to_string(GetCurrentProcessId()) +
                             "-" + std::to_string(++serial);
    if (CreateDirectoryA(path.c_str(), nullptr)) return path;
  }
  return base;
}

bool CreateSparseFile(const std::string& path, unsigned long long size) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  const bool ok =
      DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr) &&
      SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  CloseHandle(file);
  return ok;
}

}  // namespace platform::testing
