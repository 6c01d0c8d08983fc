/*
 * Checks the scanner that splits text into tokens, integers, single characters and runs of plain
 * numbers while it tracks the line and whether the end was reached. The fast reading of number
 * runs is compared with a simple byte loop on random texts; the other tests use fixed texts with
 * known results. Each read moves the scanner on, so the order of calls within a test matters, and
 * line() and reachedEnd() describe the state after the latest read.
 */
#include "reading/scanner.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// plainNumbers as a plain loop over the bytes: up to nine digits an item,
// then white space or the end, each item within its limit.
bool plainNumbersByBytes(std::string_view text, int32_t* values, const int32_t* limits, int count,
                         size_t& position, int64_t& line) {
  size_t p = 0;
  int64_t lines = 1;
  for (int k = 0; k < count; ++k) {
    while (p < text.size() && std::string_view(" \t\n\r\v\f").find(text[p]) != std::string_view::npos) {
      // Only \n counts, so \r\n is one line break and a lone \r is none.
      lines += text[p] == '\n';
      ++p;
    }
    const size_t item = p;
    int32_t value = 0;
    // Nine digits give at most 999999999, so value cannot overflow. A tenth digit is left unread
    // and makes the check below fail, as it is not white space: "2147483647" is refused even where
    // the limit is that very number.
    while (p < text.size() && p - item < 9 && text[p] >= '0' && text[p] <= '9') {
      value = value * 10 + (text[p++] - '0');
    }
    if (p == item || (p < text.size() && std::string_view(" \t\n\r\v\f").find(text[p]) == std::string_view::npos) ||
        value > limits[k]) {
      return false;
    }
    values[k] = value;
    line = lines;
  }
  position = p;
  return true;
}

// Texts of digit runs of every length from 0 to 11, at every alignment,
// with signs, the bytes next to the digits, letters, line breaks and the end of the text next to them:
// the word-at-a-time reading agrees with the byte loop on each.
TEST(Scanner, PlainNumbersAgreeWithTheByteLoop) {
  // The fixed seed gives the same texts on every run, so a failure can be repeated. Taking
  // remainders, and not a standard distribution, keeps the texts equal across libraries too.
  std::mt19937 random(7);
  const std::string pieces[] = {" ", "\n", "\t", "x", "-", ":", "/", "+", "\r\n", "\xb0", ""};
  const int32_t limits[4] = {2147483647, 16777215, 16777215, 16777215};
  for (int trial = 0; trial < 20000; ++trial) {
    std::string text;
    const int parts = 1 + static_cast<int>(random() % 6);
    for (int part = 0; part < parts; ++part) {
      // The first three pieces are white space, so each part starts separated from the one before.
      text += pieces[random() % 3];
      const int digits = static_cast<int>(random() % 12);
      for (int d = 0; d < digits; ++d) text += static_cast<char>('0' + random() % 10);
      // One part in four gets a piece from the whole list, most of which spoil the number. The
      // byte \xb0 is the digit 0 with its top bit set, which a test on several bytes at once could
      // mistake for a digit.
      if (random() % 4 == 0) text += pieces[random() % 11];
    }
    const int count = 1 + static_cast<int>(random() % 4);
    int32_t expected[4] = {-1, -1, -1, -1};
    size_t position = 0;
    int64_t line = 0;
    const bool accepted = plainNumbersByBytes(text, expected, limits, count, position, line);

    Scanner in(text);
    int32_t values[4] = {-1, -1, -1, -1};
    ASSERT_EQ(in.plainNumbers(values, limits, count), accepted) << '"' << text << "\" " << count;
    // A refused run leaves nothing to compare beyond the refusal itself.
    if (!accepted) continue;
    for (int k = 0; k < count; ++k) EXPECT_EQ(values[k], expected[k]) << '"' << text << '"';
    EXPECT_EQ(in.line(), line) << '"' << text << '"';
    // White space after the last number is not consumed, so it keeps the end from being reached.
    // This check and the one on the line come before token(), which moves the scanner.
    EXPECT_EQ(in.reachedEnd(), position == text.size()) << '"' << text << '"';
    std::string_view rest;
    // The token is a view into text, so subtracting the pointers gives its offset; -1 stands for
    // no token on both sides.
    EXPECT_EQ(in.token(rest) ? rest.data() - text.data() : -1,
              text.find_first_not_of(" \t\n\r\v\f", position) == std::string::npos
                  ? -1
                  : static_cast<std::ptrdiff_t>(text.find_first_not_of(" \t\n\r\v\f", position)))
        << '"' << text << '"';
  }
}

