// Windows implementation of the test services.
//
// RunInChild: Windows has no fork, so the child is a new run of this test program that repeats
// the current test up to the same call and there runs the work instead (the way GoogleTest's own
// death tests re-run a test). The child thus has a memory of its own, as a forked one would: a
// fault, a protection change or an exit in the work leaves the test program untouched. The child
// learns its call number, and the results of the calls before it, from an environment variable;
// the test program's own output in the child is discarded up to that call, so that only the
// work's output reaches the inherited standard output and error.
#include <windows.h>
// After windows.h, which they need.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <winioctl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/testing.h"

namespace platform::testing {

size_t PageSize() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

unsigned char* MapGuarded(size_t accessible, size_t* accessibleRounded) {
  const size_t page = PageSize();
  const size_t rounded = (accessible + page - 1) / page * page;
  auto* base = static_cast<unsigned char*>(
      VirtualAlloc(nullptr, rounded + 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
  if (base == nullptr) return nullptr;
  DWORD previous;
  if (!VirtualProtect(base + page, rounded, PAGE_READWRITE, &previous)) {
    VirtualFree(base, 0, MEM_RELEASE);
    return nullptr;
  }
  *accessibleRounded = rounded;
  return base + page;
}

void UnmapGuarded(unsigned char* start, size_t /*accessibleRounded*/) {
  VirtualFree(start - PageSize(), 0, MEM_RELEASE);
}

bool SetNoAccess(unsigned char* start, size_t size) {
  DWORD previous;
  return VirtualProtect(start, size, PAGE_NOACCESS, &previous) != 0;
}

bool SetCodeExecutable(const void* begin, const void* end, bool executable) {
  const uintptr_t page = PageSize();
  const uintptr_t from = reinterpret_cast<uintptr_t>(begin) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(end) + page - 1) & ~(page - 1);
  DWORD previous;
  return VirtualProtect(reinterpret_cast<void*>(from), to - from,
                        executable ? PAGE_EXECUTE_READ : PAGE_READONLY, &previous) != 0;
}

// --- Redirection ------------------------------------------------------------------------------
// The C runtime's descriptor and the system's standard handle are switched together: the C++
// streams write through the first, ConsoleWrite and the key wait use the second.

namespace {

struct Redirection {
  int fd;                // 0 or 1
  DWORD standardHandle;  // STD_INPUT_HANDLE or STD_OUTPUT_HANDLE
  int saved = -1;
  bool active = false;
};
Redirection Input{0, STD_INPUT_HANDLE};
Redirection Output{1, STD_OUTPUT_HANDLE};
Redirection Error{2, STD_ERROR_HANDLE};
int CaptureFile = -1;
int ErrorCaptureFile = -1;
HANDLE OpenPipeWriter = nullptr;

void PointStandardHandleAtDescriptor(const Redirection& r) {
  SetStdHandle(r.standardHandle, reinterpret_cast<HANDLE>(_get_osfhandle(r.fd)));
}

// Puts `fd` in the redirected descriptor's place, or nothing for -1; fd stays open for the
// caller.
void Redirect(Redirection& r, int fd) {
  fflush(stdout);
  fflush(stderr);
  r.saved = _dup(r.fd);  // -1 when there was nothing there
  if (fd >= 0) {
    _dup2(fd, r.fd);
    PointStandardHandleAtDescriptor(r);
  } else {
    _close(r.fd);
    SetStdHandle(r.standardHandle, nullptr);
  }
  r.active = true;
}

void Restore(Redirection& r) {
  if (!r.active) return;
  fflush(stdout);
  fflush(stderr);
  if (r.saved >= 0) {
    _dup2(r.saved, r.fd);
    _close(r.saved);
    PointStandardHandleAtDescriptor(r);
  } else {
    _close(r.fd);
    SetStdHandle(r.standardHandle, nullptr);
  }
  r.saved = -1;
  r.active = false;
}

int DescriptorOf(HANDLE handle, int flags) {
  return _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
}

// A temporary file, gone when closed, opened for reading and writing or for reading only.
HANDLE OpenTemporaryFile(DWORD access) {
  char directory[MAX_PATH + 1], name[MAX_PATH + 1];
  if (GetTempPathA(sizeof directory, directory) == 0 ||
      GetTempFileNameA(directory, "sbc", 0, name) == 0)
    abort();
  const HANDLE file =
      CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) abort();
  return file;
}

int OpenCaptureFile() {
  return DescriptorOf(OpenTemporaryFile(GENERIC_READ | GENERIC_WRITE), _O_RDWR | _O_BINARY);
}

std::string ReadWhole(int& fd) {
  std::string captured;
  char chunk[4096];
  _lseek(fd, 0, SEEK_SET);
  for (int n; (n = _read(fd, chunk, sizeof chunk)) > 0;)
    captured.append(chunk, n);
  _close(fd);
  fd = -1;
  return captured;
}

}  // namespace

void BeginCapture() {
  CaptureFile = OpenCaptureFile();
  Redirect(Output, CaptureFile);
}

std::string EndCapture() {
  Restore(Output);
  return ReadWhole(CaptureFile);
}

void BeginErrorCapture() {
  ErrorCaptureFile = OpenCaptureFile();
  Redirect(Error, ErrorCaptureFile);
}

std::string EndErrorCapture() {
  Restore(Error);
  return ReadWhole(ErrorCaptureFile);
}

void RedirectInputFromBytes(const std::string& bytes) {
  HANDLE reading, writing;
  // Room for all the bytes, so that writing them does not wait for a reader.
  if (!CreatePipe(&reading, &writing, nullptr, static_cast<DWORD>(bytes.size() + 1))) abort();
  DWORD written = 0;
  if (!bytes.empty() &&
      (!WriteFile(writing, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
       written != bytes.size()))
    abort();
  CloseHandle(writing);
  const int fd = DescriptorOf(reading, _O_RDONLY | _O_BINARY);
  Redirect(Input, fd);
  _close(fd);
}

void RedirectInputFromOpenPipe() {
  HANDLE reading;
  if (!CreatePipe(&reading, &OpenPipeWriter, nullptr, 0)) abort();
  const int fd = DescriptorOf(reading, _O_RDONLY | _O_BINARY);
  Redirect(Input, fd);
  _close(fd);
}

void RedirectInputFromNull() {
  const int fd = _open("NUL", _O_RDONLY | _O_BINARY);
  if (fd < 0) abort();
  Redirect(Input, fd);
  _close(fd);
}

void RestoreInput() {
  Restore(Input);
  if (OpenPipeWriter != nullptr) CloseHandle(OpenPipeWriter);
  OpenPipeWriter = nullptr;
}

void RedirectOutputToBrokenPipe() {
  HANDLE reading, writing;
  if (!CreatePipe(&reading, &writing, nullptr, 0)) abort();
  CloseHandle(reading);
  const int fd = DescriptorOf(writing, _O_WRONLY | _O_BINARY);
  Redirect(Output, fd);
  _close(fd);
}

void RedirectOutputToUnwritable() {
  const int fd = DescriptorOf(OpenTemporaryFile(GENERIC_READ), _O_RDONLY | _O_BINARY);
  Redirect(Output, fd);
  _close(fd);
}

void CloseOutput() {
  Redirect(Output, -1);
}

void RestoreOutput() {
  Restore(Output);
  ResetStandardOutputState();
}

// --- Running work in a child ------------------------------------------------------------------

namespace {

constexpr char ChildVariable[] = "SEARCHBENCH_RUN_IN_CHILD";
// The child ended without reaching its call (the test took another course there); outside the
// range of the work's own exit codes.
constexpr DWORD ChildNotReached = 0x5EA0001;

// Faults, numbered as the POSIX signals that report them on Linux.
constexpr int SignalIllegal = 4, SignalTrap = 5, SignalBus = 7, SignalArithmetic = 8,
              SignalSegmentation = 11;
constexpr int SignalExitBase = 128;

int SignalForException(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
      return SignalSegmentation;
    case EXCEPTION_ILLEGAL_INSTRUCTION:
      return SignalIllegal;
    case EXCEPTION_BREAKPOINT:
    case EXCEPTION_SINGLE_STEP:
      return SignalTrap;
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
      return SignalBus;
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_STACK_CHECK:
      return SignalArithmetic;
    default:
      return 0;
  }
}

// In the child: a fault in the work ends the process at once, as the signal would.
LONG CALLBACK EndChildOnFault(EXCEPTION_POINTERS* exception) {
  const int signal = SignalForException(exception->ExceptionRecord->ExceptionCode);
  if (signal == 0) return EXCEPTION_CONTINUE_SEARCH;
  TerminateProcess(GetCurrentProcess(), SignalExitBase + signal);
  return EXCEPTION_CONTINUE_SEARCH;
}

// What this process is: the test program itself (call == 0) or a child made to run the work of
// call number `call` of the current test, knowing the results of the calls before it.
struct ChildRole {
  int call = 0;
  std::vector<int> earlierResults;
  int inheritedOutput = -1;
  int inheritedErrors = -1;
};

ChildRole ReadChildRole() {
  ChildRole role;
  char value[4096];
  const DWORD length = GetEnvironmentVariableA(ChildVariable, value, sizeof value);
  if (length == 0 || length >= sizeof value) return role;
  // "<call>" then ":<result>" for each earlier call.
  char* at = value;
  role.call = static_cast<int>(strtol(at, &at, 10));
  while (*at == ':')
    role.earlierResults.push_back(static_cast<int>(strtol(at + 1, &at, 10)));
  return role;
}

bool WorkStarted = false;

// At the exit of a child: unless the work itself ends the process, its call was never reached.
void EndChildNotReached() {
  if (!WorkStarted) TerminateProcess(GetCurrentProcess(), ChildNotReached);
}

ChildRole& Role() {
  static ChildRole role = [] {
    ChildRole r = ReadChildRole();
    if (r.call > 0) {
      // The test program's own report in the child goes nowhere; the work gets the real output.
      fflush(stdout);
      r.inheritedOutput = _dup(1);
      // The test's own redirections of standard error are made again in the child on its way to
      // the call: the work gets the one the test program handed down.
      r.inheritedErrors = _dup(2);
      const int null = _open("NUL", _O_WRONLY | _O_BINARY);
      _dup2(null, 1);
      _close(null);
      SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(1)));
      atexit(EndChildNotReached);
    }
    return r;
  }();
  return role;
}
// Made before main, so that the child's output is discarded from its first line on.
[[maybe_unused]] const ChildRole& RoleAtStart = Role();

