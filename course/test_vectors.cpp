#include "course/test_vectors.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <map>
#include <optional>

#include "cli/command_line.h"
#include "cli/companion.h"
#include "netlist/text.h"
#include "reading/scanner.h"

namespace {

constexpr size_t kMaxTests = 1000000;
constexpr int64_t kMaxReplayed = 10000000;
constexpr int kMaxWidth = 64;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct Token {
  std::string_view text;
  int64_t column;  // from 1
};

// The tokens of one line up to a '#'; with `parentheses`, a token that opens
// a parenthesis runs to the one that closes it, blanks and all (Digital's
// expressions). False, with the column, for a parenthesis left open.
bool splitLine(std::string_view line, bool parentheses, std::vector<Token>& tokens,
               int64_t& openAt) {
  tokens.clear();
  line = line.substr(0, line.find('#'));
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i == line.size()) break;
    const size_t start = i;
    int depth = 0;
    while (i < line.size() && (depth > 0 || !isBlank(line[i]))) {
      if (parentheses && line[i] == '(') ++depth;
      if (parentheses && line[i] == ')' && depth > 0) --depth;
      ++i;
    }
    if (depth > 0) {
      openAt = static_cast<int64_t>(start) + 1;
      return false;
    }
    tokens.push_back({line.substr(start, i - start), static_cast<int64_t>(start) + 1});
  }
  return true;
}

class Reader {
 public:
  Reader(std::string_view text, std::string_view fileName, TestVectors& vectors, std::string& error)
      : text_(withoutByteOrderMark(text)), fileName_(fileName), vectors_(vectors), error_(error) {}

  bool read() {
    vectors_.columns.clear();
    vectors_.tests.clear();
    vectors_.fileName = std::string(fileName_);
    const bool digital = vectors_.format == VectorFormat::Digital;
    size_t start = 0;
    int64_t line = 0;
    std::vector<Token> tokens;
    while (start <= text_.size()) {
      size_t end = text_.find('\n', start);
      if (end == std::string_view::npos) end = text_.size();
      ++line;
      int64_t openAt = 0;
      if (!splitLine(text_.substr(start, end - start), digital, tokens, openAt)) {
        return fail(line, openAt, "a parenthesis is not closed on its line");
      }
      start = end + 1;
      if (tokens.empty()) continue;
      if (!headerRead_) {
        if (!(digital ? digitalHeader(line, tokens) : logisimHeader(line, tokens))) return false;
        headerRead_ = true;
        continue;
      }
      if (!(digital ? digitalLine(line, tokens) : logisimTest(line, tokens))) return false;
    }
    if (!headerRead_) return fail(0, 0, "the file has no header line (the names of the pins)");
    if (digital && !loops_.empty()) {
      return fail(loops_.back().line, 1, "loop(...) has no \"end loop\"");
    }
    if (vectors_.tests.empty()) return fail(headerLine_, 1, "the file has no test after its header");
    if (!digital) orderLogisimTests();
    return true;
  }

 private:
  // ---- Logisim-evolution ----

  bool logisimHeader(int64_t line, const std::vector<Token>& tokens) {
    headerLine_ = line;
    for (const Token& token : tokens) {
      const std::string_view name = token.text;
      if (name == "<set>" || name == "<seq>" || name == "<iter>") {
        int& index = name == "<set>" ? setColumn_ : name == "<seq>" ? seqColumn_ : iterColumn_;
        if (index >= 0) return fail(line, token.column, "column " + quoted(name) + " is named twice");
        index = static_cast<int>(&token - tokens.data());
        continue;
      }
      VectorColumn column{std::string(name), 1, line, token.column};
      const size_t open = name.find('[');
      if (open != std::string_view::npos) {
        int64_t width = 0;
        if (open == 0 || !name.ends_with("]") ||
            !parseNumber(name.substr(open + 1, name.size() - open - 2), 1, 1 << 30, width)) {
          return fail(line, token.column,
                      "column " + quoted(name) + " is no pin name NAME or NAME[WIDTH]");
        }
        if (width > kMaxWidth) {
          return fail(line, token.column,
                      "column " + quoted(name) + " is " + std::to_string(width) +
                          " bits wide; at most " + std::to_string(kMaxWidth) + " are read");
        }
        column.name = std::string(name.substr(0, open));
        column.width = static_cast<int>(width);
      }
      for (const VectorColumn& other : vectors_.columns) {
        if (other.name == column.name) {
          return fail(line, token.column, "pin " + quoted(column.name) + " is named twice");
        }
      }
      vectors_.columns.push_back(std::move(column));
    }
    if (vectors_.columns.empty()) return fail(line, 1, "the header names no pin");
    headerTokens_ = tokens.size();
    return true;
  }

