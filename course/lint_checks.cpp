#include "course/lint_checks.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <tuple>

#include "netlist/text.h"

namespace {

using Kind = CircuitStatement::Kind;

std::string shown(std::string_view text) {
  std::string result;
  appendPrintable(result, text);
  return result;
}

std::string quoted(std::string_view name) {
  std::string result = "\"";
  appendPrintable(result, name);
  result.push_back('"');
  return result;
}

void add(std::vector<Diagnostic>& out, int file, int64_t line, Severity severity,
         std::string text, std::string_view check) {
  out.push_back({file, line, severity, std::move(text), check});
}

// The line of each gate, by its index in the netlist.
std::vector<int64_t> gateLines(const LintInput& input) {
  std::vector<int64_t> lines(input.netlist.gates().size(), 1);
  for (const CircuitStatement& statement : input.statements) {
    if (statement.kind == Kind::Gate) lines[statement.gate] = statement.line;
  }
  return lines;
}

// A wire by its number and, when it has one, its name: `5 ("carry")`.
std::string wireText(const Netlist& netlist, int32_t wire) {
  std::string text = "wire " + std::to_string(wire);
  if (netlist.hasWire(wire) && !netlist.isInternal(wire)) {
    text.append(" (").append(quoted(netlist.wireName(wire))).append(")");
  }
  return text;
}

// The netlist's index of a wire (Netlist::indexOf): the tables below are
// kept by index, so that their memory follows the wires used.
size_t slot(const Netlist& netlist, int32_t wire) { return static_cast<size_t>(netlist.indexOf(wire)); }

// The wires that the inputs and outputs map to, as a bit per wire index.
std::vector<bool> wireSet(const Netlist& netlist, const NameMap& names) {
  std::vector<bool> set(netlist.indexCount(), false);
  for (const auto& [name, wire] : names) set[slot(netlist, wire)] = true;
  return set;
}

// The gates that drive each wire, as runs of one array, by wire index.
class Drivers {
 public:
  explicit Drivers(const Netlist& netlist) : start_(netlist.indexCount() + 1, 0) {
    const auto gates = netlist.gates();
    for (const Gate& gate : gates) ++start_[slot(netlist, gate.out) + 1];
    for (size_t w = 0; w + 1 < start_.size(); ++w) start_[w + 1] += start_[w];
    gates_.resize(gates.size());
    std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
    for (size_t g = 0; g < gates.size(); ++g) {
      gates_[fill[slot(netlist, gates[g].out)]++] = static_cast<uint32_t>(g);
    }
  }
  // The gates that drive the wire of index `w`, in the order of the netlist.
  std::span<const uint32_t> of(size_t w) const {
    return {gates_.data() + start_[w], gates_.data() + start_[w + 1]};
  }

