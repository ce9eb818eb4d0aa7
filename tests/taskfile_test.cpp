// The frame in common/: integer tokens (the whole-token rule and the one-pass fast path must
// agree on every token), the cursor's tokens, lines and scanf-style numbers, and how a token
// is shown in a message. Files, rejection and answers are checked black-box in every suite.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

#include "../common/taskfile.h"

namespace {

using taskfile::Cursor;
using taskfile::IntRead;

TEST(TaskfileInt, WholeTokenRule) {
  struct Case {
    std::string tok;
    IntRead read;
    int value;
  } table[] = {
      {"0", IntRead::ok, 0},
      {"-0", IntRead::ok, 0},
      {"+0", IntRead::ok, 0},
      {"007", IntRead::ok, 7},
      {"+42", IntRead::ok, 42},
      {"2147483647", IntRead::ok, INT_MAX},
      {"-2147483648", IntRead::ok, INT_MIN},
      {"000000000002147483647", IntRead::ok, INT_MAX},
      {"-000000000002147483648", IntRead::ok, INT_MIN},
      {"2147483648", IntRead::out_of_range, 0},
      {"-2147483649", IntRead::out_of_range, 0},
      {"99999999999999999999999", IntRead::out_of_range, 0},
      {"", IntRead::not_integer, 0},
      {"+", IntRead::not_integer, 0},
      {"-", IntRead::not_integer, 0},
      {"+-1", IntRead::not_integer, 0},
      {"--1", IntRead::not_integer, 0},
      {"1-", IntRead::not_integer, 0},
      {"12a", IntRead::not_integer, 0},
      {"1e5", IntRead::not_integer, 0},
      {"0x10", IntRead::not_integer, 0},
      {"99999999999999999999x", IntRead::not_integer, 0},
      {std::string("1\0", 2), IntRead::not_integer, 0},
  };
  for (const Case& c : table) {
    int value = 0;
    EXPECT_EQ(taskfile::parse_int(c.tok, value), c.read) << c.tok;
    if (c.read == IntRead::ok) {
      EXPECT_EQ(value, c.value) << c.tok;
    }
  }
}

// Random tokens of signs, digits and a few other bytes, each read both ways.
TEST(TaskfileInt, FastPathAgreesWithWholeTokenRule) {
  std::mt19937 rng(3);
  const std::string alphabet = std::string("0000123456789+-x\x80/:", 19);
  for (int round = 0; round < 200000; ++round) {
    std::string tok;
    for (int len = 1 + static_cast<int>(rng() % 14); len > 0; --len) tok += alphabet[rng() % alphabet.size()];
    std::string text = "  " + tok + (round % 2 ? "\n7" : "") + (round % 3 ? "   " : "");
    Cursor cursor(text);
    std::string_view got;
    int fast = 0, whole = 0;
    IntRead fast_read = cursor.int_token(got, fast);
    IntRead whole_read = taskfile::parse_int(tok, whole);
    ASSERT_EQ(got, tok);
    ASSERT_EQ(fast_read, whole_read) << tok;
    if (whole_read == IntRead::ok) {
      ASSERT_EQ(fast, whole) << tok;
    }
  }
}

TEST(TaskfileCursor, TokensLinesAndNumbers) {
  Cursor words(" \t12 ab\r\n\v\fc ");
  EXPECT_EQ(words.token(), "12");
  EXPECT_EQ(words.token(), "ab");
  EXPECT_EQ(words.token(), "c");
  EXPECT_EQ(words.token(), "");
  EXPECT_EQ(words.remaining(), 0u);

  Cursor lines("first line\r\n\nlast");
  std::string_view line;
  ASSERT_TRUE(lines.line(line));
  EXPECT_EQ(line, "first line\r");
  ASSERT_TRUE(lines.line(line));
  EXPECT_EQ(line, "");
  ASSERT_TRUE(lines.line(line));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(lines.line(line));

  // As scanf("%d ") reads: white space, a sign and digits; the next byte is left in place.
  Cursor number("\n  -35ab cd");
  EXPECT_EQ(number.number_prefix(), "-35");
  EXPECT_EQ(number.rest(), "ab cd");
  Cursor none("  x");
  EXPECT_EQ(none.number_prefix(), "");
  EXPECT_EQ(none.rest(), "x");
}

TEST(TaskfileShown, EscapesAndCuts) {
  EXPECT_EQ(taskfile::shown("abc"), "abc");
  EXPECT_EQ(taskfile::shown(std::string("a\0\n\x80\xff\\", 6)), "a\\x00\\x0a\\x80\\xff\\x5c");
  EXPECT_EQ(taskfile::shown(std::string(30, '7')), std::string(24, '7') + "...");
}

}  // namespace
