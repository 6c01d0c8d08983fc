// gatesim-stimulus: writes the stimulus BASE_v.txt of the circuit BASE.txt
// from clocks, pulses, single values and generated vectors.

#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_set>

#include "netlist/text.h"
#include "cli/command_line.h"
#include "cli/companion.h"
#include "cli/output_file.h"
#include "cli/case_files.h"
#include "reports/buses.h"
#include "reports/stimulus_writer.h"

namespace {

constexpr std::string_view kProgram = "gatesim-stimulus";

constexpr const char* kHelp =
    "Usage: gatesim-stimulus [OPTION]... BASE\n"
    "Write the stimulus BASE_v.txt for the circuit BASE.txt. NAMES is an input, a\n"
    "bus of inputs (a for a[0] .. a[N-1]) or a comma-separated list of them; a\n"
    "list's first name is the most significant part of its number, a bus's\n"
    "highest bit the most significant of the bus. Times are time units.\n"
    "\n"
    "  --clock NAMES:PERIOD[:FIRST]\n"
    "                      a clock: 0 from time 0, rising at FIRST (default\n"
    "                      PERIOD/2) and every PERIOD after it, falling PERIOD/2\n"
    "                      after each rise (PERIOD at least 2)\n"
    "  --pulse NAMES:FROM:TO[:LEVEL]\n"
    "                      LEVEL (1, or 0 for an active-low reset) from FROM to\n"
    "                      TO, the other value from time 0 and after TO\n"
    "  --set NAMES=VALUE@TIME\n"
    "                      the value at TIME: 0, 1, x, or a number for a bus\n"
    "  --random NAMES      a random vector every --period, drawn from --seed\n"
    "  --exhaustive NAMES  every combination once, one every --period, then held\n"
    "  --count NAMES       0, 1, 2, ... every --period, wrapping around\n"
    "  --period K          the time from one vector to the next (K at least 1)\n"
    "  --seed S            the seed of --random (the same seed, the same file)\n"
    "  --order ORDER       the order of --exhaustive: count (default) or gray\n"
    "  --others VALUE      what the inputs that no option names get at time 0:\n"
    "                      0 (default), 1, x, or none for no record\n"
    "  --until T           the last time a record may have (default 60)\n"
    "  -o, --output FILE   write FILE instead of BASE_v.txt ('-': standard output)\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "The records come out sorted by time; at one time, those of the inputs that no\n"
    "option names first, then those of the options in command-line order. An input\n"
    "that two options name takes the value of the later one's record. A vector\n"
    "option writes all its inputs at time 0 and then only the inputs it changes.\n"
    "\n"
    "Exit status: 0 when the file was written; 1 when a file cannot be read or\n"
    "written; 2 for a usage error, a name that is no input of the circuit, or an\n"
    "output file that is the circuit (also through a link), which is never written\n"
    "over.\n";

constexpr OptionRule kOptions[] = {
    {0, "clock", 1},  {0, "pulse", 1},  {0, "set", 1},    {0, "random", 1},
    {0, "exhaustive", 1}, {0, "count", 1}, {0, "period", 1}, {0, "seed", 1},
    {0, "order", 1},  {0, "others", 1}, {0, "until", 1},  {'o', "output", 1},
    {'h', "help", 0}, {0, "version", 0},
};

// A usage error or a name that is no input: the message and the status 2.
struct Failure {
  std::string message;
  bool usage = true;  // false: no "Try --help" hint
};

std::string quoted(std::string_view text) {
  std::ostringstream out;
  out << '\'' << printable(text) << '\'';
  return out.str();
}

// The inputs of the circuit by name, and its buses of inputs.
class InputNames {
 public:
  InputNames(const Netlist& netlist, std::string fileName)
      : netlist_(netlist), fileName_(std::move(fileName)) {
    const std::vector<std::pair<std::string, int32_t>> signals(netlist.inputs().begin(),
                                                               netlist.inputs().end());
    for (Bus& bus : findBuses(signals)) buses_.emplace(bus.name, std::move(bus));
  }

  // The inputs `names` stands for, each bus from bit 0 up, with their bits in
  // the number they make. False, with `failure`, for a name that is none.
  bool resolve(std::string_view option, std::string_view names,
               std::vector<StimulusSource::Input>& inputs, Failure& failure) const {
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
          failure = {"--" + std::string(option) + " " + quoted(names) + ": an empty name"};
          return false;
        }
        if (!lookUp(item, bits)) {
          failure = {"--" + std::string(option) + " " + quoted(names) + ": " + whatIs(item), false};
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
          failure = {"--" + std::string(option) + " " + quoted(names) + ": the input " +
                     quoted(bits[i]) + " is named twice (or its wire is)", false};
          return false;
        }
        inputs.push_back({bits[i], static_cast<int32_t>(low + i)});
      }
    }
    return true;
  }

 private:
  bool lookUp(std::string_view name, std::vector<std::string>& bits) const {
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

  std::string whatIs(std::string_view name) const {
    if (netlist_.outputs().find(name) != netlist_.outputs().end()) {
      return quoted(name) + " is an output of " + fileName_ + ", not an input";
    }
    return fileName_ + " has no input or bus of inputs named " + quoted(name);
  }

  const Netlist& netlist_;
  std::string fileName_;
  std::map<std::string, Bus> buses_;
};

