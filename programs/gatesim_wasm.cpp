// The library in the browser: gatesim's run and the VCD writer over texts
// in memory, for the playground page (web/). JavaScript hands over one
// request buffer and reads the results back from the module's memory:
//
//   request = field*, each field a 32-bit little-endian length and that
//             many bytes;
//   run:      argc, the arguments, the file count, then a name and the
//             contents per file, then standard input, then the end time
//             (decimal text);
//   vcd:      the circuit text, the stimulus text, the base name, the mode
//             and the end time (decimal text).
//
// After either call, gatesim_part(i) and gatesim_part_size(i) give the
// results: 0 standard output, 1 standard error, 2 the wave data of the run
// (reports/wave_data.h; empty when the case was not read) or the VCD file;
// the call returns the exit status.

#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/simulator.h"
#include "cli/arguments.h"
#include "cli/circuit.h"
#include "cli/companion.h"
#include "cli/gatesim_run.h"
#include "reading/circuit_reader.h"
#include "reading/stimulus_reader.h"
#include "reports/trace_report.h"
#include "reports/vcd_writer.h"
#include "reports/wave_data.h"

namespace {

constexpr std::string_view kVcdProgram = "gatesim-vcd";

// The results of the latest call.
std::string parts[3];

// Reads the fields of a request in order; a field past the end is empty.
class Request {
 public:
  Request(const char* data, size_t size) : data_(data), size_(size) {}
  std::string_view next() {
    if (size_ - at_ < 4) return {};
    uint32_t length = 0;
    for (int i = 3; i >= 0; --i) length = (length << 8) | static_cast<uint8_t>(data_[at_ + i]);
    at_ += 4;
    if (length > size_ - at_) length = static_cast<uint32_t>(size_ - at_);
    const std::string_view field(data_ + at_, length);
    at_ += length;
    return field;
  }
  int32_t number() { return saturatingAtoi(next()); }

 private:
  const char* data_;
  size_t size_;
  size_t at_ = 0;
};

// A folder in memory and string streams.
class MemoryHost : public ProgramHost {
 public:
  explicit MemoryHost(std::string input) : in_(std::move(input)) {}
  std::ostream& out() override { return out_; }
  std::ostream& err() override { return err_; }
  std::istream& in() override { return in_; }
  bool readFile(const std::string& fileName, std::string& text, std::ostream& err) override {
    const auto file = files.find(fileName);
    if (file == files.end()) {
      err << "Error opening file " << fileName << std::endl;
      return false;
    }
    text = file->second;
    return true;
  }
  void finished(const Circuit& circuit, const std::string& baseName, bool complete) override {
    WaveOptions options;
    options.circuit = circuit.netlist.name().empty() ? baseName : circuit.netlist.name();
    options.printFlags = circuit.printFlags;
    options.mode = circuit.mode;
    if (!complete) options.stop = lastError(err_.str());
    writeWaveData(wave, circuit.netlist, circuit.history,
                  reportEndTime(circuit.currentTime, circuit.endTime), options);
  }

  // The last line of `text` that starts with "Error:", without its line
  // break; standard error starts with the hint, so such a line follows one.
  static std::string lastError(const std::string& text) {
    const size_t at = text.rfind("\nError:");
    if (at == std::string::npos) return "";
    const size_t end = text.find('\n', at + 1);
    return text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
  }

  std::map<std::string, std::string> files;
  std::ostringstream wave;
  std::ostringstream out_;
  std::ostringstream err_;
  std::istringstream in_;
};

int32_t clampedEnd(int32_t until) { return until < 0 ? 0 : (until > MAX_UNTIL ? MAX_UNTIL : until); }

}  // namespace

extern "C" {

int gatesim_run(const char* request, size_t size) {
  Request fields(request, size);
  std::vector<std::string> arguments(static_cast<size_t>(std::max(fields.number(), 0)));
  for (std::string& argument : arguments) argument = fields.next();
  std::vector<std::pair<std::string, std::string>> files(
      static_cast<size_t>(std::max(fields.number(), 0)));
  for (auto& [name, contents] : files) {
    name = fields.next();
    contents = fields.next();
  }
  MemoryHost host{std::string(fields.next())};
  for (auto& [name, contents] : files) host.files[name] = std::move(contents);
  const int32_t endTime = clampedEnd(fields.number());
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  const int status = runGatesim(static_cast<int>(arguments.size()), argv.data(), host, endTime);
  parts[0] = host.out_.str();
  parts[1] = host.err_.str();
  parts[2] = host.wave.str();
  return status;
}

int gatesim_vcd(const char* request, size_t size) {
  Request fields(request, size);
  const std::string_view circuitText = fields.next();
  const std::string_view stimulusText = fields.next();
  const std::string base(fields.next());
  const int32_t mode = fields.number();
  const int32_t until = clampedEnd(fields.number());
  std::ostringstream out;
  std::ostringstream err;
  std::ostringstream vcdText;
  int status = 1;
  try {
    Netlist netlist;
    Stimulus stimulus;
    if (!parseCircuit(circuitText, base + ".txt", netlist, err) ||
        !parseStimulus(stimulusText, base + "_v.txt", netlist, stimulus, err)) {
      err << "Error reading circuit description file\n";
    } else {
      Simulator simulator(netlist, {mode, until, false});
      simulator.schedule(stimulus);
      const std::string scope = netlist.name().empty() ? base : netlist.name();
      VcdWriter vcd(netlist, {currentDate(), versionLine(kVcdProgram), scope}, vcdText);
      const bool complete = simulator.run(vcd, out, err);
      vcd.finish(reportEndTime(simulator.currentTime(), until));
      status = complete ? 0 : 1;
    }
  } catch (const std::bad_alloc&) {
    err << kVcdProgram << ": out of memory\n";
  }
  parts[0] = out.str();
  parts[1] = err.str();
  parts[2] = vcdText.str();
  return status;
}

const char* gatesim_part(int index) { return parts[index].data(); }
size_t gatesim_part_size(int index) { return parts[index].size(); }

}  // extern "C"
