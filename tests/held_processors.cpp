// Processors another real-time thread holds are left out of the tests' reach before any test
// runs. The precise rounds and the processor-in-turn test move a thread at the top real-time
// priority onto each processor in turn; on a processor held by a thread of that priority it would
// never run again, not even to die of ctest's kill, and the entry would stall until the other
// thread let go.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A probe at real-time priority runs at once where nothing of its priority holds the processor;
// refused that priority, it still gets a share of a held one within this.
constexpr int64_t DeadlineNs = 1'000'000'000;

int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

struct Probe {
  int cpu;
  pid_t pid;
  int answer;  // read end; a byte once the probe ran on its processor
};

// A child at the priority the raise asks for, moved onto `cpu`: it writes one byte once it runs
// there. It keeps no descriptor of the test's but its pipe, so that one that never runs holds
// none of ctest's output pipes open.
bool StartProbe(int cpu, Probe* probe) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) {
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  if (pid == 0) {
    close_range(0, static_cast<unsigned>(ends[1]) - 1, 0);
    close_range(static_cast<unsigned>(ends[1]) + 1, ~0U, 0);
    sched_param top{};
    top.sched_priority = sched_get_priority_max(SCHED_FIFO);
    sched_setscheduler(0, SCHED_FIFO, &top);  // refused, it runs at the priority it has
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
    const char ran = 1;
    [[maybe_unused]] const ssize_t written = write(ends[1], &ran, 1);
    _exit(0);
  }
  close(ends[1]);
  *probe = {cpu, pid, ends[0]};
  return true;
}

// The processors this process may use on which a thread at the top real-time priority did not
// run within the deadline. Their probes are killed and left unreaped: each dies as soon as its
// processor lets it run.
std::vector<int> HeldProcessors(const cpu_set_t& allowed) {
  std::vector<Probe> waiting;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    Probe probe{};
    if (CPU_ISSET(cpu, &allowed) && StartProbe(cpu, &probe)) waiting.push_back(probe);
  }
  const int64_t deadline = MonotonicNs() + DeadlineNs;
  std::vector<Probe> answered;
  while (!waiting.empty()) {
    const int64_t left = deadline - MonotonicNs();
    if (left <= 0) break;
    std::vector<pollfd> fds;
    for (const Probe& probe : waiting)
      fds.push_back({probe.answer, POLLIN, 0});
    const int ready = poll(fds.data(), fds.size(), static_cast<int>(left / 1'000'000) + 1);
    if (ready < 0 && errno != EINTR) break;
    std::vector<Probe> still;
    for (size_t i = 0; i < waiting.size(); ++i)
      (fds[i].revents != 0 ? answered : still).push_back(waiting[i]);
    waiting.swap(still);
  }
  for (const Probe& probe : answered) {
    close(probe.answer);
    waitpid(probe.pid, nullptr, 0);  // it ran, so it ends at once
  }
  std::vector<int> held;
  for (const Probe& probe : waiting) {
    kill(probe.pid, SIGKILL);
    close(probe.answer);
    held.push_back(probe.cpu);
  }
  return held;
}

class HeldProcessorsLeftOut : public ::testing::Environment {
 public:
  void SetUp() override {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    const std::vector<int> held = HeldProcessors(allowed);
    if (held.empty() || held.size() == static_cast<size_t>(CPU_COUNT(&allowed))) return;
    std::string named;
    for (const int cpu : held) {
      CPU_CLR(cpu, &allowed);
      named += (named.empty() ? "" : ", ") + std::to_string(cpu);
    }
    if (sched_setaffinity(0, sizeof allowed, &allowed) != 0) return;
    std::fprintf(stderr, "processor %s held by another real-time thread: the tests leave it out\n",
                 named.c_str());
  }
};

[[maybe_unused]] ::testing::Environment* const Registered =
    ::testing::AddGlobalTestEnvironment(new HeldProcessorsLeftOut);

}  // namespace
#endif
