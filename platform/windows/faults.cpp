// Windows: faults in a piece of work, caught by a vectored exception handler that resumes the
// thread at a landing place, which jumps back to the start of the work. A hang is ended by a
// watchdog thread, which suspends the work's thread and resumes it at the same landing place once
// that thread has used the processor time it was allowed.
#include <windows.h>
// After windows.h, which it needs.
#include <float.h>

#include "platform/faults.h"

namespace platform {

namespace {

struct FaultKind {
  DWORD code;
  const char* name;
  const char* meaning;
};
constexpr FaultKind FaultKinds[] = {
    {EXCEPTION_ILLEGAL_INSTRUCTION, "EXCEPTION_ILLEGAL_INSTRUCTION", "illegal instruction"},
    {EXCEPTION_PRIV_INSTRUCTION, "EXCEPTION_PRIV_INSTRUCTION", "privileged instruction"},
    {EXCEPTION_ACCESS_VIOLATION, "EXCEPTION_ACCESS_VIOLATION", "invalid memory reference"},
    {EXCEPTION_IN_PAGE_ERROR, "EXCEPTION_IN_PAGE_ERROR", "page not to be read in"},
    {EXCEPTION_DATATYPE_MISALIGNMENT, "EXCEPTION_DATATYPE_MISALIGNMENT", "misaligned data"},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED", "bounds exceeded"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "EXCEPTION_INT_DIVIDE_BY_ZERO", "integer division by zero"},
    {EXCEPTION_INT_OVERFLOW, "EXCEPTION_INT_OVERFLOW", "integer overflow"},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, "EXCEPTION_FLT_DIVIDE_BY_ZERO", "floating-point fault"},
    {EXCEPTION_FLT_INVALID_OPERATION, "EXCEPTION_FLT_INVALID_OPERATION", "floating-point fault"},
    {EXCEPTION_FLT_OVERFLOW, "EXCEPTION_FLT_OVERFLOW", "floating-point fault"},
    {EXCEPTION_FLT_UNDERFLOW, "EXCEPTION_FLT_UNDERFLOW", "floating-point fault"},
    {EXCEPTION_FLT_INEXACT_RESULT, "EXCEPTION_FLT_INEXACT_RESULT", "floating-point fault"},
    {EXCEPTION_FLT_DENORMAL_OPERAND, "EXCEPTION_FLT_DENORMAL_OPERAND", "floating-point fault"},
    {EXCEPTION_FLT_STACK_CHECK, "EXCEPTION_FLT_STACK_CHECK", "floating-point fault"},
    {EXCEPTION_BREAKPOINT, "EXCEPTION_BREAKPOINT", "breakpoint"},
    {EXCEPTION_SINGLE_STEP, "EXCEPTION_SINGLE_STEP", "single-step trap"},
};

// Saved by __builtin_setjmp: the frame, the resume address and the stack pointer. Unlike the C
// runtime's longjmp it unwinds nothing, so frames without unwind data (the routine's) are no
// obstacle.
void* Landing[5];
volatile LONG Guarding = 0;
Fault Caught;
// The landing place runs on a stack of its own for the one jump it makes: the thread's stack
// below the guarded call still holds the exception's record while the thread is resumed.
constexpr size_t LandingStackBytes = 16 * 1024;
alignas(16) unsigned char LandingStack[LandingStackBytes];
constexpr DWORD DirectionFlag = 0x400, AlignmentCheckFlag = 0x40000;

[[noreturn]] void LandAfterFault() {
  __builtin_longjmp(Landing, 1);
}

// Resumed at the landing place, as if called there, with the flags a call expects.
void ResumeAtLanding(CONTEXT* context) {
  const uintptr_t stack =
      (reinterpret_cast<uintptr_t>(LandingStack + LandingStackBytes) & ~uintptr_t{15}) -
      sizeof(void*);
  context->EFlags &= ~(DirectionFlag | AlignmentCheckFlag);
#if defined(_M_X64) || defined(__x86_64__)
  context->Rsp = stack;
  context->Rip = reinterpret_cast<DWORD64>(LandAfterFault);
#else
  context->Esp = static_cast<DWORD>(stack);
  context->Eip = reinterpret_cast<DWORD>(LandAfterFault);
#endif
}

uintptr_t InstructionOf(const CONTEXT& context) {
#if defined(_M_X64) || defined(__x86_64__)
  return static_cast<uintptr_t>(context.Rip);
#else
  return static_cast<uintptr_t>(context.Eip);
#endif
}

FaultAccess AccessOf(ULONG_PTR how) {
  switch (how) {
    case 0:
      return FaultAccess::Read;
    case 1:
      return FaultAccess::Write;
    case 8:
      return FaultAccess::Execute;
    default:
      return FaultAccess::Unknown;
  }
}

// The watchdog: a thread that waits for the deadline the work set, or for a new one. The limit
// counts the processor time the work's thread uses: at the deadline the watchdog reads it, and
// where the thread has not used its time (another thread kept it off its processor, or it was
// suspended) waits for the rest. The system counts a thread's time at its clock's ticks (15.6 ms;
// under Wine 10 ms), so the time within a tick of the limit, or a quarter of a short limit,
// counts as used.
HANDLE WatchedThread = nullptr;
HANDLE DeadlineChanged = nullptr;
// Each change of the limit makes Generation odd, then even again once the limit is whole.
volatile LONG Generation = 0;
volatile ULONGLONG Deadline = 0;          // in GetTickCount64's milliseconds; 0: none
volatile ULONGLONG ProcessorTimeEnd = 0;  // the thread's processor time, in 100 ns, at the limit
volatile ULONGLONG ProcessorTimeSlack = 0;
constexpr ULONGLONG ClockTick = 160000;  // 16 ms in 100 ns

// The thread's processor time, user and kernel, in 100 ns; false where the system cannot say.
bool ProcessorTimeOf(HANDLE thread, ULONGLONG* time) {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) return false;
  const auto value = [](const FILETIME& t) {
    return (ULONGLONG{t.dwHighDateTime} << 32) | t.dwLowDateTime;
  };
  *time = value(kernel) + value(user);
  return true;
}