  bool logisimTest(int64_t line, const std::vector<Token>& tokens) {
    if (tokens.size() != headerTokens_) {
      return fail(line, tokens.front().column,
                  "the test has " + std::to_string(tokens.size()) + " values for " +
                      std::to_string(headerTokens_) + " columns");
    }
    if (vectors_.tests.size() == kMaxTests) return fail(line, 1, "more than 1,000,000 tests");
    VectorTest test;
    test.line = line;
    size_t column = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
      const Token& token = tokens[i];
      const int index = static_cast<int>(i);
      if (index == setColumn_ || index == seqColumn_ || index == iterColumn_) {
        int64_t number = 0;
        if (!parseNumber(token.text, 0, INT32_MAX, number)) {
          return fail(line, token.column,
                      "value " + quoted(token.text) + " of " +
                          (index == setColumn_ ? "<set>" : index == seqColumn_ ? "<seq>" : "<iter>") +
                          " is no whole number from 0 up");
        }
        if (index == setColumn_) test.set = number;
        if (index == seqColumn_) test.seq = number;
        continue;
      }
      VectorCell cell;
      cell.column = token.column;
      if (!logisimValue(token.text, vectors_.columns[column], cell, line)) return false;
      test.cells.push_back(cell);
      ++column;
    }
    vectors_.tests.push_back(std::move(test));
    return true;
  }

  // One value of a column WIDTH bits wide.
  bool logisimValue(std::string_view token, const VectorColumn& column, VectorCell& cell,
                    int64_t line) {
    const std::string special = lower(token);
    if (special == "<dc>") {
      cell.kind = VectorCell::Kind::DontCare;
      return true;
    }
    if (special == "<float>") {
      cell.kind = VectorCell::Kind::Float;
      return true;
    }
    std::string digits;
    for (const char c : token) {
      if (c != '_') digits.push_back(c);
    }
    const int width = column.width;
    const uint64_t mask = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
    auto bad = [&](const std::string& why) {
      return fail(line, cell.column,
                  "value " + quoted(token) + " in column " + quoted(columnName(column)) + " " + why);
    };
    int bitsPerDigit = 0;
    std::string_view body = digits;
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o' || body[1] == 'b')) {
      bitsPerDigit = body[1] == 'x' ? 4 : body[1] == 'o' ? 3 : 1;
      body.remove_prefix(2);
    } else if (static_cast<int>(body.size()) == width &&
               body.find_first_not_of("01x") == std::string_view::npos) {
      bitsPerDigit = 1;
    }
    if (bitsPerDigit > 0) {
      uint64_t value = 0;
      uint64_t dontCare = 0;
      int bits = 0;
      for (const char c : body) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        const bool x = c == 'x' || c == 'X';
        if (!x && (digit < 0 || digit >= (1 << bitsPerDigit))) {
          return bad(std::string("is not ") + (bitsPerDigit == 4   ? "hex"
                                               : bitsPerDigit == 3 ? "octal"
                                                                   : "binary") +
                     " (a digit or x after 0x, 0o or 0b)");
        }
        const uint64_t digitMask = (uint64_t{1} << bitsPerDigit) - 1;
        if (bits + bitsPerDigit > 64 && ((value >> (64 - bitsPerDigit)) != 0 || x)) {
          return bad("does not fit in " + std::to_string(width) + " bits");
        }
        value = (value << bitsPerDigit) | (x ? 0 : static_cast<uint64_t>(digit));
        dontCare = (dontCare << bitsPerDigit) | (x ? digitMask : 0);
        bits = std::min(64, bits + bitsPerDigit);
      }
      if ((value & ~mask) != 0 || (dontCare & ~mask) != 0) {
        return bad("does not fit in " + std::to_string(width) + (width == 1 ? " bit" : " bits"));
      }
      cell.value = value;
      cell.dontCare = dontCare;
      return true;
    }
    // Signed decimal with fewer digits than the width.
    std::string_view number = body;
    const bool negative = number.starts_with("-");
    if (negative) number.remove_prefix(1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos ||
        (number.size() > 1 && number[0] == '0')) {
      return bad("is none of binary of " + std::to_string(width) +
                 " digits, 0x hex, 0o octal, 0b binary or decimal");
    }
    if (number.size() > 19) return bad("does not fit in " + std::to_string(width) + " bits");
    const uint64_t magnitude = std::stoull(std::string(number));
    const uint64_t limit = negative ? (uint64_t{1} << (width - 1)) : mask;
    if (magnitude > limit) return bad("does not fit in " + std::to_string(width) + " bits");
    cell.value = (negative ? (~magnitude + 1) : magnitude) & mask;
    return true;
  }

  // Combinational tests first, each alone, in file order; then each set's
  // steps in <seq> order (stable), set by set in the order they appear.
  void orderLogisimTests() {
    std::vector<VectorTest>& tests = vectors_.tests;
    std::map<int64_t, size_t> setOrder;
    for (const VectorTest& test : tests) {
      if (test.seq > 0) setOrder.try_emplace(test.set, setOrder.size());
    }
    std::stable_sort(tests.begin(), tests.end(), [&](const VectorTest& a, const VectorTest& b) {
      if ((a.seq == 0) != (b.seq == 0)) return a.seq == 0;
      if (a.seq == 0) return false;
      if (a.set != b.set) return setOrder[a.set] < setOrder[b.set];
      return a.seq < b.seq;
    });
  }

  // ---- Digital ----

  bool digitalHeader(int64_t line, const std::vector<Token>& tokens) {
    headerLine_ = line;
    for (const Token& token : tokens) {
      if (token.text == "|") continue;
      if (token.text.find_first_of("()") != std::string_view::npos) {
        return fail(line, token.column, "signal name " + quoted(token.text) + " is no name");
      }
      for (const VectorColumn& other : vectors_.columns) {
        if (other.name == token.text) {
          return fail(line, token.column, "signal " + quoted(token.text) + " is named twice");
        }
      }
      vectors_.columns.push_back({std::string(token.text), 0, line, token.column});
    }
    if (vectors_.columns.empty()) return fail(line, 1, "the header names no signal");
    return true;
  }

  struct Loop {
    int64_t line;
    std::string variable;
    int64_t count;
    int nested;  // loops opened within it and not yet closed
    std::vector<std::pair<int64_t, std::vector<Token>>> body;  // its lines, nested loops' too
  };

  static bool isLoopStart(const std::vector<Token>& tokens) {
    const std::string first = lower(tokens.front().text);
    return first.starts_with("loop(") || (first == "loop" && tokens.size() > 1);
  }
  static bool isLoopEnd(const std::vector<Token>& tokens) {
    return tokens.size() == 2 && lower(tokens[0].text) == "end" && lower(tokens[1].text) == "loop";
  }

  bool digitalLine(int64_t line, const std::vector<Token>& tokens) {
    if (!loops_.empty()) {
      // Inside a loop: its lines, nested loops and all, run at its end.
      Loop& loop = loops_.back();
      if (isLoopStart(tokens)) ++loop.nested;
      if (isLoopEnd(tokens) && loop.nested-- == 0) {
        Loop done = std::move(loops_.back());
        loops_.pop_back();
        for (int64_t i = 0; i < done.count; ++i) {
          // Loops without tests in them would run on without end otherwise.
          replayed_ += 1 + static_cast<int64_t>(done.body.size());
          if (replayed_ > kMaxReplayed) {
            return fail(done.line, 1, "the loops repeat more than 10,000,000 lines");
          }
          variables_[done.variable] = i;
          if (!replay(done.body)) return false;
        }
        variables_.erase(done.variable);
        return true;
      }
      loop.body.push_back({line, tokens});
      return true;
    }
    if (isLoopStart(tokens)) {
      std::string text;
      for (const Token& token : tokens) text.append(token.text);
      std::string variable;
      int64_t count = 0;
      if (!loopHeader(text, tokens.front().column, line, variable, count)) return false;
      loops_.push_back({line, variable, count, 0, {}});
      return true;
    }
    if (isLoopEnd(tokens)) return fail(line, tokens.front().column, "\"end loop\" without loop(...)");
    return digitalTest(line, tokens);
  }

  // The lines of a loop's body, nested loops and all, run once.
  bool replay(const std::vector<std::pair<int64_t, std::vector<Token>>>& body) {
    for (const auto& [line, tokens] : body) {
      if (!digitalLine(line, tokens)) return false;
    }
    return true;
  }

  bool loopHeader(const std::string& text, int64_t column, int64_t line, std::string& variable,
                  int64_t& count) {
    const size_t open = text.find('(');
    const size_t comma = text.find(',');
    if (open == std::string::npos || comma == std::string::npos || !text.ends_with(")")) {
      return fail(line, column, "loop needs the form loop(NAME, N)");
    }
    variable = text.substr(open + 1, comma - open - 1);
    std::optional<int64_t> n = evaluate(text.substr(comma + 1, text.size() - comma - 2), line, column);
    if (!n) return false;
    if (variable.empty() || *n < 0 || *n > static_cast<int64_t>(kMaxTests)) {
      return fail(line, column, "loop needs a name and a count from 0 to 1,000,000");
    }
    count = *n;
    return true;
  }

  bool digitalTest(int64_t line, const std::vector<Token>& tokens) {
    const std::string first = lower(tokens.front().text);
    for (const char* unsupported : {"let", "while", "program", "memory", "init", "resetrandom",
                                    "declare", "end"}) {
      if (first == unsupported || first.starts_with(std::string(unsupported) + "(")) {
        return fail(line, tokens.front().column,
                    quoted(tokens.front().text) +
                        " is outside the part of Digital's test language read here (test lines, "
                        "X, C, numbers, (expressions), bits(), repeat() and loop())");
      }
    }
    if (first.starts_with("repeat(")) {
      const std::string& head = first;
      const size_t close = head.find(')');
      if (close == std::string::npos || tokens.size() < 2) {
        return fail(line, tokens.front().column, "repeat needs the form repeat(N) TEST");
      }
      std::optional<int64_t> n =
          evaluate(std::string(tokens.front().text.substr(7, close - 7)), line, tokens.front().column);
      if (!n) return false;
      if (*n < 0 || *n > static_cast<int64_t>(kMaxTests)) {
        return fail(line, tokens.front().column, "repeat needs a count from 0 to 1,000,000");
      }
      const std::vector<Token> rest(tokens.begin() + 1, tokens.end());
      const std::optional<int64_t> saved =
          variables_.contains("n") ? std::optional<int64_t>(variables_["n"]) : std::nullopt;
      for (int64_t i = 0; i < *n; ++i) {
        variables_["n"] = i;
        if (!digitalTest(line, rest)) return false;
      }
      if (saved) variables_["n"] = *saved;
      else variables_.erase("n");
      return true;
    }
    if (vectors_.tests.size() == kMaxTests) return fail(line, 1, "more than 1,000,000 tests");
    VectorTest test;
    test.line = line;
    for (const Token& token : tokens) {
      if (token.text == "|") continue;
      const std::string text = lower(token.text);
      VectorCell cell;
      cell.column = token.column;
      if (text.starts_with("bits(")) {
        const std::string original(token.text);
        const size_t comma = original.find(',');
        if (comma == std::string::npos || !original.ends_with(")")) {
          return fail(line, token.column, "bits needs the form bits(K, EXPRESSION)");
        }
        const std::optional<int64_t> k = evaluate(original.substr(5, comma - 5), line, token.column);
        const std::optional<int64_t> value =
            k ? evaluate(original.substr(comma + 1, original.size() - comma - 2), line, token.column)
              : std::nullopt;
        if (!value) return false;
        if (*k < 1 || *k > kMaxWidth) return fail(line, token.column, "bits needs K from 1 to 64");
        for (int64_t b = *k - 1; b >= 0; --b) {
          VectorCell bit = cell;
          bit.value = (static_cast<uint64_t>(*value) >> b) & 1;
          test.cells.push_back(bit);
        }
        continue;
      }
      if (text == "x") {
        cell.kind = VectorCell::Kind::DontCare;
      } else if (text == "c") {
        cell.kind = VectorCell::Kind::Clock;
      } else if (text == "z") {
        return fail(line, token.column,
                    "Z (high impedance) is outside the part of Digital's test language read "
                    "here: gatesim has no high-impedance value");
      } else if (text.starts_with("(") && text.ends_with(")")) {
        const std::optional<int64_t> value =
            evaluate(std::string(token.text.substr(1, token.text.size() - 2)), line, token.column);
        if (!value) return false;
        cell.value = static_cast<uint64_t>(*value);
      } else {
        const std::optional<int64_t> value = literal(token.text, line, token.column);
        if (!value) return false;
        cell.value = static_cast<uint64_t>(*value);
      }
      test.cells.push_back(cell);
    }
    if (test.cells.size() != vectors_.columns.size()) {
      return fail(line, tokens.front().column,
                  "the test has " + std::to_string(test.cells.size()) + " values for " +
                      std::to_string(vectors_.columns.size()) + " signals");
    }
    vectors_.tests.push_back(std::move(test));
    return true;
  }

  // A number: decimal, 0x hex or 0b binary.
  std::optional<int64_t> literal(std::string_view text, int64_t line, int64_t column) {
    std::string_view digits = text;
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) base = 16;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'b' || digits[1] == 'B')) base = 2;
    if (base != 10) digits.remove_prefix(2);
    uint64_t value = 0;
    bool ok = !digits.empty() && digits.size() <= (base == 2 ? 64u : base == 16 ? 16u : 18u);
    for (const char c : digits) {
      int digit = 99;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      ok &= digit < base;
      value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit < base ? digit : 0);
    }
    if (!ok) {
      fail(line, column,
           "value " + quoted(text) + " is none of 0, 1, X, C, a number (decimal, 0x, 0b), "
                                     "(EXPRESSION) or bits(K, EXPRESSION)");
      return std::nullopt;
    }
    return static_cast<int64_t>(value);
  }

  // ---- Expressions ----

  std::optional<int64_t> evaluate(const std::string& text, int64_t line, int64_t column) {
    expression_ = text;
    at_ = 0;
    expressionFailed_ = false;
    const int64_t value = parseBinary(0);
    skipBlanks();
    if (!expressionFailed_ && at_ != expression_.size()) expressionFailed_ = true;
    if (expressionFailed_) {
      fail(line, column,
           "expression " + quoted(text) + " is not understood" +
               (unknownName_.empty() ? "" : ": " + quoted(unknownName_) + " is no loop counter"));
      unknownName_.clear();
      return std::nullopt;
    }
    return value;
  }

  void skipBlanks() {
    while (at_ < expression_.size() && isBlank(expression_[at_])) ++at_;
  }

  bool take(std::string_view op) {
    skipBlanks();
    if (expression_.compare(at_, op.size(), op) != 0) return false;
    // "<" is not "<<", "=" not "==" taken apart.
    if ((op == "<" || op == ">") && at_ + 1 < expression_.size() &&
        (expression_[at_ + 1] == op[0] || expression_[at_ + 1] == '=')) {
      return false;
    }
    if ((op == "&" || op == "|") && at_ + 1 < expression_.size() && expression_[at_ + 1] == op[0]) {
      return false;
    }
    at_ += op.size();
    return true;
  }

  // Precedence climbing, lowest level first.
  int64_t parseBinary(int level) {
    static const std::vector<std::vector<std::string_view>> kLevels = {
        {"|"}, {"^"}, {"&"}, {"==", "!=", "="}, {"<=", ">=", "<", ">"}, {"<<", ">>"}, {"+", "-"},
        {"*", "/", "%"}};
    if (level == static_cast<int>(kLevels.size())) return parseUnary();
    int64_t left = parseBinary(level + 1);
    for (;;) {
      std::string_view found;
      for (const std::string_view op : kLevels[static_cast<size_t>(level)]) {
        if (take(op)) {
          found = op;
          break;
        }
      }
      if (found.empty() || expressionFailed_) return left;
      const int64_t right = parseBinary(level + 1);
      const auto l = static_cast<uint64_t>(left);
      const auto r = static_cast<uint64_t>(right);
      if (found == "|") left = static_cast<int64_t>(l | r);
      else if (found == "^") left = static_cast<int64_t>(l ^ r);
      else if (found == "&") left = static_cast<int64_t>(l & r);
      else if (found == "==" || found == "=") left = left == right;
      else if (found == "!=") left = left != right;
      else if (found == "<=") left = left <= right;
      else if (found == ">=") left = left >= right;
      else if (found == "<") left = left < right;
      else if (found == ">") left = left > right;
      else if (found == "<<") left = right >= 64 || right < 0 ? 0 : static_cast<int64_t>(l << r);
      else if (found == ">>") left = right >= 64 || right < 0 ? 0 : static_cast<int64_t>(l >> r);
      else if (found == "+") left = static_cast<int64_t>(l + r);
      else if (found == "-") left = static_cast<int64_t>(l - r);
      else if (found == "*") left = static_cast<int64_t>(l * r);
      else if (right == 0) expressionFailed_ = true;
      else if (found == "/") left = left == INT64_MIN && right == -1 ? left : left / right;
      else left = left == INT64_MIN && right == -1 ? 0 : left % right;
    }
  }

  int64_t parseUnary() {
    if (take("-")) return static_cast<int64_t>(0 - static_cast<uint64_t>(parseUnary()));
    if (take("~")) return ~parseUnary();
    if (take("!")) return parseUnary() == 0;
    skipBlanks();
    if (take("(")) {
      const int64_t value = parseBinary(0);
      if (!take(")")) expressionFailed_ = true;
      return value;
    }
    const size_t start = at_;
    while (at_ < expression_.size() &&
           (std::isalnum(static_cast<unsigned char>(expression_[at_])) != 0 || expression_[at_] == '_')) {
      ++at_;
    }
    const std::string word = expression_.substr(start, at_ - start);
    if (word.empty()) {
      expressionFailed_ = true;
      return 0;
    }
    if (std::isdigit(static_cast<unsigned char>(word[0])) != 0) {
      const std::optional<int64_t> value = literalValue(word);
      if (!value) expressionFailed_ = true;
      return value.value_or(0);
    }
    const auto found = variables_.find(word);
    if (found == variables_.end()) {
      expressionFailed_ = true;
      unknownName_ = word;
      return 0;
    }
    return found->second;
  }

  static std::optional<int64_t> literalValue(const std::string& word) {
    int base = 10;
    std::string_view digits = word;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) base = 16;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'b' || digits[1] == 'B')) base = 2;
    if (base != 10) digits.remove_prefix(2);
    if (digits.empty() || digits.size() > 16) return std::nullopt;
    uint64_t value = 0;
    for (const char c : digits) {
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : 99;
      if (digit >= base) return std::nullopt;
      value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    return static_cast<int64_t>(value);
  }

  // ---- Messages ----

  static std::string quoted(std::string_view text) {
    std::string shown = "\"";
    appendPrintable(shown, text);
    shown.push_back('"');
    return shown;
  }

  static std::string columnName(const VectorColumn& column) {
    return column.width > 1 ? column.name + "[" + std::to_string(column.width) + "]" : column.name;
  }

  bool fail(int64_t line, int64_t column, const std::string& text) {
    error_ = printableString(fileName_);
    if (line > 0) error_ += ":" + std::to_string(line);
    if (column > 0) error_ += ":" + std::to_string(column);
    error_ += ": " + text;
    return false;
  }

  std::string_view text_;
  std::string_view fileName_;
  TestVectors& vectors_;
  std::string& error_;
  bool headerRead_ = false;
  int64_t headerLine_ = 0;
  size_t headerTokens_ = 0;
  int setColumn_ = -1;
  int seqColumn_ = -1;
  int iterColumn_ = -1;
  std::vector<Loop> loops_;
  int64_t replayed_ = 0;  // lines of loops run
  std::map<std::string, int64_t> variables_;
  std::string expression_;
  size_t at_ = 0;
  bool expressionFailed_ = false;
  std::string unknownName_;
};

