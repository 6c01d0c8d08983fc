#include "course/reference_table.h"

#include <algorithm>
#include <iostream>
#include <new>
#include <sstream>

#include "engine/settled.h"
#include "engine/simulator.h"
#include "engine/time_sampler.h"
#include "netlist/text.h"
#include "cli/command_line.h"
#include "cli/companion.h"
#include "course/grading.h"
#include "cli/output_file.h"

namespace {

std::vector<std::string_view> splitCommas(std::string_view text) {
  std::vector<std::string_view> items;
  for (;;) {
    const size_t comma = text.find(',');
    items.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return items;
    text.remove_prefix(comma + 1);
  }
}

// Remembers the latest time at which a value was stored.
class LastChange : public ChangeListener {
 public:
  void record(int32_t, LogicValue, int32_t time) override { last = time; }
  int32_t last = -1;
};

char valueChar(LogicValue value) { return value == LOW ? '0' : value == HIGH ? '1' : 'x'; }

struct Column {
  std::string name;
  int32_t wire;
};

// A column's header text: the name, or wire:N for a name that the table's
// reader would not take back as this wire ('#' starts a comment there).
std::string headerName(std::string_view name, int32_t wire) {
  if (name.find('#') != std::string_view::npos || name == "time") {
    return "wire:" + std::to_string(wire);
  }
  return std::string(name);
}

bool chooseColumns(const Netlist& netlist, const RecordSettings& settings,
                   std::vector<Column>& columns, std::string& error) {
  const bool all = settings.columns.size() == 1 && settings.columns.front() == "all";
  if (settings.columns.empty() || all) {
    // The trace order: inputs, then outputs, each by byte order of names.
    // Without "all", the outputs only: an input's value is no student's work.
    for (const NameMap* map : {&netlist.inputs(), &netlist.outputs()}) {
      if (!all && map == &netlist.inputs()) continue;
      const NameMap& other = map == &netlist.inputs() ? netlist.outputs() : netlist.inputs();
      for (const auto& [name, wire] : *map) {
        const auto twin = other.find(name);
        if (twin == other.end()) {
          columns.push_back({headerName(name, wire), wire});
        } else if (twin->second != wire) {
          // An input and an output of one name: the reader wants wire:N.
          columns.push_back({"wire:" + std::to_string(wire), wire});
        } else if (map == &netlist.inputs() || !all) {
          columns.push_back({headerName(name, wire), wire});  // once: as the input, or the output alone
        }
      }
    }
    return true;
  }
  for (const std::string& name : settings.columns) {
    const auto input = netlist.inputs().find(name);
    const auto output = netlist.outputs().find(name);
    int64_t number = -1;
    if (input != netlist.inputs().end()) {
      number = input->second;
    } else if (output != netlist.outputs().end()) {
      number = output->second;
    } else if (name.starts_with("wire:") &&
               parseNumber(std::string_view(name).substr(5), 0, MAX_WIRE_NUMBER, number) &&
               netlist.hasWire(static_cast<int32_t>(number))) {
      columns.push_back({name, static_cast<int32_t>(number)});
      continue;
    } else {
      std::string shown;
      appendPrintable(shown, name);
      error = "--columns: \"" + shown + "\" is neither an input nor an output of the circuit, nor wire:N for one of its wires";
      return false;
    }
    columns.push_back({headerName(name, static_cast<int32_t>(number)), static_cast<int32_t>(number)});
  }
  return true;
}

}  // namespace

bool takeRecordOption(std::string_view option, std::string_view value, RecordSettings& settings,
                      std::string& error) {
  if (option == "every") {
    int64_t every = 0;
    if (!parseNumber(value, 1, INT32_MAX, every)) {
      error = "--every needs a whole number of time units from 1 up, not '" + std::string(value) + "'";
      return false;
    }
    settings.choice = RecordSettings::Choice::Every;
    settings.every = static_cast<int32_t>(every);
    return true;
  }
  if (option == "at") {
    settings.choice = RecordSettings::Choice::At;
    for (const std::string_view item : splitCommas(value)) {
      const size_t dash = item.find('-', 1);
      int64_t first = 0;
      int64_t last = 0;
      const bool ok = dash == std::string_view::npos
                          ? parseNumber(item, 0, INT32_MAX, first) && (last = first, true)
                          : parseNumber(item.substr(0, dash), 0, INT32_MAX, first) &&
                                parseNumber(item.substr(dash + 1), first, INT32_MAX, last);
      if (!ok) {
        error = "--at needs times and ranges such as 0,10,20-30, not '" + std::string(value) + "'";
        return false;
      }
      settings.ranges.emplace_back(static_cast<int32_t>(first), static_cast<int32_t>(last));
    }
    return true;
  }
  for (const std::string_view item : splitCommas(value)) {
    if (item.empty()) {
      error = "--columns needs names separated by commas, not '" + std::string(value) + "'";
      return false;
    }
    settings.columns.emplace_back(item);
  }
  return true;
}

