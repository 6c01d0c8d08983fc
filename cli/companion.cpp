#include "cli/companion.h"

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <new>

#include "netlist/text.h"
#include "cli/command_line.h"
#include "cli/output_file.h"
#include "cli/stopping.h"
#include "cli/version.h"

bool parseUntil(std::string_view text, int32_t& until, std::string& error) {
  int64_t value = 0;
  if (!parseNumber(text, 0, MAX_UNTIL, value)) {
    error = "--until needs a time unit from 0 to " + std::to_string(MAX_UNTIL) + ", not '" +
            std::string(text) + "'";
    return false;
  }
  until = static_cast<int32_t>(value);
  return true;
}

bool parseMode(std::string_view text, int32_t& mode, std::string& error) {
  int64_t value = 0;
  if (!parseNumber(text, INT32_MIN, INT32_MAX, value)) {
    error = "--mode needs an integer (0 standard, 1 early), not '" + std::string(text) + "'";
    return false;
  }
  mode = static_cast<int32_t>(value);
  return true;
}

bool parseRunOption(const ParsedOption& option, int32_t& mode, int32_t& until, std::string& error) {
  if (option.longName == "mode") return parseMode(option.values.front(), mode, error);
  if (option.longName == "until") return parseUntil(option.values.front(), until, error);
  return true;
}

bool singleBase(const ParsedCommandLine& parsed, std::string& base, std::string& error) {
  if (parsed.operands.size() != 1) {
    error = parsed.operands.empty() ? "missing BASE" : "too many operands";
    return false;
  }
  base = parsed.operands.front();
  return true;
}

std::string fileNameOf(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string versionLine(std::string_view program) {
  return std::string(program) + " (gatesim) " + GATESIM_VERSION;
}

std::optional<int> answersHelpOrVersion(const ParsedOption& option, std::string_view program,
                                        std::string_view help) {
  if (option.longName == "help") {
    std::cout << help;
  } else if (option.longName == "version") {
    std::cout << versionLine(program) << "\n";
  } else {
    return std::nullopt;
  }
  std::cout.flush();
  if (!std::cout) return failWith(program, "writing to standard output failed");
  return 0;
}

std::string currentDate() {
  // SOURCE_DATE_EPOCH, the convention of reproducible builds, fixes the date
  // (in UTC) so that the same run writes the same bytes.
  std::time_t now = std::time(nullptr);
  std::tm when{};
  int64_t fixed = 0;
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch != nullptr && parseNumber(epoch, 0, INT64_MAX / 2, fixed)) {
    now = static_cast<std::time_t>(fixed);
    gmtime_r(&now, &when);
  } else {
    localtime_r(&now, &when);
  }
  char text[64];
  std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &when);
  return text;
}

int companionMain(std::string_view program, int argc, char** argv, int (*run)(int, char**),
                  int failure) {
  std::ios::sync_with_stdio(false);
  stopping::watchStopSignals();
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cout.flush();
    std::cerr << program << ": out of memory\n";
  }
  return failure;
}

bool runFilesApart(std::string_view program, const RunFiles& files) {
  std::string error;
  if (files.check(error)) return true;
  failWith(program, error);
  return false;
}

int failWith(std::string_view program, std::string_view error) {
  std::cerr << program << ": " << printable(error) << "\n";
  return 1;
}
