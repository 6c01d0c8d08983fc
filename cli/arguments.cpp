#include "cli/arguments.h"

#include <algorithm>
#include <limits>
#include <ostream>

#include "reading/scanner.h"

int32_t saturatingAtoi(std::string_view text) {
  const int64_t value = leadingInteger(text);
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

void parseArguments(int argc, const char* const* argv, RunOptions& options, std::ostream& err) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.size() < 2) continue;
    const std::string_view rest = argument.substr(2);
    switch (argument[1]) {
      case 'f': options.baseName = rest; break;
      case 'm': options.mode = saturatingAtoi(rest); break;
      case 'p': options.printFlags = saturatingAtoi(rest); break;
      case 'u': options.usageRequested = 1; break;
      default: err << "Warning:  invalid argument " << argument << "\n"; break;
    }
  }
}
