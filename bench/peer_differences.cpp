// Checks another simulator's dump of a case against gatesim's (gatesim-vcd,
// every wire) at the end of every time unit, and sorts the differences by
// where they come from:
//   peer_differences [--until T] [--all-wires] [--name NAME]
//                    BASE GATESIM.vcd SCOPE OTHER.vcd SCOPE
// SCOPE is the dotted scope of the circuit's wires in each dump, NAME the
// other simulator's name in the report. The check covers the named outputs,
// or with --all-wires every wire. Prints one line to stand in a Markdown
// table (a '|' of a name escaped) and exits 0 when the dumps agree, 1 when
// they differ, 2 when a file cannot be read or for a usage error. On a
// difference the line sorts the gate outputs of the whole circuit that
// differ:
//  - only where gatesim's value is x: the other simulator has two values and
//    its wires start at 0;
//  - in 0 and 1. Such a difference starts at a gate whose inputs agreed one
//    delay earlier, and spreads from there; a start is counted as a
//    same-time race when either dump shows that gate's inputs changing twice
//    or more in that time unit (both inputs, or a zero-width glitch on one).

#include <charconv>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/case_files.h"
#include "reports/signal_names.h"
#include "tests/support/vcd_reader.h"

namespace {

bool load(const std::string& path, VcdFile& file) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "peer_differences: cannot read " << path << "\n";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string error;
  if (!parseVcd(text.str(), file, error)) {
    std::cerr << "peer_differences: " << path << ": " << error << "\n";
    return false;
  }
  return true;
}

// Signal name (without a leading backslash) to identifier code, for the
// signals directly in `scope`.
std::map<std::string, std::string> codesIn(const VcdFile& file, const std::string& scope) {
  std::map<std::string, std::string> codes;
  for (const VcdSignal& signal : file.signals) {
    if (signal.scope != scope) continue;
    const bool escaped = !signal.name.empty() && signal.name[0] == '\\';
    codes.emplace(escaped ? signal.name.substr(1) : signal.name, signal.code);
  }
  return codes;
}

// The changes of `code` within time unit `time`.
int changesAt(const VcdFile& file, const std::string& code, int64_t time) {
  const auto found = file.changes.find(code);
  if (found == file.changes.end()) return 0;
  int count = 0;
  for (const VcdChange& change : found->second) count += change.time == time;
  return count;
}

// Prints the report's line with each '|' escaped for a Markdown table;
// returns `status`.
int report(const std::ostringstream& line, int status) {
  for (const char c : line.str()) {
    if (c == '|') std::cout << '\\';
    std::cout << c;
  }
  std::cout << "\n";
  return status;
}

// One wire as both dumps hold it.
struct Wire {
  std::string name;
  std::string ours;    // its code in gatesim's dump; empty when absent
  std::string theirs;  // its code in the other dump; empty when absent
};

}  // namespace

