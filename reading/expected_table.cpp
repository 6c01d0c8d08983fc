// Reads a table of expected values: a header "time NAME...", then rows of a
// time unit and one value per column, a line each.

#include "reading/expected_table.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <unordered_set>

#include "netlist/text.h"
#include "reading/scanner.h"
#include "reading/text_file.h"

namespace {

// White space within a line, as the other readers see it.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The white-space separated tokens of `line` (without its line feed) that
// come before a '#', into `tokens`.
void splitLine(std::string_view line, std::vector<std::string_view>& tokens) {
  tokens.clear();
  line = line.substr(0, line.find('#'));
  size_t i = 0;
  for (;;) {
    while (i < line.size() && isSpace(line[i])) ++i;
    if (i == line.size()) return;
    const size_t start = i;
    while (i < line.size() && !isSpace(line[i])) ++i;
    tokens.push_back(line.substr(start, i - start));
  }
}

enum class Whole { Ok, Negative, NotWhole };

// Reads `text` when it is decimal digits, with a '-' in front for Negative;
// magnitudes beyond 2^40 are held at 2^40, beyond any time or wire number.
Whole wholeNumber(std::string_view text, int64_t& value) {
  const bool negative = text.size() > 1 && text[0] == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty()) return Whole::NotWhole;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return Whole::NotWhole;
    value = std::min<int64_t>(value * 10 + (c - '0'), int64_t{1} << 40);
  }
  return negative && value != 0 ? Whole::Negative : Whole::Ok;
}

// LOW, HIGH, UNDEFINED or DONT_CARE for a value token; false for any other.
bool expectedValue(std::string_view token, LogicValue& value) {
  if (token.size() != 1) return false;
  switch (token[0]) {
    case '0': value = LOW; return true;
    case '1': value = HIGH; return true;
    case 'x':
    case 'X': value = UNDEFINED; return true;
    case '-': value = DONT_CARE; return true;
    default: return false;
  }
}

// "1 value", "2 values".
std::string counted(size_t count, std::string_view noun) {
  std::string text = std::to_string(count);
  text.append(" ").append(noun);
  if (count != 1) text.push_back('s');
  return text;
}

class TableParser {
 public:
  TableParser(std::string_view text, std::string_view fileName, const Netlist* netlist,
              int32_t endTime, ExpectedTable& table, std::ostream& err,
              std::vector<size_t>* missing = nullptr)
      : missing_(missing),
        text_(withoutByteOrderMark(text)),
        fileName_(fileName),
        netlist_(netlist),
        endTime_(endTime),
        table_(table),
        err_(err) {}

  bool parse() {
    table_ = {};
    size_t start = 0;
    int64_t line = 0;
    for (;;) {
      size_t end = text_.find('\n', start);
      if (end == std::string_view::npos) end = text_.size();
      ++line;
      splitLine(text_.substr(start, end - start), tokens_);
      if (!tokens_.empty()) {
        if (headerLine_ == 0) {
          headerLine_ = line;
          if (!header(line)) return false;
        } else if (!row(line)) {
          return false;
        }
      }
      if (end == text_.size()) break;
      start = end + 1;
    }
    if (headerLine_ == 0) {
      err_ << "Error:  " << printable(fileName_)
           << ": the table has no header line (\"time\" and the column names).\n";
      return false;
    }
    if (table_.rows.empty()) {
      error(headerLine_) << "the table has no row after its header.\n";
      return false;
    }
    return true;
  }

 private:
  bool header(int64_t line) {
    if (tokens_.front() != "time") {
      error(line) << "the header starts with \"" << printable(tokens_.front())
                  << "\", not \"time\".\n";
      return false;
    }
    if (tokens_.size() == 1) {
      error(line) << "the header \"time\" names no column.\n";
      return false;
    }
    std::unordered_set<std::string_view> seen;
    for (size_t i = 1; i < tokens_.size(); ++i) {
      const std::string_view name = tokens_[i];
      int32_t wire = 0;
      if (!column(line, name, wire)) return false;
      if (!seen.insert(name).second) {
        error(line) << "column \"" << printable(name) << "\" is named twice.\n";
        return false;
      }
      table_.columns.push_back({std::string(name), wire});
    }
    return true;
  }

