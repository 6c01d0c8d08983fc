#include "course/grade_report.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <set>
#include <sstream>
#include <vector>

#include "cli/companion.h"
#include "cli/output_file.h"
#include "reports/markup_text.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";

// A failed check as one line of text.
std::string checkLine(std::string_view tableName, const CheckOutcome& check) {
  std::string line = displayName(tableName);
  line.append(":").append(std::to_string(check.line)).append(": ");
  line.append(displayName(check.wire)).append(" at time ").append(std::to_string(check.time));
  line.append(": expected ").push_back(check.expected);
  line.append(", got ").push_back(check.got);
  return line;
}

std::string plural(int64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// What one line says of a circuit: its counts, or its error; then its
// timing violations when it had any.
std::string outcomeText(const CircuitResult& result) {
  std::string text = result.status == CircuitStatus::Error ? "error: " + displayName(result.reason)
                                                           : countsText(result);
  if (result.timingViolations > 0) {
    text += ", " + plural(result.timingViolations, "timing violation", "timing violations");
  }
  return text;
}

// The lines of a circuit's timing violations: "timing violation: TEXT" for
// each one kept, then, when there were more, how many.
std::vector<std::string> timingLines(const CircuitResult& result) {
  std::vector<std::string> lines;
  for (const std::string& text : result.timing) lines.push_back("timing violation: " + displayName(text));
  if (result.timingViolations > static_cast<int64_t>(result.timing.size())) {
    lines.push_back(std::to_string(result.timingViolations) + " timing violations, the first " +
                    std::to_string(result.timing.size()) + " listed");
  }
  return lines;
}

// What the checks of a stopped run came to, in one line; empty for a
// circuit that was not run or ran to its end.
std::string stopLine(const CircuitResult& result) {
  if (result.stopTime < 0) return {};
  return std::to_string(result.passed) + " passed, " + std::to_string(result.failed) +
         " failed before the run stopped at time " + std::to_string(result.stopTime) + "; " +
         plural(result.notReached, "check", "checks") + " at later time units not made";
}

// The failures of a circuit, a line each: its problems, then its failed
// checks (of `column` only, when not empty).
std::vector<std::string> failureLines(std::string_view tableName, const CircuitResult& result,
                                      std::string_view column = {}) {
  std::vector<std::string> lines;
  for (size_t c = 0; c < result.columns.size(); ++c) {
    const ColumnTally& tally = result.columns[c];
    if (!column.empty() && tally.name != column) continue;
    if (!tally.problem.empty() && !column.empty()) lines.push_back(displayName(tally.problem));
  }
  if (column.empty()) {
    for (const std::string& problem : result.problems) lines.push_back(displayName(problem));
  }
  for (const CheckOutcome& check : result.checks) {
    if (check.passed() || (!column.empty() && check.wire != column)) continue;
    lines.push_back(checkLine(tableName, check));
  }
  return lines;
}

std::string warningText(const ReaderWarning& warning) {
  std::string text;
  if (!warning.file.empty()) {
    text = displayName(warning.file) + ":" + std::to_string(warning.line) + ": ";
  }
  return text + displayName(warning.text);
}

// The lines that do not cost points: the stop's counts, the warnings, the
// notes.
std::vector<std::string> otherLines(const CircuitResult& result) {
  std::vector<std::string> lines;
  if (std::string stop = stopLine(result); !stop.empty()) lines.push_back(std::move(stop));
  for (const ReaderWarning& warning : result.warnings) {
    lines.push_back("warning: " + warningText(warning));
  }
  if (result.warningsLeftOut > 0) {
    lines.push_back("(and " + plural(result.warningsLeftOut, "more warning", "more warnings") + ")");
  }
  for (const std::string& note : result.notes) lines.push_back(displayName(note));
  for (std::string& line : timingLines(result)) lines.push_back(std::move(line));
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text.push_back('\n');
    text.append(line);
  }
  return text;
}

std::string number(double value) {
  std::ostringstream text;
  text.precision(12);
  text << value;
  return text.str();
}

