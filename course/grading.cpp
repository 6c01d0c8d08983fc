#include "course/grading.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <new>
#include <sstream>

#include "cli/cell_map.h"
#include "engine/simulator.h"
#include "engine/time_sampler.h"
#include "reading/circuit_reader.h"
#include "reading/stimulus_reader.h"

namespace {

char valueChar(LogicValue value) { return value == LOW ? '0' : value == HIGH ? '1' : 'x'; }

CircuitResult errorResult(std::string reason) {
  CircuitResult result;
  result.status = CircuitStatus::Error;
  result.reason = std::move(reason);
  return result;
}

// One line of `messages`: the first or the last, without its lead.
std::string messageLine(std::string_view messages, bool last) {
  while (!messages.empty() && messages.back() == '\n') messages.remove_suffix(1);
  if (messages.empty()) return {};
  std::string_view line = messages;
  if (last) {
    const size_t feed = messages.rfind('\n');
    if (feed != std::string_view::npos) line = messages.substr(feed + 1);
  } else {
    line = messages.substr(0, messages.find('\n'));
  }
  for (const std::string_view lead : {"Error:  ", "Warning:  "}) {
    if (line.starts_with(lead)) line.remove_prefix(lead.size());
  }
  return std::string(line);
}

// Reads a circuit file that a submission names, refusing what is no text:
// the file is opened without waiting (a FIFO would block) and its type
// checked first. Returns an empty string, or what is wrong with the file.
std::string readSubmission(const std::string& path, std::string& text) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::string("cannot be opened: ") + std::strerror(errno);
  struct stat info {};
  std::string problem;
  if (fstat(fd, &info) != 0) {
    problem = std::string("cannot be read: ") + std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    problem = "is a directory, not a circuit file";
  } else if (!S_ISREG(info.st_mode)) {
    problem = "is not a regular file";
  } else if (info.st_size == 0) {
    problem = "is empty";
  } else {
    text.reserve(static_cast<size_t>(info.st_size));
    char buffer[1 << 16];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
    if (got < 0) problem = std::string("cannot be read: ") + std::strerror(errno);
    else if (text.find('\0') != std::string::npos) problem = "is not a text file (it holds NUL bytes)";
  }
  close(fd);
  return problem;
}

}  // namespace

std::string firstMessage(std::string_view messages) { return messageLine(messages, false); }

CircuitResult compareWithTable(const Netlist& netlist, const Stimulus& stimulus,
                               const ExpectedTable& table, int32_t mode, int32_t until,
                               const RunLimits& limits, bool progress, bool allChecks,
                               std::ostream& err, const CellMap* cells,
                               const TimingCheckSettings& timing, std::string_view circuitFile) {
  std::vector<int32_t> times;
  times.reserve(table.rows.size());
  for (const ExpectedRow& row : table.rows) times.push_back(row.time);
  std::vector<int32_t> wires;
  for (const ExpectedColumn& column : table.columns) wires.push_back(column.wire);
  TimeSampler sampler(times, wires, netlist.slotCount());

  std::ostringstream engineMessages;
  RunMonitor monitor("gatesim-check", limits, until, progress);
  Simulator simulator(netlist, {mode, until, false, &monitor, limits.threads.threads,
                                limits.threads.waveFrom});
  simulator.schedule(stimulus);
  const CellMap none;
  RunTimingChecks checks(netlist, cells != nullptr ? *cells : none, timing, mode);
  std::ostream devNull(nullptr);
  const bool complete = simulator.run(checks.listener(sampler), devNull, engineMessages);
  sampler.finish();
  err << engineMessages.view();
  const bool timingFailed =
      checks.finish(complete ? until : simulator.stopTime() - 1, circuitFile, err);
  // A stopped run handled events of the time unit it stopped in, but that
  // time unit never ended.
  const int32_t stopTime = complete ? -1 : simulator.stopTime();

  CircuitResult result;
  for (size_t r = 0; r < table.rows.size(); ++r) {
    const ExpectedRow& row = table.rows[r];
    const bool reached = stopTime < 0 || row.time < stopTime;
    for (size_t c = 0; c < table.columns.size(); ++c) {
      const LogicValue expected = table.value(r, c);
      if (expected == DONT_CARE) continue;
      const ExpectedColumn& column = table.columns[c];
      CheckOutcome check;
      check.line = row.line;
      check.time = row.time;
      check.expected = valueChar(expected);
      if (reached) check.got = valueChar(sampler.valueAt(column.wire, row.time));
      const bool passed = check.passed();
      ++(passed ? result.passed : result.failed);
      if (passed && !allChecks) continue;
      check.wire = column.name;
      result.checks.push_back(std::move(check));
    }
  }
  if (!complete) {
    result.status = CircuitStatus::Error;
    result.reason = firstMessage(engineMessages.view());
    result.stopTime = stopTime;
  } else {
    result.status = result.failed == 0 && !timingFailed ? CircuitStatus::Passed : CircuitStatus::Failed;
  }
  if (const TimingChecker* checker = checks.checker()) {
    result.timingChecked = true;
    result.timingViolations = checker->count();
    result.timingFailed = timingFailed;
    for (const TimingViolation& v : checker->violations()) {
      if (result.timing.size() == CircuitResult::kShownTimingViolations) break;
      result.timing.push_back(describeViolation(*checker, netlist, v));
    }
  }
  return result;
}

