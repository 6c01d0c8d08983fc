#include "reading/scanner.h"

#include <algorithm>
#include <limits>

namespace {

using scanner_detail::isSpace;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a sign and the digits after it from text[i...]. Returns the index
// after the digits and sets `digits` when there was at least one. Magnitudes
// beyond 2^40 are held there, far past the 32-bit range.
size_t readSignedDigits(std::string_view text, size_t i, bool& digits, int64_t& value) {
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  constexpr int64_t kCap = int64_t{1} << 40;
  digits = false;
  value = 0;
  while (i < text.size() && isDigit(text[i])) {
    digits = true;
    if (value < kCap) value = value * 10 + (text[i] - '0');
    ++i;
  }
  if (value > kCap) value = kCap;
  if (negative) value = -value;
  return i;
}

}  // namespace

bool fitsInt32(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() &&
         value <= std::numeric_limits<int32_t>::max();
}

bool Scanner::character(char& result) {
  if (!skipSpace()) return false;
  result = text_[position_];
  lastItem_ = text_.substr(position_, 1);
  ++position_;
  return true;
}

int64_t Scanner::linesUpTo(size_t position) const {
  const char* const begin = text_.data() + position_;
  return static_cast<int64_t>(std::count(begin, text_.data() + position, '\n'));
}

Scanner::Number Scanner::integerSlowly(int32_t& result) {
  const size_t start = position_;
  bool digits = false;
  int64_t value = 0;
  const size_t end = readSignedDigits(text_, start, digits, value);
  if (!digits || !fitsInt32(value)) {
    // The stream fails here and reads nothing more; keep the whole run for
    // the message.
    lastItem_ = takeRun();
    return digits ? Number::OutOfRange : Number::NotInteger;
  }
  position_ = end;
  lastItem_ = text_.substr(start, end - start);
  if (position_ == text_.size()) reachedEnd_ = true;
  result = static_cast<int32_t>(value);
  return Number::Ok;
}

int64_t leadingInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isSpace(text[i])) ++i;
  bool digits = false;
  int64_t value = 0;
  readSignedDigits(text, i, digits, value);
  return value;
}

std::string_view withoutByteOrderMark(std::string_view text) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  return text.substr(0, kMark.size()) == kMark ? text.substr(kMark.size()) : text;
}