std::string seconds(const ReportSettings& settings, double value) {
  if (settings.fixedTimes || value < 0) return "0";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

class TextReport : public GradeReport {
 public:
  TextReport(const ReportSettings& settings, std::ostream& out) : settings_(settings), out_(out) {}
  void begin(size_t) override {}
  void circuit(size_t, std::string_view name, const CircuitResult& result) override {
    std::string text = displayName(name);
    text.append(": ").append(outcomeText(result)).push_back('\n');
    if (!settings_.quiet) {
      for (const auto& lines : {failureLines(settings_.tableName, result), otherLines(result)}) {
        for (const std::string& line : lines) text.append("  ").append(line).push_back('\n');
      }
    }
    out_ << text << std::flush;
  }
  void end(const ReportSummary& summary) override { out_ << summaryLine(summary) << '\n'; }

 private:
  const ReportSettings& settings_;
  std::ostream& out_;
};

const char* statusName(CircuitStatus status) {
  switch (status) {
    case CircuitStatus::Passed: return "passed";
    case CircuitStatus::Failed: return "failed";
    case CircuitStatus::Error: break;
  }
  return "error";
}

// A JSON array of strings, each already a display name.
std::string jsonStrings(const std::vector<std::string>& lines) {
  std::string text = "[";
  for (const std::string& line : lines) {
    if (text.size() > 1) text.push_back(',');
    text.append("\"").append(jsonEscaped(line)).append("\"");
  }
  return text + "]";
}

std::string jsonWarnings(const CircuitResult& result) {
  std::string text = "[";
  for (const ReaderWarning& warning : result.warnings) {
    if (text.size() > 1) text.push_back(',');
    text.append("{\"file\":\"").append(jsonEscaped(displayName(warning.file)));
    text.append("\",\"line\":").append(std::to_string(warning.line));
    text.append(",\"message\":\"").append(jsonEscaped(displayName(warning.text))).append("\"}");
  }
  return text + "]";
}

std::vector<std::string> displayed(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) out.push_back(displayName(line));
  return out;
}

class JsonReport : public GradeReport {
 public:
  JsonReport(const ReportSettings& settings, std::ostream& out) : settings_(settings), out_(out) {}
  void begin(size_t) override {
    out_ << "{\"format\":\"gatesim-check\",\"version\":1,\"table\":\""
         << jsonEscaped(displayName(settings_.tableName)) << "\",\"circuits\":[\n";
  }
  void circuit(size_t index, std::string_view name, const CircuitResult& result) override {
    std::string text = index == 0 ? "" : ",\n";
    text.append("{\"name\":\"").append(jsonEscaped(displayName(name)));
    text.append("\",\"status\":\"").append(statusName(result.status));
    text.append("\",\"passed\":").append(std::to_string(result.passed));
    text.append(",\"failed\":").append(std::to_string(result.failed));
    text.append(",\"not_checked\":").append(std::to_string(result.notReached)).append(",\"reason\":");
    if (result.reason.empty()) {
      text.append("null");
    } else {
      text.append("\"").append(jsonEscaped(displayName(result.reason))).append("\"");
    }
    text.append(",\"problems\":").append(jsonStrings(displayed(result.problems)));
    text.append(",\"failures\":[");
    bool first = true;
    for (const CheckOutcome& check : result.checks) {
      if (check.passed()) continue;
      if (!first) text.push_back(',');
      first = false;
      text.append("{\"line\":").append(std::to_string(check.line));
      text.append(",\"wire\":\"").append(jsonEscaped(displayName(check.wire)));
      text.append("\",\"time\":").append(std::to_string(check.time));
      text.append(",\"expected\":\"").push_back(check.expected);
      text.append("\",\"got\":\"").push_back(check.got);
      text.append("\"}");
    }
    text.append("],\"warnings\":").append(jsonWarnings(result));
    text.append(",\"warnings_left_out\":").append(std::to_string(result.warningsLeftOut));
    text.append(",\"notes\":").append(jsonStrings(displayed(result.notes)));
    if (result.timingChecked) {
      text.append(",\"timing\":{\"count\":").append(std::to_string(result.timingViolations));
      text.append(",\"failed\":").append(result.timingFailed ? "true" : "false");
      text.append(",\"violations\":").append(jsonStrings(displayed(result.timing))).append("}");
    }
    text.append("}");
    out_ << text << std::flush;
  }
  void end(const ReportSummary& summary) override {
    out_ << "\n],\n\"summary\":{\"circuits\":" << summary.circuits << ",\"passed\":" << summary.passed
         << ",\"failed\":" << summary.failed << ",\"errors\":" << summary.errors
         << ",\"line\":\"" << summaryLine(summary) << "\"}}\n";
  }