[[noreturn]] void RunWorkAndEnd(int (*work)(void*), void* context) {
  ChildRole& role = Role();
  fflush(stdout);
  fflush(stderr);
  if (role.inheritedErrors >= 0) {
    _dup2(role.inheritedErrors, 2);
    SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(2)));
  }
  if (role.inheritedOutput >= 0) {
    _dup2(role.inheritedOutput, 1);
    SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(1)));
  }
  AddVectoredExceptionHandler(1, EndChildOnFault);
  WorkStarted = true;
  const int code = work(context);
  fflush(stdout);
  fflush(stderr);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code & 0xFF));
  for (;;) {
  }
}

// The calls of the current test so far, counted afresh at the start of every test.
struct CallsOfTest {
  int count = 0;
  std::vector<int> results;
};
CallsOfTest Calls;

class CallCounterReset : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { Calls = CallsOfTest{}; }
};

void CountCallsPerTest() {
  static const bool listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CallCounterReset);
    return true;
  }();
  (void)listening;
}

// The environment of this process without GoogleTest's own settings (a shard, an output file, a
// repeat count: the child runs the one test once), with the child's role added.
std::vector<char> ChildEnvironment(const std::string& role) {
  std::vector<std::string> entries;
  char* block = GetEnvironmentStringsA();
  for (const char* entry = block; *entry != 0; entry += strlen(entry) + 1) {
    const std::string text(entry);
    if (text.rfind("GTEST_", 0) == 0 || text.rfind(ChildVariable, 0) == 0) continue;
    entries.push_back(text);
  }
  FreeEnvironmentStringsA(block);
  entries.push_back(std::string(ChildVariable) + "=" + role);
  std::sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
    return _stricmp(a.c_str(), b.c_str()) < 0;
  });
  std::vector<char> environment;
  for (const std::string& e : entries)
    environment.insert(environment.end(), e.c_str(), e.c_str() + e.size() + 1);
  environment.push_back(0);
  return environment;
}