 private:
  std::vector<uint32_t> start_;
  std::vector<uint32_t> gates_;
};

// ---- Names ----

// INPUT a 1 and INPUT a 2: the second replaces the first, and wire 1 is no
// longer an input.
void duplicateName(const LintInput& input, std::vector<Diagnostic>& out) {
  std::map<std::pair<Kind, std::string_view>, const CircuitStatement*> seen;
  for (const CircuitStatement& statement : input.statements) {
    if (statement.kind != Kind::Input && statement.kind != Kind::Output) continue;
    auto [place, isNew] = seen.try_emplace({statement.kind, statement.text}, &statement);
    if (isNew) continue;
    const CircuitStatement& earlier = *place->second;
    if (earlier.wire != statement.wire) {
      const char* keyword = statement.kind == Kind::Input ? "INPUT" : "OUTPUT";
      const char* role = statement.kind == Kind::Input ? "an input" : "an output";
      add(out, 0, statement.line, Severity::Warning,
          std::string(keyword) + " " + quoted(statement.text) + " names wire " +
              std::to_string(statement.wire) + ", but line " + std::to_string(earlier.line) +
              " gave the name to wire " + std::to_string(earlier.wire) +
              ": the later line wins, and wire " + std::to_string(earlier.wire) + " is no longer " +
              role + " by that name",
          "duplicate-name");
    }
    place->second = &statement;
  }
}

// A name that is an input and an output, on different wires.
void inputOutputName(const LintInput& input, std::vector<Diagnostic>& out) {
  const Netlist& netlist = input.netlist;
  // For each name, the later of the lines that gave it its present wires:
  // the last INPUT or OUTPUT statement of that name.
  std::unordered_map<std::string_view, int64_t> lastLine;
  for (const auto& [name, wire] : netlist.outputs()) {
    const auto in = netlist.inputs().find(name);
    if (in != netlist.inputs().end() && in->second != wire) lastLine.emplace(name, 1);
  }
  if (lastLine.empty()) return;
  for (const CircuitStatement& statement : input.statements) {
    if (statement.kind != Kind::Input && statement.kind != Kind::Output) continue;
    const auto found = lastLine.find(statement.text);
    if (found != lastLine.end()) found->second = statement.line;
  }
  for (const auto& [name, wire] : netlist.outputs()) {
    const auto in = netlist.inputs().find(name);
    if (in == netlist.inputs().end() || in->second == wire) continue;
    add(out, 0, lastLine[name], Severity::Warning,
        quoted(name) + " is both input wire " + std::to_string(in->second) + " and output wire " +
            std::to_string(wire) + ": the traces show both, and a table must name them wire:" +
            std::to_string(in->second) + " and wire:" + std::to_string(wire),
        "input-output-name");
  }
}

// Bytes above 0x7e in a name: the trace columns count bytes, so such a name
// shifts its trace against the others.
void nonAsciiName(const LintInput& input, std::vector<Diagnostic>& out) {
  auto outside = [](std::string_view name) {
    return std::any_of(name.begin(), name.end(),
                       [](char c) { return static_cast<unsigned char>(c) > 0x7e; });
  };
  for (const CircuitStatement& statement : input.statements) {
    // The CIRCUIT name is traced nowhere: its width does not matter.
    if (statement.kind != Kind::Input && statement.kind != Kind::Output) continue;
    if (!outside(statement.text)) continue;
    add(out, 0, statement.line, Severity::Warning,
        "name " + quoted(statement.text) +
            " holds bytes above 0x7e: the traces count a name's width in bytes, so its column "
            "is wider than it looks",
        "non-ascii-name");
  }
}

// ---- Statements ----

bool isNumber(std::string_view text) {
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](char c) { return c >= '0' && c <= '9'; });
}

// AND 1 1 2 5 3: gatesim takes AND with delay 1, inputs 1 and 2, output 5,
// and then "3" as a keyword it does not know.
void extraOperands(const LintInput& input, std::vector<Diagnostic>& out) {
  const auto statements = input.statements;
  for (size_t i = 0; i < statements.size(); ++i) {
    if (statements[i].kind != Kind::Gate) continue;
    size_t extra = 0;
    while (i + 1 + extra < statements.size() && statements[i + 1 + extra].kind == Kind::Unknown &&
           isNumber(statements[i + 1 + extra].text)) {
      ++extra;
    }
    if (extra == 0) continue;
    const Gate& gate = input.netlist.gates()[statements[i].gate];
    std::string read = std::string(statements[i].text) + " with delay " + std::to_string(gate.delay);
    if (gate.in2 < 0) {
      read += ", input " + std::to_string(gate.in1);
    } else {
      read += ", inputs " + std::to_string(gate.in1) + " and " + std::to_string(gate.in2);
    }
    read += ", output " + std::to_string(gate.out);
    std::string rest;
    for (size_t k = 0; k < extra; ++k) {
      if (k > 0) rest += ' ';
      rest += shown(statements[i + 1 + k].text);
    }
    add(out, 0, statements[i].line, Severity::Warning,
        "the gate line has " + std::to_string(extra) + " operand" + (extra == 1 ? "" : "s") +
            " more than " + std::string(statements[i].text) + " takes (delay, " +
            (gate.in2 < 0 ? "1 input" : "2 inputs") + ", output): gatesim reads " + read +
            ", and then \"" + rest + (extra == 1 ? "\" as an unrecognised keyword" : "\" as unrecognised keywords") +
            " that it skips",
        "extra-operands");
    i += extra;
  }
}