// Whether any gate lies on a loop: Kahn's order over the wires leaves it out.
bool hasLoop(const Netlist& netlist) {
  const size_t n = netlist.indexCount();
  std::vector<uint32_t> feeding(n, 0);
  const FanoutEntry* entries = netlist.fanoutData();
  const uint32_t* starts = netlist.fanoutStarts();
  for (size_t w = 0; w < n; ++w) {
    for (uint32_t k = starts[w]; k < starts[w + 1]; ++k) ++feeding[static_cast<size_t>(entries[k].out)];
  }
  std::vector<int32_t> ready;
  for (size_t w = 0; w < n; ++w) {
    if (feeding[w] == 0) ready.push_back(static_cast<int32_t>(w));
  }
  size_t done = 0;
  while (!ready.empty()) {
    const auto w = static_cast<size_t>(ready.back());
    ready.pop_back();
    ++done;
    for (uint32_t k = starts[w]; k < starts[w + 1]; ++k) {
      if (--feeding[static_cast<size_t>(entries[k].out)] == 0) ready.push_back(entries[k].out);
    }
  }
  return done < n;
}

}  // namespace

bool parseTestVectors(std::string_view text, std::string_view fileName, VectorFormat format,
                      TestVectors& vectors, std::string& error) {
  vectors.format = format;
  return Reader(text, fileName, vectors, error).read();
}