TEST(Scanner, TokensAcrossWhiteSpaceAndLines) {
  Scanner in(" a\tbb\r\n\v\fccc\n\n d");
  std::string_view token;
  ASSERT_TRUE(in.token(token));
  EXPECT_EQ(token, "a");
  EXPECT_EQ(in.line(), 1);
  ASSERT_TRUE(in.token(token));
  EXPECT_EQ(token, "bb");
  ASSERT_TRUE(in.token(token));
  EXPECT_EQ(token, "ccc");
  EXPECT_EQ(in.line(), 2);
  EXPECT_FALSE(in.reachedEnd());
  ASSERT_TRUE(in.token(token));
  EXPECT_EQ(token, "d");
  EXPECT_EQ(in.line(), 4);
  // The last token ended at the very end of the text.
  EXPECT_TRUE(in.reachedEnd());
  EXPECT_FALSE(in.token(token));
}

TEST(Scanner, TrailingSpaceIsNotTheEndUntilTheNextItem) {
  Scanner in("x \n");
  std::string_view token;
  ASSERT_TRUE(in.token(token));
  EXPECT_FALSE(in.reachedEnd());
  EXPECT_FALSE(in.token(token));
  EXPECT_TRUE(in.reachedEnd());
}

// An integer ends at the first byte that cannot belong to it, so "12x" yields 12 and leaves "x" as
// the next token. When reading fails, lastItem is the whole word, trailing letters included, ready
// for a message. The lowest value is written as -2147483647 - 1 because the literal 2147483648
// does not fit in a 32-bit int.
TEST(Scanner, IntegerTable) {
  const struct {
    const char* text;
    Scanner::Number status;
    int32_t value;
    const char* item;  // lastItem afterwards
    const char* next;  // the token after it, "" for none
  } cases[] = {
      {"12x y", Scanner::Number::Ok, 12, "12", "x"},
      {"  -7 y", Scanner::Number::Ok, -7, "-7", "y"},
      {"+5", Scanner::Number::Ok, 5, "+5", ""},
      {"2147483647 y", Scanner::Number::Ok, 2147483647, "2147483647", "y"},
      {"-2147483648 y", Scanner::Number::Ok, -2147483647 - 1, "-2147483648", "y"},
      {"2147483648 y", Scanner::Number::OutOfRange, 0, "2147483648", ""},
      {"99999999999999999999x", Scanner::Number::OutOfRange, 0, "99999999999999999999x", ""},
      {"abc", Scanner::Number::NotInteger, 0, "abc", ""},
      {"-x", Scanner::Number::NotInteger, 0, "-x", ""},
      {"  \n", Scanner::Number::Missing, 0, "", ""},
  };
  for (const auto& c : cases) {
    Scanner in(c.text);
    int32_t value = 0;
    EXPECT_EQ(in.integer(value), c.status) << c.text;
    EXPECT_EQ(in.lastItem(), c.item) << c.text;
    if (c.status == Scanner::Number::Ok) {
      EXPECT_EQ(value, c.value) << c.text;
      std::string_view next;
      // The return value is dropped on purpose: an empty next stands for no further token.
      in.token(next);
      EXPECT_EQ(next, c.next) << c.text;
    }
  }
}

TEST(Scanner, IntegerEndingTheTextReachesTheEnd) {
  Scanner in("42");
  int32_t value = 0;
  EXPECT_EQ(in.integer(value), Scanner::Number::Ok);
  EXPECT_TRUE(in.reachedEnd());
}

// Unlike a token or an integer that ends the text, a character read from the last byte leaves
// reachedEnd() false; only the next, failing read sets it.
TEST(Scanner, CharacterIsOneByteAndDoesNotReachTheEnd) {
  Scanner in(" 10");
  char c = 0;
  ASSERT_TRUE(in.character(c));
  EXPECT_EQ(c, '1');
  ASSERT_TRUE(in.character(c));
  EXPECT_EQ(c, '0');
  EXPECT_FALSE(in.reachedEnd());
  EXPECT_FALSE(in.character(c));
  EXPECT_TRUE(in.reachedEnd());
}

// Text without a leading number gives 0. The result is 64 bits wide, so 2147483648 comes back
// intact and fitsInt32 can refuse it, while an overlong number stops at a bound, here -2^40,
// instead of overflowing.
TEST(Scanner, LeadingIntegerAsAtoi) {
  const struct {
    const char* text;
    int64_t value;
  } cases[] = {{"3ns", 3}, {"ns", 0}, {"", 0}, {" -4", -4}, {"+8x", 8}, {"--3", 0},
               {"2147483648", 2147483648LL}, {"-99999999999999999999", -(int64_t{1} << 40)}};
  for (const auto& c : cases) EXPECT_EQ(leadingInteger(c.text), c.value) << c.text;
  EXPECT_TRUE(fitsInt32(-2147483648LL));
  EXPECT_FALSE(fitsInt32(2147483648LL));
}

}  // namespace
