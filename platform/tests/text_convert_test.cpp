#include <gtest/gtest.h>

#include "platform/text_convert.h"

TEST(Placeholder, Builds) { EXPECT_EQ(1, 1); }
