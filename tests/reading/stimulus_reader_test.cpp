#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "reading/circuit_reader.h"
#include "reading/stimulus_reader.h"

namespace {

// A circuit with inputs a (wire 1) and b (wire 2) and output q (wire 3).
class StimulusReader : public testing::Test {
 protected:
  StimulusReader() {
    std::ostringstream ignored;
    parseCircuit("INPUT a 1 INPUT b 2 OUTPUT q 3 AND 1 1 2 3\n", "c.txt", netlist, ignored);
  }

  bool parse(std::string_view text) {
    std::ostringstream messages;
    const bool ok = parseStimulus(text, "c_v.txt", netlist, stimulus, messages);
    err = messages.str();
    return ok;
  }

  // The accepted records as "wire@time=value#position", in file order.
  std::vector<std::string> records() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < stimulus.size(); ++i) {
      const StimulusEvent& e = stimulus[i];
      out.push_back(std::to_string(e.wire) + "@" + std::to_string(e.time) + "=" +
                    std::to_string(e.value) + "#" + std::to_string(i));
    }
    return out;
  }

  Netlist netlist;
  Stimulus stimulus;
  std::string err;
};

TEST_F(StimulusReader, QueuesRecordsInFileOrderWithMappedValues) {
  ASSERT_TRUE(parse("VECTOR v\nINPUT a 5 1\nINPUT b 5 0\nINPUT a 2 X\nINPUT a 5 x\n"
                    "INPUT b 7 U INPUT b 8 2"));
  EXPECT_EQ(err, "");
  EXPECT_EQ(records(), (std::vector<std::string>{"1@5=1#0", "2@5=0#1", "1@2=2#2", "1@5=2#3",
                                                 "2@7=2#4", "2@8=2#5"}));
}

TEST_F(StimulusReader, HeaderOnlyAndEmptyFilesQueueNothing) {
  for (const char* text : {"", "H", "H h\n", "H h"}) {
    EXPECT_TRUE(parse(text)) << text;
    EXPECT_EQ(err, "") << text;
    EXPECT_TRUE(stimulus.empty()) << text;
  }
}

// Records that are stepped over, with their messages; reading goes on.
TEST_F(StimulusReader, SteppedOverTable) {
  const struct {
    const char* text;
    const char* err;
    std::vector<std::string> events;
  } cases[] = {
      // Without a header the first record loses its keyword and name.
      {"INPUT a 3 1\nINPUT b 1 1\n",
       "Error:  keyword \"3\" not recognized.\nError:  keyword \"1\" not recognized.\n",
       {"2@1=1#0"}},
      {"H h\ninput a 1 1\nINPUT a 2 1\n",
       "Error:  keyword \"input\" not recognized.\nError:  keyword \"a\" not recognized.\n"
       "Error:  keyword \"1\" not recognized.\nError:  keyword \"1\" not recognized.\n",
       {"1@2=1#0"}},
      // A value written 10 is HIGH; the 0 is then a keyword.
      {"H h INPUT a 1 10 INPUT b 1 1\n", "Error:  keyword \"0\" not recognized.\n",
       {"1@1=1#0", "2@1=1#1"}},
      // Only inputs are looked up, by their exact name.
      {"H h INPUT q 1 1 INPUT zz 2 0 INPUT A 2 0 INPUT b 3 1\n",
       "Error:  \"INPUT q\" not recognized.\nError:  \"INPUT zz\" not recognized.\n"
       "Error:  \"INPUT A\" not recognized.\n",
       {"2@3=1#0"}},
      // A time written 5a reads 5 and takes "a" as its value.
      {"H h INPUT a 5a\n", "", {"1@5=2#0"}},
      // A negative time is skipped without using a sequence number.
      {"H h INPUT a -1 1 INPUT b 4 0\n",
       "Warning:  c_v.txt:1: time -1 of input \"a\" is negative; the record is skipped.\n",
       {"2@4=0#0"}},
      // The last keyword ends the file without white space: not examined.
      {"H h INPUT a 1 1\nbogus", "", {"1@1=1#0"}},
      // The last value is the very last byte of the file: queued.
      {"H h INPUT a 1 1", "", {"1@1=1#0"}},
  };
  for (const auto& c : cases) {
    stimulus.clear();
    EXPECT_TRUE(parse(c.text)) << c.text;
    EXPECT_EQ(err, c.err) << c.text;
    EXPECT_EQ(records(), c.events) << c.text;
  }
}

