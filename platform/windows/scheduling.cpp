// Windows: the priority class and thread priority around the runs of one test case, the
// processor in turn, the processors another real-time thread holds, and Sleep(0).
#include <windows.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/windows/shared.h"

namespace platform {

// A raise that is refused leaves the runs at whatever priority is granted.

namespace {
bool RestoreFailureReported = false;
bool Raised = false;
DWORD_PTR SavedThreadAffinity = 0;  // 0: the thread was not moved in this raise
DWORD_PTR LeftOut = 0;              // processors held by another real-time thread at the last look
}  // namespace

void RaiseSchedulingPriority() {
  Raised = true;
  SavedThreadAffinity = 0;
  // Each refused step falls back to the next highest, as the system grants without privileges.
  if (!SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS))
    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
  if (!SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL))
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
}

void RestoreSchedulingPriority() {
  // A thread that stays on one processor is no harm, so a refused move back is not reported.
  if (SavedThreadAffinity != 0) SetThreadAffinityMask(GetCurrentThread(), SavedThreadAffinity);
  SavedThreadAffinity = 0;
  Raised = false;
  // Normal is where the process came from, so "drop to normal" is the restore itself, tried for
  // each part even when the other was refused.
  const bool thread = SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL) != 0;
  const DWORD threadError = GetLastError();
  const bool process = SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS) != 0;
  const DWORD processError = GetLastError();
  if ((thread && process) || RestoreFailureReported) return;
  RestoreFailureReported = true;
  const std::string reason = std::string(thread ? "SetPriorityClass: " : "SetThreadPriority: ") +
                             DescribeError(thread ? processError : threadError) +
                             "; the process may run on at a raised priority";
  ReportProblem("cannot restore the scheduling priority", reason.c_str());
}

namespace {
DWORD_PTR ProcessAffinity() {
  DWORD_PTR process = 0, system = 0;
  return GetProcessAffinityMask(GetCurrentProcess(), &process, &system) ? process : 0;
}

// The processors the turns go over.
DWORD_PTR InTurn() {
  const DWORD_PTR allowed = ProcessAffinity();
  return (allowed & ~LeftOut) != 0 ? allowed & ~LeftOut : allowed;
}

constexpr DWORD LookMs = 250;

DWORD WINAPI Answer(void* ran) {
  InterlockedExchange(static_cast<volatile LONG*>(ran), 1);
  return 0;
}
}  // namespace

int MoveToProcessorInTurn(uint32_t turn) {
  const DWORD_PTR allowed = InTurn();
  const uint32_t count = static_cast<uint32_t>(__builtin_popcountll(allowed));
  if (!Raised || count == 0) return -1;
  uint32_t left = turn % count;
  for (int cpu = 0; cpu < static_cast<int>(8 * sizeof allowed); ++cpu) {
    const DWORD_PTR bit = DWORD_PTR{1} << cpu;
    if ((allowed & bit) == 0 || left-- != 0) continue;
    const DWORD_PTR previous = SetThreadAffinityMask(GetCurrentThread(), bit);
    if (previous == 0) return -1;
    if (SavedThreadAffinity == 0) SavedThreadAffinity = previous;
    return cpu;
  }
  return -1;
}

uint32_t ProcessorsInTurn() {
  const uint32_t count = static_cast<uint32_t>(__builtin_popcountll(InTurn()));
  return count == 0 ? 1 : count;
}

std::vector<int> LeaveOutHeldProcessors(bool* told) {
  LeftOut = 0;
  *told = false;
  std::vector<int> held;
  const DWORD_PTR allowed = ProcessAffinity();
  if (allowed == 0) return held;
  constexpr int Bits = 8 * sizeof(DWORD_PTR);
  // Each probe's flag outlives this call where its thread cannot be waited for.
  auto* ran = new volatile LONG[Bits]();
  HANDLE probes[Bits] = {};
  for (int cpu = 0; cpu < Bits; ++cpu) {
    const DWORD_PTR bit = DWORD_PTR{1} << cpu;
    if ((allowed & bit) == 0) continue;
    probes[cpu] = CreateThread(nullptr, 64 * 1024, Answer, const_cast<LONG*>(&ran[cpu]),
                               CREATE_SUSPENDED, nullptr);
    if (probes[cpu] == nullptr) continue;
    SetThreadAffinityMask(probes[cpu], bit);
    SetThreadPriority(probes[cpu], THREAD_PRIORITY_TIME_CRITICAL);
    ResumeThread(probes[cpu]);
  }
  const ULONGLONG deadline = GetTickCount64() + LookMs;
  for (int cpu = 0; cpu < Bits; ++cpu) {
    if (probes[cpu] == nullptr) continue;
    const ULONGLONG now = GetTickCount64();
    WaitForSingleObject(probes[cpu], deadline > now ? static_cast<DWORD>(deadline - now) : 0);
  }
  bool everyOneEnded = true;
  DWORD_PTR holding = 0;
  for (int cpu = 0; cpu < Bits; ++cpu) {
    if (probes[cpu] == nullptr) continue;
    *told = true;
    if (ran[cpu] == 0) {
      holding |= DWORD_PTR{1} << cpu;
      // Let it end on another processor.
      SetThreadAffinityMask(probes[cpu], allowed);
    }
    everyOneEnded = WaitForSingleObject(probes[cpu], LookMs) == WAIT_OBJECT_0 && everyOneEnded;
    CloseHandle(probes[cpu]);
  }
  if (everyOneEnded) delete[] ran;
  // Where every processor is held there is nowhere better to go.
  if (holding == allowed) holding = 0;
  LeftOut = holding;
  for (int cpu = 0; cpu < Bits; ++cpu)
    if ((holding & (DWORD_PTR{1} << cpu)) != 0) held.push_back(cpu);
  return held;
}

void YieldTimeSlice() {
  Sleep(0);
}

}  // namespace platform
