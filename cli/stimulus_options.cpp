// The options of gatesim-stimulus that name inputs, read into the sources
// of a stimulus.

#include "cli/stimulus_options.h"

#include <sstream>
#include <unordered_set>

#include "cli/command_line.h"
#include "netlist/text.h"

std::string quotedArgument(std::string_view text) {
  std::ostringstream out;
  out << '\'' << printable(text) << '\'';
  return out.str();
}

InputNames::InputNames(const Netlist& netlist, std::string fileName)
    : netlist_(netlist), fileName_(std::move(fileName)) {
  const std::vector<std::pair<std::string, int32_t>> signals(netlist.inputs().begin(),
                                                             netlist.inputs().end());
  for (Bus& bus : findBuses(signals)) buses_.emplace(bus.name, std::move(bus));
}

bool InputNames::resolve(std::string_view option, std::string_view names,
                         std::vector<StimulusSource::Input>& inputs,
                         StimulusFailure& failure) const {
  std::vector<std::vector<std::string>> items;
  std::vector<std::string> one;
  // A whole that is a name is that name, even when it holds a comma.
  if (lookUp(names, one)) {
    items.push_back(std::move(one));
  } else {
    size_t start = 0;
    for (;;) {
      const size_t comma = names.find(',', start);
      const std::string_view item = names.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
      std::vector<std::string> bits;
      if (item.empty()) {
        failure = {"--" + std::string(option) + " " + quotedArgument(names) + ": an empty name"};
        return false;
      }
      if (!lookUp(item, bits)) {
        failure = {"--" + std::string(option) + " " + quotedArgument(names) + ": " + whatIs(item),
                   false};
        return false;
      }
      items.push_back(std::move(bits));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }
  // The last name holds the least significant bits.
  size_t width = 0;
  for (const auto& bits : items) width += bits.size();
  std::unordered_set<int32_t> wires;
  inputs.clear();
  size_t low = width;
  for (const auto& bits : items) {
    low -= bits.size();
    for (size_t i = 0; i < bits.size(); ++i) {
      if (!wires.insert(netlist_.inputs().find(bits[i])->second).second) {
        failure = {"--" + std::string(option) + " " + quotedArgument(names) + ": the input " +
                   quotedArgument(bits[i]) + " is named twice (or its wire is)", false};
        return false;
      }
      inputs.push_back({bits[i], static_cast<int32_t>(low + i)});
    }
  }
  return true;
}

bool InputNames::lookUp(std::string_view name, std::vector<std::string>& bits) const {
  bits.clear();
  if (netlist_.inputs().find(name) != netlist_.inputs().end()) {
    bits.emplace_back(name);
    return true;
  }
  const auto bus = buses_.find(std::string(name));
  if (bus == buses_.end()) return false;
  for (size_t i = 0; i < bus->second.bits.size(); ++i) {
    bits.push_back(bus->second.name + "[" + std::to_string(i) + "]");
  }
  return true;
}

std::string InputNames::whatIs(std::string_view name) const {
  if (netlist_.outputs().find(name) != netlist_.outputs().end()) {
    return quotedArgument(name) + " is an output of " + fileName_ + ", not an input";
  }
  return fileName_ + " has no input or bus of inputs named " + quotedArgument(name);
}

bool stimulusNumber(std::string_view option, std::string_view what, std::string_view text,
                    int64_t low, int64_t high, int64_t& value, StimulusFailure& failure) {
  if (parseNumber(text, low, high, value)) return true;
  failure = {"--" + std::string(option) + ": " + std::string(what) +
             " must be a whole number from " + std::to_string(low) + " to " +
             std::to_string(high) + ", not " + quotedArgument(text)};
  return false;
}

namespace {

// NAMES:FIELD[:FIELD...] split at the first ':' and the ones after it.
std::vector<std::string_view> fieldsOf(std::string_view argument) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t colon = argument.find(':', start);
    fields.push_back(argument.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) return fields;
    start = colon + 1;
  }
}

bool parseClock(const InputNames& names, std::string_view argument, StimulusSource& source,
                StimulusFailure& failure) {
  const auto fields = fieldsOf(argument);
  if (fields.size() > 3) {
    failure = {"--clock takes NAMES[:PERIOD[:FIRST_EDGE]], not " + quotedArgument(argument)};
    return false;
  }
  source.kind = StimulusSource::Kind::CLOCK;
  // Without a period, the circuit's timing gives it (period 0 until then).
  source.period = 0;
  if (fields.size() == 1) return names.resolve("clock", fields[0], source.inputs, failure);
  if (!stimulusNumber("clock", "PERIOD", fields[1], 2, INT32_MAX, source.period, failure)) {
    return false;
  }
  source.firstEdge = source.period / 2;
  if (fields.size() == 3 &&
      !stimulusNumber("clock", "FIRST_EDGE", fields[2], 0, INT32_MAX, source.firstEdge, failure)) {
    return false;
  }
  return names.resolve("clock", fields[0], source.inputs, failure);
}