 private:
  const ReportSettings& settings_;
  std::ostream& out_;
};

// The counts that JUnit's <testsuite> and <testsuites> carry.
struct SuiteCounts {
  int64_t tests = 0;
  int64_t failures = 0;
  int64_t errors = 0;
  double seconds = 0;

  void add(const SuiteCounts& other) {
    tests += other.tests;
    failures += other.failures;
    errors += other.errors;
    seconds += other.seconds;
  }
};

// JUnit XML as GitLab, Jenkins and GitHub's test reporters read it: every
// <testsuite> and <testsuites> with tests, failures, errors, skipped and
// time. The counts come before the test cases, so the report is written at
// the end.
class JunitReport : public GradeReport {
 public:
  JunitReport(const ReportSettings& settings, std::ostream& out) : settings_(settings), out_(out) {}
  void begin(size_t) override {}
  void circuit(size_t, std::string_view name, const CircuitResult& result) override {
    const std::string circuitName = xmlEscaped(displayName(name));
    const double time = result.seconds < 0 ? 0 : result.seconds;
    if (!settings_.perCheck) {
      SuiteCounts counts;
      counts.tests = 1;
      counts.seconds = time;
      const bool error = result.status == CircuitStatus::Error;
      if (result.status != CircuitStatus::Passed) ++(error ? counts.errors : counts.failures);
      cases_.append("<testcase classname=\"gatesim-check\" name=\"").append(circuitName);
      cases_.append("\" time=\"").append(seconds(settings_, time)).append("\"");
      appendOutcome(cases_, result);
      suite_.add(counts);
      return;
    }
    SuiteCounts counts;
    counts.seconds = time;
    std::string cases;
    auto testcase = [&](std::string_view caseName) {
      ++counts.tests;
      cases.append("<testcase classname=\"").append(circuitName).append("\" name=\"");
      cases.append(caseName).append("\" time=\"0\"");
    };
    if (result.status == CircuitStatus::Error) {
      testcase("run");
      ++counts.errors;
      std::string detail = stopLine(result);
      cases.append("><error message=\"").append(xmlEscaped(displayName(result.reason)));
      cases.append("\" type=\"error\"");
      cases.append(detail.empty() ? "/>" : ">" + xmlEscaped(detail) + "</error>").append("</testcase>\n");
    }
    for (const ColumnTally& column : result.columns) {
      if (column.problem.empty()) continue;
      testcase(xmlEscaped(displayName(column.name)));
      ++counts.failures;
      cases.append("><failure message=\"").append(xmlEscaped(displayName(column.problem)));
      cases.append("\" type=\"failed\"/></testcase>\n");
    }
    for (const CheckOutcome& check : result.checks) {
      testcase(xmlEscaped(displayName(check.wire)) + " at time " + std::to_string(check.time) +
               " (line " + std::to_string(check.line) + ")");
      if (check.passed()) {
        cases.append("/>\n");
      } else {
        ++counts.failures;
        cases.append("><failure message=\"").append(xmlEscaped(checkLine(settings_.tableName, check)));
        cases.append("\" type=\"failed\"/></testcase>\n");
      }
    }
    if (result.timingChecked) {
      // The timing checks, one case more: failed under --timing-errors.
      testcase("timing checks");
      if (result.timingFailed) {
        ++counts.failures;
        cases.append("><failure message=\"").append(xmlEscaped(plural(result.timingViolations,
                                                                       "timing violation",
                                                                       "timing violations")));
        cases.append("\" type=\"failed\"/></testcase>\n");
      } else {
        cases.append("/>\n");
      }
    }
    const std::string others = joined(otherLines(result));
    suites_.append("<testsuite name=\"").append(circuitName).append("\"");
    appendCounts(suites_, counts);
    suites_.append(">\n").append(cases);
    if (!others.empty()) suites_.append("<system-out>").append(xmlEscaped(others)).append("</system-out>\n");
    suites_.append("</testsuite>\n");
    all_.add(counts);
  }
  void end(const ReportSummary& summary) override {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"gatesim-check\"";
    if (settings_.perCheck) {
      appendCounts(text, all_);
      text.append(">\n").append(suites_);
    } else {
      appendCounts(text, suite_);
      text.append(">\n<testsuite name=\"").append(xmlEscaped(displayName(settings_.tableName)));
      text.append("\"");
      appendCounts(text, suite_);
      text.append(">\n").append(cases_).append("</testsuite>\n");
    }
    text.append("</testsuites>\n<!-- ").append(summaryLine(summary)).append(" -->\n");
    out_ << text;
  }