// The words of statements[first, last) as one text, blanks between them.
template <class Item>
std::string wordsOf(std::span<const Item> items, size_t first, size_t last) {
  std::string text;
  for (size_t k = first; k < last; ++k) {
    if (k > first) text.push_back(' ');
    appendPrintable(text, items[k].text);
  }
  return text;
}

// " and the words \"a b\" after it, ..." for the unknown words that follow
// the first.
template <class Item>
std::string followers(std::span<const Item> items, size_t first, size_t last) {
  if (last - first < 2) return {};
  return std::string(last - first > 2 ? " and the words \"" : " and the word \"") +
         wordsOf(items, first + 1, last) + "\" after it, each taken as a keyword it does not know";
}

// A word that is no keyword (and no extra operand of a gate line); the words
// that gatesim then skips with it, as keywords it does not know either, are
// part of the same finding.
void unknownKeyword(const LintInput& input, std::vector<Diagnostic>& out) {
  const auto statements = input.statements;
  for (size_t i = 0; i < statements.size(); ++i) {
    if (statements[i].kind != Kind::Unknown) continue;
    size_t end = i;
    while (end < statements.size() && statements[end].kind == Kind::Unknown) ++end;
    const bool afterGate = i > 0 && statements[i - 1].kind == Kind::Gate;
    size_t first = i;
    if (afterGate) {
      while (first < end && isNumber(statements[first].text)) ++first;  // extra-operands says it
    }
    if (first < end) {
      add(out, 0, statements[first].line, Severity::Warning,
          "unrecognised keyword " + quoted(statements[first].text) + ": gatesim skips it" +
              followers(statements, first, end),
          "unknown-keyword");
    }
    i = end - 1;
  }
}

void missingParts(const LintInput& input, std::vector<Diagnostic>& out) {
  const int64_t line = input.statements.empty() ? 1 : input.statements.front().line;
  if (input.netlist.gates().empty()) {
    add(out, 0, line, Severity::Warning, "the circuit has no gates", "no-gates");
  }
  if (input.netlist.inputs().empty()) {
    add(out, 0, line, Severity::Warning, "the circuit has no INPUT: no stimulus can reach it",
        "no-inputs");
  }
  if (input.netlist.outputs().empty()) {
    add(out, 0, line, Severity::Warning, "the circuit has no OUTPUT: the traces show only inputs",
        "no-outputs");
  }
}

// ---- Drivers ----

void multipleDrivers(const LintInput& input, std::vector<Diagnostic>& out) {
  const Netlist& netlist = input.netlist;
  const std::vector<int64_t> lines = gateLines(input);
  std::vector<int32_t> firstDriver(netlist.indexCount(), -1);
  const auto gates = netlist.gates();
  for (size_t g = 0; g < gates.size(); ++g) {
    int32_t& first = firstDriver[slot(netlist, gates[g].out)];
    if (first < 0) {
      first = static_cast<int32_t>(g);
      continue;
    }
    add(out, 0, lines[g], Severity::Warning,
        wireText(netlist, gates[g].out) + " is driven by this gate and by the gate on line " +
            std::to_string(lines[static_cast<size_t>(first)]) +
            ": each event of either sets it, the latest wins",
        "multiple-drivers");
  }
}

