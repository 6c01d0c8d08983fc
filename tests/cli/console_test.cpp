#include "cli/console.h"

#include <gtest/gtest.h>

namespace {

TEST(Console, AnsiOnlyOnATerminalThatWantsIt) {
  EXPECT_TRUE(console::ansiWanted(true, nullptr, "xterm"));
  EXPECT_TRUE(console::ansiWanted(true, "", nullptr));
  EXPECT_FALSE(console::ansiWanted(false, nullptr, "xterm"));
  EXPECT_FALSE(console::ansiWanted(true, "1", "xterm"));
  EXPECT_FALSE(console::ansiWanted(true, nullptr, "dumb"));
}

TEST(Console, AttributeSequences) {
  EXPECT_EQ(console::ansiSequence(console::BRIGHT_GREEN), "\x1b[92m");
  EXPECT_EQ(console::ansiSequence(console::BRIGHT_RED), "\x1b[91m");
  EXPECT_EQ(console::ansiSequence(console::LIGHT_GREY), "\x1b[0m");
  EXPECT_EQ(console::ansiSequence(-1), "\x1b[0m");
}

}  // namespace
