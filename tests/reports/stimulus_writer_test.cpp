#include "reports/stimulus_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>


namespace {

using Kind = StimulusSource::Kind;

// The records written as "name@time=value", separated by spaces.
std::string records(const std::vector<StimulusSource>& sources, int64_t until,
                    const std::vector<std::string>& others = {}) {
  std::ostringstream out;
  writeStimulus("t", sources, others, '0', until, out);
  std::istringstream in(out.str());
  std::string word;
  std::string header;
  in >> header >> word;
  EXPECT_EQ(header + " " + word, "STIMULUS t");
  std::string shown;
  std::string name;
  std::string time;
  std::string value;
  while (in >> word >> name >> time >> value) {
    EXPECT_EQ(word, "INPUT");
    shown += (shown.empty() ? "" : " ") + name + "@" + time + "=" + value;
  }
  return shown;
}

StimulusSource source(Kind kind, std::vector<StimulusSource::Input> inputs) {
  StimulusSource s;
  s.kind = kind;
  s.inputs = std::move(inputs);
  return s;
}

TEST(StimulusWriter, EachKindOfSource) {
  StimulusSource clock = source(Kind::CLOCK, {{"c", 0}});
  clock.period = 5;  // odd: high for 2, low for 3
  clock.firstEdge = 2;
  StimulusSource clockAtZero = clock;
  clockAtZero.firstEdge = 0;
  StimulusSource pulse = source(Kind::PULSE, {{"r", 0}});
  pulse.from = 3;
  pulse.to = 7;
  StimulusSource lowPulseFromZero = pulse;
  lowPulseFromZero.from = 0;
  lowPulseFromZero.level = '0';
  StimulusSource set = source(Kind::SET, {{"a0", 0}, {"a1", 1}, {"b", 2}});
  set.value = 6;
  set.from = 4;
  StimulusSource setX = set;
  setX.undefined = true;
  // Two bits counting up and wrapping; a[1] the high bit.
  StimulusSource count = source(Kind::COUNT, {{"a0", 0}, {"a1", 1}});
  count.period = 2;
  StimulusSource exhaustive = count;
  exhaustive.kind = Kind::EXHAUSTIVE;
  StimulusSource gray = exhaustive;
  gray.gray = true;
  const struct {
    const char* what;
    StimulusSource source;
    int64_t until;
    std::string records;
  } cases[] = {
      {"clock", clock, 12, "c@0=0 c@2=1 c@4=0 c@7=1 c@9=0 c@12=1"},
      {"clock from 0", clockAtZero, 5, "c@0=1 c@2=0 c@5=1"},
      {"pulse", pulse, 60, "r@0=0 r@3=1 r@7=0"},
      {"pulse cut by until", pulse, 6, "r@0=0 r@3=1"},
      {"active-low pulse from 0", lowPulseFromZero, 60, "r@0=0 r@7=1"},
      {"set", set, 60, "a0@4=0 a1@4=1 b@4=1"},
      {"set x", setX, 60, "a0@4=x a1@4=x b@4=x"},
      {"set after until", set, 3, ""},
      {"count wraps", count, 10, "a0@0=0 a1@0=0 a0@2=1 a0@4=0 a1@4=1 a0@6=1 a0@8=0 a1@8=0 a0@10=1"},
      {"exhaustive holds the last", exhaustive, 20, "a0@0=0 a1@0=0 a0@2=1 a0@4=0 a1@4=1 a0@6=1"},
      {"gray changes one bit", gray, 20, "a0@0=0 a1@0=0 a0@2=1 a1@4=1 a0@6=0"},
  };
  for (const auto& c : cases) EXPECT_EQ(records({c.source}, c.until), c.records) << c.what;
}

TEST(StimulusWriter, MergesByTimeInTheOrderOfTheSources) {
  StimulusSource clock = source(Kind::CLOCK, {{"c", 0}});
  clock.period = 4;
  clock.firstEdge = 2;
  StimulusSource set = source(Kind::SET, {{"c", 0}});
  set.from = 2;
  StimulusSource pulse = source(Kind::PULSE, {{"r", 0}});
  pulse.from = 2;
  pulse.to = 4;
  EXPECT_EQ(records({clock, set, pulse}, 4, {"u", "v"}),
            "u@0=0 v@0=0 c@0=0 r@0=0 c@2=1 c@2=0 r@2=1 c@4=0 r@4=0");
}

// The generator is splitmix64, the same numbers on every machine: one draw
// per input and vector, in the order of the inputs, 1 when its top bit is.
// The values below were worked out apart from this code, from splitmix64's
// published constants with seed 7 (draws 0 0, 1 1, 0 0, 0 0, 0 0, 0 1, 1 1).
TEST(StimulusWriter, RandomVectorsAreSplitmix64OfTheSeed) {
  StimulusSource random = source(Kind::RANDOM, {{"A", 1}, {"B", 0}});
  random.period = 10;
  random.seed = 7;
  EXPECT_EQ(records({random}, 60), "A@0=0 B@0=0 A@10=1 B@10=1 A@20=0 B@20=0 B@50=1 A@60=1");
}

}  // namespace