 private:
  void appendCounts(std::string& text, const SuiteCounts& counts) const {
    text.append(" tests=\"").append(std::to_string(counts.tests));
    text.append("\" failures=\"").append(std::to_string(counts.failures));
    text.append("\" errors=\"").append(std::to_string(counts.errors));
    text.append("\" skipped=\"0\" time=\"").append(seconds(settings_, counts.seconds)).append("\"");
  }

  void appendOutcome(std::string& text, const CircuitResult& result) const {
    const std::string others = joined(otherLines(result));
    const std::string systemOut =
        others.empty() ? "" : "<system-out>" + xmlEscaped(others) + "</system-out>\n";
    if (result.status == CircuitStatus::Passed) {
      text.append(systemOut.empty() ? "/>\n" : ">\n" + systemOut + "</testcase>\n");
      return;
    }
    const bool error = result.status == CircuitStatus::Error;
    const char* element = error ? "error" : "failure";
    text.append(">\n<").append(element).append(" message=\"");
    text.append(xmlEscaped(outcomeText(result)));
    text.append("\" type=\"").append(error ? "error" : "failed").append("\">");
    for (const std::string& line : failureLines(settings_.tableName, result)) {
      text.append(xmlEscaped(line)).push_back('\n');
    }
    text.append("</").append(element).append(">\n").append(systemOut).append("</testcase>\n");
  }

  const ReportSettings& settings_;
  std::ostream& out_;
  std::string cases_;   // per circuit: the test cases of the one suite
  std::string suites_;  // per check: a suite per circuit
  SuiteCounts suite_;
  SuiteCounts all_;
};

// A TAP description: '#' would start a directive, so it and '\' are escaped.
std::string tapDescription(std::string_view name) {
  std::string text;
  for (const char c : displayName(name)) {
    if (c == '#' || c == '\\') text.push_back('\\');
    text.push_back(c);
  }
  return text;
}

// A YAML double-quoted string (JSON's escapes are YAML's).
std::string yamlString(std::string_view text) {
  std::string quoted = "\"";
  quoted.append(jsonEscaped(text)).push_back('"');
  return quoted;
}

// TAP version 13 with a YAML block for each circuit that did not pass or has
// warnings. The block keeps to what TAP's YAMLish readers take (prove's
// among them): a list item is a mapping ("- message: ..."), never a quoted
// string, which such a reader takes for a key when it holds ": ".
class TapReport : public GradeReport {
 public:
  TapReport(const ReportSettings& settings, std::ostream& out) : settings_(settings), out_(out) {}
  void begin(size_t circuits) override { out_ << "TAP version 13\n1.." << circuits << "\n"; }
  void circuit(size_t index, std::string_view name, const CircuitResult& result) override {
    const bool passed = result.status == CircuitStatus::Passed;
    std::string text = passed ? "ok " : "not ok ";
    text.append(std::to_string(index + 1)).append(" - ").append(tapDescription(name)).push_back('\n');
    const std::vector<std::string> failures = failureLines(settings_.tableName, result);
    if (!passed || !result.warnings.empty() || !result.notes.empty() || !result.timing.empty()) {
      text.append("  ---\n  message: ").append(yamlString(outcomeText(result))).push_back('\n');
      text.append("  severity: ").append(passed ? "comment" : result.status == CircuitStatus::Error ? "error" : "fail");
      text.append("\n  passed: ").append(std::to_string(result.passed));
      text.append("\n  failed: ").append(std::to_string(result.failed)).push_back('\n');
      if (result.notReached > 0) {
        text.append("  not_checked: ").append(std::to_string(result.notReached)).push_back('\n');
      }
      list(text, "failures", failures);
      std::vector<std::string> warnings;
      for (const ReaderWarning& warning : result.warnings) warnings.push_back(warningText(warning));
      if (result.warningsLeftOut > 0) {
        warnings.push_back("(and " + plural(result.warningsLeftOut, "more warning", "more warnings") + ")");
      }
      list(text, "warnings", warnings);
      std::vector<std::string> notes = displayed(result.notes);
      if (std::string stop = stopLine(result); !stop.empty()) notes.insert(notes.begin(), stop);
      list(text, "notes", notes);
      list(text, "timing", timingLines(result));
      text.append("  ...\n");
    }
    out_ << text << std::flush;
  }
  void end(const ReportSummary& summary) override { out_ << "# " << summaryLine(summary) << '\n'; }

