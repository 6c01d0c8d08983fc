#ifndef GATESIM_COURSE_GRADE_REPORT_H
#define GATESIM_COURSE_GRADE_REPORT_H

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "course/grading.h"

// The report of many circuits checked against one table, in one of several
// formats: each circuit is written as soon as its result is known, in the
// order of the command line (JUnit, whose elements carry their counts, is
// written at the end), and the report always ends with a line that sums the
// run up (in XML and TAP a comment, in JSON the last member). The formats of
// the autograders, gradescope and prairielearn, are the results of one
// submission.

enum class ReportFormat { Text, Json, Junit, Tap, Gradescope, PrairieLearn };

// "text", "json", "junit", "tap", "gradescope" or "prairielearn"; false for
// another name.
bool parseReportFormat(std::string_view name, ReportFormat& format);

struct ReportSettings {
  ReportFormat format = ReportFormat::Text;
  bool quiet = false;     // text: the circuits' lines only, no failed checks
  bool perCheck = false;  // JUnit: a test case per check instead of per circuit
  std::string tableName;
  int64_t checksInTable = 0;  // the values of the table that are not don't-cares
  double pointsPerCheck = 1;  // gradescope: points for each passed check...
  double pointsPerCircuit = -1;  // ...or, when not negative, for a circuit that passed whole
  bool fixedTimes = false;  // JUnit: every time 0, for reports that do not vary
};

// The counts of the last line.
struct ReportSummary {
  int64_t circuits = 0;
  int64_t passed = 0;
  int64_t failed = 0;
  int64_t errors = 0;
};

class GradeReport {
 public:
  virtual ~GradeReport() = default;
  // Called once, before the first circuit; `circuits` is their number.
  virtual void begin(size_t circuits) = 0;
  virtual void circuit(size_t index, std::string_view name, const CircuitResult& result) = 0;
  // Writes the end and the last line.
  virtual void end(const ReportSummary& summary) = 0;
};

std::unique_ptr<GradeReport> makeGradeReport(const ReportSettings& settings, std::ostream& out);

// The folder of each submission's results.json under --results-dir: the
// circuit file's name without its folders and without ".txt". False, with
// `error`, when two submissions would share one, or a name cannot be a
// folder ("", "." or "..").
bool resultFolders(const std::vector<std::string>& circuits, std::vector<std::string>& folders,
                   std::string& error);

// A report for autograders that take one submission at a time: each
// circuit's report in `settings.format` goes into DIR/FOLDER/results.json
// (the folders as resultFolders gives them; DIR and they are made as
// needed), and `summary` gets the text report of the circuits' lines.
// `failed()` says whether a file could not be written, after a message on
// standard error.
class ResultsDirReport : public GradeReport {
 public:
  ResultsDirReport(const ReportSettings& settings, std::string dir,
                   std::vector<std::string> folders, std::ostream& summary);
  void begin(size_t circuits) override;
  void circuit(size_t index, std::string_view name, const CircuitResult& result) override;
  void end(const ReportSummary& summary) override;
  bool failed() const { return failed_; }

 private:
  const ReportSettings& settings_;
  ReportSettings quiet_;
  std::string dir_;
  std::vector<std::string> folders_;
  std::unique_ptr<GradeReport> summary_;
  bool failed_ = false;
};

// "3 circuits: 1 passed, 1 failed, 1 error".
std::string summaryLine(const ReportSummary& summary);

// "3 passed, 1 failed", with ", 2 warnings" when the readers gave some.
std::string countsText(const CircuitResult& result);

// A name as the reports write it: bytes 0x00 to 0x1f and 0x7f, and bytes
// that are not part of a well-formed UTF-8 sequence, as the text \xHH.
std::string displayName(std::string_view name);

// `text` (already a displayName) as the inside of a JSON string, and as XML
// character data or attribute value (U+FFFE and U+FFFF, which XML does not
// allow, as the text \xHH of their bytes).
std::string jsonEscaped(std::string_view text);
std::string xmlEscaped(std::string_view text);

#endif  // GATESIM_COURSE_GRADE_REPORT_H
