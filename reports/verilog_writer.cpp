// Writes a circuit and its stimulus as Verilog: a module with one always
// block per gate, and a testbench that applies the stimulus.

#include "reports/verilog_writer.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

#include "netlist/text.h"
#include "reports/signal_names.h"

namespace {

constexpr std::string_view kKeywords[] = {
    "always", "and", "assign", "automatic", "begin", "buf", "bufif0", "bufif1", "case", "casex",
    "casez", "cell", "cmos", "config", "deassign", "default", "defparam", "design", "disable",
    "edge", "else", "end", "endcase", "endconfig", "endfunction", "endgenerate", "endmodule",
    "endprimitive", "endspecify", "endtable", "endtask", "event", "for", "force", "forever",
    "fork", "function", "generate", "genvar", "highz0", "highz1", "if", "ifnone", "incdir",
    "include", "initial", "inout", "input", "instance", "integer", "join", "large", "liblist",
    "library", "localparam", "macromodule", "medium", "module", "nand", "negedge", "nmos", "nor",
    "noshowcancelled", "not", "notif0", "notif1", "or", "output", "parameter", "pmos", "posedge",
    "primitive", "pull0", "pull1", "pulldown", "pullup", "pulsestyle_ondetect",
    "pulsestyle_onevent", "rcmos", "real", "realtime", "reg", "release", "repeat", "rnmos",
    "rpmos", "rtran", "rtranif0", "rtranif1", "scalared", "showcancelled", "signed", "small",
    "specify", "specparam", "strong0", "strong1", "supply0", "supply1", "table", "task", "time",
    "tran", "tranif0", "tranif1", "tri", "tri0", "tri1", "triand", "trior", "trireg", "unsigned",
    "use", "uwire", "vectored", "wait", "wand", "weak0", "weak1", "while", "wire", "wor", "xnor",
    "xor",
    // Reserved by Icarus Verilog in its default mode too.
    "bool", "logic", "wone",
    // SystemVerilog's own, for those who compile with -g2012.
    "accept_on", "alias", "always_comb", "always_ff", "always_latch", "assert", "assume", "before",
    "bind", "bins", "binsof", "bit", "break", "byte", "chandle", "checker", "class", "clocking",
    "const", "constraint", "context", "continue", "cover", "covergroup", "coverpoint", "cross",
    "dist", "do", "endchecker", "endclass", "endclocking", "endgroup", "endinterface", "endpackage",
    "endprogram", "endproperty", "endsequence", "enum", "eventually", "expect", "export", "extends",
    "extern", "final", "first_match", "foreach", "forkjoin", "global", "iff", "ignore_bins",
    "illegal_bins", "implements", "implies", "import", "inside", "int", "interconnect", "interface",
    "intersect", "join_any", "join_none", "let", "local", "longint", "matches", "modport", "nettype",
    "new", "nexttime", "null", "package", "packed", "priority", "program", "property", "protected",
    "pure", "rand", "randc", "randcase", "randsequence", "ref", "reject_on", "restrict", "return",
    "s_always", "s_eventually", "s_nexttime", "s_until", "s_until_with", "sequence", "shortint",
    "shortreal", "soft", "solve", "static", "string", "strong", "struct", "super", "sync_accept_on",
    "sync_reject_on", "tagged", "this", "throughout", "timeprecision", "timeunit", "type", "typedef",
    "union", "unique", "unique0", "until", "until_with", "untyped", "var", "virtual", "void",
    "wait_order", "weak", "wildcard", "with", "within",
    // Verilog-AMS's, which Icarus reserves in every mode for some ("wreal")
    // and with -gverilog-ams for all.
    "above", "abs", "absdelay", "absdelta", "abstol", "ac_stim", "access", "acos", "acosh",
    "aliasparam", "analog", "analysis", "asin", "asinh", "atan", "atan2", "atanh", "branch",
    "ceil", "connect", "connectmodule", "connectrules", "continuous", "cos", "cosh", "ddt",
    "ddt_nature", "ddx", "discipline", "discrete", "domain", "driver_update", "endconnectrules",
    "enddiscipline", "endnature", "endparamset", "exclude", "exp", "final_step", "flicker_noise",
    "floor", "flow", "from", "ground", "hypot", "idt", "idt_nature", "idtmod", "inf",
    "initial_step", "laplace_nd", "laplace_np", "laplace_zd", "laplace_zp", "last_crossing",
    "limexp", "ln", "log", "max", "merged", "min", "nature", "net_resolution", "noise_table",
    "noise_table_log", "paramset", "potential", "pow", "resolveto", "sin", "sinh", "slew",
    "split", "sqrt", "tan", "tanh", "timer", "transition", "units", "white_noise", "wreal",
    "zi_nd", "zi_np", "zi_zd", "zi_zp"};

bool isSimpleIdentifier(std::string_view name) {
  if (name.empty()) return false;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!letter(name[0])) return false;
  for (char c : name) {
    if (!letter(c) && !digit(c) && c != '$') return false;
  }
  return std::find(std::begin(kKeywords), std::end(kKeywords), name) == std::end(kKeywords);
}

