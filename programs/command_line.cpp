#include "programs/command_line.h"

#include <charconv>
#include <ostream>

namespace {

const OptionSpec* findLong(std::span<const OptionSpec> specs, std::string_view name) {
  for (const OptionSpec& spec : specs) {
    if (spec.longName == name) return &spec;
  }
  return nullptr;
}

const OptionSpec* findShort(std::span<const OptionSpec> specs, char name) {
  for (const OptionSpec& spec : specs) {
    if (spec.shortName != 0 && spec.shortName == name) return &spec;
  }
  return nullptr;
}

}  // namespace

bool parseCommandLine(int argc, const char* const* argv, std::span<const OptionSpec> specs,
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
    const OptionSpec* spec = nullptr;
    std::vector<std::string> values;
    std::string shown;  // the option as the user wrote it, for messages
    if (argument.substr(0, 2) == "--") {
      const size_t equals = argument.find('=');
      const std::string_view name = argument.substr(2, equals == std::string_view::npos ? std::string_view::npos : equals - 2);
      spec = findLong(specs, name);
      shown = "--" + std::string(name);
      if (spec == nullptr) {
        error = "unknown option '" + shown + "'";
        return false;
      }
      if (equals != std::string_view::npos) {
        if (spec->values == 0) {
          error = "option '" + shown + "' takes no value";
          return false;
        }
        values.emplace_back(argument.substr(equals + 1));
      }
    } else {
      spec = findShort(specs, argument[1]);
      shown = std::string(argument.substr(0, 2));
      if (spec == nullptr) {
        error = "unknown option '" + shown + "'";
        return false;
      }
      if (argument.size() > 2) {
        if (spec->values == 0) {
          error = "option '" + shown + "' takes no value";
          return false;
        }
        values.emplace_back(argument.substr(2));
      }
    }
    while (static_cast<int>(values.size()) < spec->values) {
      if (++i >= argc) {
        error = "option '" + shown + "' needs " +
                (spec->values == 1 ? std::string("a value") : std::to_string(spec->values) + " values");
        return false;
      }
      values.emplace_back(argv[i]);
    }
    parsed.options.push_back({spec->longName, std::move(values)});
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
  err << program << ": " << error << "\nTry '" << program << " --help' for more information.\n";
  return 2;
}
