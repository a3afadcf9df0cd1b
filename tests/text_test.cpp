#include "text/text.h"
#include <gtest/gtest.h>
TEST(TextLength, Empty) {
  EXPECT_EQ(TextLength(""), 0u);
}
