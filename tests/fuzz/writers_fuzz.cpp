// libFuzzer harness for the Verilog, VCD, FST and SAIF writers.
//
// Input format: the first byte chooses the Verilog style (bit 0) and what
// the testbench dumps (bits 1 and 2); the rest is a circuit description up
// to the first "%%", its stimulus up to the next "%%", and last a name,
// which stands for every text that reaches the writers from outside: the
// circuit module's name, the dump file's name, the header comment, and the
// VCD's $date, $version and scope. An input whose files do not read is
// skipped.
//
// The Verilog must be printable ASCII whose comments, strings and escaped
// identifiers are all closed, call no system task but $dumpfile, $dumpvars
// and $finish, use no directive but `timescale and declare the circuit
// module, its testbench and the one-gate modules alone. The VCD header must
// be printable ASCII with one token in each field of each $var and $scope
// and no '$' word inside $date or $version, its changes each a value and a
// declared code. The FST must be a chain of blocks, each its type and its
// length, that ends where the file ends: the header first, of its fixed
// length, then the hierarchy, the geometry and the value changes. The SAIF
// must be printable ASCII whose strings are closed and whose parentheses
// pair, every net's T0, T1 and TX adding up to the DURATION.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "reading/circuit_reader.h"
#include "reading/stimulus_reader.h"
#include "reports/activity.h"
#include "reports/vcd_writer.h"
#include "reports/verilog_writer.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/writer_checks.h"
#ifdef GATESIM_HAVE_FST
#include "reports/fst_writer.h"
#endif

