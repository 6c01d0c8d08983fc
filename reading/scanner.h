#ifndef GATESIM_READING_SCANNER_H
#define GATESIM_READING_SCANNER_H

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <string_view>

namespace scanner_detail {
inline constexpr std::array<bool, 256> kSpace = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : {' ', '\t', '\n', '\r', '\v', '\f'}) table[c] = true;
  return table;
}();
inline bool isSpace(char c) { return kSpace[static_cast<unsigned char>(c)]; }

// The eight bytes at `p` as digit values: the byte of a digit holds 0 to 9,
// every other byte something else (XOR with '0' keeps exactly the digits
// below 10). The first byte is the lowest.
inline uint64_t bytesAt(const char* p) {
  uint64_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
  return bytes;
}
inline uint64_t digitBytes(const char* p) { return bytesAt(p) ^ 0x3030303030303030; }

// The number of bytes above blank (0x20) at the start of the eight bytes at
// `p`, 8 when all are.
inline int leadingAboveBlank(const char* p) {
  const uint64_t b = bytesAt(p);
  // A byte's top bit is set when it is 0x21 or more.
  const uint64_t above = (((b & 0x7F7F7F7F7F7F7F7F) + 0x5F5F5F5F5F5F5F5F) | b) & 0x8080808080808080;
  const uint64_t notAbove = ~above & 0x8080808080808080;
  return notAbove == 0 ? 8 : std::countr_zero(notAbove) / 8;
}

// The `length` bytes at `p` (1 to 8 of them, eight bytes readable), the
// first one lowest, zeros above the last.
inline uint64_t wordAt(const char* p, int length) {
  const uint64_t b = bytesAt(p);
  return length == 8 ? b : b & ((uint64_t{1} << (8 * length)) - 1);
}

// The number of digits at the start of the eight bytes at `p`, 8 when all
// are digits.
inline int leadingDigits(const char* p) {
  const uint64_t d = digitBytes(p);
  // A byte's top bit is set when it is 10 or more.
  const uint64_t notDigit =
      (((d & 0x7F7F7F7F7F7F7F7F) + 0x7676767676767676) | d) & 0x8080808080808080;
  return notDigit == 0 ? 8 : std::countr_zero(notDigit) / 8;
}

// The value of the `count` digits at `p` (0 to 7 of them, eight bytes
// readable): the digits are moved to the top of a word, behind zeros, and
// combined in pairs, then fours, then eight.
inline int32_t digitsValue(const char* p, int count) {
  if (count == 0) return 0;
  uint64_t d = digitBytes(p) << (8 * (8 - count));
  d = d * 10 + (d >> 8);
  d = (((d & 0x000000FF000000FF) * (100 + (uint64_t{1000000} << 32))) +
       (((d >> 16) & 0x000000FF000000FF) * (1 + (uint64_t{10000} << 32)))) >>
      32;
  return static_cast<int32_t>(d);
}
}  // namespace scanner_detail

// Reads white-space separated items from a text in memory the way formatted
// stream extraction does, and knows the line of each item for messages.
// White space is blank, tab, line feed, carriage return, vertical tab and
// form feed; only line feeds count as line breaks.
class Scanner {
 public:
  enum class Number { Ok, Missing, NotInteger, OutOfRange };

  explicit Scanner(std::string_view text) : text_(text) {}

  // Skips white space and takes the next run of other bytes. Returns false,
  // taking nothing, when only white space is left.
  bool token(std::string_view& result) {
    if (!skipSpace()) return false;
    result = lastItem_ = takeRun();
    if (position_ == text_.size()) reachedEnd_ = true;
    return true;
  }

  // Skips white space and takes one byte. Returns false at the end.
  bool character(char& result);

