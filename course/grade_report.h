#ifndef GATESIM_COURSE_GRADE_REPORT_H
#define GATESIM_COURSE_GRADE_REPORT_H

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "course/grading.h"

// The report of many circuits checked against one table, in one of several
// formats: each circuit is written as soon as its result is known, in the
// order of the command line, and the report always ends with a line that
// sums the run up (in XML and TAP a comment, in JSON the last member).

enum class ReportFormat { Text, Json, Junit, Tap, Gradescope };

// "text", "json", "junit", "tap" or "gradescope"; false for another name.
bool parseReportFormat(std::string_view name, ReportFormat& format);

struct ReportSettings {
  ReportFormat format = ReportFormat::Text;
  bool quiet = false;     // text: the circuits' lines only, no failed checks
  bool perCheck = false;  // JUnit: a test case per check instead of per circuit
  std::string tableName;
  int64_t checksInTable = 0;  // the values of the table that are not don't-cares
  double pointsPerCheck = 1;  // gradescope: points for each passed check...
  double pointsPerCircuit = -1;  // ...or, when not negative, for a circuit that passed whole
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

// "3 circuits: 1 passed, 1 failed, 1 error".
std::string summaryLine(const ReportSummary& summary);

// A name as the reports write it: bytes 0x00 to 0x1f and 0x7f, and bytes
// that are not part of a well-formed UTF-8 sequence, as the text \xHH.
std::string displayName(std::string_view name);

// `text` (already a displayName) as the inside of a JSON string, and as XML
// character data or attribute value.
std::string jsonEscaped(std::string_view text);
std::string xmlEscaped(std::string_view text);

#endif  // GATESIM_COURSE_GRADE_REPORT_H
