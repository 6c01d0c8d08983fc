// The GTKWave save file that comes with a value change dump.

#include "reports/gtkw_writer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "netlist/text.h"
#include "reports/dot_writer.h"
#include "reports/buses.h"

namespace {

// GTKWave's trace flags: right-justified names, values in binary or in hex.
constexpr std::string_view kBinary = "@28\n";
constexpr std::string_view kHex = "@22\n";

bool plainFileName(std::string_view name) {
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '"' || c == '\\' || byte < 0x20 || byte == 0x7f;
  });
}

// A reference as GTKWave names it: the scope, a dot, and the reference as
// the dump spells it (an escaped identifier with its backslash).
std::string signal(const GtkwOptions& options, std::string_view reference) {
  std::string scope = options.scope;
  scope += '.';
  scope += reference;
  return scope;
}

}  // namespace

GlitchMarks::GlitchMarks(const Netlist& netlist, ChangeListener& next)
    : next_(next),
      netlist_(netlist),
      traced_(netlist.indexCount()),
      lastTime_(netlist.indexCount(), -1),
      counted_(netlist.indexCount()) {
  for (const NameMap* map : {&netlist.inputs(), &netlist.outputs()}) {
    for (const auto& entry : *map) traced_[static_cast<size_t>(netlist.indexOf(entry.second))] = 1;
  }
}

void GlitchMarks::record(int32_t wire, LogicValue value, int32_t time) {
  next_.record(wire, value, time);
  const auto w = static_cast<size_t>(netlist_.indexOf(wire));
  if (traced_[w] == 0) return;
  if (lastTime_[w] != time) {
    lastTime_[w] = time;
    counted_[w] = 0;
    return;
  }
  if (counted_[w] != 0) return;
  counted_[w] = 1;
  ++count_;
  if (marks_.size() < kMaxMarks) marks_.push_back({time, wire});
}

void writeGtkwSave(std::ostream& out, const Netlist& netlist,
                   const std::vector<std::string>& mapReferences, const GtkwOptions& options) {
  std::string text = "[*]\n[*] ";
  appendPrintable(text, options.comment);
  text += "\n[*] the traced signals of ";
  appendPrintable(text, options.dumpFile);
  text += " in gatesim's trace order\n[*]\n";
  if (plainFileName(options.dumpFile)) text += "[dumpfile] \"" + options.dumpFile + "\"\n";
  text += "[timestart] " + std::to_string(options.startTime) + "\n[size] 1200 600\n[pos] -1 -1\n";
  // The zoom that shows the whole dump, one past its end and a little more:
  // at zoom z GTKWave's wave pane in a window of the size above shows about
  // 4.1 * 2^-z time units (its Tcl call gtkwave::getWindowEndTime tells),
  // so a longer run needs a more negative zoom. Then no primary marker, and
  // the named markers A to Z.
  char zoom[32];
  std::snprintf(zoom, sizeof zoom, "*%.6f -1",
                -std::log2((options.endTime - options.startTime + 2) / 4.0));
  text += zoom;
  for (size_t k = 0; k < GlitchMarks::kMaxMarks; ++k) {
    text += ' ';
    text += k < options.glitches.size() ? std::to_string(options.glitches[k].time) : "-1";
  }
  text += '\n';
  for (size_t k = 0; k < options.glitches.size() && k < GlitchMarks::kMaxMarks; ++k) {
    text += "[markername] ";
    text += static_cast<char>('A' + k);
    text += "glitch ";
    appendPrintable(text, wireLabel(netlist, options.glitches[k].wire));
    text += '\n';
  }
  text += "[treeopen] ";
  text += signal(options, "");
  text += '\n';
  // The rows: the names of the input map, then of the output map.
  // Bus bits as row indices.
  std::vector<std::pair<std::string, int32_t>> names;
  for (const NameMap* map : {&netlist.inputs(), &netlist.outputs()}) {
    for (const auto& entry : *map) names.push_back({entry.first, static_cast<int32_t>(names.size())});
  }
  const size_t count = std::min(names.size(), mapReferences.size());
  names.resize(count);
  // A name whose wire is not dumped has no row.
  std::erase_if(names, [&](const auto& name) {
    return mapReferences[static_cast<size_t>(name.second)].empty();
  });
  std::vector<const Bus*> busAt(count, nullptr);
  std::vector<uint8_t> inBus(count, 0);
  const std::vector<Bus> buses = findBuses(names);
  for (const Bus& bus : buses) {
    busAt[static_cast<size_t>(*std::min_element(bus.bits.begin(), bus.bits.end()))] = &bus;
    for (const int32_t bit : bus.bits) inBus[static_cast<size_t>(bit)] = 1;
  }
  for (size_t r = 0; r < count; ++r) {
    if (busAt[r] != nullptr) {
      const Bus& bus = *busAt[r];
      text += kHex;
      // The vector's own name: GTKWave reads it up to the closing brace.
      std::string name = bus.name;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$') c = '_';
      }
      name += '[';
      name += std::to_string(bus.bits.size() - 1);
      name += ":0]";
      text += "#{";
      text += signal(options, name);
      text += '}';
      for (size_t k = bus.bits.size(); k-- > 0;) {
        text += ' ';
        text += signal(options, mapReferences[static_cast<size_t>(bus.bits[k])]);
      }
      text += '\n';
    } else if (!inBus[r] && !mapReferences[r].empty()) {
      text += kBinary;
      text += signal(options, mapReferences[r]);
      text += '\n';
    }
  }
  out << text;
}
