#include "reading/scanner.h"

#include <gtest/gtest.h>

namespace {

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
