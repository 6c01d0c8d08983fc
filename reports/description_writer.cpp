// Writes a lowered netlist as gatesim's circuit description, and a random
// stimulus for it.

#include "reports/description_writer.h"

#include <algorithm>
#include <ostream>
#include <string>

#include "netlist/text.h"

namespace {

// Collects text and hands it to the stream in large pieces.
class Buffered {
 public:
  explicit Buffered(std::ostream& out) : out_(out) {}
  ~Buffered() { out_.write(text_.data(), static_cast<std::streamsize>(text_.size())); }
  Buffered(const Buffered&) = delete;
  Buffered& operator=(const Buffered&) = delete;

  Buffered& operator<<(std::string_view part) {
    text_.append(part);
    return *this;
  }
  // A name, as one word: a clean token (as lowering makes every name), and
  // "_" for none.
  Buffered& name(std::string_view name) {
    if (name.empty()) {
      text_ += '_';
    } else {
      text_ += cleanToken(name);
    }
    return *this;
  }
  Buffered& operator<<(int64_t number) {
    appendRight(text_, number, 0);
    return *this;
  }
  // Ends a line, and passes the text on once it has grown large.
  void endLine() {
    text_ += '\n';
    if (text_.size() >= (1 << 16)) {
      out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
      text_.clear();
    }
  }

 private:
  std::ostream& out_;
  std::string text_;
};

}  // namespace

void writeDescription(const LoweredNetlist& netlist, std::ostream& out) {
  Buffered b(out);
  b << "CIRCUIT ";
  b.name(netlist.name);
  b.endLine();
  for (const NamedWire& input : netlist.inputs) {
    b << "INPUT ";
    b.name(input.name) << " " << input.wire;
    b.endLine();
  }
  for (const ConstantInput& constant : netlist.constants) {
    b << "INPUT ";
    b.name(constant.name) << " " << constant.wire;
    b.endLine();
  }
  if (netlist.powerOn.wire >= 0) {
    b << "INPUT " << netlist.powerOn.name << " " << netlist.powerOn.wire;
    b.endLine();
  }
  for (const NamedWire& output : netlist.outputs) {
    b << "OUTPUT ";
    b.name(output.name) << " " << output.wire;
    b.endLine();
  }
  for (const Gate& gate : netlist.gates) {
    b << gateKeyword(gate.type) << " " << gate.delay << " " << gate.in1 << " ";
    if (gate.type != NOT) b << gate.in2 << " ";
    b << gate.out;
    b.endLine();
  }
}

void writeRandomStimulus(const LoweredNetlist& netlist, const RandomStimulusOptions& options,
                         std::ostream& out) {
  Buffered b(out);
  b << "STIMULUS ";
  b.name(netlist.name);
  b.endLine();
  for (const ConstantInput& constant : netlist.constants) {
    b << "INPUT ";
    b.name(constant.name) << " 0 "
      << (constant.value == LOW ? "0" : constant.value == HIGH ? "1" : "x");
    b.endLine();
  }
  if (netlist.powerOn.wire >= 0) {
    b << "INPUT " << netlist.powerOn.name << " 0 1";
    b.endLine();
    b << "INPUT " << netlist.powerOn.name << " " << int64_t{netlist.powerOn.end} << " 0";
    b.endLine();
  }
  SeededRandom random(options.seed);
  const int64_t period = options.period < 1 ? 1 : options.period;
  auto isClock = [&](int32_t wire) {
    return std::find(options.clocks.begin(), options.clocks.end(), wire) != options.clocks.end();
  };
  // The clocks' next change: step 2k is the rise of period k, 2k + 1 its fall.
  int64_t step = 0;
  auto clockTime = [&](int64_t s) { return options.firstEdge + (s / 2) * period + (s % 2) * (period / 2); };
  auto clocksUpTo = [&](int64_t time) {
    for (; !options.clocks.empty() && clockTime(step) <= std::min<int64_t>(time, options.until); ++step) {
      for (const NamedWire& input : netlist.inputs) {
        if (!isClock(input.wire)) continue;
        b << "INPUT ";
        b.name(input.name) << " " << clockTime(step) << (step % 2 == 0 ? " 1" : " 0");
        b.endLine();
      }
    }
  };
  struct Record {
    int64_t time;
    size_t input;
    bool high;
  };
  std::vector<Record> records;
  const bool clocked = !options.clocks.empty();
  if (clocked && options.firstEdge > 0) {
    for (const NamedWire& input : netlist.inputs) {
      if (!isClock(input.wire)) continue;
      b << "INPUT ";
      b.name(input.name) << " 0 0";
      b.endLine();
    }
  }
  for (int64_t vector = 0;; ++vector) {
    const int64_t time = !clocked || vector == 0 ? vector * period : options.base + (vector - 1) * period;
    if (time > options.until) break;
    records.clear();
    for (size_t i = 0; i < netlist.inputs.size(); ++i) {
      if (isClock(netlist.inputs[i].wire)) continue;
      const int64_t offset = clocked && vector > 0 && i < options.offsets.size() ? options.offsets[i] : 0;
      records.push_back({time + offset, i, (random.next() >> 63) != 0});
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& x, const Record& y) { return x.time < y.time; });
    for (const Record& r : records) {
      if (r.time > options.until) break;
      clocksUpTo(r.time);
      b << "INPUT ";
      b.name(netlist.inputs[r.input].name) << " " << r.time << (r.high ? " 1" : " 0");
      b.endLine();
    }
  }
  clocksUpTo(options.until);
}
