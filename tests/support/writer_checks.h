#ifndef GATESIM_TESTS_SUPPORT_WRITER_CHECKS_H
#define GATESIM_TESTS_SUPPORT_WRITER_CHECKS_H

// Lexical checks of what the writers produce, for the tests and the fuzz
// harnesses: that nothing taken from a name reaches the output outside an
// escaped identifier, a string or a comment.

#include <string>
#include <string_view>
#include <vector>

namespace writer_checks {

inline bool printableLine(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return c == '\n' || (byte >= 0x20 && byte < 0x7f);
}

inline bool identifierByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$';
}

// What a Verilog text holds outside its comments, strings and escaped
// identifiers: the system tasks it calls, the modules it declares (their
// names as written), its compiler directives. `problem` tells the first
// lexical fault: a byte that is no printable ASCII, a string or comment
// left open, a line feed in a string.
struct VerilogScan {
  std::vector<std::string> systemTasks;
  std::vector<std::string> modules;
  std::vector<std::string> directives;
  size_t endmodules = 0;
  std::string problem;
};

inline VerilogScan scanVerilog(std::string_view text) {
  VerilogScan scan;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!printableLine(text[i])) {
      scan.problem = "byte " + std::to_string(static_cast<unsigned char>(text[i])) + " at offset " +
                     std::to_string(i);
      return scan;
    }
  }
  bool wantModuleName = false;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\n') {
      ++i;
    } else if (text.substr(i, 2) == "//") {
      const size_t end = text.find('\n', i);
      i = end == std::string_view::npos ? text.size() : end;
    } else if (text.substr(i, 2) == "/*") {
      const size_t end = text.find("*/", i + 2);
      if (end == std::string_view::npos) {
        scan.problem = "a comment left open";
        return scan;
      }
      i = end + 2;
    } else if (c == '"') {
      size_t j = i + 1;
      while (j < text.size() && text[j] != '"' && text[j] != '\n') j += text[j] == '\\' ? 2 : 1;
      if (j >= text.size() || text[j] != '"') {
        scan.problem = "a string left open at offset " + std::to_string(i);
        return scan;
      }
      i = j + 1;
    } else if (c == '\\') {
      size_t j = i + 1;
      while (j < text.size() && text[j] != ' ' && text[j] != '\n') ++j;
      if (wantModuleName) scan.modules.emplace_back(text.substr(i, j - i));
      wantModuleName = false;
      i = j;
    } else if (c == '`' || c == '$' || identifierByte(c)) {
      size_t j = i + 1;
      while (j < text.size() && identifierByte(text[j])) ++j;
      const std::string_view word = text.substr(i, j - i);
      if (c == '`') {
        scan.directives.emplace_back(word);
      } else if (c == '$') {
        scan.systemTasks.emplace_back(word);
      } else if (wantModuleName) {
        scan.modules.emplace_back(word);
      }
      wantModuleName = word == "module";
      if (word == "endmodule") ++scan.endmodules;
      i = j;
    } else {
      wantModuleName = false;
      ++i;
    }
  }
  return scan;
}

// The faults of a value change dump's header, up to $enddefinitions: a byte
// that is no printable ASCII, a $var that is not "$var wire 1 CODE REF
// $end", a $scope that is not "$scope module REF $end", a '$' word inside
// $date, $version or $comment, a reference that is neither a plain name nor
// one backslash-escaped. Empty when there is none.
inline std::string vcdHeaderProblem(std::string_view text) {
  std::vector<std::string_view> words;
  bool ended = false;
  for (size_t i = 0, end = text.size(); i < end && !ended;) {
    if (!printableLine(text[i]) && text[i] != '\t') {
      return "byte " + std::to_string(static_cast<unsigned char>(text[i])) + " in the header";
    }
    if (text[i] == ' ' || text[i] == '\n' || text[i] == '\t') {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < end && text[j] != ' ' && text[j] != '\n' && text[j] != '\t') ++j;
    words.push_back(text.substr(i, j - i));
    ended = words.back() == "$enddefinitions";
    i = j;
  }
  if (!ended) return "no $enddefinitions";
  words.pop_back();
  auto goodReference = [](std::string_view reference) {
    if (reference.empty()) return false;
    if (reference[0] == '\\') return reference.size() > 1;
    if (reference[0] >= '0' && reference[0] <= '9') return false;
    for (char c : reference) {
      if (!identifierByte(c)) return false;
    }
    return reference[0] != '$';
  };
  for (size_t i = 0; i < words.size();) {
    const std::string_view word = words[i];
    size_t close = i + 1;
    while (close < words.size() && words[close] != "$end") ++close;
    if (close == words.size()) return "\"" + std::string(word) + "\" is never closed";
    const std::vector<std::string_view> body(words.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                             words.begin() + static_cast<std::ptrdiff_t>(close));
    if (word == "$date" || word == "$version" || word == "$comment" || word == "$timescale") {
      for (std::string_view part : body) {
        if (part.find('$') != std::string_view::npos) return "a '$' inside " + std::string(word);
      }
    } else if (word == "$scope") {
      if (body.size() != 2 || body[0] != "module" || !goodReference(body[1])) return "a bad $scope";
    } else if (word == "$var") {
      // A wire of one bit, or a bus: its width and the range [WIDTH-1:0].
      const bool bit = body.size() == 4 && body[1] == "1";
      const bool bus = body.size() == 5 && !body[1].empty() && body[1][0] != '0' &&
                       body[1].find_first_not_of("0123456789") == std::string_view::npos &&
                       body[1].size() < 10 &&
                       body[4] == "[" + std::to_string(std::stol(std::string(body[1])) - 1) + ":0]";
      if ((!bit && !bus) || body[0] != "wire" || !goodReference(body[3])) return "a bad $var";
    } else if (word != "$upscope" || !body.empty()) {
      return "an unexpected \"" + std::string(word) + "\"";
    }
    i = close + 1;
  }
  return {};
}

}  // namespace writer_checks

#endif  // GATESIM_TESTS_SUPPORT_WRITER_CHECKS_H
