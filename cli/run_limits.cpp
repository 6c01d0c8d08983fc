#include "cli/run_limits.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "cli/console.h"

bool parseRunLimit(const ParsedOption& option, RunLimits& limits, std::string& error) {
  if (option.longName == kThreadsRule.longName) {
    limits.threadsGiven = true;
    return parseThreads(option, limits.threads, error);
  }
  int64_t* const limit = option.longName == kMaxEventsRule.longName ? &limits.maxEvents
                         : option.longName == kMaxSizeRule.longName ? &limits.maxSize
                                                                    : nullptr;
  if (limit == nullptr) return true;
  const std::string& text = option.values.front();
  int64_t value = 0;
  if (!parseNumber(text, 0, INT64_MAX, value)) {
    error = "--" + std::string(option.longName) + " needs a whole number from 0 up, not '" + text + "'";
    return false;
  }
  *limit = value;
  return true;
}

namespace {

// One option of a help text: `name` indented by 6, its description from
// `column` on, wrapped before column 80.
std::string helpEntry(std::string_view name, std::string_view description, size_t column) {
  std::string text = "      ";
  text += name;
  if (text.size() + 2 > column) {
    text += '\n';
    text.append(column, ' ');
  } else {
    text.append(column - text.size(), ' ');
  }
  size_t lineStart = text.rfind('\n') + 1;  // 0 when there is none
  bool first = true;
  for (size_t at = 0; at < description.size();) {
    size_t end = description.find(' ', at);
    if (end == std::string_view::npos) end = description.size();
    const std::string_view word = description.substr(at, end - at);
    if (!first && text.size() - lineStart + 1 + word.size() >= 80) {
      text += "\n";
      lineStart = text.size();
      text.append(column, ' ');
    } else if (!first) {
      text += ' ';
    }
    text += word;
    first = false;
    at = end + 1;
  }
  return text + "\n";
}

}  // namespace

void takeThreadSettings(RunLimits& limits, std::string_view program) {
  const ThreadSettings found = threadsFromEnvironment(program, std::cerr);
  if (!limits.threadsGiven) limits.threads.threads = found.threads;
  limits.threads.waveFrom = found.waveFrom;
  limits.threads.settled = found.settled;
}

std::string insertRunLimitsHelp(std::string_view help, int64_t maxSize, size_t column) {
  std::string lines = helpEntry("--max-events N",
                                "stop once more than N events were handled (default " +
                                    std::to_string(RunLimits::DEFAULT_MAX_EVENTS) +
                                    ", about an hour's run)",
                                column);
  if (maxSize > 0) {
    const bool gib = maxSize % (int64_t{1} << 30) == 0;
    const int64_t shift = gib ? 30 : 20;
    lines += helpEntry("--max-size BYTES",
                       "stop once more than BYTES were written (default " + std::to_string(maxSize) +
                           ", " + std::to_string(maxSize >> shift) + (gib ? " GiB)" : " MiB)"),
                       column);
  }
  lines += helpEntry("--threads N",
                     "handle big waves of events on N threads, with the same results "
                     "(default: GATESIM_THREADS, or the processors, at most " +
                         std::to_string(ThreadSettings::DEFAULT_MAX_THREADS) + ")",
                     column);
  std::string text(help);
  constexpr std::string_view kMark = "RUN_LIMITS\n";
  const size_t at = text.find(kMark);
  if (at != std::string::npos) text.replace(at, kMark.size(), lines);
  return text;
}

bool progressWanted() {
  return console::ansiWanted(isatty(STDERR_FILENO) == 1, std::getenv("NO_COLOR"),
                             std::getenv("TERM"));
}

CountingBuffer::int_type CountingBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize CountingBuffer::xsputn(const char* s, std::streamsize n) {
  if (target_ == nullptr) return 0;
  const std::streamsize written = target_->rdbuf()->sputn(s, n);
  count_ += written;
  if (written != n) target_->setstate(std::ios::badbit);
  return written;
}

int CountingBuffer::sync() {
  if (target_ == nullptr) return 0;
  target_->flush();
  return *target_ ? 0 : -1;
}

RunMonitor::RunMonitor(std::string_view program, const RunLimits& limits, int32_t endTime,
                       bool progress, std::ostream& err)
    : program_(program), limits_(limits), endTime_(endTime), progress_(progress), err_(err) {
  if (const char* delay = std::getenv("GATESIM_PROGRESS_DELAY")) {
    char* end = nullptr;
    const double seconds = std::strtod(delay, &end);
    if (end != delay && *end == '\0' && seconds >= 0 && seconds <= 1e6) delay_ = seconds;
  }
}

std::ostream& RunMonitor::watchOutput(std::ostream& target) {
  counter_.setTarget(&target);
  size_ = [this] { return counter_.count(); };
  return counted_;
}

void RunMonitor::watchSize(std::function<int64_t()> size, std::string_view what) {
  size_ = std::move(size);
  sizeWhat_ = what;
}

bool RunMonitor::unitStarts(int32_t time, int64_t handledEvents) {
  if (handledEvents > limits_.maxEvents) {
    stop_ = Stop::EVENTS;
  } else if (size_ && size_() > limits_.maxSize) {
    stop_ = Stop::SIZE;
  } else {
    if (progress_) progress(time, handledEvents);
    return true;
  }
  stopTime_ = time;
  return false;
}

void RunMonitor::writeStop(std::ostream& err) {
  err << program_ << ": ";
  if (stop_ == Stop::EVENTS) {
    err << "more than " << limits_.maxEvents << " events were handled before time unit "
        << stopTime_ << ", the bound that --max-events sets";
  } else if (sizeWhat_.empty()) {
    err << "more than " << limits_.maxSize << " bytes were written before time unit " << stopTime_
        << ", the bound that --max-size sets";
  } else {
    err << sizeWhat_ << " held more than " << limits_.maxSize << " bytes before time unit "
        << stopTime_ << ", the bound that --max-size sets";
  }
  err << "; the simulation stops there.\n";
}

void RunMonitor::ends() {
  if (!shown_) return;
  err_ << "\r\x1b[K";
  err_.flush();
  shown_ = false;
}

void RunMonitor::progress(int32_t time, int64_t handledEvents) {
  // Reading the clock costs more than a time unit of a small circuit.
  if (--unitsToCheck_ > 0 && handledEvents < eventsToCheck_) return;
  unitsToCheck_ = 1024;
  eventsToCheck_ = handledEvents + (int64_t{1} << 18);
  const Clock::time_point now = Clock::now();
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  if (!shown_) {
    if (elapsed < delay_) return;
    // The share of the time units done so far tells how long the whole run
    // takes, roughly.
    const double done = (static_cast<double>(time) + 1) / (static_cast<double>(endTime_) + 1);
    if (elapsed < 2 * delay_ && elapsed < 2 * delay_ * done) return;
  } else if (now - drawn_ < std::chrono::milliseconds(200)) {
    return;
  }
  drawn_ = now;
  shown_ = true;
  err_ << "\r" << program_ << ": time unit " << time << " of " << endTime_ << ", "
       << (elapsed > 0 ? static_cast<int64_t>(static_cast<double>(handledEvents) / elapsed) : 0)
       << " events/s\x1b[K";
  err_.flush();
}