const char* valueLiteral(LogicValue value) {
  return value == LOW ? "1'b0" : value == HIGH ? "1'b1" : "1'bx";
}

std::string_view operatorOf(GateType type) {
  switch (type) {
    case AND: return "&";
    case OR: case NOR: return "|";
    case XOR: case XNOR: return "^";
    default: return "&";
  }
}

}  // namespace

VerilogStyle defaultVerilogStyle(size_t gates) {
  return gates <= 10000 ? VerilogStyle::INLINE : VerilogStyle::INSTANCES;
}

std::string verilogIdentifier(std::string_view name) {
  if (isSimpleIdentifier(name)) return std::string(name);
  std::string escaped = "\\";
  // A backquote would start a macro.
  appendHexEscaped(escaped, name, "_x",
                   [](unsigned char byte) { return byte > 0x20 && byte < 0x7f && byte != '`'; });
  escaped += ' ';
  return escaped;
}

std::string verilogString(std::string_view text) {
  std::string escaped = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      escaped += '\\';
      escaped += c;
    } else if (byte >= 0x20 && byte < 0x7f && c != '`') {
      escaped += c;
    } else {
      escaped += '\\';  // three octal digits, the escape every tool reads
      escaped += static_cast<char>('0' + (byte >> 6));
      escaped += static_cast<char>('0' + ((byte >> 3) & 7));
      escaped += static_cast<char>('0' + (byte & 7));
    }
  }
  escaped += '"';
  return escaped;
}

std::string verilogComment(std::string_view text) {
  std::string escaped;
  appendHexEscaped(escaped, text, "\\x",
                   [](unsigned char byte) { return byte >= 0x20 && byte < 0x7f; });
  return escaped;
}