bool number(std::string_view option, std::string_view what, std::string_view text, int64_t low,
            int64_t high, int64_t& value, Failure& failure) {
  if (parseNumber(text, low, high, value)) return true;
  failure = {"--" + std::string(option) + ": " + std::string(what) + " must be a whole number from " +
             std::to_string(low) + " to " + std::to_string(high) + ", not " + quoted(text)};
  return false;
}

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
                Failure& failure) {
  const auto fields = fieldsOf(argument);
  if (fields.size() < 2 || fields.size() > 3) {
    failure = {"--clock takes NAMES:PERIOD[:FIRST_EDGE], not " + quoted(argument)};
    return false;
  }
  source.kind = StimulusSource::Kind::CLOCK;
  if (!number("clock", "PERIOD", fields[1], 2, INT32_MAX, source.period, failure)) return false;
  source.firstEdge = source.period / 2;
  if (fields.size() == 3 &&
      !number("clock", "FIRST_EDGE", fields[2], 0, INT32_MAX, source.firstEdge, failure)) {
    return false;
  }
  return names.resolve("clock", fields[0], source.inputs, failure);
}

bool parsePulse(const InputNames& names, std::string_view argument, StimulusSource& source,
                Failure& failure) {
  const auto fields = fieldsOf(argument);
  if (fields.size() < 3 || fields.size() > 4) {
    failure = {"--pulse takes NAMES:FROM:TO[:LEVEL], not " + quoted(argument)};
    return false;
  }
  source.kind = StimulusSource::Kind::PULSE;
  if (!number("pulse", "FROM", fields[1], 0, INT32_MAX - 1, source.from, failure) ||
      !number("pulse", "TO", fields[2], source.from + 1, INT32_MAX, source.to, failure)) {
    return false;
  }
  if (fields.size() == 4) {
    if (fields[3] != "0" && fields[3] != "1") {
      failure = {"--pulse: LEVEL must be 0 or 1, not " + quoted(fields[3])};
      return false;
    }
    source.level = fields[3][0];
  }
  return names.resolve("pulse", fields[0], source.inputs, failure);
}

bool parseSet(const InputNames& names, std::string_view argument, StimulusSource& source,
              Failure& failure) {
  // VALUE and TIME hold neither '=' nor '@': the last of each ends NAMES.
  const size_t at = argument.rfind('@');
  const size_t equals = at == std::string_view::npos ? at : argument.rfind('=', at);
  if (at == std::string_view::npos || equals == std::string_view::npos) {
    failure = {"--set takes NAMES=VALUE@TIME, not " + quoted(argument)};
    return false;
  }
  source.kind = StimulusSource::Kind::SET;
  if (!number("set", "TIME", argument.substr(at + 1), 0, INT32_MAX, source.from, failure) ||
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
    failure = {"--set " + quoted(argument) + ": VALUE must be x or a whole number from 0 to " +
               std::to_string(highest) + " (" + std::to_string(width) +
               (width == 1 ? " input" : " inputs") + ")"};
    return false;
  }
  source.value = parsed;
  return true;
}

// A clock, a pulse or a value set after the end of the run writes nothing
// that the run sees: say so, rather than write the file without it.
void warnIfBeyondEnd(std::string_view option, std::string_view value,
                     const StimulusSource& source, int32_t until) {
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
    return;
  }
  std::cerr << kProgram << ": warning: --" << option << " " << quoted(value) << ": " << what
            << " (--until " << until << "; give a later --until to keep it)\n";
}

