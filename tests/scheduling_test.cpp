// The processor in turn, which the precise rounds move over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "platform/platform.h"
#include "platform/testing/testing.h"

// Records where each turn puts the thread while its priority is raised, then checks after the
// restore that it ran there, that the turns repeat and that one cycle visits distinct processors.
TEST(ProcessorInTurn, EachTurnKeepsTheThreadOnTheNextProcessorAndTheRestoreLetsItGo) {
  const uint32_t count = platform::ProcessorsInTurn();
  ASSERT_GE(count, 1u);
  EXPECT_EQ(platform::MoveToProcessorInTurn(0), -1) << "moved while not raised";

  // Kept for judging after the restore: a failing ASSERT returns from the test at once and would
  // skip it.
  std::vector<int> moved, ranOn;
  platform::RaiseSchedulingPriority();
  EXPECT_EQ(platform::ProcessorsInTurn(), count) << "the raise itself narrowed the turns";
  for (uint32_t turn = 0; turn < 2 * count + 1; ++turn) {
    moved.push_back(platform::MoveToProcessorInTurn(turn));
    ranOn.push_back(platform::testing::CurrentProcessor());
  }
  platform::RestoreSchedulingPriority();
  EXPECT_EQ(platform::ProcessorsInTurn(), count) << "the restore left the thread on one processor";

  for (uint32_t turn = 0; turn < moved.size(); ++turn) {
    ASSERT_GE(moved[turn], 0) << "turn " << turn;
    EXPECT_EQ(ranOn[turn], moved[turn]) << "turn " << turn;
    // With a count of 4 there are 9 turns, and turns 4 to 8 must match turns 0 to 4.
    if (turn >= count) {
      EXPECT_EQ(moved[turn], moved[turn - count]) << "turn " << turn;
    }
  }
  EXPECT_EQ(std::set<int>(moved.begin(), moved.begin() + count).size(), count)
      << "the first turns did not go over every processor";
}

// A processor another program's real-time thread holds is left out of the turns, and comes back
// once it is let go; the turns then go over the others only. Other programs (other tests' precise
// runs) may hold a processor for a while too.
TEST(HeldProcessor, IsLeftOutOfTheTurnsUntilTheNextLook) {
  const uint32_t count = platform::ProcessorsInTurn();
  if (count < 2) GTEST_SKIP() << "one processor: none to leave out";
  std::vector<int> processors;
  platform::RaiseSchedulingPriority();
  for (uint32_t turn = 0; turn < count; ++turn)
    processors.push_back(platform::MoveToProcessorInTurn(turn));
  platform::RestoreSchedulingPriority();
  ASSERT_GE(processors.back(), 0);
  // Not the one this thread runs on, which must go on running.
  const int current = platform::testing::CurrentProcessor();
  const int spun = processors.back() != current ? processors.back() : processors.front();

  platform::testing::Hold spinner;
  if (!platform::testing::SpinOnProcessorAtRealTime(spun, &spinner))
    GTEST_SKIP() << "no real-time priority to be had here";
  bool told = false;
  const std::vector<int> held = platform::LeaveOutHeldProcessors(&told);
  platform::testing::EndSpin(&spinner);
  EXPECT_TRUE(told);
  EXPECT_EQ(std::count(held.begin(), held.end(), spun), 1) << "processor " << spun;
  EXPECT_TRUE(std::is_sorted(held.begin(), held.end()));
  EXPECT_EQ(platform::ProcessorsInTurn(), count - held.size());
  // The turns are taken after the spinner is gone: on its processor they would stall.
  platform::RaiseSchedulingPriority();
  std::set<int> turns;
  for (uint32_t turn = 0; turn < count; ++turn)
    turns.insert(platform::MoveToProcessorInTurn(turn));
  platform::RestoreSchedulingPriority();
  for (const int cpu : held)
    EXPECT_EQ(turns.count(cpu), 0u) << "processor " << cpu;
  EXPECT_EQ(turns.size(), count - held.size());

  const std::vector<int> after = platform::LeaveOutHeldProcessors(&told);
  EXPECT_EQ(std::count(after.begin(), after.end(), spun), 0) << "processor " << spun;
  EXPECT_EQ(platform::ProcessorsInTurn(), count - after.size());
}