int64_t vectorChecks(const TestVectors& vectors) {
  int64_t checks = 0;
  for (size_t c = 0; c < vectors.columns.size(); ++c) {
    bool clock = false;
    for (const VectorTest& test : vectors.tests) clock |= test.cells[c].kind == VectorCell::Kind::Clock;
    if (clock) continue;
    for (const VectorTest& test : vectors.tests) {
      const VectorCell& cell = test.cells[c];
      if (cell.kind == VectorCell::Kind::DontCare) continue;
      const int width = std::max(1, vectors.columns[c].width);
      checks += width - std::popcount(cell.dontCare);
    }
  }
  return checks;
}

namespace {

// A column's wires in the circuit, most significant bit first, and whether
// they are inputs; empty with `problem` when the circuit lacks them.
struct ColumnWires {
  std::vector<int32_t> wires;
  std::vector<std::string> names;
  bool input = false;
  std::string problem;
};

ColumnWires columnWires(const VectorColumn& column, const Netlist& netlist,
                        std::string_view circuitName, std::string_view fileName) {
  ColumnWires found;
  auto lookup = [&](const std::string& name, int32_t& wire, int& role) {
    const auto in = netlist.inputs().find(name);
    const auto out = netlist.outputs().find(name);
    role = in != netlist.inputs().end() ? 1 : out != netlist.outputs().end() ? 2 : 0;
    wire = role == 1 ? in->second : role == 2 ? out->second : -1;
  };
  std::vector<std::string> names;
  if (column.width == 1) {
    names.push_back(column.name);
  } else {
    int width = column.width;
    if (width == 0) {
      // A Digital signal: one wire of that name, or the bus NAME[0] ...
      int32_t wire = -1;
      int role = 0;
      lookup(column.name, wire, role);
      width = 0;
      if (role != 0) {
        names.push_back(column.name);
      } else {
        for (;;) {
          lookup(column.name + "[" + std::to_string(width) + "]", wire, role);
          if (role == 0) break;
          ++width;
        }
      }
    }
    for (int b = width - 1; b >= 0; --b) names.push_back(column.name + "[" + std::to_string(b) + "]");
  }
  int firstRole = 0;
  for (const std::string& name : names) {
    int32_t wire = -1;
    int role = 0;
    lookup(name, wire, role);
    if (role == 0 || (firstRole != 0 && role != firstRole)) {
      found.problem = printableString(circuitName) +
                      (role == 0 ? " has no input or output " + printableString(name)
                                 : " has " + printableString(name) + " as " +
                                       (role == 1 ? "an input" : "an output") + ", the other bits as " +
                                       (role == 1 ? "outputs" : "inputs")) +
                      "; the test vectors expect it (" + printableString(fileName) + ":" +
                      std::to_string(column.line) + ":" + std::to_string(column.column) + ")";
      found.wires.clear();
      return found;
    }
    firstRole = role;
    found.wires.push_back(wire);
  }
  if (names.empty()) {
    found.problem = printableString(circuitName) + " has no input or output " +
                    printableString(column.name) + " (nor a bus " + printableString(column.name) +
                    "[0] ...); the test vectors expect it (" + printableString(fileName) + ":" +
                    std::to_string(column.line) + ":" + std::to_string(column.column) + ")";
    return found;
  }
  found.names = std::move(names);
  found.input = firstRole == 1;
  return found;
}

}  // namespace

