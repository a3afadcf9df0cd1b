// Windows: opening and reading the corpus file, with CreateFileA, GetFileSize and ReadFile.
#include <string.h>
#include <windows.h>

#include "platform/platform.h"

namespace platform {

namespace {

bool StartsWith(const char* text, const char* prefix) {
  return _strnicmp(text, prefix, strlen(prefix)) == 0;
}

// Whether a full path names a place in the file system, not the device namespace ("\\.\NUL",
// "\\.\pipe\name", "\\.\COM1", which a reserved name such as "NUL" anywhere becomes) or a named
// pipe on another machine ("\\server\pipe\name").
bool NamesFileSystemPlace(const char* full) {
  if (StartsWith(full, "\\\\.\\")) return false;
  if (StartsWith(full, "\\\\?\\")) {
    const char* rest = full + 4;
    return StartsWith(rest, "UNC\\") || (rest[0] != 0 && rest[1] == ':' && rest[2] == '\\');
  }
  if (StartsWith(full, "\\\\")) {
    const char* share = strchr(full + 2, '\\');
    return share != nullptr && !StartsWith(share + 1, "pipe\\");
  }
  return true;
}

}  // namespace

FileHandle OpenFileForReading(const char* path) {
  // "\dir\file" is already a path from the root of the current drive. Looked at before it is
  // opened: opening a named pipe connects to its server, and opening a device acts on it. The
  // attributes come without opening anything.
  char full[MAX_PATH + 1];
  const DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full || !NamesFileSystemPlace(full)) return InvalidFile;
  WIN32_FILE_ATTRIBUTE_DATA attributes;
  if (!GetFileAttributesExA(full, GetFileExInfoStandard, &attributes) ||
      (attributes.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
    return InvalidFile;
  const HANDLE file =
      CreateFileA(full, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  return file == INVALID_HANDLE_VALUE ? InvalidFile : reinterpret_cast<FileHandle>(file);
}

bool QueryFileSize(FileHandle file, uint64_t* size) {
  const auto handle = reinterpret_cast<HANDLE>(file);
  // A disk file only: a device or a pipe opened by that name has no size to trust.
  if (GetFileType(handle) != FILE_TYPE_DISK) return false;
  DWORD high = 0;
  const DWORD low = GetFileSize(handle, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
  *size = (uint64_t{high} << 32) | low;
  return true;
}

bool QueryFileState(FileHandle file, FileState* state) {
  const auto handle = reinterpret_cast<HANDLE>(file);
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info))
    return false;
  state->identity = {info.dwVolumeSerialNumber,
                     (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, true};
  state->size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  state->modified = static_cast<int64_t>((uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                         info.ftLastWriteTime.dwLowDateTime);
  return true;
}

bool ReadFileBytes(FileHandle file, void* buffer, uint64_t count, uint64_t* bytesRead) {
  // One request as far as the caller is concerned; ReadFile counts in 32 bits.
  auto* out = static_cast<char*>(buffer);
  uint64_t done = 0;
  while (done < count) {
    const uint64_t left = count - done;
    const DWORD ask = left > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<DWORD>(left);
    DWORD n = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(file), out + done, ask, &n, nullptr)) return false;
    if (n == 0) break;
    done += n;
  }
  *bytesRead = done;
  return true;
}

void CloseFile(FileHandle file) {
  CloseHandle(reinterpret_cast<HANDLE>(file));
}

}  // namespace platform
