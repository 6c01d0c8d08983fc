#include "reports/vcd_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/history.h"
#include "engine/simulator.h"
#include "reading/circuit_reader.h"
#include "reading/stimulus_reader.h"
#include "reports/buses.h"
#include "reports/signal_names.h"
#include "reports/trace_report.h"
#include "tests/support/vcd_reader.h"

// For the comparisons and messages of the tests (found by argument-dependent
// lookup, so in the namespace of the types).
bool operator==(const VcdChange& a, const VcdChange& b) {
  return a.time == b.time && a.value == b.value;
}

std::ostream& operator<<(std::ostream& out, const VcdChange& c) {
  return out << c.time << ":" << c.value;
}

std::ostream& operator<<(std::ostream& out, const Transition& t) {
  return out << t.time << "/" << t.code;
}

namespace {

// Passes every stored value on to a VCD writer and a history, and keeps the
// values of each wire in the order stored.
class Tee : public ChangeListener {
 public:
  Tee(VcdWriter& vcd, History& history) : vcd_(vcd), history_(history) {}

  void record(int32_t wire, LogicValue value, int32_t time) override {
    vcd_.record(wire, value, time);
    history_.record(wire, value, time);
    stored[wire].push_back({time, "01x"[value]});
  }

  std::map<int32_t, std::vector<VcdChange>> stored;

 private:
  VcdWriter& vcd_;
  History& history_;
};

// A case simulated as gatesim-vcd does it, its dump written into a string
// and read back.
struct Dumped {
  Dumped(std::string_view circuitText, std::string_view stimulusText, int32_t mode = MODE_LATE,
         int32_t until = MAX_TIME, std::string scope = "top") {
    std::ostringstream messages;
    EXPECT_TRUE(parseCircuit(circuitText, "c.txt", netlist, messages));
    EXPECT_TRUE(parseStimulus(stimulusText, "c_v.txt", netlist, stimulus, messages));
    EXPECT_EQ(messages.str(), "");
    Simulator simulator(netlist, {mode, until, false});
    simulator.schedule(stimulus);
    history = History(netlist.indexCount());
    std::ostringstream out;
    {
      VcdWriter writer(netlist, {"today", "vcd_writer_test", scope}, out);
      Tee tee(writer, history);
      std::ostringstream list;
      complete = simulator.run(tee, list, messages);
      endTime = reportEndTime(simulator.currentTime(), until);
      writer.finish(endTime);
      stored = std::move(tee.stored);
    }
    text = out.str();
    std::string error;
    EXPECT_TRUE(parseVcd(text, file, error)) << error;
  }

  // The identifier code of the first variable named `reference`; empty when
  // there is none.
  std::string codeOf(const std::string& reference) const {
    for (const VcdSignal& signal : file.signals) {
      if (signal.name == reference) return signal.code;
    }
    return {};
  }