 private:
  static void list(std::string& text, std::string_view key, const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    text.append("  ").append(key).append(":\n");
    for (const std::string& line : lines) {
      text.append("    - message: ").append(yamlString(line)).push_back('\n');
    }
  }

  const ReportSettings& settings_;
  std::ostream& out_;
};

// The tests of one submission for an autograder: a test per column of the
// table, with the points of its passed checks (or, with points for a
// circuit that passes whole, one test); an unreadable submission is one
// test of no points.
struct AutograderTest {
  std::string name;
  double score = 0;
  double max = 0;
  bool passed = false;
  std::string output;
};

std::vector<AutograderTest> autograderTests(const ReportSettings& settings, std::string_view name,
                                            const CircuitResult& result) {
  std::vector<AutograderTest> tests;
  const double total = settings.pointsPerCheck * static_cast<double>(settings.checksInTable);
  if (settings.pointsPerCircuit >= 0 || result.columns.empty()) {
    AutograderTest test;
    test.name = displayName(name);
    test.passed = result.status == CircuitStatus::Passed;
    test.max = settings.pointsPerCircuit >= 0 ? settings.pointsPerCircuit : total;
    test.score = settings.pointsPerCircuit >= 0 ? (test.passed ? test.max : 0)
                                                : settings.pointsPerCheck * static_cast<double>(result.passed);
    std::vector<std::string> lines = {outcomeText(result)};
    for (std::string& line : failureLines(settings.tableName, result)) lines.push_back(std::move(line));
    test.output = joined(lines);
    tests.push_back(std::move(test));
    return tests;
  }
  for (const ColumnTally& column : result.columns) {
    AutograderTest test;
    test.name = displayName(column.name);
    const int64_t checks = column.passed + column.failed + column.notReached;
    test.passed = checks == column.passed;
    test.score = settings.pointsPerCheck * static_cast<double>(column.passed);
    test.max = settings.pointsPerCheck * static_cast<double>(checks);
    std::vector<std::string> lines = {std::to_string(column.passed) + " passed, " +
                                      std::to_string(column.failed) + " failed"};
    if (column.notReached > 0) {
      lines.front().append(", ").append(plural(column.notReached, "check", "checks")).append(" not made");
    }
    for (std::string& line : failureLines(settings.tableName, result, column.name)) {
      lines.push_back(std::move(line));
    }
    test.output = joined(lines);
    tests.push_back(std::move(test));
  }
  return tests;
}

// The whole submission's lines: its outcome, then what costs no points.
std::string submissionOutput(const CircuitResult& result) {
  std::vector<std::string> lines = {outcomeText(result)};
  for (std::string& line : otherLines(result)) lines.push_back(std::move(line));
  return joined(lines);
}

// Gradescope's results.json of one submission (for several, each circuit
// is written as one test, as before: a report to read, not to upload).
class GradescopeReport : public GradeReport {
 public:
  GradescopeReport(const ReportSettings& settings, std::ostream& out)
      : settings_(settings), out_(out) {}
  void begin(size_t circuits) override {
    one_ = circuits == 1;
    out_ << "{\"tests\":[\n";
  }
  void circuit(size_t index, std::string_view name, const CircuitResult& result) override {
    std::vector<AutograderTest> tests;
    if (one_) {
      tests = autograderTests(settings_, name, result);
      output_ = submissionOutput(result);
    } else {
      ReportSettings whole = settings_;
      if (whole.pointsPerCircuit < 0) whole.pointsPerCheck = settings_.pointsPerCheck;
      CircuitResult bare = result;
      bare.columns.clear();
      tests = autograderTests(whole, name, bare);
      tests.front().output = joined({tests.front().output, joined(otherLines(result))});
    }
    std::string text;
    for (const AutograderTest& test : tests) {
      score_ += test.score;
      text.append(index == 0 && text.empty() ? "" : ",\n");
      text.append("{\"name\":\"").append(jsonEscaped(test.name));
      text.append("\",\"score\":").append(number(test.score));
      text.append(",\"max_score\":").append(number(test.max));
      text.append(",\"status\":\"").append(test.passed ? "passed" : "failed");
      text.append("\",\"output\":\"").append(jsonEscaped(test.output)).append("\"}");
    }
    out_ << text << std::flush;
  }
  void end(const ReportSummary& summary) override {
    const std::string output = one_ ? output_ : summaryLine(summary);
    out_ << "\n],\n\"score\":" << number(score_) << ",\n\"output\":\"" << jsonEscaped(output)
         << "\"}\n";
  }