void drivesInput(const LintInput& input, std::vector<Diagnostic>& out) {
  const Netlist& netlist = input.netlist;
  const std::vector<bool> inputs = wireSet(netlist, netlist.inputs());
  const std::vector<int64_t> lines = gateLines(input);
  const auto gates = netlist.gates();
  for (size_t g = 0; g < gates.size(); ++g) {
    if (!inputs[slot(netlist, gates[g].out)]) continue;
    add(out, 0, lines[g], Severity::Warning,
        "the gate drives input " + wireText(netlist, gates[g].out) +
            ": its events and the stimulus both set the wire",
        "drives-input");
  }
}

// For each name of an INPUT (or OUTPUT) statement, the line of the last
// such statement: the one that gave the name its wire.
std::map<std::string_view, int64_t> declarationLines(const LintInput& input, Kind kind) {
  std::map<std::string_view, int64_t> lines;
  for (const CircuitStatement& statement : input.statements) {
    if (statement.kind == kind) lines[statement.text] = statement.line;
  }
  return lines;
}

void undrivenOutput(const LintInput& input, std::vector<Diagnostic>& out) {
  const Netlist& netlist = input.netlist;
  std::vector<bool> driven = wireSet(netlist, netlist.inputs());
  for (const Gate& gate : netlist.gates()) driven[slot(netlist, gate.out)] = true;
  std::map<std::string_view, int64_t> lines;
  for (const auto& [name, wire] : netlist.outputs()) {
    if (driven[slot(netlist, wire)]) continue;
    if (lines.empty()) lines = declarationLines(input, Kind::Output);
    add(out, 0, lines[name], Severity::Warning,
        "output " + quoted(name) + " (wire " + std::to_string(wire) +
            ") is driven by no gate and is no input: it stays undefined",
        "undriven-output");
  }
}

void unusedInput(const LintInput& input, std::vector<Diagnostic>& out) {
  const Netlist& netlist = input.netlist;
  const std::vector<bool> outputs = wireSet(netlist, netlist.outputs());
  std::map<std::string_view, int64_t> lines;
  for (const auto& [name, wire] : netlist.inputs()) {
    const size_t index = slot(netlist, wire);
    if (!netlist.fanout(static_cast<int32_t>(index)).empty() || outputs[index]) continue;
    if (lines.empty()) lines = declarationLines(input, Kind::Input);
    add(out, 0, lines[name], Severity::Warning,
        "input " + quoted(name) + " (wire " + std::to_string(wire) + ") feeds no gate",
        "unused-input");
  }
}

// A gate from which no path of gates leads to an output.
void deadGate(const LintInput& input, std::vector<Diagnostic>& out) {
  const Netlist& netlist = input.netlist;
  const auto gates = netlist.gates();
  if (netlist.outputs().empty()) return;  // no-outputs says it once
  const size_t n = netlist.indexCount();
  const Drivers drivers(netlist);
  // Back from the outputs.
  std::vector<bool> useful(n, false);
  std::vector<size_t> stack;
  const auto reach = [&](size_t w) {
    if (useful[w]) return;
    useful[w] = true;
    stack.push_back(w);
  };
  for (const auto& [name, wire] : netlist.outputs()) reach(slot(netlist, wire));
  while (!stack.empty()) {
    const size_t w = stack.back();
    stack.pop_back();
    for (const uint32_t g : drivers.of(w)) {
      const Gate& gate = gates[g];
      for (const int32_t in : {gate.in1, gate.in2}) {
        if (in >= 0) reach(slot(netlist, in));
      }
    }
  }
  const std::vector<int64_t> lines = gateLines(input);
  // A buffer (AND or OR of one wire twice) is what gatesim-import makes of
  // the buffers Yosys leaves between the modules of a hierarchy: no
  // student's dead gate, so they are counted in one note.
  int64_t buffers = 0;
  int64_t firstBuffer = 0;
  for (size_t g = 0; g < gates.size(); ++g) {
    const Gate& gate = gates[g];
    if (useful[slot(netlist, gate.out)]) continue;
    if ((gate.type == AND || gate.type == OR) && gate.in1 == gate.in2) {
      if (buffers++ == 0) firstBuffer = lines[g];
      continue;
    }
    add(out, 0, lines[g], Severity::Warning,
        "the gate's output " + wireText(netlist, gate.out) + " reaches no output", "dead-gate");
  }
  if (buffers > 0) {
    add(out, 0, firstBuffer, Severity::Note,
        std::to_string(buffers) + (buffers == 1 ? " buffer reaches" : " buffers reach") +
            " no output (gates of one input taken twice, as gatesim-import writes the buffers "
            "that Yosys leaves; harmless)",
        "dead-gate");
  }
}