CircuitResult gradeCircuitFile(const std::string& circuitFile, const GradingSettings& settings) {
  std::string text;
  if (std::string problem = readSubmission(circuitFile, text); !problem.empty()) {
    return errorResult(std::move(problem));
  }
  std::ostringstream messages;
  Netlist netlist;
  if (!parseCircuit(text, circuitFile, netlist, messages)) {
    return errorResult(messageLine(messages.view(), true));
  }
  text = std::string();
  Stimulus stimulus;
  if (!parseStimulus(settings.stimulusText, settings.stimulusName, netlist, stimulus, messages)) {
    return errorResult(messageLine(messages.view(), true));
  }
  if (settings.strict && !messages.view().empty()) {
    return errorResult("--strict: " + firstMessage(messages.view()));
  }
  std::ostringstream tableMessages;
  ExpectedTable table;
  if (!parseExpectedTable(settings.tableText, settings.tableName, netlist, settings.until, table,
                          tableMessages)) {
    return errorResult(messageLine(tableMessages.view(), true));
  }
  std::ostream devNull(nullptr);
  CellMap cells;
  loadCellMap(circuitFile, netlist, cells, devNull);
  return compareWithTable(netlist, stimulus, table, settings.mode, settings.until, settings.limits,
                          false, settings.allChecks, devNull, &cells, settings.timing, circuitFile);
}

// ---- Passing a result between processes ----
//
// Numbers and strings, each written as its decimal length or value and a
// terminating byte: "N:" then N bytes for a string, "V;" for a number.

