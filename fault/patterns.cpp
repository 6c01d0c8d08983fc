// Test patterns: random ones, pattern files and gatesim stimuli.

#include "fault/patterns.h"

#include <algorithm>
#include <ostream>
#include <sstream>

#include "fault/line_tokens.h"
#include "netlist/netlist.h"
#include "netlist/text.h"
#include "reading/stimulus_reader.h"

namespace {

// The kth number of splitmix64 from `seed`, as SeededRandom(seed) gives it
// after k calls.
uint64_t splitmix(uint64_t seed, uint64_t k) {
  uint64_t z = seed + (k + 1) * 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

bool isValue(char c) { return c == '0' || c == '1' || c == 'x' || c == 'X'; }

}  // namespace

PatternSet PatternSet::random(size_t width, uint64_t seed, uint64_t count) {
  PatternSet set;
  set.width_ = width;
  set.count_ = count;
  set.isRandom_ = true;
  set.seed_ = seed;
  return set;
}

void PatternSet::append(std::string_view values, std::string_view responses, int64_t line) {
  const uint64_t g = count_ / 64;
  const uint64_t bit = uint64_t{1} << (count_ % 64);
  if (count_ % 64 == 0) {
    ones_.resize(ones_.size() + width_, 0);
    zeros_.resize(zeros_.size() + width_, 0);
    expectOnes_.resize(expectOnes_.size() + outputWidth_, 0);
    expectZeros_.resize(expectZeros_.size() + outputWidth_, 0);
  }
  for (size_t i = 0; i < width_; ++i) {
    if (values[i] == '1') ones_[g * width_ + i] |= bit;
    else if (values[i] == '0') zeros_[g * width_ + i] |= bit;
    else unknown_ = true;
  }
  if (!responses.empty()) {
    responses_ = true;
    for (size_t o = 0; o < outputWidth_; ++o) {
      if (responses[o] == '1') expectOnes_[g * outputWidth_ + o] |= bit;
      else if (responses[o] == '0') expectZeros_[g * outputWidth_ + o] |= bit;
    }
  }
  lines_.push_back(line);
  ++count_;
}

void PatternSet::group(uint64_t g, size_t i, uint64_t& ones, uint64_t& zeros) const {
  const uint64_t left = count_ - g * 64;
  const uint64_t valid = left >= 64 ? ~uint64_t{0} : (uint64_t{1} << left) - 1;
  if (isRandom_) {
    ones = splitmix(seed_, g * width_ + i) & valid;
    zeros = ~ones & valid;
    return;
  }
  ones = ones_[g * width_ + i];
  zeros = zeros_[g * width_ + i];
}

uint8_t PatternSet::value(uint64_t p, size_t i) const {
  uint64_t ones = 0;
  uint64_t zeros = 0;
  group(p / 64, i, ones, zeros);
  const uint64_t bit = uint64_t{1} << (p % 64);
  return (ones & bit) ? 1 : (zeros & bit) ? 0 : 2;
}

uint8_t PatternSet::response(uint64_t p, size_t o) const {
  if (!responses_) return 2;
  const uint64_t bit = uint64_t{1} << (p % 64);
  const size_t at = p / 64 * outputWidth_ + o;
  return (expectOnes_[at] & bit) ? 1 : (expectZeros_[at] & bit) ? 0 : 2;
}

namespace {

// The names of the first few inputs, for a message about the width.
std::string someNames(std::span<const std::string> names) {
  std::string text;
  for (size_t i = 0; i < names.size() && i < 4; ++i) {
    text += i == 0 ? "" : ", ";
    appendPrintable(text, names[i]);
  }
  if (names.size() > 4) text += ", ...";
  return text;
}

}  // namespace

bool parsePatterns(std::string_view text, std::string_view fileName,
                   std::span<const std::string> inputNames, size_t outputs, PatternSet& patterns,
                   std::ostream& err) {
  const size_t width = inputNames.size();
  int64_t lineNumber = 0;
  size_t position = 0;
  bool header = false;  // a '*' header came before any pattern
  std::string values;
  std::string responses;
  const auto fail = [&](std::string_view what, std::string_view token) {
    err << fileName << ':' << lineNumber << ": error: " << what << " '" << printable(token)
        << "'\n";
    return false;
  };
  std::vector<std::string_view> tokens;
  while (nextLineTokens(text, position, tokens)) {
    ++lineNumber;
    if (tokens.empty() || tokens[0][0] == '#') continue;
    if (patterns.count() == 0 && tokens[0][0] == '*') {
      header = true;
      continue;
    }
    // A pattern's number: digits and a colon, alone or before the values.
    bool numbered = false;
    const size_t colon = tokens[0].find(':');
    if (colon != std::string_view::npos && colon > 0 &&
        std::all_of(tokens[0].begin(), tokens[0].begin() + static_cast<std::ptrdiff_t>(colon),
                    [](char c) { return c >= '0' && c <= '9'; })) {
      numbered = true;
      if (colon + 1 == tokens[0].size()) {
        tokens.erase(tokens.begin());
      } else {
        tokens[0].remove_prefix(colon + 1);
      }
    }
    if (header && patterns.count() == 0 && !numbered) continue;
    if (tokens.empty()) return fail("a numbered pattern without values after", std::to_string(lineNumber));
    if (tokens.size() > 2) return fail("a pattern is its inputs and its responses; extra text", tokens[2]);
    for (size_t t = 0; t < tokens.size(); ++t) {
      const auto bad = std::find_if_not(tokens[t].begin(), tokens[t].end(), isValue);
      if (bad != tokens[t].end()) {
        return fail("a pattern holds 0, 1 and x only, not", std::string_view(&*bad, 1));
      }
    }
    if (tokens[0].size() != width) {
      err << fileName << ':' << lineNumber << ": error: the pattern '" << printable(tokens[0])
          << "' has " << tokens[0].size() << " values; the circuit has " << width
          << " pattern inputs (" << someNames(inputNames) << ")\n";
      return false;
    }
    if (tokens.size() == 2 && tokens[1].size() != outputs) {
      err << fileName << ':' << lineNumber << ": error: the responses '" << printable(tokens[1])
          << "' have " << tokens[1].size() << " values; the circuit has " << outputs
          << " outputs\n";
      return false;
    }
    values.assign(tokens[0]);
    responses.assign(tokens.size() == 2 ? tokens[1] : std::string_view());
    for (char& c : values) c = c == 'X' ? 'x' : c;
    for (char& c : responses) c = c == 'X' ? 'x' : c;
    patterns.append(values, responses, lineNumber);
  }
  if (patterns.count() == 0) {
    err << fileName << ": error: the file holds no pattern\n";
    return false;
  }
  return true;
}

bool parseStimulusPatterns(std::string_view text, std::string_view fileName,
                           std::span<const std::string> inputNames, int32_t until,
                           PatternSet& patterns, std::ostream& err) {
  // The stimulus reader reads names of a netlist: one of the pattern inputs,
  // wire i for input i.
  Netlist names;
  for (size_t i = 0; i < inputNames.size(); ++i) {
    names.ensureWire(static_cast<int32_t>(i), inputNames[i]);
    names.setInput(inputNames[i], static_cast<int32_t>(i));
  }
  names.finish();
  Stimulus stimulus;
  std::vector<StimulusItem> items;
  std::ostringstream messages;
  if (!parseStimulus(text, fileName, names, stimulus, messages, &items)) {
    err << messages.str();
    return false;
  }
  std::string unknown;
  size_t unknownCount = 0;
  for (const StimulusItem& item : items) {
    if (item.kind == StimulusItem::Kind::Record && item.wire < 0) {
      if (unknownCount++ == 0) unknown = printableString(item.text);
    }
  }
  if (unknownCount > 0) {
    err << fileName << ": warning: " << unknownCount << " record"
        << (unknownCount == 1 ? "" : "s") << " for names that are no pattern input ('"
        << unknown << "' first) left aside\n";
  }
  std::stable_sort(stimulus.begin(), stimulus.end(),
                   [](const StimulusEvent& a, const StimulusEvent& b) { return a.time < b.time; });
  std::string values(inputNames.size(), 'x');
  size_t next = 0;
  for (int32_t time = 0; time <= until; ++time) {
    for (; next < stimulus.size() && stimulus[next].time <= time; ++next) {
      const LogicValue value = stimulus[next].value;
      values[static_cast<size_t>(stimulus[next].wire)] = value == LOW ? '0' : value == HIGH ? '1' : 'x';
    }
    patterns.append(values, {}, 0);
  }
  return true;
}
