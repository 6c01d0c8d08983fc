#include "cli/threads.h"

#include <algorithm>
#include <cstdlib>

#include "netlist/parallel.h"
#include "netlist/text.h"

namespace {

// Reads the variable `name` as a number from `low` to `high` into `value`;
// a value that is set and is not such a number gives a warning.
void readVariable(const char* name, int64_t low, int64_t high, int64_t& value,
                  std::string_view program, std::ostream& err) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return;
  int64_t number = 0;
  if (parseNumber(text, low, high, number)) {
    value = number;
    return;
  }
  err << program << ": warning: " << name << "='" << printable(text)
      << "' is not a number from " << low << " to " << high << "; it is left aside\n";
}

}  // namespace

ThreadSettings threadsFromEnvironment(std::string_view program, std::ostream& err) {
  ThreadSettings settings;
  int64_t threads = std::min(usableProcessors(), ThreadSettings::DEFAULT_MAX_THREADS);
  readVariable("GATESIM_THREADS", 1, ThreadSettings::MAX_THREADS, threads, program, err);
  settings.threads = static_cast<int32_t>(threads);
  readVariable("GATESIM_WAVES_FROM", 1, INT32_MAX, settings.waveFrom, program, err);
  readVariable("GATESIM_READ_PIECE", 1, INT32_MAX, settings.readPiece, program, err);
  int64_t settled = 1;
  readVariable("GATESIM_SETTLED", 0, 1, settled, program, err);
  settings.settled = settled == 1;
  return settings;
}

bool parseThreads(const ParsedOption& option, ThreadSettings& settings, std::string& error) {
  if (option.longName != kThreadsRule.longName) return true;
  const std::string& text = option.values.front();
  int64_t value = 0;
  if (!parseNumber(text, 1, ThreadSettings::MAX_THREADS, value)) {
    error = "--threads needs a number from 1 to " + std::to_string(ThreadSettings::MAX_THREADS) +
            ", not '" + printableString(text) + "'";
    return false;
  }
  settings.threads = static_cast<int32_t>(value);
  return true;
}