namespace {

void checkVerilog(const Netlist& netlist, const Stimulus& stimulus, uint8_t options,
                  std::string_view name) {
  VerilogOptions settings;
  settings.moduleName = name;
  settings.style = (options & 1) ? VerilogStyle::INSTANCES : VerilogStyle::INLINE;
  const int dump = (options >> 1) & 3;
  settings.dump = dump == 1   ? VerilogDump::OUTPUTS
                  : dump == 2 ? VerilogDump::NONE
                              : VerilogDump::ALL;
  settings.dumpFile = std::string(name) + ".vcd";
  settings.header = "from " + std::string(name) + ".txt";
  CappedStream out(size_t{1} << 20);
  writeVerilog(netlist, stimulus, settings, out);
  if (out.total() > out.kept().size()) return;  // too big to scan whole
  const writer_checks::VerilogScan scan = writer_checks::scanVerilog(out.kept());
  FUZZ_CHECK(scan.problem.empty(), "the Verilog is printable, its strings and comments closed");
  for (const std::string& task : scan.systemTasks) {
    FUZZ_CHECK(task == "$dumpfile" || task == "$dumpvars" || task == "$finish",
               "no system task but the testbench's");
  }
  FUZZ_CHECK(scan.directives.size() == 1 && scan.directives[0] == "`timescale",
             "no directive but `timescale");
  // The one-gate modules: "gatesim$" and the gate's keyword, "_d" when
  // delayed.
  std::set<std::string> gateModules;
  for (GateType type = AND; type <= NOT; ++type) {
    std::string name = "gatesim$";
    for (const char c : gateKeyword(type)) name += static_cast<char>(c - 'A' + 'a');
    gateModules.insert(name);
    gateModules.insert(name + "_d");
  }
  size_t ownModules = 0;
  for (const std::string& module : scan.modules) ownModules += gateModules.count(module) ? 0 : 1;
  FUZZ_CHECK(ownModules == 2, "the circuit module and its testbench, no other");
  FUZZ_CHECK(scan.endmodules == scan.modules.size(), "every module ends");
}

// The stimulus records stand for the changes of a run (a simulation would
// cost the time of the engine's bounds, which the whole-run harness spends):
// after the header, every line must be a time stamp or a value and the code
// of a declared variable.
void checkVcd(const Netlist& netlist, const Stimulus& stimulus, std::string_view name) {
  const std::string text(name);
  CappedStream out(size_t{1} << 20);
  {
    VcdWriter writer(netlist, {text, text, text}, out);
    int32_t time = 0;
    for (const StimulusEvent& record : stimulus) {
      time = std::max(time, record.time);
      writer.record(record.wire, record.value, time);
    }
    writer.finish(time);
  }
  if (out.total() > out.kept().size()) return;  // too big to keep whole
  const std::string_view dump = out.kept();
  const std::string problem = writer_checks::vcdHeaderProblem(dump);
  FUZZ_CHECK(problem.empty(), "the VCD header is one token per field");
  std::set<std::string_view> codes;
  std::set<std::string_view> vectorCodes;
  // The lines "$var wire WIDTH CODE REFERENCE [RANGE] $end", a range for a
  // bus (a reference such as a$var holds "$var" too: lines, not searches).
  const std::string_view header = dump.substr(0, dump.find("\n$enddefinitions $end\n"));
  for (size_t at = 0; at < header.size();) {
    const size_t next = std::min(header.find('\n', at), header.size());
    const std::string_view line = header.substr(at, next - at);
    at = next + 1;
    if (line.substr(0, 5) != "$var ") continue;
    const size_t width = 10;  // after "$var wire "
    const size_t code = line.find(' ', width) + 1;
    const size_t end = line.find(' ', code);
    const size_t reference = line.find(' ', end + 1);
    const bool bus = line[reference + 1] == '[';
    (bus ? vectorCodes : codes).insert(line.substr(code, end - code));
  }
  size_t line = dump.find("$dumpvars\n");
  FUZZ_CHECK(line != std::string_view::npos, "a $dumpvars section");
  line += 10;
  while (line < dump.size()) {
    const size_t end = dump.find('\n', line);
    const std::string_view change = dump.substr(line, end - line);
    line = end + 1;
    if (change == "$end" || (change[0] == '#' && change.size() > 1)) continue;
    if (change[0] == 'b') {
      const size_t space = change.find(' ');
      FUZZ_CHECK(space != std::string_view::npos &&
                     change.substr(1, space - 1).find_first_not_of("01x") == std::string_view::npos &&
                     vectorCodes.count(change.substr(space + 1)),
                 "a vector change is its bits and a declared vector code");
      continue;
    }
    FUZZ_CHECK(
        (change[0] == '0' || change[0] == '1' || change[0] == 'x') && codes.count(change.substr(1)),
        "a change is a value and a declared code");
  }
}

#ifdef GATESIM_HAVE_FST
void checkFst(const Netlist& netlist, const Stimulus& stimulus, std::string_view name) {
  if (UsedWires(netlist).size() == 0) return;  // gatesim-vcd writes no FST of no wires
  const std::string text(name);
  FstOptions options{text, text, text};
  options.blockChanges = 64;  // several blocks
  std::ostringstream out;
  {
    FstWriter writer(netlist, options, out);
    int32_t time = 0;
    for (const StimulusEvent& record : stimulus) {
      time = std::max(time, record.time);
      writer.record(record.wire, record.value, time);
    }
    writer.finish(time);
  }
  const std::string file = out.str();
  std::string types;
  for (size_t at = 0; at < file.size();) {
    FUZZ_CHECK(file.size() - at >= 9, "a block's type and length");
    uint64_t length = 0;
    for (size_t k = 1; k <= 8; ++k) length = length << 8 | static_cast<unsigned char>(file[at + k]);
    FUZZ_CHECK(length >= 8 && length <= file.size() - at - 1, "a block within the file");
    types += static_cast<char>('0' + file[at]);
    if (file[at] == 0) FUZZ_CHECK(length == 329, "the header's length");
    at += 1 + length;
  }
  FUZZ_CHECK(types.size() >= 4 && types.substr(0, 3) == "043" &&
                 types.find_first_not_of('1', 3) == std::string::npos,
             "the header, the hierarchy, the geometry and the value changes");
}
#endif

// The activity of the stimulus records, as checkVcd takes them.
void checkSaif(const Netlist& netlist, const Stimulus& stimulus, std::string_view name) {
  ActivityCounter counter(netlist, nullptr, 0);
  int32_t time = 0;
  for (const StimulusEvent& record : stimulus) {
    time = std::max(time, record.time);
    counter.record(record.wire, record.value, time);
  }
  counter.finish(time);
  const std::string text(name);
  CappedStream out(size_t{1} << 20);
  writeSaif(out, netlist, counter, {text, text, text, text});
  if (out.total() > out.kept().size()) return;  // too big to keep whole
  const std::string_view saif = out.kept();
  int depth = 0;
  std::vector<std::string_view> words;  // of the list open, after its '('
  int64_t duration = -1;
  int64_t held = 0;
  for (size_t at = 0; at < saif.size(); ++at) {
    const char c = saif[at];
    FUZZ_CHECK(writer_checks::printableLine(c), "the SAIF is printable");
    if (c == '"') {
      for (++at; at < saif.size() && saif[at] != '"'; ++at) at += saif[at] == '\\' ? 1 : 0;
      FUZZ_CHECK(at < saif.size(), "a string is closed");
    } else if (c == '(') {
      ++depth;
      words.clear();
    } else if (c == ')') {
      FUZZ_CHECK(--depth >= 0, "a parenthesis closes one opened");
      if (words.size() == 2 && words[0] == "DURATION") duration = std::stoll(std::string(words[1]));
      if (words.size() == 2 && (words[0] == "T0" || words[0] == "T1" || words[0] == "TX")) {
        held += std::stoll(std::string(words[1]));
        if (words[0] == "TX") {
          FUZZ_CHECK(held == duration, "a net's T0, T1 and TX add up to the duration");
          held = 0;
        }
      }
      words.clear();
    } else if (c != ' ' && c != '\n') {
      // A word, its escapes (a backslash and the character it escapes)
      // included.
      size_t end = at;
      while (end < saif.size() && saif[end] != ' ' && saif[end] != '\n' && saif[end] != '(' &&
             saif[end] != ')' && saif[end] != '"') {
        end += saif[end] == '\\' ? 2 : 1;
      }
      FUZZ_CHECK(end <= saif.size(), "an escape is followed by its character");
      const size_t start = at;
      at = end - 1;
      words.push_back(saif.substr(start, end - start));
    }
  }
  FUZZ_CHECK(depth == 0, "every parenthesis is closed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t options = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t first = rest.find("%%");
  if (first == std::string_view::npos) return 0;
  const size_t second = rest.find("%%", first + 2);
  const std::string_view stimulusText = rest.substr(
      first + 2, second == std::string_view::npos ? std::string_view::npos : second - first - 2);
  const std::string_view name =
      second == std::string_view::npos ? std::string_view("f") : rest.substr(second + 2);
  Netlist netlist;
  Stimulus stimulus;
  std::ostringstream messages;
  if (!parseCircuit(rest.substr(0, first), "f.txt", netlist, messages) ||
      !parseStimulus(stimulusText, "f_v.txt", netlist, stimulus, messages)) {
    return 0;
  }
  checkVerilog(netlist, stimulus, options, name);
  checkVcd(netlist, stimulus, name);
#ifdef GATESIM_HAVE_FST
  checkFst(netlist, stimulus, name);
#endif
  checkSaif(netlist, stimulus, name);
  return 0;
}
