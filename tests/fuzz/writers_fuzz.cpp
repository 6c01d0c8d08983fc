// libFuzzer harness for the Verilog and VCD writers.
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
// and no '$' word inside $date or $version.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/simulator.h"
#include "reading/circuit_reader.h"
#include "reading/stimulus_reader.h"
#include "reports/vcd_writer.h"
#include "reports/verilog_writer.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/writer_checks.h"

namespace {

void checkVerilog(const Netlist& netlist, const Stimulus& stimulus, uint8_t options,
                  std::string_view name) {
  VerilogOptions settings;
  settings.moduleName = name;
  settings.style = (options & 1) ? VerilogStyle::INSTANCES : VerilogStyle::INLINE;
  const int dump = (options >> 1) & 3;
  settings.dump = dump == 1 ? VerilogDump::OUTPUTS : dump == 2 ? VerilogDump::NONE : VerilogDump::ALL;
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
  FUZZ_CHECK(scan.directives.size() == 1 && scan.directives[0] == "`timescale", "no directive but `timescale");
  size_t ownModules = 0;
  for (const std::string& module : scan.modules) ownModules += module.rfind("gatesim$", 0) == 0 ? 0 : 1;
  FUZZ_CHECK(ownModules == 2, "the circuit module and its testbench, no other");
  FUZZ_CHECK(scan.endmodules == scan.modules.size(), "every module ends");
}

void checkVcd(const Netlist& netlist, const Stimulus& stimulus, std::string_view name) {
  const std::string text(name);
  CappedStream out(size_t{1} << 20);
  Simulator simulator(netlist, {MODE_LATE, MAX_TIME, false});
  simulator.schedule(stimulus);
  VcdWriter writer(netlist, {text, text, text}, out);
  std::ostringstream list;
  std::ostringstream messages;
  simulator.run(writer, list, messages);
  writer.finish(MAX_TIME);
  if (out.total() > out.kept().size()) return;  // too big to keep whole
  const std::string problem = writer_checks::vcdHeaderProblem(out.kept());
  FUZZ_CHECK(problem.empty(), "the VCD header is one token per field");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t options = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t first = rest.find("%%");
  if (first == std::string_view::npos) return 0;
  const size_t second = rest.find("%%", first + 2);
  const std::string_view stimulusText =
      rest.substr(first + 2, second == std::string_view::npos ? std::string_view::npos : second - first - 2);
  const std::string_view name = second == std::string_view::npos ? std::string_view("f") : rest.substr(second + 2);
  Netlist netlist;
  Stimulus stimulus;
  std::ostringstream messages;
  if (!parseCircuit(rest.substr(0, first), "f.txt", netlist, messages) ||
      !parseStimulus(stimulusText, "f_v.txt", netlist, stimulus, messages)) {
    return 0;
  }
  checkVerilog(netlist, stimulus, options, name);
  checkVcd(netlist, stimulus, name);
  return 0;
}