  // Skips white space and takes an optional sign and the decimal digits
  // after it; the first other byte stays for the next item, so "12x" gives
  // 12 and leaves "x". Missing when only white space is left, NotInteger
  // when no digit follows, OutOfRange when the number does not fit in 32
  // bits. After a failure `lastItem` is the whole white-space separated run
  // that starts there.
  Number integer(int32_t& result) {
    if (!skipSpace()) return Number::Missing;
    // The usual case, up to nine digits and no sign, here; the rest apart.
    const char* const p = text_.data();
    const size_t n = text_.size();
    const size_t start = position_;
    const size_t limit = n - start < 9 ? n : start + 9;
    size_t i = start;
    int32_t value = 0;
    for (unsigned digit; i < limit && (digit = static_cast<unsigned char>(p[i]) - '0') < 10; ++i) {
      value = value * 10 + static_cast<int32_t>(digit);
    }
    if (i == start || (i < n && static_cast<unsigned>(static_cast<unsigned char>(p[i]) - '0') < 10)) {
      return integerSlowly(result);
    }
    position_ = i;
    lastItem_ = std::string_view(p + start, i - start);
    if (i == n) reachedEnd_ = true;
    result = value;
    return Number::Ok;
  }

  // The common case of `count` items in a row, each a run of at most nine
  // digits followed by white space or the end (no sign, no letters): reads
  // them into `values`, each at most its `limits` entry, and returns true.
  // Otherwise returns false and takes nothing, so that the caller reads the
  // items one by one as usual.
  bool plainNumbers(int32_t* values, const int32_t* limits, int count) {
    const char* const text = text_.data();
    const char* const end = text + text_.size();
    const char* p = text + position_;
    int64_t line = line_;
    int64_t itemLine = line;
    const char* item = p;
    for (int k = 0; k < count; ++k) {
      while (p < end && scanner_detail::isSpace(*p)) {
        line += *p == '\n';
        ++p;
      }
      item = p;
      itemLine = line;
      int32_t value = 0;
      int digits = end - p >= 8 ? scanner_detail::leadingDigits(p) : 8;
      if (digits < 8) {
        // Up to seven digits, read eight bytes at a time.
        value = scanner_detail::digitsValue(p, digits);
        p += digits;
      } else {
        const char* const limit = end - p < 9 ? end : p + 9;
        for (unsigned digit; p < limit && (digit = static_cast<unsigned char>(*p) - '0') < 10; ++p) {
          value = value * 10 + static_cast<int32_t>(digit);
        }
      }
      if (p == item || (p < end && !scanner_detail::isSpace(*p)) || value > limits[k]) return false;
      values[k] = value;
    }
    position_ = static_cast<size_t>(p - text);
    line_ = line;
    itemLine_ = itemLine;
    lastItem_ = std::string_view(item, static_cast<size_t>(p - item));
    if (p == end) reachedEnd_ = true;
    return true;
  }

  // The common form of a statement, well before the end of the text: a
  // keyword of one to eight bytes followed by white space, for which
  // `countOf(word, length)` (the keyword as wordAt gives it) returns a
  // number of items above zero, then that many items, each one to seven
  // digits followed by white space and at most its `limits` entry. Reads
  // the statement, its keyword into `keyword` and its line into
  // `keywordLine` and the numbers into `values`, and returns true; the
  // scanner then stands as after token() and plainNumbers(). Otherwise
  // returns false and takes nothing.
  template <class CountOf>
  bool keywordAndNumbers(CountOf countOf, int32_t* values, const int32_t* limits,
                         std::string_view& keyword, int64_t& keywordLine) {
    using scanner_detail::isSpace;
    // The statement is read only if it starts before `limit`, each of its
    // items too; every eight-byte read then ends before the end of the text.
    constexpr ptrdiff_t kWindow = 48;
    const char* const text = text_.data();
    const char* const end = text + text_.size();
    const char* p = text + position_;
    if (end - p < kWindow + 16) return false;
    const char* const limit = p + kWindow;
    int64_t line = line_;
    // Skips the rest of a run of white space.
    const auto skipSpace = [&] {
      while (isSpace(*p)) {
        line += *p == '\n';
        if (++p == limit) return false;
      }
      return true;
    };
    if (!skipSpace()) return false;
    const char* const word = p;
    const int64_t wordLine = line;
    const int length = scanner_detail::leadingAboveBlank(p);
    if (length == 0 || !isSpace(p[length])) return false;
    const int count = countOf(scanner_detail::wordAt(p, length), length);
    if (count <= 0) return false;
    p += length;
    const char* item = p;
    int64_t itemLine = line;
    for (int k = 0; k < count; ++k) {
      // At white space: the byte after the keyword or the last number.
      line += *p == '\n';
      ++p;
      if (p >= limit || !skipSpace()) return false;
      item = p;
      itemLine = line;
      const int digits = scanner_detail::leadingDigits(p);
      if (digits == 0 || digits == 8 || !isSpace(p[digits])) return false;
      const int32_t value = scanner_detail::digitsValue(p, digits);
      if (value > limits[k]) return false;
      values[k] = value;
      p += digits;
    }
    position_ = static_cast<size_t>(p - text);
    line_ = line;
    itemLine_ = itemLine;
    lastItem_ = std::string_view(item, static_cast<size_t>(p - item));
    keyword = std::string_view(word, static_cast<size_t>(length));
    keywordLine = wordLine;
    return true;
  }