  Netlist netlist;
  Stimulus stimulus;
  History history;
  bool complete = false;
  int32_t endTime = 0;
  std::map<int32_t, std::vector<VcdChange>> stored;
  std::string text;
  VcdFile file;
};

LogicValue valueOf(char c) { return c == '0' ? LOW : c == '1' ? HIGH : UNDEFINED; }

// Checks the vector variables against the bits: one per bus of the signal
// names, in order, declared NAME [N-1:0]; all x in $dumpvars, then a new
// value for every change of a bit, at its time, and at the end of every time
// stamp the bits' values, the highest first.
void expectVectorsMatchBits(const Dumped& d, const SignalNames& names) {
  std::vector<std::pair<std::string, int32_t>> signals;
  for (size_t w = 0; w < d.netlist.slotCount(); ++w) {
    const auto wire = static_cast<int32_t>(w);
    if (d.netlist.hasWire(wire)) signals.emplace_back(names[wire], wire);
  }
  const std::vector<Bus> buses = findBuses(signals);
  ASSERT_EQ(d.file.vectors.size(), buses.size());
  EXPECT_EQ(d.file.vectorChanges.size(), buses.size());
  for (size_t i = 0; i < buses.size(); ++i) {
    const Bus& bus = buses[i];
    const VcdVector& vector = d.file.vectors[i];
    SCOPED_TRACE("bus " + bus.name);
    EXPECT_EQ(vector.name.substr(0, vcdReference(bus.name).size()), vcdReference(bus.name));
    const std::string range = std::to_string(bus.bits.size() - 1);
    EXPECT_EQ(vector.range, '[' + range + ":0]");
    ASSERT_EQ(vector.width, bus.bits.size());
    const std::vector<VcdVectorChange>& values = d.file.vectorChanges.at(vector.code);
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.front().time, 0);
    EXPECT_EQ(values.front().value, std::string(bus.bits.size(), 'x'));
    std::multiset<int64_t> bitTimes{0};
    for (const int32_t bit : bus.bits) {
      const auto stored = d.stored.find(bit);
      if (stored == d.stored.end()) continue;
      for (const VcdChange& change : stored->second) bitTimes.insert(change.time);
    }
    std::multiset<int64_t> vectorTimes;
    for (const VcdVectorChange& value : values) vectorTimes.insert(value.time);
    EXPECT_EQ(vectorTimes, bitTimes);
    for (auto value = values.begin(); value != values.end(); ++value) {
      if (value + 1 != values.end() && (value + 1)->time == value->time) continue;
      std::string bits;
      for (size_t b = bus.bits.size(); b-- > 0;) {
        bits += d.file.valueAt(d.codeOf(vcdReference(names[bus.bits[b]])), value->time);
      }
      EXPECT_EQ(value->value, bits) << "at " << value->time;
    }
  }
}

// The trace code of a time unit from the values the dump lists at its time
// stamp ("01x" characters in order), written out by hand: one value is
// itself; two are the earlier and the last; three or more are Multi and the
// last.
TraceCode codeOfValues(const std::string& values) {
  static const std::map<std::string, TraceCode> kCodes = {
      {"0", 0},   {"1", 1},   {"x", 2},                // one value
      {"00", 3},  {"10", 4},  {"x0", 5},  {"*0", 6},   // ending on 0
      {"01", 7},  {"11", 8},  {"x1", 9},  {"*1", 10},  // ending on 1
      {"0x", 11}, {"1x", 12}, {"xx", 13}, {"*x", 14},  // ending on x
  };
  const std::string key = values.size() <= 2 ? values : std::string{'*', values.back()};
  const auto found = kCodes.find(key);
  return found == kCodes.end() ? -1 : found->second;
}

// Checks the dump against the run: one variable per wire under its signal
// name, x for each in $dumpvars, then every value stored on the wire at its
// time stamp in the order stored; the values of each time stamp, read as a
// trace code by hand, give the wire's history; the time stamps rising, the
// last one endTime + 1.
void expectMatchesRun(const Dumped& d) {
  const SignalNames names(d.netlist);
  size_t wires = 0;
  for (size_t w = 0; w < d.netlist.slotCount(); ++w) {
    const auto wire = static_cast<int32_t>(w);
    if (!d.netlist.hasWire(wire)) continue;
    ++wires;
    SCOPED_TRACE("wire " + std::to_string(wire) + " " + names[wire]);
    const std::string code = d.codeOf(vcdReference(names[wire]));
    ASSERT_FALSE(code.empty());
    const auto found = d.file.changes.find(code);
    ASSERT_NE(found, d.file.changes.end());
    const std::vector<VcdChange>& changes = found->second;
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front(), (VcdChange{0, 'x'}));  // $dumpvars
    const std::vector<VcdChange> values(changes.begin() + 1, changes.end());
    const auto stored = d.stored.find(wire);
    EXPECT_EQ(values, stored == d.stored.end() ? std::vector<VcdChange>() : stored->second);

    std::vector<std::pair<int64_t, std::string>> byTime;
    for (const VcdChange& change : values) {
      EXPECT_LE(change.time, d.endTime);
      if (byTime.empty() || byTime.back().first != change.time) byTime.push_back({change.time, ""});
      byTime.back().second += change.value;
    }
    std::vector<Transition> read;
    for (const auto& [time, stamped] : byTime) {
      read.push_back({codeOfValues(stamped), static_cast<int32_t>(time)});
      EXPECT_EQ(d.history.valueAt(wire, static_cast<int32_t>(time)), valueOf(stamped.back())) << time;
    }
    const auto entries = d.history.transitions(wire);
    EXPECT_EQ(read, std::vector<Transition>(entries.begin(), entries.end()));
  }
  // No change for a code that is not a wire's.
  EXPECT_EQ(d.file.changes.size(), wires);
  expectVectorsMatchBits(d, names);

  std::istringstream lines(d.text);
  std::string line;
  int64_t last = -1;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] != '#') continue;
    const int64_t stamp = std::stoll(line.substr(1));
    EXPECT_GT(stamp, last) << line;
    last = stamp;
  }
  EXPECT_EQ(last, int64_t{d.endTime} + 1);
  EXPECT_EQ(d.file.lastTime, int64_t{d.endTime} + 1);
}

