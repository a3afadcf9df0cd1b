// The monotonic clock and the hardware cycle counter (perf events, read with RDPMC).
#include <linux/perf_event.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace platform {

uint64_t MonotonicNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC_RAW, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

bool OpenCycleCounter(CycleCounter* counter, const char** whyNot) {
  perf_event_attr attributes;
  memset(&attributes, 0, sizeof attributes);
  attributes.size = sizeof attributes;
  attributes.type = PERF_TYPE_HARDWARE;
  attributes.config = PERF_COUNT_HW_CPU_CYCLES;
  attributes.exclude_kernel = 1;
  attributes.exclude_hv = 1;
  const long fd = syscall(SYS_perf_event_open, &attributes, 0, -1, -1, 0);
  if (fd < 0) {
    *whyNot = errno == ENOENT || errno == EOPNOTSUPP
                  ? "the system shows no performance-counter unit"
                  : "the system refuses to open the core-cycle counter";
    return false;
  }
  // The page stays mapped and the event open for the rest of the run: the counter is this
  // thread's only while its event exists.
  void* page = mmap(nullptr, static_cast<size_t>(sysconf(_SC_PAGESIZE)), PROT_READ, MAP_SHARED,
                    static_cast<int>(fd), 0);
  if (page == MAP_FAILED) {
    close(static_cast<int>(fd));
    *whyNot = "the system does not share the counter's page";
    return false;
  }
  const auto* shared = static_cast<const perf_event_mmap_page*>(page);
  if (!shared->cap_user_rdpmc || shared->index == 0) {
    *whyNot = "the system does not let user space read the counter";
    return false;
  }
  counter->index = shared->index - 1;
  counter->widthBits = shared->pmc_width;
  return true;
}

}  // namespace platform
