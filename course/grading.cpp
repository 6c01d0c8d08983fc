#include "course/grading.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "cli/cell_map.h"
#include "cli/stopping.h"
#include "course/equivalence.h"
#include "course/test_vectors.h"
#include "engine/simulator.h"
#include "engine/time_sampler.h"
#include "cli/command_line.h"
#include "cli/companion.h"
#include "netlist/text.h"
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

}  // namespace

std::string firstMessage(std::string_view messages) { return messageLine(messages, false); }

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


CircuitResult compareWithTable(const Netlist& netlist, const Stimulus& stimulus,
                               const ExpectedTable& table, int32_t mode, int32_t until,
                               const RunLimits& limits, bool progress, bool allChecks,
                               std::ostream& err, const std::vector<std::string>& columnProblems,
                               const CellMap* cells, const TimingCheckSettings& timing,
                               std::string_view circuitFile) {
  std::vector<int32_t> times;
  times.reserve(table.rows.size());
  for (const ExpectedRow& row : table.rows) times.push_back(row.time);
  std::vector<int32_t> wires;
  for (const ExpectedColumn& column : table.columns) {
    if (column.wire >= 0) wires.push_back(column.wire);
  }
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
  for (const ExpectedColumn& column : table.columns) {
    ColumnTally tally;
    tally.name = column.name;
    result.columns.push_back(std::move(tally));
  }
  for (size_t r = 0; r < table.rows.size(); ++r) {
    const ExpectedRow& row = table.rows[r];
    const bool reached = stopTime < 0 || row.time < stopTime;
    for (size_t c = 0; c < table.columns.size(); ++c) {
      const LogicValue expected = table.value(r, c);
      if (expected == DONT_CARE) continue;
      const ExpectedColumn& column = table.columns[c];
      ColumnTally& tally = result.columns[c];
      if (column.wire < 0) {
        ++tally.failed;
        ++result.failed;
        continue;
      }
      if (!reached) {
        ++tally.notReached;
        ++result.notReached;
        continue;
      }
      CheckOutcome check;
      check.line = row.line;
      check.time = row.time;
      check.expected = valueChar(expected);
      check.got = valueChar(sampler.valueAt(column.wire, row.time));
      const bool passed = check.passed();
      ++(passed ? result.passed : result.failed);
      ++(passed ? tally.passed : tally.failed);
      if (passed && !allChecks) continue;
      check.wire = column.name;
      result.checks.push_back(std::move(check));
    }
  }
  for (size_t c = 0; c < table.columns.size(); ++c) {
    if (table.columns[c].wire >= 0) continue;
    ColumnTally& tally = result.columns[c];
    tally.problem = c < columnProblems.size() ? columnProblems[c]
                                              : "the circuit has no " + table.columns[c].name;
    const int64_t n = tally.failed;
    result.problems.push_back(tally.problem + ": " + std::to_string(n) +
                              (n == 1 ? " check failed" : " checks failed"));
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

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string missingColumnText(std::string_view name, const Netlist& netlist,
                              std::string_view circuitName, bool isInput) {
  std::string text;
  appendPrintable(text, circuitName);
  const auto input = netlist.inputs().find(name);
  const auto output = netlist.outputs().find(name);
  if (input != netlist.inputs().end() && output != netlist.outputs().end()) {
    text.append(" names ");
    appendPrintable(text, name);
    text.append(" both input wire ").append(std::to_string(input->second));
    text.append(" and output wire ").append(std::to_string(output->second));
    text.append("; the table cannot tell which it means");
    return text;
  }
  if (name.starts_with("wire:")) {
    text.append(" has no wire ");
    appendPrintable(text, name.substr(5));
    text.append("; the table expects it");
    return text;
  }
  text.append(isInput ? " has no input " : " has no output ");
  appendPrintable(text, name);
  for (const NameMap* names : {&netlist.outputs(), &netlist.inputs()}) {
    for (const auto& [other, wire] : *names) {
      if (!equalIgnoringCase(other, name)) continue;
      text.append(" (it has ");
      appendPrintable(text, other);
      text.append(": names are case-sensitive)");
      names = nullptr;
      break;
    }
    if (names == nullptr) break;
  }
  text.append(isInput ? "; the table and the stimulus expect it" : "; the table expects it");
  return text;
}

std::vector<ReaderWarning> readerWarnings(std::string_view circuitFile,
                                          std::span<const CircuitStatement> statements,
                                          std::string_view stimulusFile,
                                          std::span<const StimulusItem> items,
                                          std::string_view messages, int64_t& leftOut) {
  std::vector<ReaderWarning> all;
  auto quoted = [](std::string_view text) {
    std::string q = "\"";
    appendPrintable(q, text);
    return q + "\"";
  };
  // A run of unknown words is one warning: gatesim takes each as a keyword.
  auto unknownRun = [&](std::string_view file, auto items, size_t& i, auto isUnknown) {
    size_t end = i + 1;
    while (end < items.size() && isUnknown(items[end])) ++end;
    std::string text = "unrecognized keyword " + quoted(items[i].text) + ", skipped";
    if (end - i > 1) {
      text += end - i > 2 ? " with the words \"" : " with the word \"";
      for (size_t k = i + 1; k < end; ++k) {
        if (k > i + 1) text.push_back(' ');
        appendPrintable(text, items[k].text);
      }
      text += "\" after it";
    }
    all.push_back({std::string(file), items[i].line, std::move(text)});
    i = end - 1;
  };
  for (size_t i = 0; i < statements.size(); ++i) {
    if (statements[i].kind != CircuitStatement::Kind::Unknown) continue;
    unknownRun(circuitFile, statements, i, [](const CircuitStatement& statement) {
      return statement.kind == CircuitStatement::Kind::Unknown;
    });
  }
  std::unordered_map<std::string_view, size_t> unknownNames;  // name: its warning
  std::vector<int64_t> moreRecords;
  for (size_t i = 0; i < items.size(); ++i) {
    const StimulusItem& item = items[i];
    if (item.kind == StimulusItem::Kind::Unknown) {
      unknownRun(stimulusFile, items, i, [](const StimulusItem& unknown) {
        return unknown.kind == StimulusItem::Kind::Unknown;
      });
    } else if (item.kind == StimulusItem::Kind::Record && item.wire < 0) {
      const auto [place, isNew] = unknownNames.try_emplace(item.text, all.size());
      if (!isNew) {
        ++moreRecords[place->second];
        continue;
      }
      all.push_back({std::string(stimulusFile), item.line,
                     "record for " + quoted(item.text) + ", which is no input of the circuit, skipped"});
    }
    moreRecords.resize(all.size(), 0);
  }
  moreRecords.resize(all.size(), 0);
  for (size_t i = 0; i < all.size(); ++i) {
    if (moreRecords[i] > 0) {
      all[i].text += " (and " + std::to_string(moreRecords[i]) + " more record" +
                     (moreRecords[i] == 1 ? "" : "s") + " of that name)";
    }
  }
  // The readers' own warnings: "Warning:  FILE:LINE: TEXT".
  constexpr std::string_view kLead = "Warning:  ";
  while (!messages.empty()) {
    const size_t feed = messages.find('\n');
    std::string_view line = messages.substr(0, feed);
    messages.remove_prefix(feed == std::string_view::npos ? messages.size() : feed + 1);
    if (!line.starts_with(kLead)) continue;
    line.remove_prefix(kLead.size());
    ReaderWarning warning;
    for (const std::string_view file : {circuitFile, stimulusFile}) {
      if (!line.starts_with(file) || line.substr(file.size()).find(':') != 0) continue;
      std::string_view rest = line.substr(file.size() + 1);
      const size_t colon = rest.find(": ");
      int64_t number = 0;
      if (colon != std::string_view::npos && parseNumber(rest.substr(0, colon), 1, INT64_MAX / 2, number)) {
        warning.file = std::string(file);
        warning.line = number;
        line = rest.substr(colon + 2);
        break;
      }
    }
    appendPrintable(warning.text, line);
    all.push_back(std::move(warning));
  }
  std::stable_sort(all.begin(), all.end(), [&](const ReaderWarning& a, const ReaderWarning& b) {
    const bool aCircuit = a.file == circuitFile;
    const bool bCircuit = b.file == circuitFile;
    return aCircuit != bCircuit ? aCircuit : a.line < b.line;
  });
  leftOut = all.size() > kMaxWarnings ? static_cast<int64_t>(all.size() - kMaxWarnings) : 0;
  if (all.size() > kMaxWarnings) all.resize(kMaxWarnings);
  return all;
}

bool looksLikeVerilog(std::string_view text) {
  // The words "module" and "endmodule", each standing alone: no circuit
  // description has them but as unknown keywords.
  auto hasWord = [&](std::string_view word) {
    for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
      const bool before = at == 0 || std::isspace(static_cast<unsigned char>(text[at - 1])) != 0;
      const size_t after = at + word.size();
      const bool behind = after == text.size() ||
                          std::isspace(static_cast<unsigned char>(text[after])) != 0 ||
                          text[after] == '(' || text[after] == ';';
      if (before && behind) return true;
    }
    return false;
  };
  return hasWord("module") && hasWord("endmodule");
}

CircuitResult gradeCircuitFile(const std::string& circuitFile, const GradingSettings& settings) {
  std::string text;
  if (std::string problem = readSubmission(circuitFile, text); !problem.empty()) {
    return errorResult(std::move(problem));
  }
  if (looksLikeVerilog(text)) {
    return errorResult("is Verilog (module ... endmodule), not a gatesim circuit description; "
                       "gatesim-import turns Verilog into one");
  }
  std::ostringstream messages;
  Netlist netlist;
  std::vector<CircuitStatement> statements;
  if (!parseCircuit(text, circuitFile, netlist, messages, &statements)) {
    return errorResult(messageLine(messages.view(), true));
  }
  if (settings.reference != nullptr || settings.vectors != nullptr) {
    // No shared stimulus: the reference's inputs or the vectors drive it.
    if (settings.strict && !messages.view().empty()) {
      return errorResult("--strict: " + firstMessage(messages.view()));
    }
    int64_t warningsLeftOut = 0;
    std::vector<ReaderWarning> warnings =
        readerWarnings(circuitFile, statements, "", {}, messages.view(), warningsLeftOut);
    const std::string name = fileNameOf(circuitFile);
    CircuitResult result =
        settings.reference != nullptr
            ? compareFunction(*settings.reference, netlist, name, *settings.equivalence)
            : checkVectors(netlist, *settings.vectors, name, settings);
    result.warnings = std::move(warnings);
    result.warningsLeftOut = warningsLeftOut;
    return result;
  }
  Stimulus stimulus;
  std::vector<StimulusItem> items;
  if (!parseStimulus(settings.stimulusText, settings.stimulusName, netlist, stimulus, messages,
                     &items)) {
    return errorResult(messageLine(messages.view(), true));
  }
  if (settings.strict && !messages.view().empty()) {
    return errorResult("--strict: " + firstMessage(messages.view()));
  }
  int64_t warningsLeftOut = 0;
  std::vector<ReaderWarning> warnings = readerWarnings(
      circuitFile, statements, settings.stimulusName, items, messages.view(), warningsLeftOut);
  // The names the stimulus drives, for the message of a missing column.
  std::unordered_set<std::string> driven;
  for (const StimulusItem& item : items) {
    if (item.kind == StimulusItem::Kind::Record) driven.emplace(item.text);
  }
  statements = {};
  items = {};
  text = std::string();
  std::ostringstream tableMessages;
  ExpectedTable table;
  std::vector<size_t> missing;
  if (!parseExpectedTableFor(settings.tableText, settings.tableName, netlist, settings.until, table,
                             missing, tableMessages)) {
    return errorResult(messageLine(tableMessages.view(), true));
  }
  std::vector<std::string> columnProblems(table.columns.size());
  const std::string shownName = fileNameOf(circuitFile);
  for (const size_t c : missing) {
    const std::string& name = table.columns[c].name;
    columnProblems[c] = missingColumnText(name, netlist, shownName, driven.contains(name));
  }
  std::ostream devNull(nullptr);
  CellMap cells;
  loadCellMap(circuitFile, netlist, cells, devNull);
  CircuitResult result = compareWithTable(netlist, stimulus, table, settings.mode, settings.until,
                                          settings.limits, false, settings.allChecks, devNull,
                                          columnProblems, &cells, settings.timing, circuitFile);
  result.warnings = std::move(warnings);
  result.warningsLeftOut = warningsLeftOut;
  return result;
}

CircuitResult checkVectors(const Netlist& netlist, const TestVectors& vectors,
                           std::string_view circuitName, const GradingSettings& settings) {
  std::vector<VectorRun> runs;
  std::vector<std::string> problems;
  std::string error;
  if (!planVectorRuns(vectors, netlist, circuitName, settings.period, runs, problems, error)) {
    return errorResult(error);
  }
  CircuitResult total;
  total.status = CircuitStatus::Passed;
  std::ostream devNull(nullptr);
  for (const VectorRun& run : runs) {
    CircuitResult part = compareWithTable(netlist, run.stimulus, run.table, settings.mode, run.until,
                                          settings.limits, false, settings.allChecks, devNull,
                                          problems);
    total.passed += part.passed;
    total.failed += part.failed;
    total.notReached += part.notReached;
    for (CheckOutcome& check : part.checks) total.checks.push_back(std::move(check));
    if (total.columns.empty()) {
      total.columns = std::move(part.columns);
    } else {
      for (size_t c = 0; c < part.columns.size(); ++c) {
        total.columns[c].passed += part.columns[c].passed;
        total.columns[c].failed += part.columns[c].failed;
        total.columns[c].notReached += part.columns[c].notReached;
      }
    }
    if (part.status == CircuitStatus::Error && total.status != CircuitStatus::Error) {
      total.status = CircuitStatus::Error;
      total.reason = std::move(part.reason);
      total.stopTime = part.stopTime;
    }
  }
  // A missing column's checks, once for all the runs.
  for (const ColumnTally& column : total.columns) {
    if (column.problem.empty()) continue;
    const int64_t n = column.failed;
    total.problems.push_back(column.problem + ": " + std::to_string(n) +
                             (n == 1 ? " check failed" : " checks failed"));
  }
  if (total.status != CircuitStatus::Error) {
    total.status = total.failed == 0 ? CircuitStatus::Passed : CircuitStatus::Failed;
  }
  return total;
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
  putNumber(out, result.notReached);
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
  putNumber(out, static_cast<int64_t>(result.columns.size()));
  for (const ColumnTally& column : result.columns) {
    putString(out, column.name);
    putNumber(out, column.passed);
    putNumber(out, column.failed);
    putNumber(out, column.notReached);
    putString(out, column.problem);
  }
  putNumber(out, static_cast<int64_t>(result.warnings.size()));
  for (const ReaderWarning& warning : result.warnings) {
    putString(out, warning.file);
    putNumber(out, warning.line);
    putString(out, warning.text);
  }
  putNumber(out, result.warningsLeftOut);
  for (const std::vector<std::string>* lines : {&result.problems, &result.notes}) {
    putNumber(out, static_cast<int64_t>(lines->size()));
    for (const std::string& line : *lines) putString(out, line);
  }
  putString(out, result.counterexample);
  putString(out, result.counterexampleTable);
  putNumber(out, (result.timingChecked ? 1 : 0) + (result.timingFailed ? 2 : 0));
  putNumber(out, result.timingViolations);
  putNumber(out, static_cast<int64_t>(result.timing.size()));
  for (const std::string& text : result.timing) putString(out, text);
  return out;
}

bool decodeResult(std::string_view bytes, CircuitResult& result) {
  Decoder in(bytes);
  result = CircuitResult();
  int64_t status = 0;
  int64_t count = 0;
  int64_t stopTime = 0;
  if (!in.number(status) || status < 0 || status > 2 || !in.number(result.passed) ||
      !in.number(result.failed) || !in.number(result.notReached) || !in.string(result.reason) ||
      !in.number(stopTime) || !in.number(count) || count < 0) {
    return false;
  }
  result.stopTime = static_cast<int32_t>(stopTime);
  result.status = static_cast<CircuitStatus>(status);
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
  if (!in.number(count) || count < 0) return false;
  for (int64_t i = 0; i < count; ++i) {
    ColumnTally column;
    if (!in.string(column.name) || !in.number(column.passed) || !in.number(column.failed) ||
        !in.number(column.notReached) || !in.string(column.problem)) {
      return false;
    }
    result.columns.push_back(std::move(column));
  }
  if (!in.number(count) || count < 0) return false;
  for (int64_t i = 0; i < count; ++i) {
    ReaderWarning warning;
    if (!in.string(warning.file) || !in.number(warning.line) || !in.string(warning.text)) {
      return false;
    }
    result.warnings.push_back(std::move(warning));
  }
  if (!in.number(result.warningsLeftOut)) return false;
  for (std::vector<std::string>* lines : {&result.problems, &result.notes}) {
    if (!in.number(count) || count < 0) return false;
    for (int64_t i = 0; i < count; ++i) {
      std::string line;
      if (!in.string(line)) return false;
      lines->push_back(std::move(line));
    }
  }
  if (!in.string(result.counterexample) || !in.string(result.counterexampleTable)) return false;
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
  Clock::time_point started;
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
  stopping::forgetChild(child.pid);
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
      // Forked and registered in one step: a stop in between would miss it.
      std::optional<stopping::Hold> held(std::in_place);
      const pid_t pid = fork();
      if (pid == 0) {
        stopping::inChild();
        close(fds[0]);
        runChild(circuits[next], settings, fds[1]);
      }
      if (pid > 0) stopping::endOnStop(pid, false);
      held.reset();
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
      child.started = Clock::now();
      child.deadline = child.started + wall;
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
          results[child.index].seconds =
              std::chrono::duration<double>(Clock::now() - child.started).count();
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