void writeVerilog(const Netlist& netlist, const Stimulus& stimulus, const VerilogOptions& options,
                  std::ostream& out) {
  // One identifier per wire, distinct as Verilog sees them: an escaped
  // identifier that spells a simple one is that same identifier.
  const SignalNames names(netlist);
  const UsedWires& wires = names.used();
  WireTable<std::string> id(wires);
  std::unordered_set<std::string> taken;
  for (const int32_t w : wires.wires()) {
    std::string base = names[w];
    for (;;) {
      std::string candidate = verilogIdentifier(base);
      std::string plain = candidate;
      if (plain.front() == '\\') plain = plain.substr(1, plain.size() - 2);
      if (taken.insert(plain).second) {
        id[w] = std::move(candidate);
        break;
      }
      base += '_';
    }
  }

  // How each wire is modelled. An input that no gate drives is an input
  // port, which the testbench sets; every other wire is a reg of the circuit
  // module that always blocks of the module assign, and the testbench sets
  // such an input inside the module. With instances, a wire that one gate
  // alone drives is instead the output of that gate's instance; a reg that
  // several drivers set (gates, or the testbench and a gate) stays a reg of
  // the module.
  WireTable<int32_t> drivers(wires, 0);
  for (const Gate& gate : netlist.gates()) ++drivers[gate.out];
  WireTable<uint8_t> input(wires, 0);
  for (const auto& entry : netlist.inputs()) input[entry.second] = 1;
  auto inputPort = [&](int32_t w) { return input[w] && drivers[w] == 0; };
  const bool instances = options.style == VerilogStyle::INSTANCES;
  auto assignedInModule = [&](int32_t w) { return !instances || drivers[w] + input[w] >= 2; };
  auto instanceOutput = [&](int32_t w) { return instances && !input[w] && drivers[w] == 1; };

  WireTable<uint8_t> listed(wires, 0);
  std::vector<int32_t> inputPorts;
  std::vector<int32_t> outputPorts;
  for (const NameMap* map : {&netlist.inputs(), &netlist.outputs()}) {
    for (const auto& [name, wire] : *map) {
      if (listed[wire]) continue;
      listed[wire] = 1;
      (inputPort(wire) ? inputPorts : outputPorts).push_back(wire);
    }
  }

  // Instance names must not meet a wire's name: "g$" and the gate's index,
  // with more "$" when some wire's name starts that way.
  std::string instancePrefix = "g$";
  for (bool clash = true; clash;) {
    clash = false;
    for (const int32_t w : wires.wires()) {
      clash |= id[w].compare(0, instancePrefix.size(), instancePrefix) == 0;
    }
    if (clash) instancePrefix += '$';
  }

  // One module per kind of gate used: its body is the gate's always block,
  // with the delay as a parameter (none at all for delay 0). Each gate is an
  // instance, so that the always blocks do not crowd one scope.
  std::string module = verilogIdentifier(options.moduleName);
  auto gateModule = [](GateType type, bool delayed) {
    std::string name = "gatesim$";
    for (const char c : gateKeyword(type)) name += static_cast<char>(c - 'A' + 'a');
    return name.append(delayed ? "_d" : "");
  };
  for (GateType type = AND; type <= NOT; ++type) {
    for (const bool delayed : {false, true}) {
      if (module == gateModule(type, delayed)) module += '_';
    }
  }
  const std::string testbench = verilogIdentifier(options.moduleName + "_tb");
  std::string text;
  auto line = [&](std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) text += part;
    text += '\n';
    if (text.size() >= (1 << 16)) {
      out << text;
      text.clear();
    }
  };
  auto expressionOf = [](GateType type, const std::string& a, const std::string& b) {
    if (type == NOT) return "~" + a;
    const bool inverted = type == NAND || type == NOR || type == XNOR;
    return std::string(inverted ? "~(" : "(")
        .append(a).append(" ").append(operatorOf(type)).append(" ").append(b).append(")");
  };

  if (!options.header.empty()) line({"// ", verilogComment(options.header)});
  line({"`timescale 1ns/1ns"});
  line({});
  bool used[NOT + 1][2] = {};
  for (const Gate& gate : netlist.gates()) {
    if (!assignedInModule(gate.out)) used[gate.type][gate.delay != 0] = true;
  }
  for (GateType type = AND; type <= NOT; ++type) {
    for (const bool delayed : {false, true}) {
      if (!used[type][delayed]) continue;
      const bool one = type == NOT;
      line({"module ", gateModule(type, delayed), one ? "(a, y);" : "(a, b, y);"});
      line({one ? "  input a;" : "  input a, b;"});
      line({"  output y;"});
      line({"  reg y;"});
      if (delayed) line({"  parameter D = 1;"});
      line({"  always @(", one ? "a" : "a or b", ") y <= ", delayed ? "#D " : "",
            expressionOf(type, "a", "b"), ";"});
      line({"endmodule"});
      line({});
    }
  }

  // The testbench knows each port by the module's name for it, except a port
  // that would meet the name of the instance, dut.
  WireTable<std::string> local(id);
  std::string ports;
  std::string connections;
  for (const std::vector<int32_t>* list : {&inputPorts, &outputPorts}) {
    for (int32_t wire : *list) {
      if (!ports.empty()) ports += ", ";
      ports += id[wire];
      std::string plain = local[wire];
      if (plain.front() == '\\') plain = plain.substr(1, plain.size() - 2);
      if (plain == "dut") {
        std::string name = "dut_";
        while (!taken.insert(name).second) name += '_';
        local[wire] = name;
      }
      if (!connections.empty()) connections += ", ";
      connections += local[wire];
    }
  }
  line({"module ", module, "(", ports, ");"});
  for (int32_t wire : inputPorts) line({"  input ", id[wire], ";"});
  for (int32_t wire : outputPorts) line({"  output ", id[wire], ";"});
  for (const int32_t wire : wires.wires()) {
    if (inputPort(wire)) continue;
    line({instanceOutput(wire) ? "  wire " : "  reg ", id[wire], ";"});
  }
  const auto gates = netlist.gates();
  for (size_t g = 0; g < gates.size(); ++g) {
    const Gate& gate = gates[g];
    const std::string& a = id[gate.in1];
    const std::string& y = id[gate.out];
    const std::string b = gate.type == NOT ? std::string() : id[gate.in2];
    if (assignedInModule(gate.out)) {
      const std::string delay = gate.delay == 0
                                    ? std::string()
                                    : std::string("#").append(std::to_string(gate.delay)).append(" ");
      const std::string sensitivity = gate.type == NOT || gate.in1 == gate.in2 ? a : a + " or " + b;
      line({"  always @(", sensitivity, ") ", y, " <= ", delay, expressionOf(gate.type, a, b), ";"});
      continue;
    }
    const std::string parameter =
        gate.delay == 0 ? std::string(" ") : std::string(" #(").append(std::to_string(gate.delay)).append(") ");
    line({"  ", gateModule(gate.type, gate.delay != 0), parameter, instancePrefix, std::to_string(g),
          gate.type == NOT ? "(" : "(", a, gate.type == NOT ? "" : ", ", b, ", ", y, ");"});
  }
  line({"endmodule"});
  line({});

  line({"module ", testbench, ";"});
  for (int32_t wire : inputPorts) line({"  reg ", local[wire], ";"});
  for (int32_t wire : outputPorts) line({"  wire ", local[wire], ";"});
  line({"  ", module, " dut(", connections, ");"});
  if (options.dump != VerilogDump::NONE) {
    line({"  initial begin"});
    line({"    $dumpfile(", verilogString(options.dumpFile), ");"});
    if (options.dump == VerilogDump::ALL) {
      line({"    $dumpvars(1, dut);"});
    } else {
      WireTable<uint8_t> dumped(wires, 0);
      for (const auto& [name, wire] : netlist.outputs()) {
        if (dumped[wire]) continue;
        dumped[wire] = 1;
        line({"    $dumpvars(0, dut.", id[wire], ");"});
      }
    }
    line({"  end"});
  }
  // The records of each time in file order, the times in order.
  std::vector<size_t> order(stimulus.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t x, size_t y) { return stimulus[x].time < stimulus[y].time; });
  line({"  initial begin"});
  line({"    #0;"});
  int64_t now = 0;
  for (size_t i : order) {
    const StimulusEvent& record = stimulus[i];
    if (record.time > options.endTime) break;
    if (record.time > now) {
      line({"    #", std::to_string(record.time - now), ";"});
      now = record.time;
    }
    const std::string target = inputPort(record.wire) ? local[record.wire] : "dut." + id[record.wire];
    line({"    ", target, " = ", valueLiteral(record.value), ";"});
  }
  line({"  end"});
  line({"  initial #", std::to_string(int64_t{options.endTime} + 1), " $finish;"});
  line({"endmodule"});
  out << text;
}
