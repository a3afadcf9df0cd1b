// Linux: what several of the test services share. Internal to platform/testing/linux/.
#pragma once

#include <stdint.h>
#include <sys/wait.h>
#include <time.h>

namespace platform::testing {

inline int64_t NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// A child's wait status as RunInChild gives it: its exit code, or 128 + the signal that ended it.
inline int StatusOf(int waitStatus) {
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return WEXITSTATUS(waitStatus);
}

}  // namespace platform::testing