  // Where the next item is looked for: the byte after the last one taken.
  size_t position() const { return position_; }
  // The line of position(), counted from where the scanner started (1, or
  // what moveTo set).
  int64_t positionLine() const { return line_; }
  // Goes on at `position` as at line `line`, as if the items before it had
  // been taken: for a scanner that starts in the middle of a text (with
  // lines counted from there), and for one that takes up where another
  // stopped. REQUIRES: position <= the text's size.
  void moveTo(size_t position, int64_t line) {
    position_ = position;
    line_ = itemLine_ = line;
    lastItem_ = {};
  }
  // The number of line feeds from position() up to `position`.
  // REQUIRES: position() <= position <= the text's size.
  int64_t linesUpTo(size_t position) const;

  // True once an item has run into the end of the text, also one that was
  // still taken because it ended exactly there.
  bool reachedEnd() const { return reachedEnd_; }

  // The line, counted from 1, on which the last item started, and its text.
  int64_t line() const { return itemLine_; }
  std::string_view lastItem() const { return lastItem_; }

 private:
  // Skips white space; false when the end is reached.
  bool skipSpace() {
    const char* const p = text_.data();
    const size_t n = text_.size();
    size_t i = position_;
    int64_t line = line_;
    while (i < n && scanner_detail::isSpace(p[i])) {
      line += p[i] == '\n';
      ++i;
    }
    line_ = line;
    position_ = i;
    itemLine_ = line_;
    if (i == n) {
      reachedEnd_ = true;
      lastItem_ = {};
      return false;
    }
    return true;
  }
  // Takes the run of non-space bytes from the current position.
  std::string_view takeRun() {
    const char* const p = text_.data();
    const size_t n = text_.size();
    const size_t start = position_;
    size_t i = start;
    while (i < n && !scanner_detail::isSpace(p[i])) ++i;
    position_ = i;
    return text_.substr(start, i - start);
  }
  // integer() for a sign, ten or more digits or no digit at all.
  Number integerSlowly(int32_t& result);

  std::string_view text_;
  size_t position_ = 0;
  int64_t line_ = 1;
  int64_t itemLine_ = 1;
  std::string_view lastItem_;
  bool reachedEnd_ = false;
};

// `text` without the UTF-8 byte-order mark that some editors write at the
// start of a file; every other byte keeps its meaning.
std::string_view withoutByteOrderMark(std::string_view text);

// Reads an integer at the start of `text` as atoi does (leading white space,
// an optional sign, then digits up to the first other byte; no digits give
// 0), but in 64 bits, with magnitudes beyond 2^40 held at 2^40, so that a
// caller can tell a value that does not fit in 32 bits.
int64_t leadingInteger(std::string_view text);

// True when `value` fits in a signed 32-bit integer.
bool fitsInt32(int64_t value);

#endif  // GATESIM_READING_SCANNER_H