bool planVectorRuns(const TestVectors& vectors, const Netlist& netlist, std::string_view circuitName,
                    int32_t period, std::vector<VectorRun>& runs,
                    std::vector<std::string>& problems, std::string& error) {
  runs.clear();
  std::vector<ColumnWires> columns;
  for (const VectorColumn& column : vectors.columns) {
    columns.push_back(columnWires(column, netlist, circuitName, vectors.fileName));
  }
  // The table's columns: each output bit, and one (wire -1) per column the
  // circuit lacks.
  ExpectedTable layout;
  problems.clear();
  for (size_t c = 0; c < columns.size(); ++c) {
    const ColumnWires& column = columns[c];
    if (!column.problem.empty()) {
      layout.columns.push_back({vectors.columns[c].name, -1});
      problems.push_back(column.problem);
      continue;
    }
    if (column.input) continue;
    for (size_t b = 0; b < column.wires.size(); ++b) {
      layout.columns.push_back({column.names[b], column.wires[b]});
      problems.emplace_back();
    }
  }
  // The runs: the tests of a set with steps together, the others alone; a
  // circuit without loops runs all of them in one.
  const bool fresh = vectors.format == VectorFormat::Logisim && hasLoop(netlist);
  std::vector<std::pair<size_t, size_t>> groups;  // first test, end
  for (size_t t = 0; t < vectors.tests.size();) {
    size_t end = t + 1;
    if (!fresh) {
      end = vectors.tests.size();
    } else if (vectors.tests[t].seq > 0) {
      while (end < vectors.tests.size() && vectors.tests[end].seq > 0 &&
             vectors.tests[end].set == vectors.tests[t].set) {
        ++end;
      }
    }
    groups.emplace_back(t, end);
    t = end;
  }
  for (const auto& [first, end] : groups) {
    if (static_cast<int64_t>(end - first) * period - 1 > MAX_UNTIL) {
      error = printableString(vectors.fileName) + ": " + std::to_string(end - first) +
              " tests of " + std::to_string(period) + " time units run past time " +
              std::to_string(MAX_UNTIL);
      return false;
    }
    VectorRun run;
    run.table.columns = layout.columns;
    run.until = static_cast<int32_t>((end - first) * static_cast<size_t>(period)) - 1;
    for (size_t t = first; t < end; ++t) {
      const VectorTest& test = vectors.tests[t];
      const auto start = static_cast<int32_t>((t - first) * static_cast<size_t>(period));
      for (size_t c = 0; c < columns.size(); ++c) {
        const ColumnWires& column = columns[c];
        const VectorCell& cell = test.cells[c];
        const size_t width = column.wires.size();
        if (!column.problem.empty()) {
          run.table.values.push_back(cell.kind == VectorCell::Kind::DontCare ? DONT_CARE : HIGH);
          continue;
        }
        for (size_t b = 0; b < width; ++b) {
          const size_t shift = width - 1 - b;
          const bool bit = shift < 64 && ((cell.value >> shift) & 1) != 0;
          const bool dontCare = shift < 64 && ((cell.dontCare >> shift) & 1) != 0;
          if (column.input) {
            const int32_t wire = column.wires[b];
            if (cell.kind == VectorCell::Kind::Clock) {
              run.stimulus.push_back({start, HIGH, wire});
              run.stimulus.push_back({start + period / 2, LOW, wire});
            } else {
              const bool undefined = cell.kind != VectorCell::Kind::Number || dontCare;
              run.stimulus.push_back({start, undefined ? UNDEFINED : bit ? HIGH : LOW, wire});
            }
          } else {
            // A clock on an output checks nothing.
            const LogicValue expected = cell.kind == VectorCell::Kind::DontCare ||
                                                cell.kind == VectorCell::Kind::Clock || dontCare
                                            ? DONT_CARE
                                        : cell.kind == VectorCell::Kind::Float ? UNDEFINED
                                        : bit ? HIGH : LOW;
            run.table.values.push_back(static_cast<int8_t>(expected));
          }
        }
      }
      run.table.rows.push_back({test.line, start + period - 1});
    }
    runs.push_back(std::move(run));
  }
  return true;
}