TEST_F(StimulusReader, IncompleteLastRecordWarnsAndSucceeds) {
  const struct {
    const char* text;
    const char* err;
  } cases[] = {
      {"H h INPUT a 1 1 INPUT b 7",
       "Warning:  c_v.txt:1: the last record \"INPUT b 7\" is incomplete and is not queued.\n"},
      {"H h INPUT a 1 1\nINPUT b\n",
       "Warning:  c_v.txt:2: the last record \"INPUT b\" is incomplete and is not queued.\n"},
      {"H h INPUT a 1 1\nINPUT \n",
       "Warning:  c_v.txt:2: the last record \"INPUT\" is incomplete and is not queued.\n"},
  };
  for (const auto& c : cases) {
    stimulus.clear();
    EXPECT_TRUE(parse(c.text)) << c.text;
    EXPECT_EQ(err, c.err) << c.text;
    EXPECT_EQ(stimulus.size(), 1u) << c.text;
  }
}

TEST_F(StimulusReader, MalformedTimeFailsTheRead) {
  EXPECT_FALSE(parse("H h INPUT a 1 1\n\nINPUT b x 1 INPUT a 2 1\n"));
  EXPECT_EQ(err, "Error:  c_v.txt:3: time \"x\" is not an integer.\n");
  EXPECT_FALSE(parse("H h\nINPUT b 3000000000 1\n"));
  EXPECT_EQ(err, "Error:  c_v.txt:2: time \"3000000000\" does not fit in 32 bits.\n");
}

// A thousand inputs, so that names share slots of the lookup, among them
// names that are prefixes of one another and names that differ only in
// their last byte: each record finds its own input, and a name one byte
// off finds none.
TEST(StimulusReaderNames, ManyInputsEachFoundAndNearMissesNot) {
  std::string circuit;
  std::string records = "H h";
  std::vector<std::string> expected;
  for (int32_t i = 0; i < 1000; ++i) {
    const std::string name = "in" + std::to_string(i);
    circuit += "INPUT " + name + " " + std::to_string(2 * i + 1) + "\n";
    records += " INPUT " + name + " " + std::to_string(i % 60) + " 1";
    expected.push_back(std::to_string(2 * i + 1) + "@" + std::to_string(i % 60));
  }
  circuit += "INPUT \xc3\xa9 5000 INPUT \xc3\xa9\xc3\xa9 5001\n";
  records += " INPUT \xc3\xa9\xc3\xa9 3 0 INPUT \xc3\xa9 4 0";
  expected.push_back("5001@3");
  expected.push_back("5000@4");
  records += " INPUT in1000 1 1 INPUT in 1 1 INPUT in00 1 1 INPUT IN1 1 1 INPUT \xc3 1 1";
  Netlist netlist;
  Stimulus stimulus;
  std::ostringstream messages;
  ASSERT_TRUE(parseCircuit(circuit, "c.txt", netlist, messages));
  ASSERT_TRUE(parseStimulus(records, "c_v.txt", netlist, stimulus, messages));
  std::vector<std::string> found;
  for (const StimulusEvent& e : stimulus) found.push_back(std::to_string(e.wire) + "@" + std::to_string(e.time));
  EXPECT_EQ(found, expected);
  EXPECT_EQ(messages.str(),
            "Error:  \"INPUT in1000\" not recognized.\nError:  \"INPUT in\" not recognized.\n"
            "Error:  \"INPUT in00\" not recognized.\nError:  \"INPUT IN1\" not recognized.\n"
            "Error:  \"INPUT \xc3\" not recognized.\n");
}

TEST_F(StimulusReader, MissingFile) {
  std::ostringstream messages;
  EXPECT_FALSE(readStimulusFile("/nonexistent/t_v.txt", netlist, stimulus, messages));
  EXPECT_EQ(messages.str(), "Error opening file /nonexistent/t_v.txt\n");
}

}  // namespace