// ---- Loops ----

// The strongly connected sets of wires of the graph in which a gate joins
// each input to its output, counting only gates of delay 0 when
// `zeroDelayOnly`; sets of one wire only when a gate feeds it back to itself.
// The search runs over wire indices; each set comes back as sorted wire
// numbers.
std::vector<std::vector<int32_t>> loops(const Netlist& netlist, bool zeroDelayOnly) {
  const size_t n = netlist.indexCount();
  const FanoutEntry* entries = netlist.fanoutData();
  const uint32_t* starts = netlist.fanoutStarts();
  auto counted = [&](const FanoutEntry& entry) { return !zeroDelayOnly || entry.delay == 0; };
  // Peel off first the wires that no loop reaches: those whose every
  // feeding gate comes from a wire peeled off before (in a circuit without
  // loops, all of them); the search below looks only at the rest.
  std::vector<uint32_t> feeding(n, 0);
  for (size_t w = 0; w < n; ++w) {
    for (uint32_t k = starts[w]; k < starts[w + 1]; ++k) {
      if (counted(entries[k])) ++feeding[static_cast<size_t>(entries[k].out)];
    }
  }
  std::vector<bool> peeled(n, false);
  std::vector<int32_t> ready;
  for (size_t w = 0; w < n; ++w) {
    if (feeding[w] == 0) ready.push_back(static_cast<int32_t>(w));
  }
  size_t left = n;
  while (!ready.empty()) {
    const auto w = static_cast<size_t>(ready.back());
    ready.pop_back();
    peeled[w] = true;
    --left;
    for (uint32_t k = starts[w]; k < starts[w + 1]; ++k) {
      if (counted(entries[k]) && --feeding[static_cast<size_t>(entries[k].out)] == 0) {
        ready.push_back(entries[k].out);
      }
    }
  }
  if (left == 0) return {};

  std::vector<int32_t> index(n, -1);
  std::vector<int32_t> low(n, 0);
  std::vector<bool> onStack(n, false);
  std::vector<int32_t> stack;
  std::vector<std::pair<int32_t, uint32_t>> calls;  // wire, next fan-out entry
  std::vector<std::vector<int32_t>> result;
  int32_t counter = 0;
  for (size_t root = 0; root < n; ++root) {
    if (index[root] >= 0 || peeled[root]) continue;
    calls.push_back({static_cast<int32_t>(root), starts[root]});
    index[root] = low[root] = counter++;
    stack.push_back(static_cast<int32_t>(root));
    onStack[root] = true;
    while (!calls.empty()) {
      auto& [wire, next] = calls.back();
      const auto w = static_cast<size_t>(wire);
      if (next < starts[w + 1]) {
        const FanoutEntry& entry = entries[next++];
        if (!counted(entry) || peeled[static_cast<size_t>(entry.out)]) continue;
        const auto to = static_cast<size_t>(entry.out);
        if (index[to] < 0) {
          index[to] = low[to] = counter++;
          stack.push_back(entry.out);
          onStack[to] = true;
          calls.push_back({entry.out, starts[to]});
        } else if (onStack[to]) {
          low[w] = std::min(low[w], index[to]);
        }
        continue;
      }
      if (low[w] == index[w]) {
        std::vector<int32_t> members;
        int32_t member = -1;
        do {
          member = stack.back();
          stack.pop_back();
          onStack[static_cast<size_t>(member)] = false;
          members.push_back(member);
        } while (member != wire);
        bool isLoop = members.size() > 1;
        if (!isLoop) {
          for (uint32_t k = starts[w]; k < starts[w + 1]; ++k) {
            isLoop |= entries[k].out == wire && counted(entries[k]);
          }
        }
        if (isLoop) {
          for (int32_t& m : members) m = netlist.numberOf(m);
          std::sort(members.begin(), members.end());
          result.push_back(std::move(members));
        }
      }
      const int32_t finished = wire;
      calls.pop_back();
      if (!calls.empty()) {
        const auto parent = static_cast<size_t>(calls.back().first);
        low[parent] = std::min(low[parent], low[static_cast<size_t>(finished)]);
      }
    }
  }
  return result;
}