// Milliseconds of processor time the watched thread has left, 0 when it has used its limit.
ULONGLONG ProcessorTimeLeft() {
  ULONGLONG used = 0;
  if (ProcessorTimeEnd == 0 || !ProcessorTimeOf(WatchedThread, &used)) return 0;
  if (used + ProcessorTimeSlack >= ProcessorTimeEnd) return 0;
  return (ProcessorTimeEnd - used + 9999) / 10000;
}

DWORD WINAPI Watch(void*) {
  LONG seen = -1;
  ULONGLONG until = 0;  // this generation's deadline, put off while the thread has time left
  for (;;) {
    const LONG generation = Generation;
    if (generation & 1) {  // the limit is being changed: its end is at hand
      WaitForSingleObject(DeadlineChanged, 1);
      continue;
    }
    if (generation != seen) {
      seen = generation;
      until = Deadline;
    }
    DWORD wait = INFINITE;
    if (until != 0) {
      const ULONGLONG now = GetTickCount64();
      wait = until > now ? static_cast<DWORD>(until - now) : 0;
    }
    if (WaitForSingleObject(DeadlineChanged, wait) != WAIT_TIMEOUT || until == 0) continue;
    SuspendThread(WatchedThread);
    const bool current = Guarding && Generation == generation;
    const ULONGLONG left = current ? ProcessorTimeLeft() : 0;
    if (left != 0) {
      ResumeThread(WatchedThread);
      until = GetTickCount64() + left;
      continue;
    }
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    if (current && GetThreadContext(WatchedThread, &context)) {
      Guarding = 0;
      Caught = {"hang",
                "the time allowed ran out",
                InstructionOf(context),
                0,
                false,
                FaultAccess::Unknown,
                true};
      ResumeAtLanding(&context);
      SetThreadContext(WatchedThread, &context);
    }
    until = 0;
    ResumeThread(WatchedThread);
  }
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* record = exception->ExceptionRecord;
  const FaultKind* kind = nullptr;
  for (const FaultKind& k : FaultKinds)
    if (k.code == record->ExceptionCode) kind = &k;
  if (!Guarding || kind == nullptr) return EXCEPTION_CONTINUE_SEARCH;
  Guarding = 0;
  // A memory fault names the address it could not reach second (the first says how).
  const bool memory = (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION ||
                       record->ExceptionCode == EXCEPTION_IN_PAGE_ERROR) &&
                      record->NumberParameters >= 2;
  Caught = {kind->name,
            kind->meaning,
            reinterpret_cast<uintptr_t>(record->ExceptionAddress),
            memory ? static_cast<uintptr_t>(record->ExceptionInformation[1]) : 0,
            memory,
            memory ? AccessOf(record->ExceptionInformation[0]) : FaultAccess::Unknown,
            false};
  ResumeAtLanding(exception->ContextRecord);
  return EXCEPTION_CONTINUE_EXECUTION;
}

