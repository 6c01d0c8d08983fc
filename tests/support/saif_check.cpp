// Checks a SAIF file of gatesim against the value change dump of the same
// run:
//   saif_check RUN.vcd RUN.saif
// The SAIF is first read by a parser of the SAIF 2.0 grammar (the header's
// entries in their order, quoted strings, escaped identifiers, INSTANCE with
// its NET entries and their T0, T1, TX, TZ, TB, TC, TG, IG and IK pairs,
// balanced parentheses and nothing after the file); a file that does not
// follow it is an error. Then the counts of every net are compared with the
// counts made here from the dump's changes, on their own: the first value
// of each signal is its value at the dump's start ($dumpvars), every later
// entry a stored value; a stored value that differs from the one before it
// is a change, the last change of a time stamp lasts and every other one is
// a glitch (IG); a lasting change from 0 to 1 or 1 to 0 is a toggle (TC);
// T0, T1 and TX are the time units that end on each value, up to the
// dump's last time stamp, which DURATION must be the distance to. Names are
// compared unescaped. Exit status 0 when they agree, 1 when they differ, 2
// for a file that cannot be read or parsed.

#include <cctype>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/vcd_reader.h"

namespace {

struct Counts {
  int64_t t0 = 0, t1 = 0, tx = 0, tc = 0, ig = 0;
  bool operator==(const Counts&) const = default;
};

std::string text(const Counts& c) {
  return "T0 " + std::to_string(c.t0) + " T1 " + std::to_string(c.t1) + " TX " +
         std::to_string(c.tx) + " TC " + std::to_string(c.tc) + " IG " + std::to_string(c.ig);
}

// A name with its _xHH escapes read back.
std::string unescapeHex(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name.compare(i, 2, "_x") == 0 && i + 3 < name.size() && std::isxdigit(name[i + 2]) &&
        std::isxdigit(name[i + 3])) {
      out += static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += name[i];
    }
  }
  return out;
}

// A VCD reference as the name it stands for.
std::string vcdName(const std::string& reference) {
  if (reference.empty() || reference[0] != '\\') return reference;
  std::string out;
  for (size_t i = 1; i < reference.size(); ++i) {
    if (reference[i] == '\\' && i + 1 < reference.size()) ++i;
    out += reference[i];
  }
  return unescapeHex(out);
}

// The SAIF grammar, for what gatesim writes and a little more.
class SaifParser {
 public:
  explicit SaifParser(const std::string& text) : text_(text) {}

  bool parse(std::map<std::string, Counts>& nets, int64_t& duration, std::string& error) {
    if (!expect('(') || !keyword("SAIFILE")) return fail(error);
    // The header: SAIFVERSION first, then the others in the grammar's order,
    // each at most once.
    const char* const order[] = {"SAIFVERSION", "DIRECTION", "DESIGN", "DATE", "VENDOR",
                                 "PROGRAM_NAME", "VERSION", "DIVIDER", "TIMESCALE", "DURATION"};
    size_t next = 0;
    bool sawDuration = false;
    for (;;) {
      skipSpace();
      if (peek() == ')') break;
      const size_t save = position_;
      if (!expect('(')) return fail(error);
      std::string word;
      if (!identifier(word)) return fail(error);
      if (word == "INSTANCE") {
        position_ = save;
        break;
      }
      size_t k = next;
      while (k < std::size(order) && word != order[k]) ++k;
      if (k == std::size(order)) return fail(error, "unknown or repeated header entry " + word);
      if (next == 0 && k != 0) return fail(error, "SAIFVERSION must come first");
      next = k + 1;
      std::string value;
      if (word == "DIVIDER") {
        skipSpace();
        if (peek() != '/' && peek() != '.') return fail(error, "a divider is / or .");
        ++position_;
      } else if (word == "TIMESCALE") {
        std::string unit;
        int64_t number = 0;
        if (!integer(number) || (number != 1 && number != 10 && number != 100) || !identifier(unit) ||
            (unit != "fs" && unit != "ps" && unit != "ns" && unit != "us" && unit != "ms" &&
             unit != "s")) {
          return fail(error, "a timescale is 1, 10 or 100 and a unit");
        }
      } else if (word == "DURATION") {
        if (!integer(duration)) return fail(error);
        sawDuration = true;
      } else if (word == "DESIGN") {
        skipSpace();
        if (peek() == '"' && !string(value)) return fail(error);
      } else {
        if (!string(value)) return fail(error);
        if (word == "SAIFVERSION" && value != "2.0") return fail(error, "not SAIF 2.0");
        if (word == "DIRECTION" && value != "backward" && value != "forward") {
          return fail(error, "a direction is backward or forward");
        }
      }
      if (!expect(')')) return fail(error);
    }
    if (!sawDuration) return fail(error, "no DURATION");
    for (;;) {
      skipSpace();
      if (peek() == ')') break;
      if (!instance(nets)) return fail(error);
    }
    if (!expect(')')) return fail(error);
    skipSpace();
    if (position_ != text_.size()) return fail(error, "text after the file's end");
    return true;
  }