// The loop's wires, at most eight of them, and its first gate's line.
std::string loopText(const Netlist& netlist, const std::vector<int32_t>& members) {
  std::string text;
  const size_t shown = std::min<size_t>(members.size(), 8);
  for (size_t i = 0; i < shown; ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(members[i]);
    if (!netlist.isInternal(members[i])) text.append(" ").append(quoted(netlist.wireName(members[i])));
  }
  if (members.size() > shown) text += " and " + std::to_string(members.size() - shown) + " more";
  return text;
}

// The line of the loop's first gate (in file order) that joins two of its
// wires; each of its wires' drivers is looked at once.
int64_t loopLine(const LintInput& input, const std::vector<int32_t>& members,
                 const Drivers& drivers, const std::vector<int64_t>& lines) {
  const Netlist& netlist = input.netlist;
  const auto gates = netlist.gates();
  auto inLoop = [&](int32_t wire) {
    return wire >= 0 && std::binary_search(members.begin(), members.end(), wire);
  };
  size_t first = gates.size();
  for (const int32_t wire : members) {
    for (const uint32_t g : drivers.of(slot(netlist, wire))) {
      if (g < first && (inLoop(gates[g].in1) || inLoop(gates[g].in2))) first = g;
    }
  }
  return first < gates.size() ? lines[first] : 1;
}

void zeroDelayLoop(const LintInput& input, std::vector<Diagnostic>& out) {
  if (!input.netlist.hasZeroDelay()) return;
  const std::vector<std::vector<int32_t>> found = loops(input.netlist, true);
  if (found.empty()) return;
  const std::vector<int64_t> lines = gateLines(input);
  const Drivers drivers(input.netlist);
  for (const std::vector<int32_t>& members : found) {
    add(out, 0, loopLine(input, members, drivers, lines), Severity::Warning,
        "a loop of zero-delay gates through wires " + loopText(input.netlist, members) +
            ": unless it settles, gatesim stops the run at the time unit that starts it",
        "zero-delay-loop");
  }
}

void feedbackLoop(const LintInput& input, std::vector<Diagnostic>& out) {
  const Netlist& netlist = input.netlist;
  const std::vector<std::vector<int32_t>> found = loops(netlist, false);
  if (found.empty()) return;
  const std::vector<int64_t> lines = gateLines(input);
  const Drivers drivers(netlist);
  for (const std::vector<int32_t>& members : found) {
    // A loop with no delay in it is the zero-delay check's.
    bool delayed = false;
    for (const int32_t wire : members) {
      for (const FanoutEntry& entry : netlist.fanout(netlist.indexOf(wire))) {
        delayed |= entry.delay > 0 &&
                   std::binary_search(members.begin(), members.end(), netlist.numberOf(entry.out));
      }
    }
    if (!delayed) continue;
    add(out, 0, loopLine(input, members, drivers, lines), Severity::Note,
        "a feedback loop of gates with delays through wires " + loopText(netlist, members) +
            ": a latch, or an oscillator that runs until the end",
        "feedback-loop");
  }
}

// ---- The stimulus ----