// Keeps the guarded call's frame apart from the caller's, so that __builtin_setjmp sees one
// frame of its own.
__attribute__((noinline)) bool RunGuarded(void (*work)(void*), void* context) {
  if (__builtin_setjmp(Landing) != 0) return false;
  Guarding = 1;
  work(context);
  Guarding = 0;
  return true;
}

}  // namespace

bool RunCatchingFaults(void (*work)(void*), void* context, Fault* fault) {
  // First in line, ahead of any handler installed earlier.
  void* handler = AddVectoredExceptionHandler(1, OnException);
  const unsigned int floatingPoint = _controlfp(0, 0);
  const bool returned = RunGuarded(work, context);
  if (!returned) {
    _controlfp(floatingPoint, _MCW_DN | _MCW_EM | _MCW_RC);
    *fault = Caught;
  }
  LimitGuardedTime(0);
  if (handler != nullptr) RemoveVectoredExceptionHandler(handler);
  return returned;
}

void LimitGuardedTime(uint64_t nanoseconds) {
  if (nanoseconds == 0 && Deadline == 0) return;
  if (DeadlineChanged == nullptr) {  // the watchdog, started at the first limit
    DuplicateHandle(
        GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &WatchedThread,
        THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_SET_CONTEXT | THREAD_QUERY_INFORMATION,
        FALSE, 0);
    DeadlineChanged = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (WatchedThread == nullptr || DeadlineChanged == nullptr) return;  // no watchdog to be had
    const HANDLE watchdog = CreateThread(nullptr, 64 * 1024, Watch, nullptr, 0, nullptr);
    if (watchdog == nullptr) return;
    // Above the work's priority, which may be real-time, so that a hang cannot starve it.
    SetThreadPriority(watchdog, THREAD_PRIORITY_TIME_CRITICAL);
    CloseHandle(watchdog);
  }
  const ULONGLONG milliseconds = (nanoseconds + 999999) / 1000000;
  InterlockedIncrement(&Generation);
  ULONGLONG used = 0;
  const ULONGLONG allowed = (nanoseconds + 99) / 100;
  ProcessorTimeEnd =
      nanoseconds != 0 && ProcessorTimeOf(GetCurrentThread(), &used) ? used + allowed : 0;
  ProcessorTimeSlack = allowed / 4 < ClockTick ? allowed / 4 : ClockTick;
  Deadline = nanoseconds == 0 ? 0 : GetTickCount64() + milliseconds;
  InterlockedIncrement(&Generation);
  SetEvent(DeadlineChanged);
}

}  // namespace platform
