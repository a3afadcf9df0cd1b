// The processor in turn, which the precise rounds move over.
#include <gtest/gtest.h>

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
