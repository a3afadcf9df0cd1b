// Windows: the priority class and thread priority around the runs of one test case, and Sleep(0).
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/windows/shared.h"

namespace platform {

// A raise that is refused leaves the runs at whatever priority is granted.

namespace {
bool RestoreFailureReported = false;
}  // namespace

void RaiseSchedulingPriority() {
  // Each refused step falls back to the next highest, as the system grants without privileges.
  if (!SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS))
    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
  if (!SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL))
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
}

void RestoreSchedulingPriority() {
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

void YieldTimeSlice() {
  Sleep(0);
}

}  // namespace platform
