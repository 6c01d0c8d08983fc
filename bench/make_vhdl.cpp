// Writes a test case as VHDL for GHDL, for the peer benchmark:
//   make_vhdl BASE OUT.vhd [--monitor]
// One entity, `gatesim_case`, with a signal of std_logic for every wire
// (starting at 'U', as gatesim's wires start undefined), a concurrent
// `transport ... after D ns` assignment for every gate (a time unit is a
// nanosecond), and a process that gives the inputs their stimulus records
// in the order of the file. Records of one time follow each other in one
// delta cycle, so the last one counts, as it does at the end of gatesim's
// time unit. With --monitor, a process writes the named outputs (in the
// order gatesim's report lists them) at the end of every time unit 0 to 60,
// a line "T C..." with a character per output: "_" for '0', "-" for '1',
// "x" for anything else.

#include <algorithm>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cli/case_files.h"

namespace {

std::string signal(int32_t number) {
  std::string name = "w";
  name += std::to_string(number);
  return name;
}

const char* operatorOf(GateType type) {
  switch (type) {
    case AND: return "and";
    case OR: return "or";
    case XOR: return "xor";
    case NAND: return "nand";
    case NOR: return "nor";
    case XNOR: return "xnor";
    default: return "not";
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool monitor = argc == 4 && std::string(argv[3]) == "--monitor";
  if (argc != 3 && !monitor) {
    std::cerr << "usage: make_vhdl BASE OUT.vhd [--monitor]\n";
    return 2;
  }
  const std::string base = argv[1];
  Netlist netlist;
  Stimulus stimulus;
  if (!readCase(base + ".txt", base + "_v.txt", netlist, stimulus, std::cerr)) return 1;
  std::ofstream out(argv[2], std::ios::binary);
  out << "-- Written by make_vhdl from " << base << ".txt and " << base << "_v.txt.\n"
      << "library ieee;\nuse ieee.std_logic_1164.all;\nuse std.textio.all;\n\n"
      << "entity gatesim_case is\nend entity;\n\narchitecture gates of gatesim_case is\n";
  netlist.forEachWire([&](int32_t number, int32_t) {
    out << "  signal " << signal(number) << " : std_logic := 'U';\n";
  });
  out << "begin\n";
  for (const Gate& gate : netlist.gates()) {
    out << "  " << signal(gate.out) << " <= transport ";
    if (gate.type == NOT) {
      out << "not " << signal(gate.in1);
    } else {
      out << signal(gate.in1) << " " << operatorOf(gate.type) << " " << signal(gate.in2);
    }
    out << " after " << gate.delay << " ns;\n";
  }
  // The stimulus, in time order; records of one time in the order of the
  // file (a stable sort).
  std::vector<StimulusEvent> records(stimulus.begin(), stimulus.end());
  std::stable_sort(records.begin(), records.end(),
                   [](const StimulusEvent& a, const StimulusEvent& b) { return a.time < b.time; });
  out << "  stimulus : process\n  begin\n";
  int64_t now = 0;
  for (const StimulusEvent& record : records) {
    if (record.time > MAX_TIME) break;
    if (record.time > now) {
      out << "    wait for " << record.time - now << " ns;\n";
      now = record.time;
    }
    out << "    " << signal(record.wire) << " <= " << (record.value == LOW ? "'0'" : record.value == HIGH ? "'1'" : "'X'")
        << ";\n";
  }
  out << "    wait;\n  end process;\n";
  if (monitor) {
    out << "  monitor : process\n    variable l : line;\n  begin\n    wait for 500 ps;\n"
        << "    for t in 0 to " << MAX_TIME << " loop\n      write(l, integer'image(t) & \" \");\n";
    for (const auto& [name, number] : netlist.outputs()) {
      out << "      case " << signal(number)
          << " is when '0' => write(l, string'(\"_\")); when '1' => write(l, string'(\"-\")); "
             "when others => write(l, string'(\"x\")); end case;\n";
    }
    out << "      writeline(output, l);\n      wait for 1 ns;\n    end loop;\n    wait;\n  end process;\n";
  }
  out << "end architecture;\n";
  return out ? 0 : 1;
}