std::vector<int32_t> settledTimes(const Netlist& netlist, const Stimulus& stimulus, int32_t mode,
                                  int32_t until) {
  std::vector<int32_t> changes;
  for (const StimulusEvent& event : stimulus) {
    if (event.time <= until) changes.push_back(event.time);
  }
  std::sort(changes.begin(), changes.end());
  changes.erase(std::unique(changes.begin(), changes.end()), changes.end());
  changes.push_back(until + 1);  // the end of the run closes the last stretch

  std::vector<int32_t> times;
  int32_t changed = -1;  // the inputs' last change before the stretch
  Stimulus earlier;
  for (const int32_t next : changes) {
    const int32_t candidate = next - 1;
    if (candidate > changed) {
      earlier.clear();
      for (const StimulusEvent& event : stimulus) {
        if (event.time < next) earlier.push_back(event);
      }
      Simulator simulator(netlist, {mode, until, false});
      simulator.schedule(earlier);
      LastChange listener;
      std::ostream devNull(nullptr);
      // currentTime() is the last event's time, or the earliest event left
      // beyond the end of the run.
      if (simulator.run(listener, devNull, devNull) && simulator.currentTime() <= candidate) {
        times.push_back(candidate);
      }
    }
    changed = next;
  }
  return times;
}

bool chooseTimes(const Netlist& netlist, const Stimulus& stimulus, const RecordSettings& settings,
                 std::vector<int32_t>& times, std::string& error) {
  times.clear();
  switch (settings.choice) {
    case RecordSettings::Choice::Settled:
      times = settledTimes(netlist, stimulus, settings.mode, settings.until);
      if (times.empty()) {
        error = "no time unit of the run is settled; choose the rows with --at or --every";
        return false;
      }
      return true;
    case RecordSettings::Choice::Every:
      for (int64_t t = 0; t <= settings.until; t += settings.every) times.push_back(static_cast<int32_t>(t));
      return true;
    case RecordSettings::Choice::At:
      for (const auto& [first, last] : settings.ranges) {
        if (last > settings.until) {
          error = "--at: time " + std::to_string(last) + " lies beyond the end of the run (time " +
                  std::to_string(settings.until) + ")";
          return false;
        }
        for (int64_t t = first; t <= last; ++t) times.push_back(static_cast<int32_t>(t));
      }
      std::sort(times.begin(), times.end());
      times.erase(std::unique(times.begin(), times.end()), times.end());
      return true;
  }
  return true;
}

bool writeReferenceTable(const Netlist& netlist, const Stimulus& stimulus,
                         const RecordSettings& settings, const std::vector<int32_t>& times,
                         std::string& text, std::string& error) {
  std::vector<Column> columns;
  if (!chooseColumns(netlist, settings, columns, error)) return false;
  if (columns.empty()) {
    error = "the circuit has no named input or output, so the table would have no column; name "
            "some with --columns wire:N,...";
    return false;
  }
  std::vector<int32_t> wires;
  for (const Column& column : columns) wires.push_back(column.wire);
  TimeSampler sampler(times, wires, netlist.slotCount());
  // The table needs only end-of-unit values: settled evaluation gives them
  // where it proves them the loop's (see SettledRun), else the loop runs.
  SettledRun settled;
  bool taken = false;
  if (settings.settledEvaluation && settings.mode == MODE_LATE) {
    try {
      taken = settled.evaluate(netlist, stimulus, settings.until);
    } catch (const std::bad_alloc&) {
      // The loop may need less memory than the bit planes and their bounds.
    }
  }
  if (taken) {
    settled.replay(netlist, sampler);
  } else {
    Simulator simulator(netlist, {settings.mode, settings.until, false});
    simulator.schedule(stimulus);
    std::ostringstream messages;
    std::ostream devNull(nullptr);
    if (!simulator.run(sampler, devNull, messages)) {
      error = firstMessage(messages.view());
      return false;
    }
  }
  sampler.finish();

  std::string how = settings.choice == RecordSettings::Choice::Settled ? "each settled time unit"
                    : settings.choice == RecordSettings::Choice::At ? "each time of --at"
                    : settings.every == 1 ? "every time unit"
                    : "every " + std::to_string(settings.every) + " time units";
  text = "# recorded by " + versionLine("gatesim-check") + " from ";
  appendPrintable(text, settings.source);
  text.append(": mode ").append(settings.mode == 0 ? "0" : "1");
  text.append(", time units 0 to ").append(std::to_string(settings.until));
  text.append(", a row at ").append(how).append("\n");
  const size_t timeWidth = std::max<size_t>(4, std::to_string(settings.until).size());
  std::string line = "time";
  line.append(timeWidth - 4 + 2, ' ');
  for (const Column& column : columns) line.append(column.name).append("  ");
  while (!line.empty() && line.back() == ' ') line.pop_back();
  text.append(line).push_back('\n');
  for (const int32_t time : times) {
    line = std::to_string(time);
    line.append(timeWidth - line.size() + 2, ' ');
    for (const Column& column : columns) {
      line.push_back(valueChar(sampler.valueAt(column.wire, time)));
      line.append(column.name.size() + 1, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text.append(line).push_back('\n');
  }
  return true;
}

int recordTable(const Netlist& netlist, const Stimulus& stimulus, const RecordSettings& settings,
                const std::string& outputFile, std::string_view program) {
  std::vector<int32_t> times;
  std::string error;
  if (!chooseTimes(netlist, stimulus, settings, times, error)) {
    std::cerr << program << ": " << error << "\n";
    return 2;
  }
  std::string text;
  if (!writeReferenceTable(netlist, stimulus, settings, times, text, error)) {
    std::cerr << program << ": " << error << "\n";
    // A run that stopped is the circuit's fault; a column is the user's.
    return error.starts_with("--columns") || error.starts_with("the circuit has no") ? 2 : 1;
  }
  OutputFile output;
  if (!output.open(outputFile, error)) {
    std::cerr << program << ": " << error << "\n";
    return 2;
  }
  output.stream() << text;
  if (!output.commit(error)) {
    std::cerr << program << ": " << error << "\n";
    return 2;
  }
  return 0;
}