constexpr const char* kHalfAdder =
    "CIRCUIT half_adder INPUT A 1 INPUT B 2 OUTPUT S 3 OUTPUT C 4 XOR 2 1 2 3 AND 1 1 2 4";
constexpr const char* kHalfAdderStimulus =
    "STIMULUS half_adder INPUT A 0 0 INPUT B 0 0 INPUT A 10 1 INPUT B 20 1 INPUT A 30 0 "
    "INPUT B 40 0";

// A wire and its zero-delay inverse meet in an XOR, which pulses within the
// time unit; a delayed inverse makes a one-unit pulse; b takes three values
// at 10 and again 1 at 30 and 31, and c is driven by two gates.
constexpr const char* kGlitches =
    "INPUT a 1 INPUT b 2 OUTPUT p 4 OUTPUT q 5 OUTPUT c 8 OUTPUT never 9\n"
    "NOT 0 1 3 XOR 0 1 3 4 NOT 2 1 6 AND 1 1 6 5 OR 0 2 2 7 AND 3 7 5 8 NOT 1 2 8\n";
constexpr const char* kGlitchesStimulus =
    "H h INPUT a 0 0 INPUT b 0 x INPUT a 5 1 INPUT a 6 0 INPUT a 6 1 INPUT b 10 1 INPUT b 10 0 "
    "INPUT b 10 x INPUT b 30 1 INPUT b 31 1 INPUT a 44 x INPUT a 50 0\n";

constexpr const char* kLatchAndRing =
    "INPUT S_n 1 INPUT R_n 2 INPUT enable 10 OUTPUT Q 3 OUTPUT Q_n 4 OUTPUT out 13\n"
    "NAND 0 1 4 3 NAND 0 2 3 4 NAND 1 10 13 11 NOT 1 11 12 NOT 1 12 13\n";
constexpr const char* kLatchAndRingStimulus =
    "H h INPUT S_n 0 1 INPUT R_n 0 0 INPUT R_n 10 1 INPUT S_n 20 0 INPUT S_n 25 1 "
    "INPUT enable 0 0 INPUT enable 10 1\n";

// A ring of zero-delay gates that never settles: the run stops at time 3.
constexpr const char* kZeroDelayRing = "INPUT go 1 OUTPUT y 2 NAND 0 1 2 2";
constexpr const char* kZeroDelayRingStimulus = "H h INPUT go 0 0 INPUT go 3 1";

