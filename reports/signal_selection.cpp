#include "reports/signal_selection.h"

#include <algorithm>

#include "netlist/text.h"
#include "reports/signal_names.h"

namespace {

// NAME for a bit NAME[i] of a bus; empty for any other name.
std::string_view busOf(std::string_view name) {
  if (name.size() < 4 || name.back() != ']') return {};
  const size_t open = name.rfind('[');
  if (open == std::string_view::npos || open == 0 || open + 2 == name.size()) return {};
  for (size_t i = open + 1; i + 1 < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return {};
  }
  return name.substr(0, open);
}

// Whether `name` lies inside the scope and depth of `selection`.
bool inReach(std::string_view name, const SignalSelection& selection) {
  if (!selection.scope.empty()) {
    if (name.size() <= selection.scope.size() + 1 || !name.starts_with(selection.scope) ||
        name[selection.scope.size()] != '.') {
      return false;
    }
    name.remove_prefix(selection.scope.size() + 1);
  }
  if (selection.depth <= 0) return true;
  return std::count(name.begin(), name.end(), '.') < selection.depth;
}

std::string quoted(std::string_view text) {
  std::string out = "'";
  appendPrintable(out, text);
  out += '\'';
  return out;
}

}  // namespace

bool globMatches(std::string_view pattern, std::string_view name) {
  // The classic walk with one point to come back to: the last '*' seen and
  // the place in the name it stands at.
  size_t p = 0, n = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool parseSignalPatterns(std::string_view text, std::vector<std::string>& patterns,
                         std::string& error) {
  for (;;) {
    const size_t comma = text.find(',');
    const std::string_view pattern = text.substr(0, comma);
    if (pattern.empty()) {
      error = "--signals needs names or patterns separated by commas, not " + quoted(text);
      return false;
    }
    patterns.emplace_back(pattern);
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

bool selectWires(const Netlist& netlist, const SignalNames& names,
                 const SignalSelection& selection, std::vector<uint8_t>& selected,
                 std::string& error) {
  const UsedWires& used = names.used();
  selected.assign(used.size(), selection.everything() ? 1 : 0);
  if (selection.everything()) return true;
  std::vector<uint8_t> matched(selection.patterns.size());
  const auto consider = [&](size_t index, std::string_view name) {
    if (!inReach(name, selection)) return;
    if (selection.patterns.empty()) {
      selected[index] = 1;
      return;
    }
    const std::string_view bus = busOf(name);
    for (size_t k = 0; k < selection.patterns.size(); ++k) {
      const std::string& pattern = selection.patterns[k];
      if (globMatches(pattern, name) || (!bus.empty() && globMatches(pattern, bus))) {
        selected[index] = 1;
        matched[k] = 1;
      }
    }
  };
  for (size_t i = 0; i < used.size(); ++i) consider(i, names[used.wires()[i]]);
  for (const NameMap* map : {&netlist.inputs(), &netlist.outputs()}) {
    for (const auto& [name, wire] : *map) consider(static_cast<size_t>(used.indexOf(wire)), name);
  }
  for (size_t k = 0; k < selection.patterns.size(); ++k) {
    if (matched[k] == 0) {
      error = "--signals " + quoted(selection.patterns[k]) + " matches no signal" +
              (selection.scope.empty() && selection.depth == 0 ? "" : " within --scope and --depth");
      return false;
    }
  }
  if (std::find(selected.begin(), selected.end(), 1) == selected.end()) {
    error = selection.scope.empty() ? "--depth leaves no signal to dump"
                                    : "--scope " + quoted(selection.scope) + " holds no signal" +
                                          (selection.depth == 0 ? "" : " within --depth");
    return false;
  }
  return true;
}