int run(int argc, char** argv) {
  ParsedCommandLine parsed;
  std::string error;
  if (!parseCommandLine(argc, argv, kOptions, parsed, error)) {
    return usageError(kProgram, error, std::cerr);
  }
  int32_t until = MAX_TIME;
  int64_t period = 0;
  int64_t seed = 0;
  bool seedSet = false;
  bool gray = false;
  bool orderSet = false;
  std::string others = "0";
  std::string output;
  bool vectors = false;
  bool randomGiven = false;
  bool exhaustiveGiven = false;
  Failure failure;
  for (const ParsedOption& option : parsed.options) {
    if (const auto status = answersHelpOrVersion(option, kProgram, kHelp)) return *status;
    const std::string& value = option.values.front();
    const std::string_view name = option.longName;
    if (name == "until") {
      if (!parseUntil(value, until, error)) return usageError(kProgram, error, std::cerr);
    } else if (name == "period") {
      if (!number(name, "K", value, 1, INT32_MAX, period, failure)) {
        return usageError(kProgram, failure.message, std::cerr);
      }
    } else if (name == "seed") {
      if (!number(name, "S", value, 0, INT64_MAX, seed, failure)) {
        return usageError(kProgram, failure.message, std::cerr);
      }
      seedSet = true;
    } else if (name == "order") {
      if (value != "count" && value != "gray") {
        return usageError(kProgram, "--order takes count or gray, not " + quoted(value), std::cerr);
      }
      gray = value == "gray";
      orderSet = true;
    } else if (name == "others") {
      if (value != "0" && value != "1" && value != "x" && value != "none") {
        return usageError(kProgram, "--others takes 0, 1, x or none, not " + quoted(value),
                          std::cerr);
      }
      others = value;
    } else if (name == "output") {
      output = value;
    } else {
      vectors = vectors || name == "random" || name == "exhaustive" || name == "count";
      randomGiven = randomGiven || name == "random";
      exhaustiveGiven = exhaustiveGiven || name == "exhaustive";
    }
  }
  if (vectors && period == 0) {
    return usageError(kProgram, "--random, --exhaustive and --count need --period", std::cerr);
  }
  if (!vectors && period != 0) {
    return usageError(kProgram, "--period goes with --random, --exhaustive or --count", std::cerr);
  }
  if (randomGiven != seedSet) {
    return usageError(kProgram, randomGiven ? "--random needs --seed" : "--seed goes with --random",
                      std::cerr);
  }
  if (orderSet && !exhaustiveGiven) {
    return usageError(kProgram, "--order goes with --exhaustive", std::cerr);
  }
  if (parsed.operands.size() != 1) {
    return usageError(kProgram, parsed.operands.empty() ? "missing BASE" : "too many operands",
                      std::cerr);
  }
  const std::string& base = parsed.operands.front();
  if (output.empty()) output = base + "_v.txt";
  if (!runFilesApart(kProgram, RunFiles({base + ".txt"}, {output}))) return 2;

  Netlist netlist;
  const std::string circuitFile = base + ".txt";
  if (!readCircuitAlone(circuitFile, netlist, std::cerr)) return 1;
  const InputNames names(netlist, printableString(circuitFile));
  std::vector<StimulusSource> sources;
  uint64_t randomSources = 0;
  for (const ParsedOption& option : parsed.options) {
    const std::string_view name = option.longName;
    const std::string& value = option.values.front();
    StimulusSource source;
    bool ok = true;
    if (name == "clock") {
      ok = parseClock(names, value, source, failure);
    } else if (name == "pulse") {
      ok = parsePulse(names, value, source, failure);
    } else if (name == "set") {
      ok = parseSet(names, value, source, failure);
    } else if (name == "random" || name == "exhaustive" || name == "count") {
      source.kind = name == "random"       ? StimulusSource::Kind::RANDOM
                    : name == "exhaustive" ? StimulusSource::Kind::EXHAUSTIVE
                                           : StimulusSource::Kind::COUNT;
      source.period = period;
      source.gray = gray && source.kind == StimulusSource::Kind::EXHAUSTIVE;
      // Each --random draws from a generator of its own, so that adding one
      // leaves the values of the others as they were.
      if (source.kind == StimulusSource::Kind::RANDOM) {
        source.seed = static_cast<uint64_t>(seed) + randomSources++;
      }
      ok = names.resolve(name, value, source.inputs, failure);
    } else {
      continue;
    }
    if (!ok) {
      if (failure.usage) return usageError(kProgram, failure.message, std::cerr);
      std::cerr << kProgram << ": " << failure.message << "\n";
      return 2;
    }
    warnIfBeyondEnd(name, value, source, until);
    if (source.kind == StimulusSource::Kind::EXHAUSTIVE) {
      const int64_t needed = exhaustiveVectors(source.inputs.size());
      const int64_t room = until / period + 1;
      if (needed > room) {
        std::cerr << kProgram << ": warning: --exhaustive " << quoted(value) << " has "
                  << (needed == INT64_MAX ? std::string("2^") + std::to_string(source.inputs.size())
                                          : std::to_string(needed))
                  << " combinations; up to time " << until << " there is room for " << room
                  << "\n";
      }
    }
    sources.push_back(std::move(source));
  }

  // The inputs that no option names, by wire.
  std::vector<std::string> rest;
  if (others != "none") {
    std::unordered_set<int32_t> named;
    for (const StimulusSource& source : sources) {
      for (const auto& input : source.inputs) named.insert(netlist.inputs().find(input.name)->second);
    }
    for (const auto& [inputName, wire] : netlist.inputs()) {
      if (named.count(wire) == 0) rest.push_back(inputName);
    }
  }

  OutputFile file;
  if (!file.open(output, error)) return failWith(kProgram, error);
  const std::string header = netlist.name().empty() ? fileNameOf(base) : netlist.name();
  writeStimulus(header, sources, rest, others[0], until, file.stream());
  if (!file.commit(error)) return failWith(kProgram, error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return companionMain(kProgram, argc, argv, run); }
