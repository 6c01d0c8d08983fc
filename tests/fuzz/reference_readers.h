#ifndef GATESIM_TESTS_FUZZ_REFERENCE_READERS_H
#define GATESIM_TESTS_FUZZ_REFERENCE_READERS_H

// Plain readers of the two file formats, written for clarity and nothing
// else: one byte at a time, no fast paths. The reader harnesses compare the
// real readers with them, so that a shortcut that reads a file differently
// from the long way shows up as a difference.

#include <cstdint>
#include <limits>
#include <string_view>

#include "netlist/netlist.h"
#include "netlist/stimulus.h"
#include "netlist/types.h"

namespace reference {

// What a read came to, besides the netlist or stimulus it built.
struct Outcome {
  bool ok = true;
  int64_t errorLine = 0;    // the line the failure's message names; 0 when ok
  int64_t unknownWords = 0;  // words reported as unknown and stepped over
  int64_t skipped = 0;       // stimulus records skipped: unknown input, negative time
  bool incomplete = false;   // the stimulus ended inside a record
};

inline bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Items of a text as formatted stream extraction takes them: words, one
// byte, or an integer that stops at the first byte that is not a digit and
// leaves the rest of the word for the next item.
class Scanner {
 public:
  explicit Scanner(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    text_ = text;
  }

  bool word(std::string_view& result) {
    if (!skipSpace()) return false;
    const size_t start = position_;
    while (position_ < text_.size() && !isSpace(text_[position_])) ++position_;
    result = text_.substr(start, position_ - start);
    if (position_ == text_.size()) atEnd_ = true;
    return true;
  }

  bool byte(char& result) {
    if (!skipSpace()) return false;
    result = text_[position_++];
    return true;
  }

  enum class Number { Ok, Missing, Bad };
  // Bad when no digit follows the optional sign or the value does not fit
  // in 32 bits.
  Number integer(int64_t& result) {
    if (!skipSpace()) return Number::Missing;
    size_t i = position_;
    const bool negative = text_[i] == '-';
    if (text_[i] == '+' || text_[i] == '-') ++i;
    const size_t digits = i;
    int64_t value = 0;
    for (; i < text_.size() && text_[i] >= '0' && text_[i] <= '9'; ++i) {
      if (value <= (int64_t{1} << 40)) value = value * 10 + (text_[i] - '0');
    }
    if (i == digits) return Number::Bad;
    if (negative) value = -value;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
      return Number::Bad;
    }
    position_ = i;
    if (position_ == text_.size()) atEnd_ = true;
    result = value;
    return Number::Ok;
  }

  // True once an item ran into the end of the text.
  bool atEnd() const { return atEnd_; }
  // The line on which the last item started.
  int64_t line() const { return line_; }

 private:
  bool skipSpace() {
    while (position_ < text_.size() && isSpace(text_[position_])) {
      if (text_[position_] == '\n') ++line_;
      ++position_;
    }
    if (position_ == text_.size()) {
      atEnd_ = true;
      return false;
    }
    return true;
  }

  std::string_view text_;
  size_t position_ = 0;
  int64_t line_ = 1;
  bool atEnd_ = false;
};

// The value of a word as atoi reads it, in 64 bits.
inline int64_t atoiOf(std::string_view word) {
  size_t i = 0;
  const bool negative = !word.empty() && word[0] == '-';
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) ++i;
  int64_t value = 0;
  for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
    if (value <= (int64_t{1} << 40)) value = value * 10 + (word[i] - '0');
  }
  return negative ? -value : value;
}