void stimulusHeader(const LintInput& input, std::vector<Diagnostic>& out) {
  if (!input.hasStimulus) return;
  for (const StimulusItem& item : input.stimulus) {
    if (item.kind != StimulusItem::Kind::Header) continue;
    if (item.text == "INPUT") {
      add(out, 1, item.line, Severity::Warning,
          "the stimulus starts with INPUT: its first two words are a header that gatesim "
          "skips, so the first record is lost; add a header line such as \"time value\"",
          "stimulus-header");
    }
    return;
  }
}

void stimulusName(const LintInput& input, std::vector<Diagnostic>& out) {
  const Netlist& netlist = input.netlist;
  int64_t recordLine = 0;  // the line of the latest record
  std::map<std::string_view, int64_t> unknownNames;  // records of each name that is no input
  std::vector<std::pair<size_t, std::string_view>> firstRecords;  // finding, name
  const auto items = input.stimulus;
  for (size_t i = 0; i < items.size(); ++i) {
    const StimulusItem& item = items[i];
    if (item.kind == StimulusItem::Kind::Unknown) {
      size_t end = i;
      while (end < items.size() && items[end].kind == StimulusItem::Kind::Unknown) ++end;
      // A value of more than one character leaves the rest as a keyword.
      const bool afterValue = item.line == recordLine;
      add(out, 1, item.line, Severity::Warning,
          "unrecognised keyword " + quoted(item.text) + ": gatesim skips it" +
              followers(items, i, end) +
              (afterValue ? " (a value is one character: \"10\" is the value 1, then the keyword \"0\")"
                          : ""),
          "stimulus-keyword");
      i = end - 1;
      continue;
    }
    if (item.kind == StimulusItem::Kind::Record) recordLine = item.line;
    if (item.kind != StimulusItem::Kind::Record || item.wire >= 0) continue;
    // One finding for each name, at its first record.
    auto [count, isNew] = unknownNames.try_emplace(item.text, 0);
    ++count->second;
    if (!isNew) continue;
    const bool isOutput = netlist.outputs().contains(item.text);
    firstRecords.push_back({out.size(), item.text});
    add(out, 1, item.line, Severity::Warning,
        "record for " + std::string(isOutput ? "output " : "") + quoted(item.text) +
            (isOutput ? ": only inputs take a stimulus" : ", which is no input of the circuit") +
            "; gatesim skips it",
        "stimulus-unknown-name");
  }
  for (const auto& [index, name] : firstRecords) {
    const int64_t more = unknownNames[name] - 1;
    if (more > 0) {
      out[index].text += " (and " + std::to_string(more) + " more record" + (more == 1 ? "" : "s") +
                         " of that name)";
    }
  }
}

void stimulusValue(const LintInput& input, std::vector<Diagnostic>& out) {
  for (const StimulusItem& item : input.stimulus) {
    if (item.kind != StimulusItem::Kind::Record) continue;
    const char c = item.value;
    if (c == '0' || c == '1' || c == 'x' || c == 'X') continue;
    const std::string value = shown(std::string_view(&item.value, 1));
    add(out, 1, item.line, Severity::Warning,
        "value '" + value + "' of " + quoted(item.text) + " is not 0, 1 or x: gatesim takes it as undefined",
        "stimulus-value");
  }
}

void stimulusTime(const LintInput& input, std::vector<Diagnostic>& out) {
  for (const StimulusItem& item : input.stimulus) {
    if (item.kind != StimulusItem::Kind::Record) continue;
    if (item.time < 0) {
      add(out, 1, item.line, Severity::Warning,
          "time " + std::to_string(item.time) + " of " + quoted(item.text) +
              " is negative: gatesim skips the record",
          "stimulus-time");
    } else if (item.time > input.until) {
      add(out, 1, item.line, Severity::Warning,
          "time " + std::to_string(item.time) + " of " + quoted(item.text) +
              " lies beyond the end of the run (time " + std::to_string(input.until) +
              "): the record has no effect",
          "stimulus-time");
    }
  }
}