int main(int argc, char** argv) {
  int64_t until = 60;
  bool allWires = false;
  std::string other = "the other";
  std::vector<std::string> operands;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--until" && i + 1 < argc) {
      const std::string_view text = argv[++i];
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), until);
      if (error != std::errc() || end != text.data() + text.size() || until < 0) {
        std::cerr << "peer_differences: --until takes a time unit, not '" << text << "'\n";
        return 2;
      }
    } else if (arg == "--name" && i + 1 < argc) {
      other = argv[++i];
    } else if (arg == "--all-wires") {
      allWires = true;
    } else {
      operands.push_back(arg);
    }
  }
  if (operands.size() != 5) {
    std::cerr << "usage: peer_differences [--until T] [--all-wires] [--name NAME] BASE GATESIM.vcd SCOPE OTHER.vcd "
                 "SCOPE\n";
    return 2;
  }
  Netlist netlist;
  Stimulus stimulus;
  if (!readCase(operands[0] + ".txt", operands[0] + "_v.txt", netlist, stimulus, std::cerr)) {
    return 2;
  }
  VcdFile ours, theirs;
  if (!load(operands[1], ours) || !load(operands[3], theirs)) return 2;
  const auto ourCodes = codesIn(ours, operands[2]);
  const auto theirCodes = codesIn(theirs, operands[4]);

  const SignalNames names(netlist);
  std::map<int32_t, Wire> wires;  // by wire number
  netlist.forEachWire([&](int32_t number, int32_t) {
    Wire wire{names[number], "", ""};
    if (const auto found = ourCodes.find(wire.name); found != ourCodes.end()) wire.ours = found->second;
    if (const auto found = theirCodes.find(wire.name); found != theirCodes.end()) {
      wire.theirs = found->second;
    }
    wires.emplace(number, wire);
  });
  // The first time unit at which the wire differs, or -1; -2 when a dump
  // lacks it.
  const auto firstDifference = [&](const Wire& wire) -> int64_t {
    if (wire.ours.empty() || wire.theirs.empty()) return -2;
    for (int64_t t = 0; t <= until; ++t) {
      if (ours.valueAt(wire.ours, t) != theirs.valueAt(wire.theirs, t)) return t;
    }
    return -1;
  };
  // The first time unit from `from` on at which gatesim's value is 0 or 1
  // and the other's differs, or until + 1.
  const auto firstValued = [&](const Wire& wire, int64_t from) {
    int64_t t = from;
    for (; t <= until; ++t) {
      const char a = ours.valueAt(wire.ours, t);
      if (a != 'x' && a != 'z' && a != theirs.valueAt(wire.theirs, t)) break;
    }
    return t;
  };

  // The check.
  std::vector<int32_t> checked;
  if (allWires) {
    netlist.forEachWire([&](int32_t number, int32_t) { checked.push_back(number); });
  } else {
    for (const auto& [name, number] : netlist.outputs()) checked.push_back(number);
  }
  const char* what = allWires ? " wires" : " outputs";
  int differing = 0, differingValued = 0, missing = 0;
  int64_t firstTime = until + 1;
  std::string first;
  for (const int32_t number : checked) {
    const Wire& wire = wires.at(number);
    int64_t t = firstDifference(wire);
    if (t == -2) ++missing;
    if (t < 0) continue;
    ++differing;
    t = firstValued(wire, t);
    if (t > until) continue;
    ++differingValued;
    if (t < firstTime) {
      firstTime = t;
      first = wire.name + " at time " + std::to_string(t) + ": gatesim " + ours.valueAt(wire.ours, t) +
              ", " + other + " " + theirs.valueAt(wire.theirs, t);
    }
  }
  std::ostringstream line;
  if (differing == 0 && missing == 0) {
    line << "yes (" << checked.size() << what << ")";
    return report(line, 0);
  }
  if (differingValued == 0 && missing == 0) {
    line << "yes where gatesim has 0 or 1 (" << checked.size() << what << "; " << differing
         << " only differ where gatesim has x)";
  } else {
    line << "NO: ";
    if (differingValued > 0) {
      line << differingValued << " of " << checked.size() << what << " differ in 0/1 (first "
           << first << "), " << differing - differingValued << " more only where gatesim has x";
    }
    if (differingValued > 0 && missing > 0) line << ", ";
    if (missing > 0) line << missing << " of " << checked.size() << what << " missing from a dump";
  }

  // Where the differences come from, over every gate output.
  int unknownOnly = 0, valued = 0, starts = 0, races = 0;
  for (const Gate& gate : netlist.gates()) {
    const Wire& wire = wires.at(gate.out);
    const int64_t from = firstDifference(wire);
    if (from < 0) continue;
    const int64_t t = firstValued(wire, from);
    if (t > until) {
      ++unknownOnly;
      continue;
    }
    ++valued;
    const int64_t seen = t - gate.delay;
    const auto agree = [&](int32_t input) {
      const Wire& in = wires.at(input);
      return firstDifference(in) < 0 || ours.valueAt(in.ours, seen) == theirs.valueAt(in.theirs, seen);
    };
    if (seen >= 0 && agree(gate.in1) && (gate.in2 < 0 || agree(gate.in2))) {
      ++starts;
      // Changes of the inputs in that time unit, in either dump.
      const auto changes = [&](const VcdFile& file, std::string Wire::*code) {
        int count = changesAt(file, wires.at(gate.in1).*code, seen);
        if (gate.in2 >= 0) count += changesAt(file, wires.at(gate.in2).*code, seen);
        return count;
      };
      races += changes(ours, &Wire::ours) >= 2 || changes(theirs, &Wire::theirs) >= 2;
    }
  }
  line << "; of " << netlist.gates().size() << " gate outputs, " << valued << " differ in 0/1 and "
            << unknownOnly << " only where gatesim has x (" << other << " starts at 0)";
  if (valued > 0) {
    line << "; the 0/1 differences start at " << starts << " gates whose inputs agreed, "
              << races << " of them where the inputs changed twice in one time unit";
  }
  return report(line, 1);
}
