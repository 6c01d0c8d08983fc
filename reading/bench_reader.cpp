// Reads ISCAS-85/89 style .bench netlists, line by line.

#include "reading/bench_reader.h"

#include <array>
#include <cstring>
#include <ostream>
#include <vector>

#include "netlist/text.h"
#include "reading/scanner.h"
#include "reading/text_file.h"

namespace {

// Turns .bench text into gates of an ImportedNetlist, one physical line at a time. The parse loop
// cuts off a line's comment and splits the rest into tokens; a line that still has tokens is read
// as one statement. A cursor moves over those tokens as small helpers take a name or a punctuation
// mark, and a helper that fails writes the message itself, so its callers just pass false upward.
// Tokens are views into the caller's text, which must outlive the parse. Nothing is undone on
// failure: the netlist keeps what earlier lines added.
constexpr std::array<bool, 256> kBlank = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : {' ', '\t', '\r', '\v', '\f'}) table[c] = true;
  return table;
}();

bool isPunctuation(char c) { return c == '(' || c == ')' || c == ',' || c == '='; }

// True when `word` is `upper` in any case. REQUIRES: `upper` in capitals.
bool sameWord(std::string_view word, std::string_view upper) {
  if (word.size() != upper.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    // Folds ASCII letters only, so the locale plays no part: "Nand" becomes "NAND", and a byte
    // outside a-z must match as it stands.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

// A row of the gate table; `oneInput` makes statement() refuse any input count but one, while the
// other gates take one or more.
struct GateName {
  std::string_view name;
  ImportedKind kind;
  bool oneInput;
};

constexpr GateName kGates[] = {
    {"AND", ImportedKind::AND, false},   {"OR", ImportedKind::OR, false},
    {"NAND", ImportedKind::NAND, false}, {"NOR", ImportedKind::NOR, false},
    {"XOR", ImportedKind::XOR, false},   {"XNOR", ImportedKind::XNOR, false},
    {"NOT", ImportedKind::NOT, true},    {"BUFF", ImportedKind::BUFFER, true},
    {"BUF", ImportedKind::BUFFER, true},
    {"DFF", ImportedKind::FLIPFLOP, true},  // on the common clock
};

class BenchParser {
 public:
  BenchParser(std::string_view text, std::string_view fileName, ImportedNetlist& netlist,
              std::ostream& err)
      : text_(withoutByteOrderMark(text)), fileName_(fileName), netlist_(netlist), err_(err) {}

  bool parse() {
    netlist_.setName(nameFromFileName(fileName_));
    // The text's length is an upper bound known before any line is read, so it serves as the size
    // hint.
    netlist_.reserveForText(text_.size());
    size_t position = 0;
    while (position < text_.size()) {
      const void* found = std::memchr(text_.data() + position, '\n', text_.size() - position);
      const size_t end = found == nullptr ? text_.size()
                                          : static_cast<size_t>(static_cast<const char*>(found) -
                                                                text_.data());
      std::string_view line = text_.substr(position, end - position);
      // The comment goes before the split, so a "#" ends a name even without a blank: "a#b" leaves
      // just "a".
      const size_t hash = line.find('#');
      if (hash != std::string_view::npos) line = line.substr(0, hash);
      split(line);
      // statement() reads the first token without a check, so blank and comment-only lines must
      // not reach it.
      if (!tokens_.empty() && !statement()) return false;
      // Skips the line break. When the last line has none, this lands one past the text's size and
      // ends the loop.
      position = end + 1;
      ++line_;
    }
    return true;
  }

 private:
  // Splits a line into names and the punctuation ( ) , = between them.
  void split(std::string_view line) {
    tokens_.clear();
    size_t i = 0;
    while (i < line.size()) {
      if (kBlank[static_cast<unsigned char>(line[i])]) {
        ++i;
      } else if (isPunctuation(line[i])) {
        // Punctuation is a token of its own even without blanks around it: "z=AND(a,b)" gives z,
        // =, AND, (, a, the comma, b and ).
        tokens_.push_back(line.substr(i++, 1));
      } else {
        const size_t start = i;
        while (i < line.size() && !kBlank[static_cast<unsigned char>(line[i])] &&
               !isPunctuation(line[i])) {
          ++i;
        }
        tokens_.push_back(line.substr(start, i - start));
      }
    }
  }

  // The first character decides, because split() makes no empty token and never mixes punctuation
  // into a name.
  static bool isName(std::string_view token) { return !isPunctuation(token[0]); }

  bool statement() {
    next_ = 0;
    const std::string_view first = tokens_[0];
    // The "(" is part of the test, so INPUT and OUTPUT can still be signal names: "INPUT = AND(a,
    // b)" goes on to the gate branch.
    if (tokens_.size() >= 2 && tokens_[1] == "(" &&
        (sameWord(first, "INPUT") || sameWord(first, "OUTPUT"))) {
      next_ = 2;
      std::string_view name;
      if (!expectName(name, first) || !expect(")", name) || !atEnd()) return false;
      // The signal is looked up only after the whole line has been accepted, so a malformed
      // declaration adds nothing to the netlist.
      const int32_t signal = netlist_.signal(name);
      if (sameWord(first, "INPUT")) return defined(netlist_.addInput(signal, line_), signal);
      if (!netlist_.addOutput(signal, line_)) {
        err_ << fileName_ << ':' << line_ << ": warning: output \"" << printable(name)
             << "\" is declared again\n";
      }
      return true;
    }
    if (!isName(first) || tokens_.size() < 2 || tokens_[1] != "=") {
      return fail("expected INPUT(name), OUTPUT(name) or name = GATE(inputs), not \"", first,
                  "\"");
    }
    next_ = 2;
    std::string_view gateName;
    if (!expectName(gateName, "=")) return false;
    const GateName* gate = nullptr;
    for (const GateName& known : kGates) {
      if (sameWord(gateName, known.name)) gate = &known;
    }
    if (gate == nullptr) {
      return fail("unknown gate \"", gateName,
                  "\" (known: AND, OR, NAND, NOR, XOR, XNOR, NOT, BUFF, DFF)");
    }
    if (!expect("(", gateName)) return false;
    inputs_.clear();
    std::string_view input;
    // Gives "AND()" a message of its own. A line that stops after "(" is left to expectName(),
    // which reports the end of the line.
    if (next_ < tokens_.size() && tokens_[next_] == ")") {
      return fail("gate \"", gateName, "\" has no inputs");
    }
    for (;;) {
      // The second argument is the token just read, for the message: "AND(a,)" reports a missing
      // name after the comma.
      if (!expectName(input, inputs_.empty() ? std::string_view("(") : std::string_view(",")))
        return false;
      inputs_.push_back(input);
      if (next_ < tokens_.size() && tokens_[next_] == ",") {
        ++next_;
        continue;
      }
      if (!expect(")", input) || !atEnd()) return false;
      break;
    }
    // Checked before the netlist is touched, so "NOT(a, b)" fails without leaving a gate behind.
    if (gate->oneInput && inputs_.size() != 1) {
      return fail("gate \"", gateName,
                  std::string("\" takes one input, not ").append(std::to_string(inputs_.size())));
    }
    const int32_t output = netlist_.signal(first);
    if (!defined(netlist_.addGate(gate->kind, output, line_), output)) return false;
    // addGateInput() is given no gate, so the inputs must follow their own addGate() directly. An
    // input may be a name that no line has defined yet, since gates can come in any order.
    for (const std::string_view name : inputs_) netlist_.addGateInput(netlist_.signal(name));
    // The clock is not written in the file; it goes in after the data input, the same order the
    // BLIF reader uses for its flip-flops.
    if (gate->kind == ImportedKind::FLIPFLOP) netlist_.addGateInput(netlist_.commonClock());
    return true;
  }

  // Reports a signal that had a driver already.
  bool defined(bool added, int32_t signal) {
    if (added) return true;
    return fail("signal \"", netlist_.signalName(signal),
                std::string("\" is defined twice (first on line ")
                    .append(std::to_string(netlist_.definitionLine(signal)))
                    .append(")"));
  }

  // On success stores the token in `name` and moves past it. On failure the cursor stays put, so
  // missing() can show the token found instead.
  bool expectName(std::string_view& name, std::string_view after) {
    if (next_ < tokens_.size() && isName(tokens_[next_])) {
      name = tokens_[next_++];
      return true;
    }
    return missing("a name", after);
  }

  bool expect(std::string_view punctuation, std::string_view after) {
    if (next_ < tokens_.size() && tokens_[next_] == punctuation) {
      ++next_;
      return true;
    }
    return missing(std::string("\"").append(punctuation).append("\""), after);
  }

  bool atEnd() {
    // Text after a complete statement is an error, so two statements cannot share a line.
    if (next_ == tokens_.size()) return true;
    return fail("unexpected \"", tokens_[next_], "\" at the end of the line");
  }

  bool missing(std::string_view what, std::string_view after) {
    err_ << fileName_ << ':' << line_ << ": error: expected " << what << " after \""
         << printable(after) << "\", ";
    if (next_ < tokens_.size()) {
      err_ << "not \"" << printable(tokens_[next_]) << "\"\n";
    } else {
      err_ << "not the end of the line\n";
    }
    return false;
  }

  // "FILE:LINE: error: <before><token><after>", the token made printable.
  bool fail(std::string_view before, std::string_view token, std::string_view after) {
    err_ << fileName_ << ':' << line_ << ": error: " << before << printable(token) << after
         << "\n";
    return false;
  }

  std::string_view text_;
  std::string_view fileName_;
  ImportedNetlist& netlist_;
  std::ostream& err_;
  int64_t line_ = 1;
  std::vector<std::string_view> tokens_;
  size_t next_ = 0;  // the next token of the line to read
  std::vector<std::string_view> inputs_;
};

}  // namespace

bool parseBench(std::string_view text, std::string_view fileName, ImportedNetlist& netlist,
                std::ostream& err) {
  return BenchParser(text, fileName, netlist, err).parse();
}

// An unreadable file returns false before the netlist is touched, with `err` handed to
// readTextFile() for the message.
bool readBenchFile(const std::string& fileName, ImportedNetlist& netlist, std::ostream& err) {
  std::string text;
  if (!readTextFile(fileName, text, err)) return false;
  return parseBench(text, fileName, netlist, err);
}
