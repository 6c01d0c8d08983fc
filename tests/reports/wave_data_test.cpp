#include "reports/wave_data.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/simulator.h"
#include "reading/circuit_reader.h"
#include "reading/stimulus_reader.h"
#include "reports/markup_text.h"
#include "reports/trace_report.h"

namespace {

struct Escaped {
  std::string text;
  std::string json, html, dot;
};

// Each escape on the names a hostile file may hold: the end of a script, a
// DOT statement break, line separators, control bytes and broken UTF-8.
TEST(MarkupText, EscapesEveryFormat) {
  // A control byte or a byte of broken UTF-8 becomes visible text: 0x01 is \x01 in HTML, but \\x01
  // in JSON and DOT, where the backslash itself needs an escape. Well-formed UTF-8 passes through,
  // apart from U+2028 and U+2029 in JSON; an encoded surrogate (ed a0 80) and an overlong form (c0
  // af) count as broken.
  const Escaped cases[] = {
      {"a", "\"a\"", "a", "\"a\""},
      {"</script><script>alert(1)", "\"\\u003c/script\\u003e\\u003cscript\\u003ealert(1)\"",
       "&lt;/script&gt;&lt;script&gt;alert(1)", "\"</script><script>alert(1)\""},
      {"\"]; node [label=\"", "\"\\\"]; node [label=\\\"\"", "&quot;]; node [label=&quot;",
       "\"\\\"]; node [label=\\\"\""},
      {"a&b'\\", "\"a\\u0026b'\\\\\"", "a&amp;b&#39;\\", "\"a&b'\\\\\""},
      {"\x01\n", "\"\\\\x01\\\\x0a\"", "\\x01\\x0a", "\"\\\\x01\\\\x0a\""},
      {"\xe2\x80\xa8|\xe2\x80\xa9", "\"\\u2028|\\u2029\"", "\xe2\x80\xa8|\xe2\x80\xa9",
       "\"\xe2\x80\xa8|\xe2\x80\xa9\""},
      {"\xc3\xa9\xff\xc3", "\"\xc3\xa9\\\\xff\\\\xc3\"", "\xc3\xa9\\xff\\xc3", "\"\xc3\xa9\\\\xff\\\\xc3\""},
      {"\xed\xa0\x80\xf0\x9f\x98\x80\xc0\xaf", "\"\\\\xed\\\\xa0\\\\x80\xf0\x9f\x98\x80\\\\xc0\\\\xaf\"",
       "\\xed\\xa0\\x80\xf0\x9f\x98\x80\\xc0\\xaf", "\"\\\\xed\\\\xa0\\\\x80\xf0\x9f\x98\x80\\\\xc0\\\\xaf\""},
  };
  for (const Escaped& c : cases) {
    std::string json, html, dot;
    appendJsonString(json, c.text);
    appendHtmlText(html, c.text);
    appendDotString(dot, c.text);
    EXPECT_EQ(json, c.json) << c.text;
    EXPECT_EQ(html, c.html) << c.text;
    EXPECT_EQ(dot, c.dot) << c.text;
  }
}

// A run written as wave data.
std::string waveData(std::string_view circuit, std::string_view stimulus, int32_t printFlags,
                     bool withSequences = true, int64_t* dataBytes = nullptr) {
  Netlist netlist;
  Stimulus records;
  std::ostringstream messages;
  EXPECT_TRUE(parseCircuit(circuit, "c.txt", netlist, messages));
  EXPECT_TRUE(parseStimulus(stimulus, "c_v.txt", netlist, records, messages));
  Simulator simulator(netlist, {MODE_LATE, MAX_TIME, false});
  simulator.schedule(records);
  History history(netlist.indexCount());
  const std::vector<uint8_t> wanted = rowsByIndex(netlist, printFlags);
  history.recordOnly([&](int32_t index) { return wanted[static_cast<size_t>(index)] != 0; });
  StoredSequences sequences(netlist, history, wanted);
  std::ostringstream list;
  const bool complete = simulator.run(sequences, list, messages);
  WaveOptions options;
  options.circuit = "t";
  options.printFlags = printFlags;
  options.sequences = withSequences ? &sequences : nullptr;
  if (!complete) options.stop = messages.str();
  std::ostringstream out;
  writeWaveData(out, netlist, history, reportEndTime(simulator.currentTime()), options);
  if (dataBytes != nullptr) *dataBytes = sequences.dataBytes();
  return out.str();
}

// Inputs, internal wires by number, outputs; a glitch at 7 on g (0, then
// 1: code 7); the wires q[0], q[1] form a bus.
TEST(WaveData, RowsChangesGlitchesAndBuses) {
  // Input a rises at 5. Wire 3 is still 1 then, so q[0] rises at 6, and falls at 7. As q[1] rises
  // at 7 too, g = q[0] XOR q[1] passes through 0 in unit 7 and ends at 1.
  const std::string circuit =
      "INPUT a 1 INPUT b 2 OUTPUT q[1] 5 OUTPUT q[0] 4 OUTPUT g 6\n"
      "NOT 1 1 3  AND 1 1 3 4  XOR 2 1 2 5  XOR 0 4 5 6\n";
  const std::string stimulus = "h h INPUT a 0 0 INPUT b 0 0 INPUT a 5 1\n";
  // Changes are flat pairs of time and value. The bits of a bus are row positions counted from 0,
  // so q[0] is 3.
  EXPECT_EQ(waveData(circuit, stimulus, 0),
            "{\"format\":\"gatesim-wave 1\",\"circuit\":\"t\",\"end\":7,\"mode\":0,\"rows\":[\n"
            "{\"name\":\"a\",\"wire\":1,\"kind\":\"input\",\"changes\":[0,0,5,1]},\n"
            "{\"name\":\"b\",\"wire\":2,\"kind\":\"input\",\"changes\":[0,0]},\n"
            "{\"name\":\"g\",\"wire\":6,\"kind\":\"output\",\"changes\":[2,0,6,1,7,7]},\n"
            "{\"name\":\"q[0]\",\"wire\":4,\"kind\":\"output\",\"changes\":[1,0,6,1,7,0]},\n"
            "{\"name\":\"q[1]\",\"wire\":5,\"kind\":\"output\",\"changes\":[2,0,7,1]}],\n"
            "\"multi\":[],\"buses\":[{\"name\":\"q\",\"bits\":[3,4]}]}\n");
  // Wire 3 has neither an input nor an output name, so it gets a row only with this flag, named by
  // its number.
  const std::string internal = waveData(circuit, stimulus, PRINT_INTERNAL);
  EXPECT_NE(internal.find("{\"name\":\"3\",\"wire\":3,\"kind\":\"internal\""), std::string::npos);
  EXPECT_LT(internal.find("\"name\":\"b\""), internal.find("\"name\":\"3\""));
  EXPECT_LT(internal.find("\"name\":\"3\""), internal.find("\"name\":\"g\""));
}

// With a at 0, y rests at 1. In unit 3 it takes 0, 1 and 0, so the entry reads row 1, time 3,
// values 010.
TEST(WaveData, KeepsEveryValueOfAUnitWithThreeOrMore) {
  // Three zero-delay paths of different parity reach the XOR chain at once.
  const std::string circuit =
      "INPUT a 1 OUTPUT y 5\nNOT 0 1 2  NOT 0 2 3  XOR 0 1 2 4  XOR 0 4 3 5\n";
  const std::string stimulus = "h h INPUT a 0 0 INPUT a 3 1\n";
  const std::string with = waveData(circuit, stimulus, 0);
  const std::string without = waveData(circuit, stimulus, 0, false);
  const size_t multi = with.find("\"multi\":[");
  // Without this stop, two failed searches would both give npos and the next comparison would
  // pass.
  ASSERT_NE(multi, std::string::npos);
  EXPECT_EQ(with.find("\"multi\":[[1,3,\"010\"]],"), multi);
  EXPECT_NE(without.find("\"multi\":[]"), std::string::npos);
}

// What the rows' changes and the multi list take in the data: the bytes
// between the brackets of each "changes":[...] and of "multi":[...].
int64_t listBytes(const std::string& data) {
  int64_t bytes = 0;
  for (const std::string_view key : {"\"changes\":[", "\"multi\":["}) {
    for (size_t at = data.find(key); at != std::string::npos; at = data.find(key, at + 1)) {
      const size_t start = at + key.size();
      size_t end = start;
      for (int depth = 1; depth > 0; ++end) depth += data[end] == '[' ? 1 : data[end] == ']' ? -1 : 0;
      bytes += static_cast<int64_t>(end - 1 - start);
    }
  }
  return bytes;
}

// The count that --max-size of gatesim-html bounds: never below what the
// lists take, rows that share a wire counted for each, and not far above.
TEST(WaveData, DataBytesBoundTheLists) {
  const struct {
    const char* circuit;
    const char* stimulus;
    int32_t printFlags;
  } cases[] = {
      // Units of three values (multi) and two (codes of two digits).
      {"INPUT a 1 OUTPUT y 5\nNOT 0 1 2  NOT 0 2 3  XOR 0 1 2 4  XOR 0 4 3 5\n",
       "h h INPUT a 0 0 INPUT a 3 1 INPUT a 12 0 INPUT a 47 1\n", PRINT_INTERNAL},
      // One wire under two names, shown twice.
      {"INPUT a 1 OUTPUT y 2 OUTPUT z 2 OUTPUT w 3\nNOT 1 1 2 NOT 1 2 3\n",
       "h h INPUT a 0 0 INPUT a 5 1 INPUT a 9 0 INPUT a 58 1\n", 0},
      // A ring oscillator: a change every few units, times of two digits.
      {"INPUT en 1 OUTPUT q 4 NAND 1 1 4 2 NOT 1 2 3 NOT 1 3 4", "h h INPUT en 0 0 INPUT en 3 1",
       PRINT_INTERNAL},
  };
  for (const auto& c : cases) {
    int64_t estimate = 0;
    const std::string data = waveData(c.circuit, c.stimulus, c.printFlags, true, &estimate);
    const int64_t actual = listBytes(data);
    EXPECT_GE(estimate, actual) << data;
    EXPECT_LE(estimate, 2 * actual + 40) << data;
  }
}

TEST(WaveData, NamesAreScriptSafeAndTheStopMessageIsKept) {
  // The OR sets wire 2 to 1 at time 3 (input at 1, delay 2); the ring of three zero-delay NOT
  // gates then inverts it without end.
  const std::string circuit = "INPUT </script><script>alert(1) 1 OUTPUT \"]; 4\nOR 2 1 5 2 NOT 0 2 3 NOT 0 3 4 NOT 0 4 2\n";
  const std::string data = waveData(circuit, "h h INPUT </script><script>alert(1) 1 1\n", 0);
  EXPECT_EQ(data.find('<'), std::string::npos);
  EXPECT_NE(data.find("\"name\":\"\\\"];\""), std::string::npos);
  EXPECT_NE(data.find(",\"stop\":\"Error:  zero-delay loop at time 3"), std::string::npos);
}

}  // namespace