  // The wire that the column `name` stands for; -1 without a netlist, where
  // only the form of the name is checked.
  bool column(int64_t line, std::string_view name, int32_t& wire) {
    constexpr std::string_view kWirePrefix = "wire:";
    if (netlist_ == nullptr) {
      wire = -1;
      int64_t number = 0;
      if (!name.starts_with(kWirePrefix) ||
          wholeNumber(name.substr(kWirePrefix.size()), number) == Whole::Ok) {
        return true;
      }
      error(line) << "column \"" << printable(name) << "\": \""
                  << printable(name.substr(kWirePrefix.size())) << "\" is not a wire number.\n";
      return false;
    }
    const Netlist& netlist = *netlist_;
    if (missing_ != nullptr && !names(netlist, name)) {
      // The caller says why; the column fails, the table is still read.
      missing_->push_back(table_.columns.size());
      wire = -1;
      return true;
    }
    const auto input = netlist.inputs().find(name);
    const auto output = netlist.outputs().find(name);
    const bool isInput = input != netlist.inputs().end();
    const bool isOutput = output != netlist.outputs().end();
    if (isInput && isOutput && input->second != output->second) {
      error(line) << "column \"" << printable(name) << "\" names both input wire "
                  << input->second << " and output wire " << output->second << "; write wire:"
                  << input->second << " or wire:" << output->second << " instead.\n";
      return false;
    }
    if (isInput || isOutput) {
      wire = isInput ? input->second : output->second;
      return true;
    }
    if (!name.starts_with(kWirePrefix)) {
      error(line) << "column \"" << printable(name)
                  << "\" is neither an input nor an output of the circuit.\n";
      return false;
    }
    const std::string_view numberText = name.substr(kWirePrefix.size());
    int64_t number = 0;
    if (wholeNumber(numberText, number) != Whole::Ok) {
      error(line) << "column \"" << printable(name) << "\": \"" << printable(numberText)
                  << "\" is not a wire number.\n";
      return false;
    }
    if (number > MAX_WIRE_NUMBER || !netlist.hasWire(static_cast<int32_t>(number))) {
      error(line) << "column \"" << printable(name) << "\": the circuit has no wire "
                  << printable(numberText) << ".\n";
      return false;
    }
    wire = static_cast<int32_t>(number);
    return true;
  }

  // Whether `name` stands for one wire of `netlist`: an input or output
  // (not one of each on different wires) or wire:N for a wire it has.
  static bool names(const Netlist& netlist, std::string_view name) {
    const auto input = netlist.inputs().find(name);
    const auto output = netlist.outputs().find(name);
    const bool isInput = input != netlist.inputs().end();
    const bool isOutput = output != netlist.outputs().end();
    if (isInput || isOutput) return !(isInput && isOutput && input->second != output->second);
    int64_t number = 0;
    return name.starts_with("wire:") && wholeNumber(name.substr(5), number) == Whole::Ok &&
           number <= MAX_WIRE_NUMBER && netlist.hasWire(static_cast<int32_t>(number));
  }

  bool row(int64_t line) {
    const std::string_view timeText = tokens_.front();
    int64_t time = 0;
    switch (wholeNumber(timeText, time)) {
      case Whole::Ok: break;
      case Whole::Negative:
        error(line) << "time \"" << printable(timeText) << "\" is negative.\n";
        return false;
      case Whole::NotWhole:
        error(line) << "time \"" << printable(timeText) << "\" is not a whole number.\n";
        return false;
    }
    if (time > endTime_) {
      error(line) << "time \"" << printable(timeText) << "\" lies beyond the end of the run (time "
                  << endTime_ << ").\n";
      return false;
    }
    const size_t values = tokens_.size() - 1;
    const size_t columns = table_.columns.size();
    if (values != columns) {
      // The row as its tokens, one blank between them, so that a tab shows as
      // white space.
      std::string rowText;
      for (const std::string_view token : tokens_) {
        if (!rowText.empty()) rowText.push_back(' ');
        appendPrintable(rowText, token);
      }
      error(line) << "row \"" << rowText << "\" has " << counted(values, "value")
                  << " for " << counted(columns, "column") << ".\n";
      return false;
    }
    for (size_t i = 0; i < columns; ++i) {
      LogicValue value = LOW;
      if (!expectedValue(tokens_[i + 1], value)) {
        error(line) << "value \"" << printable(tokens_[i + 1]) << "\" in column "
                    << printable(table_.columns[i].name) << " is not 0, 1, x, X or -.\n";
        return false;
      }
      table_.values.push_back(static_cast<int8_t>(value));
    }
    table_.rows.push_back({line, static_cast<int32_t>(time)});
    return true;
  }

  // Starts a message about line `line`.
  std::ostream& error(int64_t line) {
    return err_ << "Error:  " << printable(fileName_) << ':' << line << ": ";
  }

  std::vector<size_t>* missing_;  // null: a column that names no wire is an error
  std::string_view text_;
  std::string_view fileName_;
  const Netlist* netlist_;  // null: any column name is taken
  int32_t endTime_;
  ExpectedTable& table_;
  std::ostream& err_;
  std::vector<std::string_view> tokens_;
  int64_t headerLine_ = 0;  // 0 until the header is read
};

}  // namespace

bool parseExpectedTable(std::string_view text, std::string_view fileName, const Netlist& netlist,
                        int32_t endTime, ExpectedTable& table, std::ostream& err) {
  return TableParser(text, fileName, &netlist, endTime, table, err).parse();
}

bool parseExpectedTableFor(std::string_view text, std::string_view fileName, const Netlist& netlist,
                           int32_t endTime, ExpectedTable& table, std::vector<size_t>& missing,
                           std::ostream& err) {
  missing.clear();
  return TableParser(text, fileName, &netlist, endTime, table, err, &missing).parse();
}

bool parseExpectedTableLayout(std::string_view text, std::string_view fileName, int32_t endTime,
                              ExpectedTable& table, std::ostream& err) {
  return TableParser(text, fileName, nullptr, endTime, table, err).parse();
}

bool readExpectedTableFile(const std::string& fileName, const Netlist& netlist, int32_t endTime,
                           ExpectedTable& table, std::ostream& err) {
  std::string text;
  if (!readTextFile(fileName, text, err)) return false;
  return parseExpectedTable(text, fileName, netlist, endTime, table, err);
}