 private:
  const ReportSettings& settings_;
  std::ostream& out_;
  double score_ = 0;
  bool one_ = true;
  std::string output_;
};

// PrairieLearn's results.json of one submission: a score from 0 to 1, and
// gradable false for a submission that could not be read or run.
class PrairieLearnReport : public GradeReport {
 public:
  PrairieLearnReport(const ReportSettings& settings, std::ostream& out)
      : settings_(settings), out_(out) {}
  void begin(size_t) override {}
  void circuit(size_t, std::string_view name, const CircuitResult& result) override {
    const bool gradable = !(result.status == CircuitStatus::Error && result.columns.empty());
    const std::vector<AutograderTest> tests = autograderTests(settings_, name, result);
    double score = 0;
    double max = 0;
    for (const AutograderTest& test : tests) {
      score += test.score;
      max += test.max;
    }
    std::string text = "{\"gradable\":";
    text.append(gradable ? "true" : "false");
    text.append(",\"score\":").append(number(gradable && max > 0 ? score / max : 0));
    text.append(",\"message\":\"").append(jsonEscaped(outcomeText(result)));
    text.append("\",\"output\":\"").append(jsonEscaped(submissionOutput(result))).append("\"");
    if (!gradable) {
      text.append(",\"format_errors\":[\"").append(jsonEscaped(displayName(result.reason))).append("\"]");
    }
    text.append(",\"tests\":[");
    for (size_t i = 0; i < tests.size(); ++i) {
      const AutograderTest& test = tests[i];
      text.append(i == 0 ? "\n" : ",\n");
      text.append("{\"name\":\"").append(jsonEscaped(test.name));
      text.append("\",\"points\":").append(number(test.score));
      text.append(",\"max_points\":").append(number(test.max));
      text.append(",\"message\":\"").append(test.passed ? "passed" : "failed");
      text.append("\",\"output\":\"").append(jsonEscaped(test.output)).append("\"}");
    }
    text.append("\n]");
    out_ << text;
  }
  void end(const ReportSummary& summary) override {
    out_ << ",\n\"summary\":\"" << summaryLine(summary) << "\"}\n";
  }

 private:
  const ReportSettings& settings_;
  std::ostream& out_;
};

}  // namespace

bool resultFolders(const std::vector<std::string>& circuits, std::vector<std::string>& folders,
                   std::string& error) {
  folders.clear();
  std::set<std::string> seen;
  for (const std::string& circuit : circuits) {
    std::string folder = fileNameOf(circuit);
    if (folder.ends_with(".txt")) folder.resize(folder.size() - 4);
    if (folder.empty() || folder == "." || folder == "..") {
      error = "--results-dir: \"" + displayName(circuit) + "\" gives no folder name";
      return false;
    }
    if (!seen.insert(folder).second) {
      error = "--results-dir: two submissions would share the folder \"" + displayName(folder) +
              "\" (" + displayName(circuit) + " and an earlier one)";
      return false;
    }
    folders.push_back(std::move(folder));
  }
  return true;
}

namespace {

bool makeFolder(const std::string& path, std::string& error) {
  if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
    error = "the folder " + displayName(path) + " is no folder";
    return false;
  }
  error = "cannot make the folder " + displayName(path) + ": " + std::strerror(errno);
  return false;
}

}  // namespace

ResultsDirReport::ResultsDirReport(const ReportSettings& settings, std::string dir,
                                   std::vector<std::string> folders, std::ostream& summary)
    : settings_(settings), quiet_(settings), dir_(std::move(dir)), folders_(std::move(folders)) {
  quiet_.format = ReportFormat::Text;
  quiet_.quiet = true;
  summary_ = makeGradeReport(quiet_, summary);
}

void ResultsDirReport::begin(size_t circuits) {
  std::string error;
  if (!makeFolder(dir_, error)) {
    std::cerr << "gatesim-check: " << error << "\n";
    failed_ = true;
  }
  summary_->begin(circuits);
}

