// The time limit of a guarded work counts the processor time its thread uses: a work held off the
// processor from outside (the process stopped, or the thread suspended) for longer than its limit
// has not hung, and a work that spins is a hang once it has used its limit, held or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "platform/faults.h"
#include "platform/platform.h"
#include "platform/testing/testing.h"

namespace {

constexpr uint64_t GuardMs = 1000000;

struct Spin {
  uint64_t limitNs;
  // Returns once it finds this much time passed between two of its readings of the clock: it was
  // held. Spinning on after the hold until some time has passed would count processor time the
  // hold's start, late on a busy machine, has no part in. 0: never returns.
  uint64_t returnAfterGapNs;
};

void SpinGuarded(void* context) {
  const auto* s = static_cast<const Spin*>(context);
  platform::LimitGuardedTime(s->limitNs);
  for (uint64_t last = platform::MonotonicNanoseconds();;) {
    const uint64_t now = platform::MonotonicNanoseconds();
    if (s->returnAfterGapNs != 0 && now - last >= s->returnAfterGapNs) return;
    last = now;
  }
}

struct HoldCase {
  const char* what;
  uint64_t limitNs;
  uint64_t returnAfterGapNs;  // 0: spins for ever
  int holdAfterMs;
  int holdForMs;  // 0: not held
};

// A thread's processor time is read at the system's clock ticks on Windows (15.6 ms; 10 ms under
// Wine), and within a quarter of a short limit counts as used.
uint64_t CountedAsUsed(uint64_t limitNs) {
  return limitNs - std::min<uint64_t>(limitNs / 4, 16 * GuardMs);
}

TEST(GuardedTime, CountsTheProcessorTimeOfTheWorksThread) {
  const HoldCase cases[] = {
      // Returns after its hold of 0.7 s, with about 50 ms of processor time.
      {"a call held for longer than its limit", 300 * GuardMs, 500 * GuardMs, 50, 700},
      {"a spin", 100 * GuardMs, 0, 0, 0},
      // Its limit runs out after the hold, not during it.
      {"a spin held for longer than its limit", 200 * GuardMs, 0, 50, 600},
  };
  for (const HoldCase& c : cases) {
    SCOPED_TRACE(c.what);
    Spin spin{c.limitNs, c.returnAfterGapNs};
    platform::testing::Hold hold;
    if (c.holdForMs != 0) {
      ASSERT_TRUE(platform::testing::HoldFromOutside(c.holdAfterMs, c.holdForMs, &hold));
    }
    const uint64_t start = platform::MonotonicNanoseconds();
    const uint64_t processorStart = platform::testing::ThreadProcessorNanoseconds();
    platform::Fault fault{};
    const bool returned = platform::RunCatchingFaults(SpinGuarded, &spin, &fault);
    const uint64_t processorUsed = platform::testing::ThreadProcessorNanoseconds() - processorStart;
    const uint64_t elapsed = platform::MonotonicNanoseconds() - start;
    platform::testing::EndHold(&hold);
    if (c.holdForMs != 0) {
      EXPECT_GE(elapsed - std::min(elapsed, processorUsed), uint64_t(c.holdForMs) * GuardMs * 3 / 4)
          << "the hold never came";
    }
    if (c.returnAfterGapNs != 0) {
      EXPECT_TRUE(returned) << "stopped as a hang after " << processorUsed / GuardMs
                            << " ms of processor time, under a limit of " << c.limitNs / GuardMs
                            << " ms";
      continue;
    }
    ASSERT_FALSE(returned);
    EXPECT_TRUE(fault.hang);
    EXPECT_GE(processorUsed, CountedAsUsed(c.limitNs))
        << "stopped as a hang before it used its limit of processor time";
  }
}

}  // namespace
