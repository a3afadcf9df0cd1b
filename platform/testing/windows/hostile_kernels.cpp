// Windows test services: the hostile kernels of Linux, none of which can be had here; the
// priority and processor in force.
#include <windows.h>

#include "platform/platform.h"
#include "platform/testing/testing.h"

namespace platform::testing {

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
int CurrentProcessor() {
  return static_cast<int>(GetCurrentProcessorNumber());
}
int SignalByName(const char*) {
  return 0;
}

}  // namespace platform::testing