void stimulusSameTime(const LintInput& input, std::vector<Diagnostic>& out) {
  // (wire, time, item) of every record of an input, sorted: records of one
  // input at one time come together, in file order.
  struct Record {
    int32_t wire;
    int32_t time;
    uint32_t item;
    bool operator<(const Record& other) const {
      return std::tie(wire, time, item) < std::tie(other.wire, other.time, other.item);
    }
  };
  // Usually each input's records come in rising time: then no two share one.
  std::vector<int32_t> lastTime(input.netlist.indexCount(), INT32_MIN);
  bool rising = true;
  for (const StimulusItem& item : input.stimulus) {
    if (item.kind != StimulusItem::Kind::Record || item.wire < 0) continue;
    int32_t& last = lastTime[slot(input.netlist, item.wire)];
    rising &= item.time > last;
    last = item.time;
  }
  if (rising) return;
  std::vector<Record> records;
  for (size_t i = 0; i < input.stimulus.size(); ++i) {
    const StimulusItem& item = input.stimulus[i];
    if (item.kind == StimulusItem::Kind::Record && item.wire >= 0) {
      records.push_back({item.wire, item.time, static_cast<uint32_t>(i)});
    }
  }
  std::sort(records.begin(), records.end());
  for (size_t k = 1; k < records.size(); ++k) {
    if (records[k].wire != records[k - 1].wire || records[k].time != records[k - 1].time) continue;
    const StimulusItem& item = input.stimulus[records[k].item];
    add(out, 1, item.line, Severity::Warning,
        "input " + quoted(item.text) + " is given another value at time " +
            std::to_string(item.time) + " (line " +
            std::to_string(input.stimulus[records[k - 1].item].line) +
            "): both are applied in file order, so this later one is the value the time unit ends with",
        "stimulus-same-time");
  }
}

constexpr LintCheck kChecks[] = {
    {"duplicate-name", "a name declared for two different wires (the later one wins)", duplicateName},
    {"input-output-name", "a name that is an input and an output on different wires", inputOutputName},
    {"non-ascii-name", "a name with bytes above 0x7e (the trace columns count bytes)", nonAsciiName},
    {"extra-operands", "a gate line with more operands than its kind takes", extraOperands},
    {"unknown-keyword", "a word that is no keyword of the circuit description", unknownKeyword},
    {"no-gates", "no gates, no inputs or no outputs (also no-inputs, no-outputs)", missingParts},
    {"multiple-drivers", "a wire driven by two gates", multipleDrivers},
    {"drives-input", "a gate that drives an input wire", drivesInput},
    {"undriven-output", "an output that nothing drives", undrivenOutput},
    {"unused-input", "an input that feeds nothing", unusedInput},
    {"dead-gate", "a gate whose output reaches no output", deadGate},
    {"zero-delay-loop", "a loop of zero-delay gates", zeroDelayLoop},
    {"feedback-loop", "a loop of gates with delays (a note: it may oscillate)", feedbackLoop},
    {"stimulus-header", "a stimulus without its header line", stimulusHeader},
    {"stimulus-unknown-name", "a record for an unknown name or an output (and stimulus-keyword)",
     stimulusName},
    {"stimulus-value", "a value other than 0, 1 or x", stimulusValue},
    {"stimulus-time", "a time beyond the end of the run, or negative", stimulusTime},
    {"stimulus-same-time", "several records for one input at one time", stimulusSameTime},
};

}  // namespace

std::span<const LintCheck> lintChecks() { return kChecks; }

std::vector<Diagnostic> lint(const LintInput& input) {
  std::vector<Diagnostic> found;
  for (const LintCheck& check : kChecks) check.run(input, found);
  std::stable_sort(found.begin(), found.end(), [](const Diagnostic& a, const Diagnostic& b) {
    return a.file != b.file ? a.file < b.file : a.line < b.line;
  });
  return found;
}