void ResultsDirReport::circuit(size_t index, std::string_view name, const CircuitResult& result) {
  summary_->circuit(index, name, result);
  if (failed_) return;
  std::ostringstream text;
  const std::unique_ptr<GradeReport> one = makeGradeReport(settings_, text);
  one->begin(1);
  one->circuit(0, name, result);
  ReportSummary summary;
  summary.circuits = 1;
  ++(result.status == CircuitStatus::Passed   ? summary.passed
     : result.status == CircuitStatus::Failed ? summary.failed
                                              : summary.errors);
  one->end(summary);
  const std::string folder = dir_ + "/" + folders_[index];
  std::string error;
  OutputFile file;
  if (!makeFolder(folder, error) || !file.open(folder + "/results.json", error) ||
      !(file.stream() << text.view(), file.commit(error))) {
    std::cerr << "gatesim-check: " << error << "\n";
    failed_ = true;
  }
}

void ResultsDirReport::end(const ReportSummary& summary) { summary_->end(summary); }

bool parseReportFormat(std::string_view name, ReportFormat& format) {
  constexpr std::pair<std::string_view, ReportFormat> kNames[] = {
      {"text", ReportFormat::Text},       {"json", ReportFormat::Json},
      {"junit", ReportFormat::Junit},     {"tap", ReportFormat::Tap},
      {"gradescope", ReportFormat::Gradescope}, {"prairielearn", ReportFormat::PrairieLearn}};
  for (const auto& [known, value] : kNames) {
    if (name == known) {
      format = value;
      return true;
    }
  }
  return false;
}

std::unique_ptr<GradeReport> makeGradeReport(const ReportSettings& settings, std::ostream& out) {
  switch (settings.format) {
    case ReportFormat::Text: break;
    case ReportFormat::Json: return std::make_unique<JsonReport>(settings, out);
    case ReportFormat::Junit: return std::make_unique<JunitReport>(settings, out);
    case ReportFormat::Tap: return std::make_unique<TapReport>(settings, out);
    case ReportFormat::Gradescope: return std::make_unique<GradescopeReport>(settings, out);
    case ReportFormat::PrairieLearn: return std::make_unique<PrairieLearnReport>(settings, out);
  }
  return std::make_unique<TextReport>(settings, out);
}

std::string summaryLine(const ReportSummary& summary) {
  return plural(summary.circuits, "circuit", "circuits") + ": " + std::to_string(summary.passed) +
         " passed, " + std::to_string(summary.failed) + " failed, " +
         plural(summary.errors, "error", "errors");
}

std::string countsText(const CircuitResult& result) {
  std::string text = std::to_string(result.passed) + " passed, " + std::to_string(result.failed) + " failed";
  const int64_t warnings = static_cast<int64_t>(result.warnings.size()) + result.warningsLeftOut;
  if (warnings > 0) text.append(", ").append(plural(warnings, "warning", "warnings"));
  return text;
}

std::string displayName(std::string_view name) {
  std::string out;
  appendDisplayName(out, name);
  return out;
}

std::string jsonEscaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (c == '\n') {
      out.append("\\n");
    } else if (u < 0x20 || u == 0x7f) {
      out.append("\\u00").push_back(kHex[u >> 4]);
      out.push_back(kHex[u & 15]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string xmlEscaped(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are valid UTF-8 but no XML
    // character; the other characters XML leaves out are control bytes and
    // surrogates, which a display name never holds.
    if (static_cast<unsigned char>(c) == 0xef && text.substr(i, 2) == "\xef\xbf" &&
        i + 2 < text.size() && (text[i + 2] == '\xbe' || text[i + 2] == '\xbf')) {
      for (size_t k = 0; k < 3; ++k) {
        out.append("\\x").push_back(kHex[static_cast<unsigned char>(text[i + k]) >> 4]);
        out.push_back(kHex[static_cast<unsigned char>(text[i + k]) & 15]);
      }
      i += 2;
      continue;
    }
    switch (c) {
      case '&': out.append("&amp;"); break;
      case '<': out.append("&lt;"); break;
      case '>': out.append("&gt;"); break;
      case '"': out.append("&quot;"); break;
      case '\'': out.append("&apos;"); break;
      case '\n': out.append("&#10;"); break;
      default: out.push_back(c);
    }
  }
  return out;
}