// Reads a circuit description into `netlist` as the README describes the
// format; the caller finishes the netlist.
inline Outcome readCircuit(std::string_view text, Netlist& netlist) {
  Outcome outcome;
  Scanner in(text);
  auto fail = [&](int64_t line) {
    outcome.ok = false;
    outcome.errorLine = line;
    return outcome;
  };
  std::string_view keyword;
  in.word(keyword);
  while (!in.atEnd()) {
    const int64_t keywordLine = in.line();
    auto wire = [&](int64_t& number) {
      const Scanner::Number got = in.integer(number);
      return got == Scanner::Number::Ok && number >= 0 && number <= MAX_WIRE_NUMBER ? 0
             : got == Scanner::Number::Missing                                     ? keywordLine
                                                                                   : in.line();
    };
    struct GateWord {
      std::string_view word;
      GateType type;
      int inputs;
    };
    static constexpr GateWord kGates[] = {{"AND", AND, 2},  {"OR", OR, 2},   {"XOR", XOR, 2},
                                          {"NAND", NAND, 2}, {"NOR", NOR, 2}, {"XNOR", XNOR, 2},
                                          {"NOT", NOT, 1},   {"INVERTER", NOT, 1}};
    int inputs = 0;
    GateType type = AND;
    for (const GateWord& gate : kGates) {
      if (keyword == gate.word) {
        type = gate.type;
        inputs = gate.inputs;
      }
    }
    if (keyword == "CIRCUIT") {
      std::string_view name;
      if (!in.word(name)) return fail(keywordLine);
      netlist.setName(name);
    } else if (keyword == "INPUT" || keyword == "OUTPUT") {
      std::string_view name;
      int64_t number = 0;
      if (!in.word(name)) return fail(keywordLine);
      if (const int64_t line = wire(number)) return fail(line);
      netlist.ensureWire(static_cast<int32_t>(number), name);
      if (keyword == "INPUT") {
        netlist.setInput(name, static_cast<int32_t>(number));
      } else {
        netlist.setOutput(name, static_cast<int32_t>(number));
      }
    } else if (inputs > 0) {
      std::string_view delayWord;
      if (!in.word(delayWord)) return fail(keywordLine);
      const int64_t delay = atoiOf(delayWord);
      if (delay < 0 || delay > std::numeric_limits<int32_t>::max()) return fail(in.line());
      int64_t numbers[3] = {0, 0, 0};
      for (int i = 0; i <= inputs; ++i) {
        if (const int64_t line = wire(numbers[i])) return fail(line);
      }
      for (int i = 0; i <= inputs; ++i) netlist.ensureWire(static_cast<int32_t>(numbers[i]), {});
      netlist.addGate({type, static_cast<int32_t>(delay), static_cast<int32_t>(numbers[0]),
                       inputs == 2 ? static_cast<int32_t>(numbers[1]) : -1,
                       static_cast<int32_t>(numbers[inputs])});
    } else {
      ++outcome.unknownWords;
    }
    in.word(keyword);
  }
  return outcome;
}

// Reads a stimulus for the inputs of `netlist` into `stimulus` as the
// README describes the format.
inline Outcome readStimulus(std::string_view text, const Netlist& netlist, Stimulus& stimulus) {
  Outcome outcome;
  Scanner in(text);
  std::string_view keyword;
  in.word(keyword);
  in.word(keyword);
  in.word(keyword);
  while (!in.atEnd()) {
    if (keyword != "INPUT") {
      ++outcome.unknownWords;
      in.word(keyword);
      continue;
    }
    std::string_view name;
    int64_t time = 0;
    char value = 0;
    if (!in.word(name)) {
      outcome.incomplete = true;
      return outcome;
    }
    const Scanner::Number got = in.integer(time);
    if (got == Scanner::Number::Bad) {
      outcome.ok = false;
      outcome.errorLine = in.line();
      return outcome;
    }
    if (got == Scanner::Number::Missing || !in.byte(value)) {
      outcome.incomplete = true;
      return outcome;
    }
    const auto input = netlist.inputs().find(name);
    if (input == netlist.inputs().end() || time < 0) {
      ++outcome.skipped;
    } else {
      stimulus.push_back({static_cast<int32_t>(time),
                          value == '0' ? LOW : value == '1' ? HIGH : UNDEFINED, input->second});
    }
    in.word(keyword);
  }
  return outcome;
}

}  // namespace reference

#endif  // GATESIM_TESTS_FUZZ_REFERENCE_READERS_H
