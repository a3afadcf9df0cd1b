// Linux: the scheduling priority and the processor around the runs of one test case.
#include <errno.h>
#include <sched.h>
#include <string.h>
#include <sys/resource.h>

#include <string>

#include "platform/platform.h"

namespace platform {

namespace {
// Records the calling thread's policy, niceness and processor affinity in the shared Saved, raises
// the priority and pins the thread to the processor it is on, then undoes this after the runs.
// Between the raise and the restore, the thread can be moved in turn over the processors of the
// recorded affinity. A raise must be paired with a restore: a second raise first would record the
// raised settings as the ones to return to.
struct SavedScheduling {
  bool raised = false;
  bool known = false;  // the settings before the raise could be read
  int policy = SCHED_OTHER;
  sched_param param{};
  int nice = 0;
  bool pinned = false;
  bool affinityKnown = false;
  cpu_set_t affinity;
};
SavedScheduling Saved;
bool RestoreFailureReported = false;

bool PinTo(int cpu) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  return sched_setaffinity(0, sizeof one, &one) == 0;
}
}  // namespace

void RaiseSchedulingPriority() {
  Saved.raised = true;
  Saved.policy = sched_getscheduler(0);
  const bool policyKnown = Saved.policy >= 0 && sched_getparam(0, &Saved.param) == 0;
  errno = 0;
  Saved.nice = getpriority(PRIO_PROCESS, 0);
  // -1 is also a valid niceness, so only errno, cleared before the call, tells it from a failure.
  Saved.known = policyKnown && !(Saved.nice == -1 && errno != 0);

  // Real-time FIFO at the top priority where permitted, else the strongest niceness permitted.
  sched_param top{};
  top.sched_priority = sched_get_priority_max(SCHED_FIFO);
  if (sched_setscheduler(0, SCHED_FIFO, &top) != 0 && Saved.known) {
    // Strongest first, ending before the present niceness so it is never weakened: if -5 is the
    // limit, -20 to -6 fail and -5 stays.
    for (int nice = -20; nice < Saved.nice; ++nice)
      if (setpriority(PRIO_PROCESS, 0, nice) == 0) break;
  }

  // Keep the runs of one test case on one processor.
  Saved.pinned = false;
  Saved.affinityKnown = sched_getaffinity(0, sizeof Saved.affinity, &Saved.affinity) == 0;
  const int current = sched_getcpu();
  if (current >= 0 && Saved.affinityKnown) Saved.pinned = PinTo(current);
}

int MoveToProcessorInTurn(uint32_t turn) {
  if (!Saved.raised || !Saved.affinityKnown) return -1;
  const int count = CPU_COUNT(&Saved.affinity);
  if (count <= 0) return -1;
  int left = static_cast<int>(turn % static_cast<uint32_t>(count));
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    // left drops only on processors in the mask: with 2, 3 and 6 allowed, turn 5 gives 5 % 3 = 2,
    // which passes over 2 and 3 and picks 6.
    if (!CPU_ISSET(cpu, &Saved.affinity) || left-- != 0) continue;
    if (!PinTo(cpu)) return -1;
    Saved.pinned = true;
    return cpu;
  }
  return -1;
}

uint32_t ProcessorsInTurn() {
  // While raised, the thread's own mask may hold just the pinned processor, so the recorded one is
  // counted.
  if (Saved.raised)
    return Saved.affinityKnown ? static_cast<uint32_t>(CPU_COUNT(&Saved.affinity)) : 1;
  cpu_set_t now;
  if (sched_getaffinity(0, sizeof now, &now) != 0) return 1;
  return static_cast<uint32_t>(CPU_COUNT(&now));
}

void RestoreSchedulingPriority() {
  if (!Saved.raised) return;
  Saved.raised = false;
  const char* refused = nullptr;
  int error = 0;
  // Keeps the first failure only; errno is read before a later call can change it.
  const auto check = [&](bool done, const char* what) {
    if (!done && refused == nullptr) {
      refused = what;
      error = errno;
    }
  };
  if (Saved.pinned)
    check(sched_setaffinity(0, sizeof Saved.affinity, &Saved.affinity) == 0, "sched_setaffinity");
  if (!Saved.known) {
    // No system call failed here, so a zero error leaves strerror text out of the message.
    errno = 0;
    check(false, "reading the settings before the raise");
  } else {
    check(sched_setscheduler(0, Saved.policy, &Saved.param) == 0, "sched_setscheduler");
    check(setpriority(PRIO_PROCESS, 0, Saved.nice) == 0, "setpriority");
  }
  if (refused == nullptr) return;

  // Staying at real-time priority would starve the rest of the system for the rest of the run.
  sched_param normal{};
  const bool dropped = sched_setscheduler(0, SCHED_OTHER, &normal) == 0;
  const int dropError = errno;
  if (!Saved.known || setpriority(PRIO_PROCESS, 0, Saved.nice) != 0)
    setpriority(PRIO_PROCESS, 0, 0);
  // The drop above is tried at each failed restore, but reported once per process.
  if (RestoreFailureReported) return;
  RestoreFailureReported = true;
  std::string reason =
      std::string(refused) + (error != 0 ? ": " : "") + (error != 0 ? strerror(error) : "");
  reason += dropped
                ? "; dropped to normal priority"
                : std::string("; cannot drop to normal priority either: ") + strerror(dropError);
  ReportProblem("cannot restore the scheduling priority", reason.c_str());
}

void YieldTimeSlice() {
  sched_yield();
}

}  // namespace platform
