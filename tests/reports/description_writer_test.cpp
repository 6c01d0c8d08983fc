#include "reports/description_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

#include "netlist/stimulus.h"
#include "reading/circuit_reader.h"
#include "reading/stimulus_reader.h"

namespace {

LoweredNetlist sample() {
  LoweredNetlist netlist;
  netlist.name = "half";
  netlist.inputs = {{"A", 0}, {"B", 1}};
  netlist.constants = {{"$true", 2, HIGH}, {"$false", 3, LOW}, {"$undef", 4, UNDEFINED}};
  netlist.outputs = {{"S", 5}, {"A", 0}};
  netlist.gates = {{XOR, 2, 0, 1, 5}, {NOT, 0, 2, -1, 6}, {NAND, 1, 6, 3, 7}};
  netlist.wireCount = 8;
  return netlist;
}

std::string description(const LoweredNetlist& netlist) {
  std::ostringstream out;
  writeDescription(netlist, out);
  return out.str();
}

std::string stimulus(const LoweredNetlist& netlist, int32_t period, uint64_t seed, int32_t until) {
  std::ostringstream out;
  RandomStimulusOptions options;
  options.period = period;
  options.seed = seed;
  options.until = until;
  writeRandomStimulus(netlist, options, out);
  return out.str();
}

TEST(DescriptionWriter, WritesOneStatementALine) {
  EXPECT_EQ(description(sample()),
            "CIRCUIT half\n"
            "INPUT A 0\n"
            "INPUT B 1\n"
            "INPUT $true 2\n"
            "INPUT $false 3\n"
            "INPUT $undef 4\n"
            "OUTPUT S 5\n"
            "OUTPUT A 0\n"
            "XOR 2 0 1 5\n"
            "NOT 0 2 6\n"
            "NAND 1 6 3 7\n");
}

TEST(DescriptionWriter, GatesimReadsWhatItWrites) {
  // Enough gates to pass several buffers on to the stream.
  LoweredNetlist netlist = sample();
  for (int32_t g = 0; g < 20000; ++g) netlist.gates.push_back({g % 6, g % 4, 0, 1, 8 + g});
  Netlist read;
  std::ostringstream err;
  ASSERT_TRUE(parseCircuit(description(netlist), "d.txt", read, err)) << err.str();
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(read.name(), "half");
  EXPECT_EQ(read.inputs(),
            (NameMap{{"$false", 3}, {"$true", 2}, {"$undef", 4}, {"A", 0}, {"B", 1}}));
  EXPECT_EQ(read.outputs(), (NameMap{{"A", 0}, {"S", 5}}));
  ASSERT_EQ(read.gates().size(), netlist.gates.size());
  for (size_t g = 0; g < netlist.gates.size(); ++g) EXPECT_EQ(read.gates()[g], netlist.gates[g]);
}

TEST(DescriptionWriter, WritesRandomVectorsAtEveryPeriod) {
  const LoweredNetlist netlist = sample();
  const std::string text = stimulus(netlist, 7, 3, 20);
  Netlist circuit;
  std::ostringstream err;
  ASSERT_TRUE(parseCircuit(description(netlist), "d.txt", circuit, err));
  Stimulus events;
  ASSERT_TRUE(parseStimulus(text, "d_v.txt", circuit, events, err)) << err.str();
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(text.substr(0, text.find('\n')), "STIMULUS half");
  // The constants at time 0, then A and B at 0, 7 and 14.
  ASSERT_EQ(events.size(), 3u + 2 * 3);
  EXPECT_EQ(events[0], (StimulusEvent{0, HIGH, 2}));
  EXPECT_EQ(events[1], (StimulusEvent{0, LOW, 3}));
  EXPECT_EQ(events[2], (StimulusEvent{0, UNDEFINED, 4}));
  for (size_t i = 3; i < events.size(); ++i) {
    EXPECT_EQ(events[i].time, static_cast<int32_t>((i - 3) / 2 * 7));
    EXPECT_EQ(events[i].wire, static_cast<int32_t>((i - 3) % 2));
    EXPECT_TRUE(events[i].value == LOW || events[i].value == HIGH);
  }
  EXPECT_EQ(stimulus(netlist, 7, 3, 20), text);
  // A vector at the end time too.
  const std::string longer = stimulus(netlist, 7, 3, 21);
  ASSERT_EQ(longer.substr(0, text.size()), text);
  const std::string added = longer.substr(text.size());
  ASSERT_EQ(added.size(), 26u) << added;
  EXPECT_EQ(added.substr(0, 11), "INPUT A 21 ");
  EXPECT_EQ(added.substr(13, 11), "INPUT B 21 ");
}

TEST(DescriptionWriter, ClocksTheClocksAndPutsVectorsAfterTheirEdges) {
  LoweredNetlist netlist = sample();
  netlist.inputs.push_back({"clk", 9});
  RandomStimulusOptions options;
  options.period = 10;
  options.seed = 3;
  options.until = 27;
  options.clocks = {9};
  options.firstEdge = 5;
  options.base = 5;
  options.offsets = {2, 6};
  std::ostringstream out;
  writeRandomStimulus(netlist, options, out);
  std::string times;
  std::istringstream lines(out.str());
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string input;
    std::string name;
    std::string time;
    std::string value;
    fields >> input >> name >> time >> value;
    if (name[0] == '$') continue;
    times += name + "@" + time + (name == "clk" ? "=" + value : "") + " ";
  }
  // The clock low from 0, rising at 5 and every 10, falling 5 after; the
  // vectors at 0, then A 2 and B 6 after each rising edge; at one time the
  // clock first.
  EXPECT_EQ(times,
            "clk@0=0 A@0 B@0 clk@5=1 A@7 clk@10=0 B@11 clk@15=1 A@17 clk@20=0 B@21 clk@25=1 A@27 ");
}

TEST(DescriptionWriter, SeedsGiveDifferentVectorsAndBothValues) {
  LoweredNetlist netlist;
  netlist.name = "wide";
  for (int32_t i = 0; i < 64; ++i) {
    netlist.inputs.push_back({std::string("i").append(std::to_string(i)), i});
  }
  std::set<std::string> texts;
  for (uint64_t seed = 0; seed < 4; ++seed) texts.insert(stimulus(netlist, 10, seed, 0));
  EXPECT_EQ(texts.size(), 4u);
  const std::string one = *texts.begin();
  EXPECT_NE(one.find(" 0 0\n"), std::string::npos);
  EXPECT_NE(one.find(" 0 1\n"), std::string::npos);
  // Until 0: the one vector at time 0.
  EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), 1 + 64);
}

}  // namespace
