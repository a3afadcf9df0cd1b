// What the run's record says of the machine, the record's file, and the progress line.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/windows/shared.h"

namespace platform {

namespace {

// A routine of a system library by name; the cast goes through the generic routine type, which
// any routine type may be cast to and from.
template <typename Routine>
Routine Lookup(HMODULE library, const char* name) {
  return reinterpret_cast<Routine>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

}  // namespace

std::string HostName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  return GetComputerNameA(name, &size) ? std::string(name, size) : std::string();
}

SystemDescription DescribeSystem() {
  SystemDescription system;
  system.name = "Windows";
  // The true release comes from ntdll's RtlGetVersion: GetVersionEx answers what the program's
  // manifest asks for. Wine's ntdll also names Wine's own version.
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  if (ntdll == nullptr) return system;
  struct VersionInfo {
    ULONG size, major, minor, build, platform;
    WCHAR servicePack[128];
  } info{};
  info.size = sizeof info;
  using GetVersionRoutine = LONG(WINAPI*)(VersionInfo*);
  const auto getVersion = Lookup<GetVersionRoutine>(ntdll, "RtlGetVersion");
  if (getVersion != nullptr && getVersion(&info) == 0) {
    char release[64];
    snprintf(release, sizeof release, "%lu.%lu.%lu", info.major, info.minor, info.build);
    system.release = release;
  }
  using WineVersionRoutine = const char*(CDECL*)();
  const auto wineVersion = Lookup<WineVersionRoutine>(ntdll, "wine_get_version");
  if (wineVersion != nullptr) {
    system.underWine = true;
    system.wineVersion = wineVersion();
  }
  return system;
}

namespace {

// One value of a key under HKEY_LOCAL_MACHINE, into `value` of *size bytes (its length after).
// The registry's routines are looked up when asked for, so that the program imports nothing but
// KERNEL32 and msvcrt.
bool ReadMachineValue(const char* keyPath, REGSAM view, const char* name, DWORD* type, void* value,
                      DWORD* size) {
  const HMODULE advapi = LoadLibraryA("advapi32.dll");
  if (advapi == nullptr) return false;
  using OpenKey = LONG(WINAPI*)(HKEY, LPCSTR, DWORD, REGSAM, PHKEY);
  using QueryValue = LONG(WINAPI*)(HKEY, LPCSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
  using CloseKey = LONG(WINAPI*)(HKEY);
  const auto openKey = Lookup<OpenKey>(advapi, "RegOpenKeyExA");
  const auto queryValue = Lookup<QueryValue>(advapi, "RegQueryValueExA");
  const auto closeKey = Lookup<CloseKey>(advapi, "RegCloseKey");
  HKEY key;
  if (openKey == nullptr || queryValue == nullptr || closeKey == nullptr ||
      openKey(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
    FreeLibrary(advapi);
    return false;
  }
  const LONG status = queryValue(key, name, nullptr, type, static_cast<LPBYTE>(value), size);
  closeKey(key);
  FreeLibrary(advapi);
  return status == ERROR_SUCCESS;
}

}  // namespace

std::string MicrocodeRevision() {
  // The registry keeps it as eight bytes, the revision in the upper four.
  unsigned char value[8] = {};
  DWORD size = sizeof value;
  DWORD type = 0;
  if (!ReadMachineValue("HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, "Update Revision",
                        &type, value, &size) ||
      size != sizeof value)
    return "";
  const unsigned revision = value[4] | value[5] << 8 | value[6] << 16 | unsigned{value[7]} << 24;
  if (revision == 0) return "";
  char text[16];
  snprintf(text, sizeof text, "0x%x", revision);
  return text;
}

bool LoadAverages(double*) {
  return false;  // Windows keeps no load average
}

std::string MachineIdentity(std::string* source) {
  // The installation's identifier, which Windows (and each Wine prefix) makes once; the 64-bit
  // registry's even for the 32-bit program.
  source->clear();
  char value[128] = {};
  DWORD size = sizeof value - 1;
  DWORD type = 0;
  if (!ReadMachineValue("SOFTWARE\\Microsoft\\Cryptography", KEY_WOW64_64KEY, "MachineGuid", &type,
                        value, &size) ||
      type != REG_SZ)
    return "";
  const std::string text(value);
  if (!text.empty()) *source = "registry";
  return text;
}

namespace {

std::string SystemReason() {
  char text[256] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 GetLastError(), 0, text, sizeof text - 1, nullptr);
  std::string said = text;
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == '.'))
    said.pop_back();
  return said.empty() ? "the system refused" : said;
}

// The file's identity, where it can be opened for its attributes alone.
bool IdentityOf(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) {
  return file != INVALID_HANDLE_VALUE && GetFileType(file) == FILE_TYPE_DISK &&
         GetFileInformationByHandle(file, info) != 0;
}

bool SameIdentity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

namespace {

// A name of its own in the folder ("sbr1a2b3c4d.tmp"), short enough for any folder that takes
// the target's name, made new so that no other file is ever taken for it. From the moment it
// exists it is marked for deletion, so that it goes with the last handle to it, also where the
// process is ended before the rename; the mark is lifted only for the rename itself. Others may
// rename over it meanwhile (FILE_SHARE_DELETE), so that a writer never waits on another.
HANDLE CreateOwnFile(const std::string& folder, std::string* name) {
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned mixed =
        GetCurrentProcessId() * 2654435761u ^ GetTickCount() ^ (++serial * 40503u);
    char text[32];
    snprintf(text, sizeof text, "sbr%08x.tmp", mixed);
    *name = folder + text;
    const HANDLE file = CreateFileA(name->c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

bool MarkForDeletion(HANDLE file, bool mark) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = mark;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// What the name now is, where it must not be replaced: a file the run must keep, standard output
// or error, or what is not a file at all. A link is looked at itself, not followed: it is
// replaced, and so leads nowhere.
std::string NowUnfit(const char* path, const FileIdentity* keep) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return "";
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return "";
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "it is a folder";
  const HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  BY_HANDLE_FILE_INFORMATION seen{};
  const bool known = IdentityOf(file, &seen);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (!known) return "";
  if (keep != nullptr && keep->known && keep->volume == seen.dwVolumeSerialNumber &&
      keep->index == ((uint64_t{seen.nFileIndexHigh} << 32) | seen.nFileIndexLow))
    return "it is now the corpus";
  BY_HANDLE_FILE_INFORMATION stream{};
  if (IdentityOf(GetStdHandle(STD_OUTPUT_HANDLE), &stream) && SameIdentity(seen, stream))
    return "it is now the report's standard output";
  if (IdentityOf(GetStdHandle(STD_ERROR_HANDLE), &stream) && SameIdentity(seen, stream))
    return "it is now standard error";
  return "";
}

// The file renamed over `target` by its handle, so that the name it had never outlives it.
// Another writer, or a reader without delete sharing, may hold the target for a moment: the
// rename is tried again for a while before it counts as refused.
bool RenameOver(HANDLE file, const char* target) {
  wchar_t wide[MAX_PATH + 1];
  wchar_t full[MAX_PATH + 1];
  if (MultiByteToWideChar(CP_ACP, 0, target, -1, wide, MAX_PATH + 1) == 0) return false;
  const DWORD length = GetFullPathNameW(wide, MAX_PATH + 1, full, nullptr);
  if (length == 0 || length > MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  std::vector<unsigned char> room(sizeof(FILE_RENAME_INFO) + (length + 1) * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(room.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = length * sizeof(wchar_t);
  memcpy(rename->FileName, full, (length + 1) * sizeof(wchar_t));
  constexpr DWORD PatienceMs = 3000;
  const ULONGLONG start = GetTickCount64();
  for (DWORD pause = 1;; pause = pause < 32 ? pause * 2 : pause) {
    if (!MarkForDeletion(file, false)) return false;
    if (SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(room.size())))
      return true;
    const DWORD error = GetLastError();
    MarkForDeletion(file, true);
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
        GetTickCount64() - start > PatienceMs) {
      SetLastError(error);
      return false;
    }
    Sleep(pause);
  }
}

}  // namespace

bool WriteWholeFile(const char* path, const std::string& bytes, std::string* why,
                    const FileIdentity* keep) {
  // Written beside the target under a name of its own and moved into place: a write that fails
  // or is interrupted leaves any earlier file whole.
  const std::string target = path;
  const size_t cut = target.find_last_of("\\/:");
  const std::string folder = cut == std::string::npos ? "" : target.substr(0, cut + 1);
  // A file the user may not write stays as it is, as any other program would leave it; one that
  // is replaced keeps its attributes.
  const DWORD attributes = GetFileAttributesA(path);
  DWORD keptAttributes = 0;
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    if (attributes & FILE_ATTRIBUTE_READONLY) {
      *why = "it is read-only";
      return false;
    }
    keptAttributes = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                   FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  }
  if (const std::string unfit = NowUnfit(path, keep); !unfit.empty()) {
    *why = unfit;
    return false;
  }
  std::string own;
  const HANDLE file = CreateOwnFile(folder, &own);
  if (file == INVALID_HANDLE_VALUE) {
    *why = SystemReason();
    return false;
  }
  const auto fail = [&](const std::string& reason) {
    *why = reason;
    MarkForDeletion(file, true);
    CloseHandle(file);
    DeleteFileA(own.c_str());  // where the mark could not be set
    return false;
  };
  if (!MarkForDeletion(file, true)) return fail(SystemReason());
  size_t done = 0;
  while (done < bytes.size()) {
    const size_t left = bytes.size() - done;
    const DWORD ask = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    DWORD written = 0;
    // At an offset of its own: Wine then makes one write of the system's and gives back what it
    // took, where it would go on writing the rest, and a write begun at a file-size limit ends
    // the process with SIGXFSZ. A disk file takes the whole of a write or refuses it, so a part
    // is a full disk or such a limit.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(done);
    at.OffsetHigh = static_cast<DWORD>(uint64_t{done} >> 32);
    if (!WriteFile(file, bytes.data() + done, ask, &written, &at)) return fail(SystemReason());
    if (written < ask) return fail(PartialWriteReason);
    done += written;
  }
  if (!FlushFileBuffers(file)) return fail(SystemReason());
  if (keptAttributes != 0) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = keptAttributes;
    SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
  }
  // Looked at again at the last moment: the run is long, and the name may have become the corpus.
  if (const std::string unfit = NowUnfit(path, keep); !unfit.empty()) return fail(unfit);
  if (!RenameOver(file, path)) return fail(SystemReason());
  if (!CloseHandle(file)) {
    *why = SystemReason();
    return false;
  }
  return true;
}

std::string WriteTargetProblem(const char* path, const char* otherPath) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // A device name (NUL, CON, \\.\pipe\x) has no attributes but opens.
    const HANDLE device = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) return "";  // a new file
    const DWORD type = GetFileType(device);
    CloseHandle(device);
    if (type == FILE_TYPE_PIPE) return "is a pipe";
    if (type == FILE_TYPE_CHAR) return "is a device";
    return "";
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "is a folder";
  const HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  BY_HANDLE_FILE_INFORMATION seen{};
  const DWORD type = GetFileType(file);
  const bool known = IdentityOf(file, &seen);
  CloseHandle(file);
  if (type == FILE_TYPE_PIPE) return "is a pipe";
  if (type == FILE_TYPE_CHAR) return "is a device";
  if (!known) return "";
  if (otherPath != nullptr) {
    const HANDLE other = CreateFileA(otherPath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION corpus{};
    const bool same = IdentityOf(other, &corpus) && SameIdentity(seen, corpus);
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
    if (same) return "is the corpus";
  }
  BY_HANDLE_FILE_INFORMATION stream{};
  if (IdentityOf(GetStdHandle(STD_OUTPUT_HANDLE), &stream) && SameIdentity(seen, stream))
    return "is the report's standard output";
  if (IdentityOf(GetStdHandle(STD_ERROR_HANDLE), &stream) && SameIdentity(seen, stream))
    return "is standard error";
  return "";
}

bool ErrorIsTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void WriteStandardError(const char* text) {
  fputs(text, stderr);
  fflush(stderr);
}

}  // namespace platform
