#ifndef GATESIM_FAULT_LINE_TOKENS_H
#define GATESIM_FAULT_LINE_TOKENS_H

#include <string_view>
#include <vector>

// The words of the next line of `text` from `position` (blanks, tabs and
// carriage returns between them) into `tokens`, and `position` moved past
// the line. False at the end of the text.
inline bool nextLineTokens(std::string_view text, size_t& position,
                           std::vector<std::string_view>& tokens) {
  if (position >= text.size()) return false;
  size_t end = text.find('\n', position);
  if (end == std::string_view::npos) end = text.size();
  const std::string_view line = text.substr(position, end - position);
  position = end + 1;
  tokens.clear();
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  for (size_t i = 0; i < line.size();) {
    while (i < line.size() && blank(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !blank(line[i])) ++i;
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return true;
}

#endif  // GATESIM_FAULT_LINE_TOKENS_H
