/*
 * Reads the text of a value change dump and answers which value a signal or vector holds at the
 * end of a time unit. parseVcd walks the tokens once, taking declarations and value changes in the
 * same loop, and files each change under its identifier code. Time stamps may not go back, so
 * every list is in time order, which the binary searches of valueAt and vectorAt depend on. When
 * parsing fails, the result may be partly filled.
 */
#include "tests/support/vcd_reader.h"

#include <algorithm>
#include <charconv>

namespace {

// Hands out views into the text without copying, so the text must outlive the tokens.
class Tokens {
 public:
  explicit Tokens(std::string_view text) : text_(text) {}
  bool next(std::string_view& token) {
    while (position_ < text_.size() && isSpace(text_[position_])) ++position_;
    if (position_ == text_.size()) return false;
    const size_t start = position_;
    while (position_ < text_.size() && !isSpace(text_[position_])) ++position_;
    // A token is never empty, which lets parseVcd look at its first character unchecked.
    token = text_.substr(start, position_ - start);
    return true;
  }

 private:
  static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  std::string_view text_;
  size_t position_ = 0;
};

// Folds case and maps whatever is not 0, 1 or z to x, so dumps that write X and x compare as
// equal.
char normalised(char value) {
  switch (value) {
    case '0': case '1': return value;
    case 'z': case 'Z': return 'z';
    default: return 'x';
  }
}

}  // namespace

char VcdFile::valueAt(const std::string& code, int64_t time) const {
  const auto it = changes.find(code);
  if (it == changes.end()) return 'x';
  const std::vector<VcdChange>& list = it->second;
  // Finds the first change later than the time; the one before it holds. With changes at 0, 5 and
  // 5, time 5 gives the last of them, the value at the end of the unit. Before the first change
  // the value is x.
  const auto after = std::upper_bound(list.begin(), list.end(), time,
                                      [](int64_t t, const VcdChange& c) { return t < c.time; });
  return after == list.begin() ? 'x' : (after - 1)->value;
}

std::string VcdFile::vectorAt(const std::string& code, size_t width, int64_t time) const {
  const auto it = vectorChanges.find(code);
  if (it == vectorChanges.end()) return std::string(width, 'x');
  const std::vector<VcdVectorChange>& list = it->second;
  const auto after = std::upper_bound(list.begin(), list.end(), time,
                                      [](int64_t t, const VcdVectorChange& c) { return t < c.time; });
  return after == list.begin() ? std::string(width, 'x') : (after - 1)->value;
}

bool parseVcd(std::string_view text, VcdFile& file, std::string& error) {
  Tokens tokens(text);
  std::string_view token;
  std::vector<std::string> scopes;
  std::map<std::string, size_t> widths;  // of the vector variables, by code
  int64_t now = 0;
  // Joins the tokens up to $end with single spaces, so a timescale split over lines reads as "1
  // ns". It overwrites the shared token and sets the error itself.
  auto skipToEnd = [&](std::string& collected) {
    while (tokens.next(token)) {
      if (token == "$end") return true;
      if (!collected.empty()) collected += ' ';
      collected += token;
    }
    error = "a section has no $end";
    return false;
  };
  while (tokens.next(token)) {
    if (token == "$scope") {
      std::string_view kind, name, end;
      if (!tokens.next(kind) || !tokens.next(name) || !tokens.next(end) || end != "$end") {
        error = "malformed $scope";
        return false;
      }
      scopes.emplace_back(name);
    } else if (token == "$upscope") {
      std::string ignored;
      if (!skipToEnd(ignored)) return false;
      if (scopes.empty()) {
        error = "$upscope without $scope";
        return false;
      }
      scopes.pop_back();
    } else if (token == "$var") {
      std::string_view type, size, code, name;
      if (!tokens.next(type) || !tokens.next(size) || !tokens.next(code) || !tokens.next(name)) {
        error = "malformed $var";
        return false;
      }
      std::string rest;
      if (!skipToEnd(rest)) return false;
      std::string scope;
      for (const std::string& s : scopes) scope += (scope.empty() ? "" : ".") + s;
      size_t width = 0;
      const auto result = std::from_chars(size.data(), size.data() + size.size(), width);
      // The number must fill the whole token, so 8x is refused, as is a width of 0.
      if (result.ec != std::errc() || result.ptr != size.data() + size.size() || width == 0) {
        error = "bad $var size " + std::string(size);
        return false;
      }
      // A 1-bit variable with a range such as [0:0] is a vector of one bit.
      if (width == 1 && rest.find(':') == std::string::npos) {
        file.signals.push_back({scope, std::string(name), std::string(code)});
      } else if (type != "real") {
        file.vectors.push_back({scope, std::string(name), rest, std::string(code), width});
        // Only codes listed here have their vector values stored below; real variables are left
        // out.
        widths[std::string(code)] = width;
      }
    } else if (token == "$timescale") {
      if (!skipToEnd(file.timescale)) return false;
    } else if (token == "$dumpvars" || token == "$dumpall" || token == "$dumpon" ||
               token == "$dumpoff" || token == "$end") {
      // Value changes follow as usual; their closing $end is skipped here.
    } else if (token[0] == '$') {
      std::string ignored;
      if (!skipToEnd(ignored)) return false;
    } else if (token[0] == '#') {
      int64_t time = 0;
      const auto result = std::from_chars(token.data() + 1, token.data() + token.size(), time);
      // An equal time is accepted, a smaller one is not, which keeps the change lists sorted.
      if (result.ec != std::errc() || result.ptr != token.data() + token.size() || time < now) {
        error = "bad time stamp " + std::string(token);
        return false;
      }
      now = file.lastTime = time;
    } else if (token[0] == 'b' || token[0] == 'B' || token[0] == 'r' || token[0] == 'R') {
      std::string_view code;
      if (!tokens.next(code)) {
        error = "a vector value without its code";
        return false;
      }
      const auto width = widths.find(std::string(code));
      // The code has been consumed either way, so a value that is not stored does not upset the
      // tokens after it.
      if ((token[0] == 'b' || token[0] == 'B') && width != widths.end()) {
        std::string bits;
        for (const char c : token.substr(1)) bits += normalised(c);
        // Refusing values that are too long also keeps the subtraction below from wrapping.
        if (bits.empty() || bits.size() > width->second) {
          error = "bad vector value " + std::string(token);
          return false;
        }
        // Dumps may drop leading digits. A leading 1 is extended with 0, others with themselves:
        // at width 4, b1 becomes 0001 and bx becomes xxxx.
        const char fill = bits[0] == '1' ? '0' : bits[0];
        bits.insert(0, width->second - bits.size(), fill);
        file.vectorChanges[std::string(code)].push_back({now, std::move(bits)});
      }
    } else if (token.size() >= 2) {
      // The value and the code share one token: 1! sets code ! to 1.
      file.changes[std::string(token.substr(1))].push_back({now, normalised(token[0])});
    } else {
      error = "bad value change " + std::string(token);
      return false;
    }
  }
  return true;
}
