// Linux: the scheduling priority and the processor around the runs of one test case, and the
// processors another real-time thread holds.
#include <dirent.h>
#include <errno.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

namespace {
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
cpu_set_t LeftOut;  // processors held by another real-time thread at the last look

// The processors of `from` the turns go over.
cpu_set_t InTurn(const cpu_set_t& from) {
  cpu_set_t turns;
  CPU_ZERO(&turns);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &from) && !CPU_ISSET(cpu, &LeftOut)) CPU_SET(cpu, &turns);
  return turns;
}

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
  Saved.known = policyKnown && !(Saved.nice == -1 && errno != 0);
  Saved.pinned = false;
  Saved.affinityKnown = sched_getaffinity(0, sizeof Saved.affinity, &Saved.affinity) == 0;
  // Off a processor another real-time thread holds before the raise: the system may run this
  // thread there now and then, and raised, it would wait there behind the other for good.
  if (Saved.affinityKnown && CPU_COUNT(&LeftOut) != 0) {
    const cpu_set_t turns = InTurn(Saved.affinity);
    if (CPU_COUNT(&turns) != 0) Saved.pinned = sched_setaffinity(0, sizeof turns, &turns) == 0;
  }

  // Real-time FIFO at the top priority where permitted, else the strongest niceness permitted.
  sched_param top{};
  top.sched_priority = sched_get_priority_max(SCHED_FIFO);
  if (sched_setscheduler(0, SCHED_FIFO, &top) != 0 && Saved.known) {
    for (int nice = -20; nice < Saved.nice; ++nice)
      if (setpriority(PRIO_PROCESS, 0, nice) == 0) break;
  }

  // Keep the runs of one test case on one processor.
  const int current = sched_getcpu();
  if (current >= 0 && Saved.affinityKnown) Saved.pinned = PinTo(current) || Saved.pinned;
}

int MoveToProcessorInTurn(uint32_t turn) {
  if (!Saved.raised || !Saved.affinityKnown) return -1;
  const cpu_set_t turns = InTurn(Saved.affinity);
  const int count = CPU_COUNT(&turns);
  if (count <= 0) return -1;
  int left = static_cast<int>(turn % static_cast<uint32_t>(count));
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &turns) || left-- != 0) continue;
    if (!PinTo(cpu)) return -1;
    Saved.pinned = true;
    return cpu;
  }
  return -1;
}

uint32_t ProcessorsInTurn() {
  cpu_set_t turns;
  if (Saved.raised) {
    if (!Saved.affinityKnown) return 1;
    turns = InTurn(Saved.affinity);
  } else {
    cpu_set_t now;
    if (sched_getaffinity(0, sizeof now, &now) != 0) return 1;
    turns = InTurn(now);
  }
  const int count = CPU_COUNT(&turns);
  return count > 0 ? static_cast<uint32_t>(count) : 1;
}

namespace {

constexpr uint64_t LookNs = 30000000;
constexpr int PolicyFifo = 1, PolicyRoundRobin = 2, PolicyDeadline = 6;

struct RealTimeThread {
  std::string task;  // /proc/PID/task/TID
  int processor;
  uint64_t ranNs;
};

uint64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000 + static_cast<uint64_t>(now.tv_nsec);
}

// Reads a thread of a real-time policy: the processor it last ran on and its time on processors.
// False for any other thread, or one gone meanwhile.
bool ReadRealTimeThread(const std::string& task, RealTimeThread* thread) {
  char text[1024];
  FILE* stat = fopen((task + "/stat").c_str(), "re");
  if (stat == nullptr) return false;
  const size_t read = fread(text, 1, sizeof text - 1, stat);
  fclose(stat);
  text[read] = 0;
  // The fields after the name, which may hold spaces and parentheses: field 3 on.
  const char* at = strrchr(text, ')');
  if (at == nullptr) return false;
  long long fields[42] = {};
  int field = 3;
  for (at += 2; *at != 0 && field < 42; ++field) {
    fields[field] = strtoll(at, nullptr, 10);
    while (*at != 0 && *at != ' ')
      ++at;
    while (*at == ' ')
      ++at;
  }
  if (field < 42) return false;
  const long long policy = fields[41];
  if (policy != PolicyFifo && policy != PolicyRoundRobin && policy != PolicyDeadline) return false;
  thread->task = task;
  thread->processor = static_cast<int>(fields[39]);
  // Its time on processors in nanoseconds where the system keeps it so, else in clock ticks.
  unsigned long long ranNs = 0;
  FILE* schedstat = fopen((task + "/schedstat").c_str(), "re");
  const bool inNs = schedstat != nullptr && fscanf(schedstat, "%llu", &ranNs) == 1;
  if (schedstat != nullptr) fclose(schedstat);
  const long tick = sysconf(_SC_CLK_TCK);
  thread->ranNs = inNs ? ranNs
                       : static_cast<uint64_t>(fields[14] + fields[15]) *
                             (1000000000 / static_cast<uint64_t>(tick > 0 ? tick : 100));
  return true;
}

// Every thread of a real-time policy outside this process; false where /proc cannot be read.
bool RealTimeThreads(std::vector<RealTimeThread>* threads) {
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return false;
  const long own = getpid();
  while (const dirent* process = readdir(processes)) {
    char* end = nullptr;
    const long pid = strtol(process->d_name, &end, 10);
    if (*end != 0 || pid <= 0 || pid == own) continue;
    const std::string tasks = std::string("/proc/") + process->d_name + "/task";
    DIR* each = opendir(tasks.c_str());
    if (each == nullptr) continue;  // gone meanwhile
    while (const dirent* task = readdir(each)) {
      if (task->d_name[0] < '0' || task->d_name[0] > '9') continue;
      RealTimeThread thread;
      if (ReadRealTimeThread(tasks + "/" + task->d_name, &thread)) threads->push_back(thread);
    }
    closedir(each);
  }
  closedir(processes);
  return true;
}

}  // namespace

std::vector<int> LeaveOutHeldProcessors(bool* told) {
  CPU_ZERO(&LeftOut);
  std::vector<int> held;
  std::vector<RealTimeThread> threads;
  *told = RealTimeThreads(&threads);
  cpu_set_t allowed;
  if (!*told || threads.empty() || sched_getaffinity(0, sizeof allowed, &allowed) != 0) return held;
  // Most real-time threads (the kernel's own among them) sleep; one that ran for most of the look
  // holds its processor.
  const uint64_t start = NowNs();
  timespec pause{0, static_cast<long>(LookNs)};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
  const uint64_t looked = NowNs() - start;
  cpu_set_t holding;
  CPU_ZERO(&holding);
  for (const RealTimeThread& before : threads) {
    RealTimeThread after;
    if (!ReadRealTimeThread(before.task, &after) || after.processor != before.processor) continue;
    if (after.processor < 0 || after.processor >= CPU_SETSIZE) continue;
    if (after.ranNs - before.ranNs >= looked / 2) CPU_SET(after.processor, &holding);
  }
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed) && CPU_ISSET(cpu, &holding)) held.push_back(cpu);
  // Where every processor is held there is nowhere better to go.
  if (held.size() == static_cast<size_t>(CPU_COUNT(&allowed))) held.clear();
  for (const int cpu : held)
    CPU_SET(cpu, &LeftOut);
  return held;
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