TEST(VcdWriter, RoundTripMatchesTheRun) {
  struct Case {
    const char* name;
    const char* circuit;
    const char* stimulus;
    int32_t mode;
    int32_t until;
    int32_t endTime;  // the report's end time
    bool complete;
  };
  const Case cases[] = {
      {"half adder", kHalfAdder, kHalfAdderStimulus, MODE_LATE, MAX_TIME, 42, true},
      {"half adder to 20", kHalfAdder, kHalfAdderStimulus, MODE_LATE, 20, 20, true},
      {"glitches", kGlitches, kGlitchesStimulus, MODE_LATE, MAX_TIME, 54, true},
      {"glitches, mode 1", kGlitches, kGlitchesStimulus, MODE_EARLY, MAX_TIME, 54, true},
      {"latch and ring", kLatchAndRing, kLatchAndRingStimulus, MODE_LATE, MAX_TIME, 60, true},
      {"latch and ring to 400", kLatchAndRing, kLatchAndRingStimulus, MODE_LATE, 400, 400, true},
      {"zero-delay ring", kZeroDelayRing, kZeroDelayRingStimulus, MODE_LATE, MAX_TIME, 3, false},
      {"no stimulus", kHalfAdder, "H h", MODE_LATE, MAX_TIME, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Dumped d(c.circuit, c.stimulus, c.mode, c.until);
    EXPECT_EQ(d.complete, c.complete);
    EXPECT_EQ(d.endTime, c.endTime);
    expectMatchesRun(d);
  }
}

// Several values of one time unit are several changes at one time stamp.
TEST(VcdWriter, ValuesOfOneTimeUnitShareATimeStamp) {
  const Dumped d(kGlitches, kGlitchesStimulus);
  const std::vector<VcdChange> b = d.file.changes.at(d.codeOf("b"));
  EXPECT_EQ(b, (std::vector<VcdChange>{{0, 'x'}, {0, 'x'}, {10, '1'}, {10, '0'}, {10, 'x'}, {30, '1'},
                                       {31, '1'}}));
  // The zero-delay pulse of p: 1 at 0 once a's inverse is there, then 0 and
  // 1 again within time 5.
  const std::vector<VcdChange> p = d.file.changes.at(d.codeOf("p"));
  ASSERT_GE(p.size(), 4u);
  EXPECT_EQ(std::vector<VcdChange>(p.begin() + 2, p.begin() + 4),
            (std::vector<VcdChange>{{5, '0'}, {5, '1'}}));
}

// A circuit big enough that the header and the changes pass through the
// writer's buffer several times.
TEST(VcdWriter, RoundTripOfALongChain) {
  // Mostly zero delays, so that every change runs through the whole chain.
  std::string circuit = "INPUT in 0 OUTPUT out 3000\n";
  for (int i = 0; i < 3000; ++i) {
    circuit.append("NOT ").append(i % 1000 == 999 ? "1 " : "0 ").append(std::to_string(i));
    circuit.append(" ").append(std::to_string(i + 1)).append("\n");
  }
  std::string stimulus = "H h";
  for (int t = 0; t <= 60; t += 3) stimulus.append(" INPUT in ").append(std::to_string(t)).append(t % 2 ? " 1" : " 0");
  const Dumped d(circuit, stimulus);
  ASSERT_GT(d.text.size(), size_t{3} << 16);
  EXPECT_EQ(d.file.signals.size(), 3001u);
  expectMatchesRun(d);
}

TEST(VcdWriter, HeaderDeclaresEveryWireAndTheAliases) {
  // The input map holds wire 5 as A and as A2, so wire 1, first named A,
  // is A_w1; wire 2 is B as an input and Y as an output; wires 4 and 6 are
  // internal.
  const Dumped d(
      "INPUT A 1 INPUT B 2 OUTPUT Y 2 OUTPUT S 3 AND 1 1 2 3 NOT 0 3 4 INPUT A 5 INPUT A2 5 "
      "XOR 1 4 5 6",
      "H h INPUT A 0 1 INPUT B 0 0 INPUT A2 2 0", MODE_LATE, MAX_TIME, "hdr");
  EXPECT_EQ(d.text,
            "$date\n\ttoday\n$end\n"
            "$version\n\tvcd_writer_test\n$end\n"
            "$timescale 1ns $end\n"
            "$scope module hdr $end\n"
            "$var wire 1 ! A_w1 $end\n"
            "$var wire 1 \" B $end\n"
            "$var wire 1 # S $end\n"
            "$var wire 1 $ w4 $end\n"
            "$var wire 1 % A $end\n"
            "$var wire 1 & w6 $end\n"
            "$var wire 1 % A2 $end\n"
            "$var wire 1 \" Y $end\n"
            "$upscope $end\n"
            "$enddefinitions $end\n"
            "#0\n"
            "$dumpvars\nx!\nx\"\nx#\nx$\nx%\nx&\n$end\n"
            "1%\n0\"\n"
            "#1\n0#\n1$\n"
            "#2\n0%\n0&\n"
            "#3\n1&\n"
            "#4\n");
  EXPECT_EQ(d.file.timescale, "1ns");
  for (const VcdSignal& signal : d.file.signals) EXPECT_EQ(signal.scope, "hdr");
  expectMatchesRun(d);
}

// A 3-bit count on the bus d drives the bus q through gates of different
// delays, so that q passes through other values within and between time
// units; s[0] and s[2] have a gap and make no bus.
constexpr const char* kBuses =
    "CIRCUIT buses INPUT d[2] 3 INPUT d[0] 1 INPUT d[1] 2 OUTPUT q[0] 4 OUTPUT q[1] 5 "
    "OUTPUT q[2] 6 OUTPUT s[0] 7 OUTPUT s[2] 8 NOT 1 1 4 XOR 0 1 2 5 AND 2 5 3 6 NOT 0 5 7 "
    "OR 3 1 3 8";
constexpr const char* kBusesStimulus =
    "H h INPUT d[0] 0 0 INPUT d[1] 0 0 INPUT d[2] 0 0 INPUT d[0] 5 1 INPUT d[0] 10 0 "
    "INPUT d[1] 10 1 INPUT d[0] 15 1 INPUT d[0] 20 0 INPUT d[1] 20 0 INPUT d[2] 20 1 "
    "INPUT d[1] 22 x";

TEST(VcdWriter, BusesAreVectorsBesideTheirBits) {
  const Dumped d(kBuses, kBusesStimulus);
  // The 1-bit variables first, as they were, then the vectors.
  EXPECT_NE(d.text.find("$var wire 1 ' \\s[0] $end\n"
                        "$var wire 1 ( \\s[2] $end\n"
                        "$var wire 3 ) d [2:0] $end\n"
                        "$var wire 3 * q [2:0] $end\n"
                        "$upscope $end\n"),
            std::string::npos)
      << d.text;
  EXPECT_NE(d.text.find("$dumpvars\nx!\nx\"\nx#\nx$\nx%\nx&\nx'\nx(\nbxxx )\nbxxx *\n$end\n"),
            std::string::npos)
      << d.text;
  // Two bits of d change at 10, and the vector with each: 001, 000, 010.
  EXPECT_NE(d.text.find("#10\n0!\nb000 )\n1\"\nb010 )\n"), std::string::npos) << d.text;
  expectMatchesRun(d);

  // A bus whose name a single signal has already takes another; a lone bit 0
  // is a bus of one.
  const Dumped clash("INPUT y 1 INPUT y[0] 2 OUTPUT z 3 AND 1 1 2 3", "H h INPUT y[0] 0 1");
  EXPECT_NE(clash.text.find("$var wire 1 $ y_ [0:0] $end\n"), std::string::npos) << clash.text;
  expectMatchesRun(clash);
}

TEST(VcdWriter, IdentifierCodesStayDistinctBeyondOneCharacter) {
  // 94 one-character codes, then two characters.
  std::string circuit = "INPUT in 0";
  for (int i = 0; i < 200; ++i) {
    circuit.append(" NOT 1 0 ").append(std::to_string(i + 1));
  }
  const Dumped d(circuit, "H h INPUT in 0 1");
  ASSERT_EQ(d.file.signals.size(), 201u);
  std::map<std::string, int> codes;
  for (const VcdSignal& signal : d.file.signals) {
    ++codes[signal.code];
    for (char c : signal.code) EXPECT_TRUE(c >= '!' && c <= '~') << signal.code;
  }
  EXPECT_EQ(codes.size(), 201u);
  expectMatchesRun(d);
}

TEST(VcdReference, EscapesWhatAnIdentifierCannotHold) {
  const std::pair<std::string, std::string> cases[] = {
      {"A", "A"},
      {"a_b$1", "a_b$1"},
      {"_", "_"},
      {"module", "module"},  // a dump has no keywords
      {"1abc", "\\1abc"},
      {"$x", "\\$x"},
      {"a[3]", "\\a[3]"},
      {"x.y", "\\x.y"},
      // Inside an escaped name, a backslash before '\' and '"', as Icarus
      // Verilog writes them; a backquote would start a macro there.
      {"q\"", "\\q\\\""},
      {"\\back", "\\\\\\back"},
      {"a`b", "\\a_x60b"},
      {"c\x01tl", "\\c_x01tl"},
      {"\x7f", "\\_x7f"},
      {"\xc3\xa9t\xc3\xa9", "\\_xc3_xa9t_xc3_xa9"},
      {"", "_"},  // a lone backslash would be no identifier
  };
  for (const auto& [name, reference] : cases) EXPECT_EQ(vcdReference(name), reference) << name;
}

TEST(VcdWriter, NamesThatNeedEscapingRoundTrip) {
  const Dumped d(
      "INPUT a[3] 1 INPUT x.y 2 OUTPUT 1abc 3 OUTPUT module 4 OUTPUT c\x01tl 5 OUTPUT \xc3\xa9 6 "
      "AND 1 1 2 3 NOT 0 3 4 OR 2 1 4 5 XOR 0 5 1 6",
      "H h INPUT a[3] 0 1 INPUT x.y 0 1 INPUT x.y 7 0", MODE_LATE, MAX_TIME, "1 top");
  ASSERT_EQ(d.file.signals.size(), 6u);
  for (const VcdSignal& signal : d.file.signals) EXPECT_EQ(signal.scope, "\\1_x20top");
  std::vector<std::string> references;
  for (const VcdSignal& signal : d.file.signals) references.push_back(signal.name);
  EXPECT_EQ(references, (std::vector<std::string>{"\\a[3]", "\\x.y", "\\1abc", "module",
                                                  "\\c_x01tl", "\\_xc3_xa9"}));
  expectMatchesRun(d);
}

// A stream buffer that takes `room` bytes and then fails, as a full disk.
class FullAfter : public std::streambuf {
 public:
  explicit FullAfter(size_t room) : room_(room) {}
  size_t taken = 0;

 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override {
    const auto size = static_cast<size_t>(n);
    if (taken + size > room_) return 0;
    taken += size;
    return n;
  }
  int_type overflow(int_type) override { return traits_type::eof(); }

 private:
  size_t room_;
};

// The first failed write stops the run: a ring oscillator over a long run
// stops writing within one block of the point where the stream failed.
TEST(VcdWriter, AFailedWriteStopsTheRunAtOnce) {
  Netlist netlist;
  Stimulus stimulus;
  std::ostringstream messages;
  ASSERT_TRUE(parseCircuit("INPUT e 1 OUTPUT q 2 NAND 1 1 4 2 NOT 1 2 3 NOT 1 3 4", "r.txt",
                           netlist, messages));
  ASSERT_TRUE(parseStimulus("H h INPUT e 0 0 INPUT e 5 1", "r_v.txt", netlist, stimulus, messages));
  for (const size_t room : {size_t{10}, size_t{200000}}) {
    FullAfter buffer(room);
    std::ostream out(&buffer);
    Simulator simulator(netlist, {MODE_LATE, 100000000, false});
    simulator.schedule(stimulus);
    std::ostringstream list;
    EXPECT_THROW(
        {
          VcdWriter writer(netlist, {"today", "vcd_writer_test", "top"}, out);
          simulator.run(writer, list, messages);
          writer.finish(100000000);
        },
        VcdWriter::WriteFailed);
    EXPECT_LT(simulator.currentTime(), 1000000) << room;
  }
}

}  // namespace
