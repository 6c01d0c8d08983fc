#include "course/grade_report.h"

#include <sstream>
#include <vector>

#include "reports/markup_text.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";

// The reason or the failed check of a circuit as one line of text.
std::string checkLine(std::string_view tableName, const CheckOutcome& check, int32_t stopTime) {
  std::string line = displayName(tableName);
  line.append(":").append(std::to_string(check.line)).append(": ");
  line.append(displayName(check.wire)).append(" at time ").append(std::to_string(check.time));
  line.append(": expected ").push_back(check.expected);
  if (check.got != 0) {
    line.append(", got ").push_back(check.got);
  } else {
    line.append(", but the run stopped at time ").append(std::to_string(stopTime));
  }
  return line;
}

std::string countsText(const CircuitResult& result) {
  return std::to_string(result.passed) + " passed, " + std::to_string(result.failed) + " failed";
}

// What one line says of a circuit: its counts, or its error; then its
// timing violations when it had any.
std::string outcomeText(const CircuitResult& result) {
  std::string text = result.status == CircuitStatus::Error ? "error: " + displayName(result.reason)
                                                           : countsText(result);
  if (result.timingViolations > 0) {
    text += ", " + std::to_string(result.timingViolations) +
            (result.timingViolations == 1 ? " timing violation" : " timing violations");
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

std::string number(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

class TextReport : public GradeReport {
 public:
  TextReport(const ReportSettings& settings, std::ostream& out) : settings_(settings), out_(out) {}
  void begin(size_t) override {}
  void circuit(size_t, std::string_view name, const CircuitResult& result) override {
    std::string text = displayName(name);
    text.append(": ").append(outcomeText(result)).push_back('\n');
    if (!settings_.quiet) {
      for (const CheckOutcome& check : result.checks) {
        if (!check.passed()) text.append("  ").append(checkLine(settings_.tableName, check, result.stopTime)) += '\n';
      }
      for (const std::string& line : timingLines(result)) text.append("  ").append(line) += '\n';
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
    text.append(",\"failed\":").append(std::to_string(result.failed)).append(",\"reason\":");
    if (result.reason.empty()) {
      text.append("null");
    } else {
      text.append("\"").append(jsonEscaped(displayName(result.reason))).append("\"");
    }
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
      text.append("\",\"got\":");
      if (check.got == 0) {
        text.append("null}");
      } else {
        text.append("\"").push_back(check.got);
        text.append("\"}");
      }
    }
    text.append("]");
    if (result.timingChecked) {
      text.append(",\"timing\":{\"count\":").append(std::to_string(result.timingViolations));
      text.append(",\"failed\":").append(result.timingFailed ? "true" : "false");
      text.append(",\"violations\":[");
      for (size_t i = 0; i < result.timing.size(); ++i) {
        text.append(i == 0 ? "\"" : ",\"").append(jsonEscaped(displayName(result.timing[i]))).append("\"");
      }
      text.append("]}");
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

class JunitReport : public GradeReport {
 public:
  JunitReport(const ReportSettings& settings, std::ostream& out) : settings_(settings), out_(out) {}
  void begin(size_t circuits) override {
    out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"gatesim-check\">\n";
    if (!settings_.perCheck) {
      out_ << "<testsuite name=\"" << xmlEscaped(displayName(settings_.tableName)) << "\" tests=\""
           << circuits << "\">\n";
    }
  }
  void circuit(size_t, std::string_view name, const CircuitResult& result) override {
    const std::string circuitName = xmlEscaped(displayName(name));
    std::string text;
    if (!settings_.perCheck) {
      text.append("<testcase classname=\"gatesim-check\" name=\"").append(circuitName).append("\"");
      appendOutcome(text, result);
    } else {
      int64_t failures = 0;
      for (const CheckOutcome& check : result.checks) failures += check.passed() ? 0 : 1;
      const bool error = result.status == CircuitStatus::Error;
      const size_t timingCase = result.timingChecked ? 1 : 0;
      failures += result.timingFailed ? 1 : 0;
      text.append("<testsuite name=\"").append(circuitName).append("\" tests=\"");
      text.append(std::to_string((error && result.checks.empty() ? 1 : result.checks.size()) + timingCase));
      text.append("\" failures=\"").append(std::to_string(failures));
      text.append("\" errors=\"").append(error ? "1" : "0").append("\">\n");
      if (error) {
        text.append("<testcase classname=\"").append(circuitName).append("\" name=\"run\">");
        text.append("<error message=\"").append(xmlEscaped(displayName(result.reason)));
        text.append("\" type=\"error\"/></testcase>\n");
      }
      for (const CheckOutcome& check : result.checks) {
        text.append("<testcase classname=\"").append(circuitName).append("\" name=\"");
        text.append(xmlEscaped(displayName(check.wire))).append(" at time ");
        text.append(std::to_string(check.time)).append(" (line ");
        text.append(std::to_string(check.line)).append(")\"");
        if (check.passed()) {
          text.append("/>\n");
        } else {
          const std::string line = xmlEscaped(checkLine(settings_.tableName, check, result.stopTime));
          text.append("><failure message=\"").append(line).append("\" type=\"failed\"/></testcase>\n");
        }
      }
      if (result.timingChecked) {
        // The timing checks as one case more: failed under --timing-errors.
        const std::vector<std::string> timing = timingLines(result);
        text.append("<testcase classname=\"").append(circuitName).append("\" name=\"timing checks\"");
        if (timing.empty()) {
          text.append("/>\n");
        } else {
          text.append(">\n");
          if (result.timingFailed) {
            text.append("<failure message=\"").append(std::to_string(result.timingViolations));
            text.append(" timing violations\" type=\"failed\"/>\n");
          }
          appendSystemOut(text, timing);
          text.append("</testcase>\n");
        }
      }
      text.append("</testsuite>\n");
    }
    out_ << text << std::flush;
  }
  void end(const ReportSummary& summary) override {
    if (!settings_.perCheck) out_ << "</testsuite>\n";
    out_ << "</testsuites>\n<!-- " << summaryLine(summary) << " -->\n";
  }

 private:
  void appendOutcome(std::string& text, const CircuitResult& result) const {
    const std::vector<std::string> timing = timingLines(result);
    if (result.status == CircuitStatus::Passed) {
      if (timing.empty()) {
        text.append("/>\n");
        return;
      }
      text.append(">\n");
      appendSystemOut(text, timing);
      text.append("</testcase>\n");
      return;
    }
    const bool error = result.status == CircuitStatus::Error;
    text.append(">\n<").append(error ? "error" : "failure").append(" message=\"");
    text.append(xmlEscaped(error ? "error: " + displayName(result.reason) : outcomeText(result)));
    text.append("\" type=\"").append(error ? "error" : "failed").append("\">");
    for (const CheckOutcome& check : result.checks) {
      if (!check.passed()) text.append(xmlEscaped(checkLine(settings_.tableName, check, result.stopTime))) += '\n';
    }
    for (const std::string& line : timing) text.append(xmlEscaped(line)) += '\n';
    text.append("</").append(error ? "error" : "failure").append(">\n</testcase>\n");
  }
  static void appendSystemOut(std::string& text, const std::vector<std::string>& lines) {
    text.append("<system-out>");
    for (const std::string& line : lines) text.append(xmlEscaped(line)) += '\n';
    text.append("</system-out>\n");
  }

  const ReportSettings& settings_;
  std::ostream& out_;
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

class TapReport : public GradeReport {
 public:
  TapReport(const ReportSettings& settings, std::ostream& out) : settings_(settings), out_(out) {}
  void begin(size_t circuits) override { out_ << "TAP version 13\n1.." << circuits << "\n"; }
  void circuit(size_t index, std::string_view name, const CircuitResult& result) override {
    std::string text = result.status == CircuitStatus::Passed ? "ok " : "not ok ";
    text.append(std::to_string(index + 1)).append(" - ").append(tapDescription(name)).push_back('\n');
    if (result.status != CircuitStatus::Passed) {
      // A YAML block; its double-quoted strings take JSON's escapes.
      text.append("  ---\n  message: \"").append(jsonEscaped(outcomeText(result))).append("\"\n");
      text.append("  severity: ").append(result.status == CircuitStatus::Error ? "error" : "fail");
      text.append("\n  passed: ").append(std::to_string(result.passed));
      text.append("\n  failed: ").append(std::to_string(result.failed)).push_back('\n');
      bool first = true;
      for (const CheckOutcome& check : result.checks) {
        if (check.passed()) continue;
        if (first) text.append("  failures:\n");
        first = false;
        text.append("    - \"").append(jsonEscaped(checkLine(settings_.tableName, check, result.stopTime))).append("\"\n");
      }
      const std::vector<std::string> timing = timingLines(result);
      if (!timing.empty()) text.append("  timing:\n");
      for (const std::string& line : timing) text.append("    - \"").append(jsonEscaped(line)).append("\"\n");
      text.append("  ...\n");
    } else {
      // Diagnostics of a passed circuit.
      for (const std::string& line : timingLines(result)) text.append("# ").append(line).push_back('\n');
    }
    out_ << text << std::flush;
  }
  void end(const ReportSummary& summary) override { out_ << "# " << summaryLine(summary) << '\n'; }

 private:
  const ReportSettings& settings_;
  std::ostream& out_;
};

class GradescopeReport : public GradeReport {
 public:
  GradescopeReport(const ReportSettings& settings, std::ostream& out)
      : settings_(settings), out_(out) {}
  void begin(size_t) override { out_ << "{\"tests\":[\n"; }
  void circuit(size_t index, std::string_view name, const CircuitResult& result) override {
    const bool whole = settings_.pointsPerCircuit >= 0;
    const double max = whole ? settings_.pointsPerCircuit
                             : settings_.pointsPerCheck * static_cast<double>(settings_.checksInTable);
    const double score = whole ? (result.status == CircuitStatus::Passed ? max : 0)
                               : settings_.pointsPerCheck * static_cast<double>(result.passed);
    score_ += score;
    std::string output = outcomeText(result);
    for (const CheckOutcome& check : result.checks) {
      if (!check.passed()) output.append("\n").append(checkLine(settings_.tableName, check, result.stopTime));
    }
    for (const std::string& line : timingLines(result)) output.append("\n").append(line);
    std::string text = index == 0 ? "" : ",\n";
    text.append("{\"name\":\"").append(jsonEscaped(displayName(name)));
    text.append("\",\"score\":").append(number(score)).append(",\"max_score\":").append(number(max));
    text.append(",\"status\":\"").append(result.status == CircuitStatus::Passed ? "passed" : "failed");
    text.append("\",\"output\":\"").append(jsonEscaped(output)).append("\"}");
    out_ << text << std::flush;
  }
  void end(const ReportSummary& summary) override {
    out_ << "\n],\n\"score\":" << number(score_) << ",\n\"output\":\"" << summaryLine(summary)
         << "\"}\n";
  }

 private:
  const ReportSettings& settings_;
  std::ostream& out_;
  double score_ = 0;
};

}  // namespace

bool parseReportFormat(std::string_view name, ReportFormat& format) {
  constexpr std::pair<std::string_view, ReportFormat> kNames[] = {
      {"text", ReportFormat::Text}, {"json", ReportFormat::Json}, {"junit", ReportFormat::Junit},
      {"tap", ReportFormat::Tap}, {"gradescope", ReportFormat::Gradescope}};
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
  }
  return std::make_unique<TextReport>(settings, out);
}

std::string summaryLine(const ReportSummary& summary) {
  auto counted = [](int64_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
  };
  return counted(summary.circuits, "circuit", "circuits") + ": " +
         std::to_string(summary.passed) + " passed, " + std::to_string(summary.failed) +
         " failed, " + counted(summary.errors, "error", "errors");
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
  for (const char c : text) {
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