HANDLE InheritableCopy(DWORD standardHandle) {
  const HANDLE handle = GetStdHandle(standardHandle);
  HANDLE copy = nullptr;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS))
    return nullptr;
  return copy;
}

int StatusFromExitCode(DWORD code) {
  if (code == ChildNotReached) return -1;
  // A fault that the child's handler did not see still ends it with the exception's code.
  if (const int signal = SignalForException(code); signal != 0) return SignalExitBase + signal;
  return static_cast<int>(code & 0xFF);
}

}  // namespace

int RunInChild(int (*work)(void*), void* context, int timeoutMs) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr) return -1;  // only a running test can be repeated in a child
  CountCallsPerTest();
  const int call = ++Calls.count;

  ChildRole& role = Role();
  if (role.call > 0) {
    if (call == role.call) RunWorkAndEnd(work, context);
    // A call before the child's own: the answer the test program had.
    return call <= static_cast<int>(role.earlierResults.size()) ? role.earlierResults[call - 1]
                                                                : -1;
  }

  std::string roleText = std::to_string(call);
  for (int result : Calls.results)
    roleText += ":" + std::to_string(result);
  char program[MAX_PATH + 1];
  if (GetModuleFileNameA(nullptr, program, sizeof program) == 0) return -1;
  std::string commandLine = std::string("\"") + program +
                            "\" --gtest_filter=" + test->test_suite_name() + "." + test->name() +
                            " --gtest_also_run_disabled_tests";
  std::vector<char> environment = ChildEnvironment(roleText);

  fflush(stdout);
  fflush(stderr);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = InheritableCopy(STD_INPUT_HANDLE);
  startup.hStdOutput = InheritableCopy(STD_OUTPUT_HANDLE);
  startup.hStdError = InheritableCopy(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child{};
  const BOOL started = CreateProcessA(program, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                      environment.data(), nullptr, &startup, &child);
  for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
    if (h != nullptr) CloseHandle(h);
  int status = -1;
  if (started) {
    DWORD code = 0;
    if (WaitForSingleObject(child.hProcess, timeoutMs > 0 ? static_cast<DWORD>(timeoutMs)
                                                          : INFINITE) == WAIT_TIMEOUT) {
      TerminateProcess(child.hProcess, ChildNotReached);
      WaitForSingleObject(child.hProcess, INFINITE);
      status = ChildTimedOut;
    } else if (GetExitCodeProcess(child.hProcess, &code)) {
      status = StatusFromExitCode(code);
    }
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
  }
  Calls.results.push_back(status);
  return status;
}