namespace {

void putNumber(std::string& out, int64_t value) { out.append(std::to_string(value)).push_back(';'); }
void putString(std::string& out, std::string_view text) {
  out.append(std::to_string(text.size())).push_back(':');
  out.append(text);
}

class Decoder {
 public:
  explicit Decoder(std::string_view bytes) : bytes_(bytes) {}
  bool number(int64_t& value) {
    const size_t end = bytes_.find(';', position_);
    if (end == std::string_view::npos || end == position_ || end - position_ > 20) return false;
    value = 0;
    bool negative = bytes_[position_] == '-';
    for (size_t i = position_ + (negative ? 1 : 0); i < end; ++i) {
      if (bytes_[i] < '0' || bytes_[i] > '9') return false;
      value = value * 10 + (bytes_[i] - '0');
    }
    if (negative) value = -value;
    position_ = end + 1;
    return true;
  }
  bool string(std::string& text) {
    const size_t colon = bytes_.find(':', position_);
    if (colon == std::string_view::npos || colon == position_ || colon - position_ > 19) return false;
    size_t size = 0;
    for (size_t i = position_; i < colon; ++i) {
      if (bytes_[i] < '0' || bytes_[i] > '9') return false;
      size = size * 10 + static_cast<size_t>(bytes_[i] - '0');
    }
    if (size > bytes_.size() - colon - 1) return false;
    text.assign(bytes_.substr(colon + 1, size));
    position_ = colon + 1 + size;
    return true;
  }
  bool atEnd() const { return position_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  size_t position_ = 0;
};

}  // namespace

std::string encodeResult(const CircuitResult& result) {
  std::string out;
  putNumber(out, static_cast<int64_t>(result.status));
  putNumber(out, result.passed);
  putNumber(out, result.failed);
  putString(out, result.reason);
  putNumber(out, result.stopTime);
  putNumber(out, static_cast<int64_t>(result.checks.size()));
  for (const CheckOutcome& check : result.checks) {
    putNumber(out, check.line);
    putString(out, check.wire);
    putNumber(out, check.time);
    putNumber(out, check.expected);
    putNumber(out, check.got);
  }
  putNumber(out, (result.timingChecked ? 1 : 0) + (result.timingFailed ? 2 : 0));
  putNumber(out, result.timingViolations);
  putNumber(out, static_cast<int64_t>(result.timing.size()));
  for (const std::string& text : result.timing) putString(out, text);
  return out;
}

bool decodeResult(std::string_view bytes, CircuitResult& result) {
  Decoder in(bytes);
  int64_t status = 0;
  int64_t count = 0;
  int64_t stopTime = 0;
  if (!in.number(status) || status < 0 || status > 2 || !in.number(result.passed) ||
      !in.number(result.failed) || !in.string(result.reason) || !in.number(stopTime) ||
      !in.number(count) || count < 0) {
    return false;
  }
  result.stopTime = static_cast<int32_t>(stopTime);
  result.status = static_cast<CircuitStatus>(status);
  result.checks.clear();
  for (int64_t i = 0; i < count; ++i) {
    CheckOutcome check;
    int64_t time = 0;
    int64_t expected = 0;
    int64_t got = 0;
    if (!in.number(check.line) || !in.string(check.wire) || !in.number(time) ||
        !in.number(expected) || !in.number(got)) {
      return false;
    }
    check.time = static_cast<int32_t>(time);
    check.expected = static_cast<char>(expected);
    check.got = static_cast<char>(got);
    result.checks.push_back(std::move(check));
  }
  int64_t flags = 0;
  if (!in.number(flags) || flags < 0 || flags > 3 || !in.number(result.timingViolations) ||
      !in.number(count) || count < 0) {
    return false;
  }
  result.timingChecked = (flags & 1) != 0;
  result.timingFailed = (flags & 2) != 0;
  result.timing.clear();
  for (int64_t i = 0; i < count; ++i) {
    std::string text;
    if (!in.string(text)) return false;
    result.timing.push_back(std::move(text));
  }
  return in.atEnd();
}

// ---- Many circuits, each in a process of its own ----

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLimitAddressSpace = false;  // the sanitizer reserves terabytes of it
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLimitAddressSpace = false;
#else
constexpr bool kLimitAddressSpace = true;
#endif
#else
constexpr bool kLimitAddressSpace = true;
#endif

using Clock = std::chrono::steady_clock;

struct Child {
  pid_t pid = -1;
  int fd = -1;
  size_t index = 0;
  std::string bytes;
  Clock::time_point deadline;
  bool killed = false;  // killed at the wall-clock limit
};

std::string seconds(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// Runs in the child: the limits, the check, the result down the pipe.
[[noreturn]] void runChild(const std::string& circuit, const GradingSettings& settings, int fd) {
  const auto cpu = static_cast<rlim_t>(std::ceil(settings.timeLimit));
  rlimit limit{cpu, cpu + 1};
  setrlimit(RLIMIT_CPU, &limit);
  if (kLimitAddressSpace) {
    const auto bytes = static_cast<rlim_t>(settings.memoryLimitMb) << 20;
    limit = {bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
  }
  std::string bytes;
  try {
    bytes = encodeResult(gradeCircuitFile(circuit, settings));
  } catch (const std::bad_alloc&) {
    bytes = encodeResult(errorResult("memory limit of " + std::to_string(settings.memoryLimitMb) +
                                     " MB exceeded"));
  }
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  _exit(0);
}

CircuitResult finishChild(Child& child, const GradingSettings& settings) {
  close(child.fd);
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  CircuitResult result;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && decodeResult(child.bytes, result)) {
    return result;
  }
  const std::string limit = seconds(settings.timeLimit);
  if (child.killed) return errorResult("time limit of " + limit + " s exceeded (wall time)");
  if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)) {
    return errorResult("time limit of " + limit + " s exceeded (processor time)");
  }
  if (WIFSIGNALED(status)) {
    return errorResult("the check ended on signal " + std::to_string(WTERMSIG(status)));
  }
  return errorResult("the check ended without a result");
}

}  // namespace