bool parsePulse(const InputNames& names, std::string_view argument, StimulusSource& source,
                StimulusFailure& failure) {
  const auto fields = fieldsOf(argument);
  if (fields.size() > 4) {
    failure = {"--pulse takes NAMES[:FROM[:TO[:LEVEL]]], not " + quotedArgument(argument)};
    return false;
  }
  source.kind = StimulusSource::Kind::PULSE;
  // Without TO, the pulse covers two active edges of the clock (TO 0 until then).
  source.from = 0;
  source.to = 0;
  if ((fields.size() > 1 && !fields[1].empty() &&
       !stimulusNumber("pulse", "FROM", fields[1], 0, INT32_MAX - 1, source.from, failure)) ||
      (fields.size() > 2 && !fields[2].empty() &&
       !stimulusNumber("pulse", "TO", fields[2], source.from + 1, INT32_MAX, source.to, failure))) {
    return false;
  }
  if (fields.size() == 4) {
    if (fields[3] != "0" && fields[3] != "1") {
      failure = {"--pulse: LEVEL must be 0 or 1, not " + quotedArgument(fields[3])};
      return false;
    }
    source.level = fields[3][0];
  }
  return names.resolve("pulse", fields[0], source.inputs, failure);
}

bool parseSet(const InputNames& names, std::string_view argument, StimulusSource& source,
              StimulusFailure& failure) {
  // VALUE and TIME hold neither '=' nor '@': the last of each ends NAMES.
  const size_t at = argument.rfind('@');
  const size_t equals = at == std::string_view::npos ? at : argument.rfind('=', at);
  if (at == std::string_view::npos || equals == std::string_view::npos) {
    failure = {"--set takes NAMES=VALUE@TIME, not " + quotedArgument(argument)};
    return false;
  }
  source.kind = StimulusSource::Kind::SET;
  if (!stimulusNumber("set", "TIME", argument.substr(at + 1), 0, INT32_MAX, source.from, failure) ||
      !names.resolve("set", argument.substr(0, equals), source.inputs, failure)) {
    return false;
  }
  const std::string_view value = argument.substr(equals + 1, at - equals - 1);
  if (value == "x" || value == "X") {
    source.undefined = true;
    return true;
  }
  const size_t width = source.inputs.size();
  const uint64_t highest = width >= 64 ? UINT64_MAX : (uint64_t{1} << width) - 1;
  uint64_t parsed = 0;
  bool ok = !value.empty() && value.size() <= 20;
  for (const char c : value) ok = ok && c >= '0' && c <= '9';
  if (ok) {
    for (const char c : value) {
      const uint64_t digit = static_cast<uint64_t>(c - '0');
      ok = ok && parsed <= (UINT64_MAX - digit) / 10;
      if (ok) parsed = parsed * 10 + digit;
    }
  }
  if (!ok || parsed > highest) {
    failure = {"--set " + quotedArgument(argument) +
               ": VALUE must be x or a whole number from 0 to " +
               std::to_string(highest) + " (" + std::to_string(width) +
               (width == 1 ? " input" : " inputs") + ")"};
    return false;
  }
  source.value = parsed;
  return true;
}

}  // namespace

bool isStimulusSource(std::string_view name) {
  return name == "clock" || name == "pulse" || name == "set" || name == "random" ||
         name == "exhaustive" || name == "count";
}

bool readStimulusSource(const InputNames& names, std::string_view name, std::string_view value,
                        const VectorSettings& vectors, uint64_t& randomSources,
                        StimulusSource& source, StimulusFailure& failure) {
  if (name == "clock") return parseClock(names, value, source, failure);
  if (name == "pulse") return parsePulse(names, value, source, failure);
  if (name == "set") return parseSet(names, value, source, failure);
  source.kind = name == "random"       ? StimulusSource::Kind::RANDOM
                : name == "exhaustive" ? StimulusSource::Kind::EXHAUSTIVE
                                       : StimulusSource::Kind::COUNT;
  source.period = vectors.period;
  source.gray = vectors.gray && source.kind == StimulusSource::Kind::EXHAUSTIVE;
  if (source.kind == StimulusSource::Kind::RANDOM) {
    source.seed = static_cast<uint64_t>(vectors.seed) + randomSources++;
  }
  return names.resolve(name, value, source.inputs, failure);
}

std::vector<std::string> inputsNamedByNone(const Netlist& netlist,
                                           const std::vector<StimulusSource>& sources) {
  std::unordered_set<int32_t> named;
  for (const StimulusSource& source : sources) {
    for (const auto& input : source.inputs) named.insert(netlist.inputs().find(input.name)->second);
  }
  std::vector<std::string> rest;
  for (const auto& [inputName, wire] : netlist.inputs()) {
    if (named.count(wire) == 0) rest.push_back(inputName);
  }
  return rest;
}

std::string beyondEndWarning(std::string_view name, std::string_view value,
                             const StimulusSource& source, int64_t until) {
  std::string what;
  if (source.kind == StimulusSource::Kind::SET && source.from > until) {
    what = "its time " + std::to_string(source.from) + " is after the end of the run, so no " +
           "record is written for it";
  } else if (source.kind == StimulusSource::Kind::PULSE && source.from > until) {
    what = "it starts at " + std::to_string(source.from) + ", after the end of the run, so " +
           "only the value before it is written";
  } else if (source.kind == StimulusSource::Kind::CLOCK && source.firstEdge > until) {
    what = "its first rise, at " + std::to_string(source.firstEdge) + ", is after the end of " +
           "the run, so the clock stays 0";
  } else {
    return {};
  }
  return "--" + std::string(name) + " " + quotedArgument(value) + ": " + what + " (--until " +
         std::to_string(until) + "; give a later --until to keep it)";
}