// --- Special files ----------------------------------------------------------------------------

bool MakeSpecialFile(SpecialFileKind kind, SpecialFile* made) {
  // Only a named pipe: Windows keeps it in a namespace of its own, and a test may not make
  // devices or (without privileges) symbolic links.
  if (kind != SpecialFileKind::Pipe) return false;
  static unsigned serial = 0;
  made->path = "\\\\.\\pipe\\searchbench-test-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(++serial);
  const HANDLE server =
      CreateNamedPipeA(made->path.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                       PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  if (server == INVALID_HANDLE_VALUE) return false;
  auto* waiting = new OVERLAPPED{};
  waiting->hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // A client that connects meanwhile completes the wait, or finds it already done.
  if (!ConnectNamedPipe(server, waiting) && GetLastError() == ERROR_PIPE_CONNECTED)
    SetEvent(waiting->hEvent);
  made->server = reinterpret_cast<intptr_t>(server);
  made->pending = reinterpret_cast<intptr_t>(waiting);
  made->watch = reinterpret_cast<intptr_t>(waiting->hEvent);
  return true;
}

bool WasOpened(const SpecialFile& file) {
  return WaitForSingleObject(reinterpret_cast<HANDLE>(file.watch), 0) == WAIT_OBJECT_0;
}

void RemoveSpecialFile(SpecialFile& file) {
  if (file.server == -1) return;
  const auto server = reinterpret_cast<HANDLE>(file.server);
  auto* waiting = reinterpret_cast<OVERLAPPED*>(file.pending);
  CancelIo(server);
  DWORD ignored = 0;
  GetOverlappedResult(server, waiting, &ignored, TRUE);
  CloseHandle(server);
  CloseHandle(waiting->hEvent);
  delete waiting;
  file.server = file.pending = file.watch = -1;
}

// --- Hostile kernels --------------------------------------------------------------------------
// None of them can be had here.

bool ForbidWritableCode() {
  return false;
}
bool RefuseMemoryFiles() {
  return false;
}
bool MakePriorityRestoreFail() {
  return false;
}
bool AtRealTimePriority() {
  return GetPriorityClass(GetCurrentProcess()) == REALTIME_PRIORITY_CLASS;
}
int SignalByName(const char*) {
  return 0;
}

// --- Scratch files ----------------------------------------------------------------------------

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