void gradeCircuits(const std::vector<std::string>& circuits, const GradingSettings& settings,
                   void (*done)(size_t index, const CircuitResult& result, void* context),
                   void* context) {
  std::vector<CircuitResult> results(circuits.size());
  std::vector<bool> finished(circuits.size(), false);
  std::vector<Child> running;
  size_t next = 0;      // the next circuit to start
  size_t reported = 0;  // the circuits reported so far, in order
  const auto wall = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(settings.timeLimit));
  const size_t jobs = static_cast<size_t>(settings.jobs < 1 ? 1 : settings.jobs);
  std::cout.flush();
  std::cerr.flush();

  while (reported < circuits.size()) {
    while (next < circuits.size() && running.size() < jobs) {
      int fds[2];
      if (pipe2(fds, O_CLOEXEC) != 0) {
        if (running.empty()) {
          results[next] = errorResult(std::string("cannot start a check: ") + std::strerror(errno));
          finished[next++] = true;
          continue;
        }
        break;
      }
      const pid_t pid = fork();
      if (pid == 0) {
        close(fds[0]);
        runChild(circuits[next], settings, fds[1]);
      }
      close(fds[1]);
      if (pid < 0) {
        close(fds[0]);
        if (running.empty()) {
          results[next] = errorResult(std::string("cannot start a check: ") + std::strerror(errno));
          finished[next++] = true;
          continue;
        }
        break;
      }
      Child child;
      child.pid = pid;
      child.fd = fds[0];
      child.index = next++;
      child.deadline = Clock::now() + wall;
      running.push_back(std::move(child));
    }

    if (!running.empty()) {
      std::vector<pollfd> polled;
      Clock::time_point soonest = Clock::time_point::max();
      for (const Child& child : running) {
        polled.push_back({child.fd, POLLIN, 0});
        if (!child.killed && child.deadline < soonest) soonest = child.deadline;
      }
      int timeout = -1;
      if (soonest != Clock::time_point::max()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(soonest - Clock::now()).count();
        timeout = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(left + 1, 60000)));
      }
      poll(polled.data(), polled.size(), timeout);
      const auto now = Clock::now();
      for (size_t i = running.size(); i-- > 0;) {
        Child& child = running[i];
        bool ended = false;
        if (polled[i].revents != 0) {
          char buffer[1 << 14];
          const ssize_t n = read(child.fd, buffer, sizeof buffer);
          if (n > 0) {
            child.bytes.append(buffer, static_cast<size_t>(n));
          } else if (n == 0 || errno != EINTR) {
            ended = true;
          }
        }
        if (!ended && !child.killed && now >= child.deadline) {
          kill(child.pid, SIGKILL);
          child.killed = true;
        }
        if (ended) {
          results[child.index] = finishChild(child, settings);
          finished[child.index] = true;
          running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        }
      }
    }
    while (reported < circuits.size() && finished[reported]) {
      done(reported, results[reported], context);
      results[reported] = CircuitResult();
      ++reported;
    }
  }
}
