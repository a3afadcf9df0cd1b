// What the run's record says of the machine, the record's file, and the progress line.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"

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

bool WriteWholeFile(const char* path, const std::string& bytes, std::string* why) {
  // Written beside the target under a name of its own and moved into place: a write that fails
  // or is interrupted leaves any earlier file whole.
  const std::string target = path;
  const size_t cut = target.find_last_of("\\/:");
  const std::string folder = cut == std::string::npos ? "." : target.substr(0, cut + 1);
  char temporary[MAX_PATH + 16] = {};
  if (GetTempFileNameA(folder.c_str(), "sbr", 0, temporary) == 0) {
    *why = SystemReason();
    return false;
  }
  const HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  const auto fail = [&] {
    *why = SystemReason();
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    DeleteFileA(temporary);
    return false;
  };
  if (file == INVALID_HANDLE_VALUE) return fail();
  size_t done = 0;
  while (done < bytes.size()) {
    const size_t left = bytes.size() - done;
    const DWORD ask = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, ask, &written, nullptr) || written == 0)
      return fail();
    done += written;
  }
  if (!FlushFileBuffers(file)) return fail();
  if (!CloseHandle(file)) {
    *why = SystemReason();
    DeleteFileA(temporary);
    return false;
  }
  if (!MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    *why = SystemReason();
    DeleteFileA(temporary);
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
