#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

struct Parsed {
  RunOptions options;
  std::string err;
};

Parsed parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "gatesim");
  Parsed parsed;
  std::ostringstream err;
  parseArguments(static_cast<int>(arguments.size()), arguments.data(), parsed.options, err);
  parsed.err = err.str();
  return parsed;
}

TEST(Arguments, DefaultsWithoutArguments) {
  const Parsed parsed = parse({});
  EXPECT_EQ(parsed.options.usageRequested, 0);
  EXPECT_EQ(parsed.options.mode, 0);
  EXPECT_EQ(parsed.options.printFlags, 0);
  EXPECT_EQ(parsed.options.baseName, "");
  EXPECT_EQ(parsed.err, "");
}

TEST(Arguments, OnlyTheSecondCharacterCounts) {
  const Parsed parsed = parse({"/fone", "xftwo", "-m1x", "-p15", "-", "", "-uanything"});
  EXPECT_EQ(parsed.options.baseName, "two");
  EXPECT_EQ(parsed.options.mode, 1);
  EXPECT_EQ(parsed.options.printFlags, 15);
  EXPECT_EQ(parsed.options.usageRequested, 1);
  EXPECT_EQ(parsed.err, "");
}

TEST(Arguments, UnknownLettersWarnAndParsingGoesOn) {
  const Parsed parsed = parse({"-Ftest", "--f", "-f", "test", "-m2"});
  EXPECT_EQ(parsed.err,
            "Warning:  invalid argument -Ftest\n"
            "Warning:  invalid argument --f\n"
            "Warning:  invalid argument test\n");
  EXPECT_EQ(parsed.options.baseName, "");
  EXPECT_EQ(parsed.options.mode, 2);
}

TEST(Arguments, NumbersConvertAsAtoiAndSaturate) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {{"", 0},          {"abc", 0},          {" 7", 7},
               {"-3z", -3},      {"+2", 2},           {"2147483647", 2147483647},
               {"2147483648", 2147483647}, {"-99999999999999", -2147483647 - 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(saturatingAtoi(c.text), c.value) << c.text;
    const std::string mode = std::string("-m") + c.text;
    EXPECT_EQ(parse({mode.c_str()}).options.mode, c.value) << c.text;
  }
}

}  // namespace
