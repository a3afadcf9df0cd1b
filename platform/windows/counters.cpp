// The monotonic clock (the performance counter) and the hardware cycle counter, which Windows
// keeps from user space.
#include <windows.h>

#include "platform/platform.h"

namespace platform {

uint64_t MonotonicNanoseconds() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  const uint64_t ticks = static_cast<uint64_t>(now.QuadPart);
  const uint64_t perSecond = static_cast<uint64_t>(frequency.QuadPart);
  return ticks / perSecond * 1000000000u + ticks % perSecond * 1000000000u / perSecond;
}

bool OpenCycleCounter(CycleCounter*, const char** whyNot) {
  *whyNot = "Windows does not let user space read the core-cycle counter";
  return false;
}

}  // namespace platform