 private:
  bool instance(std::map<std::string, Counts>& nets) {
    std::string word, name;
    if (!expect('(') || !keyword("INSTANCE")) return false;
    skipSpace();
    if (peek() == '"' && !string(name)) return false;  // the cell's name
    if (!identifier(name)) return false;
    for (;;) {
      skipSpace();
      if (peek() == ')') return expect(')');
      const size_t save = position_;
      if (!expect('(') || !identifier(word)) return false;
      position_ = save;
      if (word == "INSTANCE") {
        if (!instance(nets)) return false;
      } else if (word == "NET" || word == "PORT") {
        if (!expect('(') || !keyword(word)) return false;
        for (;;) {
          skipSpace();
          if (peek() == ')') break;
          std::string net;
          Counts counts;
          if (!expect('(') || !identifier(net) || !pairs(counts)) return false;
          if (word == "NET" && !nets.emplace(unescape(net), counts).second) {
            message_ = "the net " + net + " twice";
            return false;
          }
        }
        if (!expect(')')) return false;
      } else {
        message_ = "unexpected " + word + " in an instance";
        return false;
      }
    }
  }

  // The pairs of a net up to its closing parenthesis.
  bool pairs(Counts& counts) {
    for (;;) {
      skipSpace();
      if (peek() == ')') return expect(')');
      std::string key;
      int64_t value = 0;
      if (!expect('(') || !identifier(key) || !integer(value) || !expect(')')) return false;
      if (key == "T0") counts.t0 = value;
      else if (key == "T1") counts.t1 = value;
      else if (key == "TX") counts.tx = value;
      else if (key == "TC") counts.tc = value;
      else if (key == "IG") counts.ig = value;
      else if (key != "TZ" && key != "TB" && key != "TG" && key != "IK") {
        message_ = "unknown pair " + key;
        return false;
      }
    }
  }

  static std::string unescape(const std::string& identifier) {
    std::string out;
    for (size_t i = 0; i < identifier.size(); ++i) {
      if (identifier[i] == '\\' && i + 1 < identifier.size()) ++i;
      out += identifier[i];
    }
    return unescapeHex(out);
  }

  char peek() const { return position_ < text_.size() ? text_[position_] : '\0'; }
  void skipSpace() {
    while (position_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[position_]))) {
      ++position_;
    }
  }
  bool expect(char c) {
    skipSpace();
    if (peek() != c) {
      message_ = std::string("expected '") + c + "'";
      return false;
    }
    ++position_;
    return true;
  }
  bool keyword(const std::string& word) {
    std::string found;
    if (!identifier(found) || found != word) {
      message_ = "expected " + word;
      return false;
    }
    return true;
  }
  // Letters, digits, '_', and any printable character after a backslash.
  bool identifier(std::string& out) {
    skipSpace();
    out.clear();
    while (position_ < text_.size()) {
      const char c = text_[position_];
      if (c == '\\' && position_ + 1 < text_.size() && text_[position_ + 1] > ' ' &&
          text_[position_ + 1] < 0x7f) {
        out += text_.substr(position_, 2);
        position_ += 2;
      } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
        out += c;
        ++position_;
      } else {
        break;
      }
    }
    if (out.empty()) message_ = "expected an identifier";
    return !out.empty();
  }
  bool integer(int64_t& value) {
    skipSpace();
    const size_t start = position_;
    while (position_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[position_]))) {
      ++position_;
    }
    if (start == position_ || position_ - start > 18) {
      message_ = "expected a whole number";
      return false;
    }
    value = std::stoll(text_.substr(start, position_ - start));
    return true;
  }
  // A quoted string of printable characters, '"' and '\' escaped.
  bool string(std::string& out) {
    if (!expect('"')) return false;
    out.clear();
    while (position_ < text_.size() && text_[position_] != '"') {
      char c = text_[position_++];
      if (c < ' ' || c > '~') {
        message_ = "a control byte in a string";
        return false;
      }
      if (c == '\\' && position_ < text_.size()) c = text_[position_++];
      out += c;
    }
    return expect('"');
  }
  bool fail(std::string& error, const std::string& why = "") {
    if (!why.empty()) message_ = why;
    error = message_ + " at byte " + std::to_string(position_);
    return false;
  }

  const std::string& text_;
  size_t position_ = 0;
  std::string message_ = "malformed";
};

