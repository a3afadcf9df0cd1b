// Windows test services: running a piece of work in a child process.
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

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/testing/testing.h"

namespace platform::testing {

namespace {

constexpr char ChildVariable[] = "SEARCHBENCH_RUN_IN_CHILD";
// The child ended without reaching its call (the test took another course there); outside the
// range of the work's own exit codes.
constexpr DWORD ChildNotReached = 0x5EA0001;
// A child that cannot be started is tried this many times, this far apart.
constexpr int ChildStartAttempts = 3;
constexpr DWORD ChildStartPauseMs = 100;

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

namespace {

struct HoldPlan {
  HANDLE held;
  int afterMs;
  int forMs;
};

DWORD WINAPI HoldThread(void* context) {
  const HoldPlan plan = *static_cast<HoldPlan*>(context);
  delete static_cast<HoldPlan*>(context);
  Sleep(static_cast<DWORD>(plan.afterMs));
  SuspendThread(plan.held);
  Sleep(static_cast<DWORD>(plan.forMs));
  ResumeThread(plan.held);
  CloseHandle(plan.held);
  return 0;
}

}  // namespace

bool HoldFromOutside(int afterMs, int forMs, Hold* hold) {
  HANDLE held = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &held,
                       THREAD_SUSPEND_RESUME, FALSE, 0))
    return false;
  auto* plan = new HoldPlan{held, afterMs, forMs};
  const HANDLE holder = CreateThread(nullptr, 0, HoldThread, plan, 0, nullptr);
  if (holder == nullptr) {
    CloseHandle(held);
    delete plan;
    return false;
  }
  // Above the held thread, which may be raised, so that the hold keeps to its times.
  SetThreadPriority(holder, THREAD_PRIORITY_TIME_CRITICAL);
  hold->holder = reinterpret_cast<intptr_t>(holder);
  return true;
}

void EndHold(Hold* hold) {
  if (hold->holder == -1) return;
  const HANDLE holder = reinterpret_cast<HANDLE>(hold->holder);
  WaitForSingleObject(holder, INFINITE);
  CloseHandle(holder);
  hold->holder = -1;
}

bool SpinOnProcessorAtRealTime(int, Hold*) {
  return false;
}

void EndSpin(Hold*) {}

uint64_t ThreadProcessorNanoseconds() {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
  const auto value = [](const FILETIME& t) {
    return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
  };
  return (value(kernel) + value(user)) * 100;
}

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
  // Under Wine, with a dozen test programs starting children at once, a start failed at once
  // (once in a whole CI run); a second try a moment later is what a person would do.
  BOOL started = FALSE;
  DWORD startError = 0;
  for (int attempt = 0; attempt < ChildStartAttempts && !started; ++attempt) {
    if (attempt > 0) Sleep(ChildStartPauseMs);
    started = CreateProcessA(program, commandLine.data(), nullptr, nullptr, TRUE, 0,
                             environment.data(), nullptr, &startup, &child);
    if (!started) startError = GetLastError();
  }
  if (!started)
    fprintf(stderr, "cannot start the child process (error %lu)\n",
            static_cast<unsigned long>(startError));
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

std::string ChildStatusText(int status) {
  if (status == ChildTimedOut) return "timed out and killed";
  if (status < 0) return "not run (status " + std::to_string(status) + ")";
  const char* name = nullptr;
  switch (status - SignalExitBase) {
    case SignalIllegal:
      name = "SIGILL";
      break;
    case SignalTrap:
      name = "SIGTRAP";
      break;
    case SignalBus:
      name = "SIGBUS";
      break;
    case SignalArithmetic:
      name = "SIGFPE";
      break;
    case SignalSegmentation:
      name = "SIGSEGV";
      break;
  }
  if (name != nullptr)
    return "killed by " + std::string(name) + " (status " + std::to_string(status) + ")";
  return "exit code " + std::to_string(status);
}

}  // namespace platform::testing
