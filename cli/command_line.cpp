#include "cli/command_line.h"

#include <charconv>
#include <ostream>

#include "netlist/text.h"

namespace {

const OptionRule* findLong(std::span<const OptionRule> known, std::string_view name) {
  for (const OptionRule& rule : known) {
    if (rule.longName == name) return &rule;
  }
  return nullptr;
}

const OptionRule* findShort(std::span<const OptionRule> known, char name) {
  for (const OptionRule& rule : known) {
    if (rule.shortName != 0 && rule.shortName == name) return &rule;
  }
  return nullptr;
}

}  // namespace

bool parseCommandLine(int argc, const char* const* argv, std::span<const OptionRule> known,
                      ParsedCommandLine& parsed, std::string& error) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      parsed.operands.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    const OptionRule* rule = nullptr;
    std::vector<std::string> values;
    std::string shown;  // the option as the user wrote it, for messages
    if (argument.substr(0, 2) == "--") {
      const size_t equals = argument.find('=');
      const std::string_view name = argument.substr(2, equals == std::string_view::npos ? std::string_view::npos : equals - 2);
      rule = findLong(known, name);
      shown = "--" + std::string(name);
      if (rule == nullptr) {
        error = "unknown option '" + shown + "'";
        return false;
      }
      if (equals != std::string_view::npos) {
        if (rule->values == 0) {
          error = "option '" + shown + "' takes no value";
          return false;
        }
        values.emplace_back(argument.substr(equals + 1));
      }
    } else {
      rule = findShort(known, argument[1]);
      shown = std::string(argument.substr(0, 2));
      if (rule == nullptr) {
        error = "unknown option '" + shown + "'";
        return false;
      }
      if (argument.size() > 2) {
        if (rule->values == 0) {
          error = "option '" + shown + "' takes no value";
          return false;
        }
        values.emplace_back(argument.substr(2));
      }
    }
    while (static_cast<int>(values.size()) < rule->values) {
      if (++i >= argc) {
        error = "option '" + shown + "' needs " +
                (rule->values == 1 ? std::string("a value") : std::to_string(rule->values) + " values");
        return false;
      }
      values.emplace_back(argv[i]);
    }
    parsed.options.push_back({rule->longName, std::move(values)});
  }
  return true;
}

bool parseNumber(std::string_view text, int64_t low, int64_t high, int64_t& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  return result.ec == std::errc() && result.ptr == end && value >= low && value <= high;
}

int usageError(std::string_view program, std::string_view error, std::ostream& err) {
  err << program << ": " << printable(error) << "\nTry '" << program
      << " --help' for more information.\n";
  return 2;
}