// The counts of one signal from its entries in the dump, up to `end`.
Counts countChanges(const std::vector<VcdChange>& entries, int64_t end) {
  Counts counts;
  if (entries.empty()) return counts;
  int64_t since = entries[0].time;
  char value = entries[0].value;
  const auto hold = [&](int64_t until) {
    (value == '0' ? counts.t0 : value == '1' ? counts.t1 : counts.tx) += until - since;
    since = until;
  };
  for (size_t i = 1; i < entries.size();) {
    const int64_t time = entries[i].time;
    hold(time);
    char lastBefore = 0, lastValue = 0;
    int changes = 0;
    for (; i < entries.size() && entries[i].time == time; ++i) {
      if (entries[i].value == value) continue;
      ++changes;
      lastBefore = value;
      lastValue = entries[i].value;
      value = entries[i].value;
    }
    if (changes > 0) {
      counts.ig += changes - 1;
      const auto binary = [](char c) { return c == '0' || c == '1'; };
      counts.tc += binary(lastBefore) && binary(lastValue);
    }
  }
  hold(end);
  return counts;
}

bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  out = text.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: saif_check RUN.vcd RUN.saif\n";
    return 2;
  }
  std::string vcdText, saifText, error;
  VcdFile vcd;
  if (!readFile(argv[1], vcdText) || !parseVcd(vcdText, vcd, error)) {
    std::cerr << "saif_check: " << argv[1] << ": cannot read it " << error << "\n";
    return 2;
  }
  std::map<std::string, Counts> nets;
  int64_t duration = -1;
  if (!readFile(argv[2], saifText) || !SaifParser(saifText).parse(nets, duration, error)) {
    std::cerr << "saif_check: " << argv[2] << ": " << error << "\n";
    return 2;
  }
  int differences = 0;
  const auto report = [&](const std::string& line) {
    if (++differences <= 20) std::cout << line << "\n";
  };
  int64_t start = vcd.lastTime;
  for (const auto& [code, entries] : vcd.changes) {
    if (!entries.empty()) start = std::min(start, entries.front().time);
  }
  if (duration != vcd.lastTime - start) {
    report("DURATION " + std::to_string(duration) + ", the dump runs from " +
           std::to_string(start) + " to " + std::to_string(vcd.lastTime));
  }
  size_t compared = 0;
  for (const VcdSignal& signal : vcd.signals) {
    const std::string name = vcdName(signal.name);
    const auto net = nets.find(name);
    if (net == nets.end()) {
      report(name + ": not in the SAIF");
      continue;
    }
    const auto entries = vcd.changes.find(signal.code);
    const Counts expected = entries == vcd.changes.end()
                                ? Counts{}
                                : countChanges(entries->second, vcd.lastTime);
    if (!(expected == net->second)) {
      report(name + ": the SAIF has " + text(net->second) + ", the dump " + text(expected));
    }
    ++compared;
  }
  if (nets.size() != compared) report("the SAIF has nets the dump has not");
  std::cout << compared << " nets compared with the dump: "
            << (differences == 0 ? "all agree" : std::to_string(differences) + " differ") << "\n";
  return differences == 0 ? 0 : 1;
}
