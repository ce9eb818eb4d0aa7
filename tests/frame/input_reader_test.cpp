// The reader in common/ (input.h, int_token.h, bytes.h): integer tokens against a
// reading from their definition, also where they straddle the buffer's refills and end at
// every offset from the end of a read; words and lines with what is kept and what is counted;
// raw runs of bytes; how a token is shown in a message. Files, rejections and answers are
// checked black-box in every suite.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <unistd.h>
#include <atomic>

#include <climits>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../../common/input.h"
#include "../../common/int_token.h"

namespace {

using taskfile::Input;
using taskfile::IntToken;
using taskfile::Items;
using taskfile::kLongestInteger;
using taskfile::read_int_token;

// The bytes as a file that an Input reads from the start.
class Source {
 public:
  explicit Source(const std::string& bytes) : file_(std::tmpfile(), &std::fclose) {
    if (!file_ || std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size() ||
        std::fflush(file_.get()) != 0 || std::fseek(file_.get(), 0, SEEK_SET) != 0)
      throw std::runtime_error("cannot make the test file");
    input_ = std::make_unique<Input>(fileno(file_.get()));
  }
  Input& in() { return *input_; }

 private:
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
  std::unique_ptr<Input> input_;
};

// From the definition: an optional sign and decimal digits, of at most kLongestInteger bytes,
// whose value must fit 32 bits.
IntToken reference(const std::string& tok) {
  IntToken want;
  std::size_t digits = tok[0] == '+' || tok[0] == '-' ? 1 : 0;
  if (tok.size() > kLongestInteger) {
    want.kind = IntToken::too_long;
    want.text = tok.substr(0, taskfile::kShownBytes + 1);
    return want;
  }
  bool integer = digits < tok.size() && tok.find_first_not_of("0123456789", digits) == std::string::npos;
  if (!integer) {
    want.kind = IntToken::not_integer;
    want.text = tok.substr(0, taskfile::kShownBytes + 1);
    return want;
  }
  std::size_t first = tok.find_first_not_of('0', digits);
  std::string significant = first == std::string::npos ? "" : tok.substr(first);
  if (significant.size() > 10) {
    want.kind = IntToken::too_big;
    want.text = (tok[0] == '-' ? "-" : "") + significant.substr(0, taskfile::kShownBytes + 1);
    return want;
  }
  want.kind = IntToken::ok;
  want.value = significant.empty() ? 0 : std::stoll(significant) * (tok[0] == '-' ? -1 : 1);
  return want;
}

// Reads the tokens as the Task does (whole blocks of plain tokens in lo..hi, then one token
// the careful way) and compares each with the definition; the first difference, if any.
::testing::AssertionResult reads_as_defined(Input& in, const std::vector<std::string>& tokens, int lo, int hi) {
  std::size_t k = 0;
  // One buffer for every bulk call: each may take all the tokens left, and a fresh one per
  // call would cost a pass over them all each time.
  std::vector<int> out(tokens.size());
  while (k < tokens.size()) {
    std::size_t before = k;
    k += taskfile::read_int_blocks(in, out.data(), tokens.size() - k, lo, hi);
    for (std::size_t j = before; j < k; ++j) {
      IntToken want = reference(tokens[j]);
      if (want.kind != IntToken::ok || out[j - before] != want.value)
        return ::testing::AssertionFailure() << "taken in bulk: " << tokens[j] << " as " << out[j - before];
    }
    if (k == tokens.size()) break;
    IntToken got = read_int_token(in), want = reference(tokens[k]);
    if (got.kind != want.kind || got.value != want.value)
      return ::testing::AssertionFailure() << tokens[k] << " read as kind " << got.kind << ", value " << got.value;
    ++k;
  }
  return ::testing::AssertionSuccess();
}

TEST(TaskfileInt, TokensAsTheDefinitionReadsThem) {
  const char* table[] = {"0",
                         "-0",
                         "+0",
                         "007",
                         "+42",
                         "2147483647",
                         "-2147483648",
                         "000000000002147483647",
                         "-000000000002147483648",
                         "2147483648",
                         "9999999999",
                         "-9999999999",
                         "12345678901",
                         "99999999999999999999999",
                         "99999999999999999999999999999999",
                         "+",
                         "-",
                         "+-1",
                         "--1",
                         "1-",
                         "12a",
                         "1e5",
                         "0x10",
                         "99999999999999999999x",
                         "1111111111111111111111111x",
                         "11111111111111111111111111x",
                         "-00000000000000000000000000000000000000000007",
                         "12345678901234567890123456789012345678901234567890"};
  for (const std::string tok : table) {
    // Short files end within the bulk path's look-ahead; the padded one does not.
    for (const std::string& after : {std::string(), std::string(" 5"), std::string("\n"), std::string(300, ' ')}) {
      Source source("  " + tok + after);
      IntToken got = read_int_token(source.in()), want = reference(tok);
      EXPECT_EQ(got.kind, want.kind) << tok;
      EXPECT_EQ(got.value, want.value) << tok;
      EXPECT_EQ(got.text, want.text) << tok;
      Source bulk("  " + tok + after);
      EXPECT_TRUE(reads_as_defined(bulk.in(), {tok}, INT_MIN, INT_MAX)) << tok;
    }
  }
  Source none(" \n\t");
  EXPECT_EQ(read_int_token(none.in()).kind, IntToken::missing);
  Source nul(std::string("1\0", 2));
  EXPECT_EQ(read_int_token(nul.in()).kind, IntToken::not_integer);
}

// Many tokens in one file, so that they fall across the buffer's refills at every offset.
TEST(TaskfileInt, RandomTokensAcrossRefills) {
  std::mt19937 rng(3);
  const std::string alphabet = std::string("0000123456789+-x\x80/:", 19), digits = "0123456789";
  std::vector<std::string> tokens;
  std::string text;
  while (text.size() < 3 * Input::kBlock) {
    std::string tok;
    int len = rng() % 50 == 0 ? 30 + static_cast<int>(rng() % 60) : 1 + static_cast<int>(rng() % 14);
    // Mostly plain numbers of every length.
    const std::string& from = rng() % 2 ? digits : alphabet;
    if (rng() % 4 == 0) tok += '-';
    for (; len > 0; --len) tok += from[rng() % from.size()];
    tokens.push_back(tok);
    text += tok + std::string(1 + rng() % 3, " \n\t"[rng() % 3]);
  }
  Source source(text);
  for (const std::string& tok : tokens) {
    IntToken got = read_int_token(source.in()), want = reference(tok);
    ASSERT_EQ(got.kind, want.kind) << tok;
    ASSERT_EQ(got.value, want.value) << tok;
    if (want.kind != IntToken::ok) {
      ASSERT_EQ(got.text, want.text) << tok;
      // A rejected token may be left unfinished; skip what is left of it.
      char rest[1];
      int next = source.in().peek();
      if (next >= 0 && !taskfile::is_space(static_cast<unsigned char>(next)))
        source.in().item(Items::words, 1000, rest, 0);
    }
  }
  EXPECT_EQ(read_int_token(source.in()).kind, IntToken::missing);
}

// The block reader takes plain tokens in bulk and stops before any other, which the whole
// rule then reads: together they must read every token as the definition does.
TEST(TaskfileInt, BulkReaderAgreesWithTheDefinition) {
  std::mt19937 rng(6);
  for (int round = 0; round < 48; ++round) {
    // Every fourth round is mostly one- and two-digit tokens, so that many 64-byte blocks hold
    // nothing else, as small values do; the last eight rounds, one to three digits.
    const bool three = round >= 40, small = round % 4 == 3 || three;
    std::vector<std::string> tokens;
    std::string text;
    while (text.size() < Input::kBlock + 5000) {
      std::string tok = rng() % (small ? 300 : 3) ? "" : "-";
      int len = 1 + static_cast<int>(rng() % (small && rng() % 100 ? (three ? 3 : 2) : 11));
      for (int k = 0; k < len; ++k) tok += static_cast<char>('0' + rng() % 10);
      if (rng() % 200 == 0) {
        const std::vector<std::string> odd = {"+7", "00000000000001", "x", "99999999999", "-", "12-3", "7-", "--4"};
        tok = odd[rng() % odd.size()];
      }
      tokens.push_back(tok);
      text += tok + std::string(1 + rng() % 2, " \n\t\r"[rng() % 4]);
    }
    Source source(text);
    // Round 7 and every eighth after it: a range that cuts into the one- and two-digit values, and
    // in the rounds of three digits into those.
    const int lo = round % 8 == 7 ? 0 : round % 2 ? INT_MIN : -5000000;
    const int hi = round % 8 == 7 ? (three ? 998 : 98) : round % 2 ? INT_MAX : 5000000;
    ASSERT_TRUE(reads_as_defined(source.in(), tokens, lo, hi)) << "round " << round;
    EXPECT_EQ(read_int_token(source.in()).kind, IntToken::missing);
  }
}

TEST(TaskfileBytes, SpaceLanesMatchTheByteTest) {
  std::mt19937 rng(2);
  for (int round = 0; round < 100000; ++round) {
    char bytes[8];
    for (char& c : bytes)
      c = rng() % 3 ? " \t\n\v\f\r\x08\x0e\x1f!\x00\x80\xa0\xff"[rng() % 14] : static_cast<char>(rng());
    unsigned want = 0;
    for (int k = 0; k < 8; ++k) want |= unsigned(taskfile::is_space(static_cast<unsigned char>(bytes[k]))) << k;
    ASSERT_EQ(taskfile::lane_bits(taskfile::lanes_space(taskfile::load8(bytes))), want);
  }
}

// The bound counts a token's bytes, sign and leading zeros included: a token of exactly
// kLongestInteger bytes is read, one byte more is too long whatever it holds.
TEST(TaskfileInt, TheLengthBoundCountsBytes) {
  const std::size_t most = kLongestInteger;
  struct Row {
    std::string tok;
    IntToken::Kind kind;
    std::int64_t value;
  };
  const std::vector<Row> rows = {
      {"-" + std::string(most - 2, '0') + "5", IntToken::ok, -5},
      {std::string(most - 10, '0') + "2147483647", IntToken::ok, 2147483647},
      {std::string(most - 9, '0') + "2147483647", IntToken::too_long, 0},
      {"+" + std::string(most, '0'), IntToken::too_long, 0},
      {std::string(most - 1, '1') + "x", IntToken::not_integer, 0},
      {std::string(most, '1'), IntToken::too_big, 0},
      {std::string(most, '1') + "x", IntToken::too_long, 0},
  };
  for (const Row& row : rows) {
    for (const char* after : {"", " 1", "\n"}) {
      Source source(row.tok + after);
      IntToken got = read_int_token(source.in()), want = reference(row.tok);
      EXPECT_EQ(want.kind, row.kind) << row.tok.size();
      EXPECT_EQ(got.kind, want.kind) << row.tok.size();
      EXPECT_EQ(got.value, row.value) << row.tok.size();
      EXPECT_EQ(got.text, want.text) << row.tok.size();
    }
  }
}

// Every read of a regular file ends a 64 KiB block; the fast paths must take only bytes that
// are in the buffer. The same tokens, shifted a byte at a time, put a token end at every
// offset from the end of each read and of the file.
struct ShiftedTokens {
  std::vector<std::string> tokens;
  std::string text;
};

const ShiftedTokens& shifted_tokens() {
  static const ShiftedTokens made = [] {
    ShiftedTokens t;
    std::mt19937 rng(11);
    while (t.text.size() < 2 * Input::kBlock + 3000) {
      std::string tok = rng() % 3 ? "" : "-";
      int len = 1 + static_cast<int>(rng() % (rng() % 3 ? 2 : 11));
      for (int k = 0; k < len; ++k) tok += static_cast<char>('0' + rng() % 10);
      if (rng() % 300 == 0) tok = rng() % 2 ? "99999999999" : "+5";
      t.tokens.push_back(tok);
      t.text += tok + std::string(1 + rng() % 2, " \n"[rng() % 2]);
    }
    t.text.pop_back();  // the last token at the very end, with no white space after it
    return t;
  }();
  return made;
}

// The shifts are dealt out to kShiftShares tests, share p taking p, p + kShiftShares, ..., so that
// ctest runs them side by side: together they are every shift from 0 to the look-ahead and a
// scan block, each read whole.
constexpr std::size_t kShiftShares = 8;
class TokenEnds : public ::testing::TestWithParam<std::size_t> {};

TEST_P(TokenEnds, AtEveryOffsetFromTheEndOfARead) {
  const ShiftedTokens& t = shifted_tokens();
  for (std::size_t shift = GetParam(); shift <= taskfile::kLookahead + taskfile::kScan; shift += kShiftShares) {
    Source source(std::string(shift, ' ') + t.text);
    ASSERT_TRUE(reads_as_defined(source.in(), t.tokens, INT_MIN, INT_MAX)) << "shift " << shift;
    ASSERT_EQ(read_int_token(source.in()).kind, IntToken::missing) << shift;
  }
}

INSTANTIATE_TEST_SUITE_P(TaskfileInt, TokenEnds, ::testing::Range<std::size_t>(0, kShiftShares));

// The pieces through a pipe whose writer sends the next one only once the last is read, so
// that every read returns one piece: short reads that end anywhere in a token, with older
// bytes of the buffer left behind them, which the fast paths must never take for input. The
// tokens read the way the Task reads them must be the definition's.
void expect_tokens_through_a_pipe(const std::vector<std::string>& pieces) {
  std::string text;
  for (const std::string& piece : pieces) text += piece;
  std::vector<std::string> tokens;
  for (std::size_t at = 0; (at = text.find_first_not_of(" \n", at)) != std::string::npos;) {
    std::size_t end = std::min(text.find_first_of(" \n", at), text.size());
    tokens.push_back(text.substr(at, end - at));
    at = end;
  }
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::atomic<bool> done{false};  // the reader has stopped, having found fewer tokens or more
  std::thread writer([&] {
    for (const std::string& piece : pieces) {
      int waiting = 1;
      while (!done && ioctl(ends[1], FIONREAD, &waiting) == 0 && waiting > 0) std::this_thread::yield();
      if (done || write(ends[1], piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) break;
    }
    close(ends[1]);
  });
  Input in(ends[0]);
  EXPECT_TRUE(reads_as_defined(in, tokens, INT_MIN, INT_MAX));
  done = true;
  writer.join();
  EXPECT_EQ(read_int_token(in).kind, IntToken::missing);
  close(ends[0]);
}

std::string random_token(std::mt19937& rng) {
  std::string tok = rng() % 3 ? "" : "-";
  int len = 1 + static_cast<int>(rng() % (rng() % 3 ? 2 : 11));
  for (int k = 0; k < len; ++k) tok += static_cast<char>('0' + rng() % 10);
  return tok;
}

TEST(TaskfileInt, TokensArrivingInPiecesThroughAPipe) {
  std::mt19937 rng(12);
  std::string text;
  while (text.size() < 200000)
    text += random_token(rng) + std::string(rng() % 8 ? 1 + rng() % 2 : 10 + rng() % 30, " \n"[rng() % 2]);
  // Pieces of at most a pipe's atomic write: short ones, ones about a block scan long, and
  // long ones.
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t sizes[] = {1 + rng() % 140, 60 + rng() % 12, 1 + rng() % 4000};
    std::size_t piece = std::min<std::size_t>(text.size() - at, sizes[rng() % 3]);
    pieces.push_back(text.substr(at, piece));
    at += piece;
  }
  expect_tokens_through_a_pipe(pieces);
}

// The edge itself: a read of exactly one block scan after the end of a cut token, whose own
// last token is cut too, behind which the buffer still holds white space from a longer read.
TEST(TaskfileInt, ABlockEndingWhereAReadEnds) {
  std::mt19937 rng(14);
  std::vector<std::string> pieces;
  std::string carried;  // the rest of the token the last piece cut
  for (int round = 0; round < 300; ++round) {
    std::string tok = random_token(rng);
    if (tok.size() < 2) tok += '7';
    // A long piece: white space wherever a short read after it may end.
    std::string spacey = carried + " " + random_token(rng) + std::string(150, ' ') + random_token(rng) + " ";
    std::size_t cut = 1 + rng() % (tok.size() - 1);
    pieces.push_back(spacey + tok.substr(0, cut));
    carried = tok.substr(cut);
    // Then a piece of exactly kScan bytes after the carried rest, ending inside a token.
    std::string body = carried + " ";
    std::string next = random_token(rng) + std::to_string(rng() % 10);
    while (body.size() + 2 < carried.size() + taskfile::kScan)
      body += rng() % 3 ? std::string(1, '0' + rng() % 10) : " ";
    body += ' ';
    std::size_t keep = carried.size() + taskfile::kScan - body.size();
    pieces.push_back(body + next.substr(0, keep));
    carried = next.substr(keep);
  }
  pieces.push_back(carried + "\n");
  expect_tokens_through_a_pipe(pieces);
}

TEST(TaskfileWords, KeepCountAndStop) {
  Source words(" \t12 abcdef\r\n\v\fc ");
  char out[16];
  EXPECT_EQ(words.in().item(Items::words, 100, out, 10), 2u);
  EXPECT_EQ(std::string(out, 2), "12");
  EXPECT_EQ(words.in().item(Items::words, 100, out, 3), 6u);
  EXPECT_EQ(std::string(out, 3), "abc");
  EXPECT_EQ(words.in().item(Items::words, 100, out, 3), 1u);
  EXPECT_EQ(words.in().item(Items::words, 100, out, 3), 0u);
  // Counting stops one past the most, where the item is known to be too long; words longer
  // than the buffer end where they end.
  Source long_word(std::string(5000, 'w') + " x");
  EXPECT_EQ(long_word.in().item(Items::words, 4000, out, 2), 4001u);
  EXPECT_EQ(std::string(out, 2), "ww");
  std::string text;
  for (int len : {1, 7, 8, 9, 63, 64, 65, 70000}) text += std::string(len, 'q') + (len % 2 ? " " : "\n\t");
  Source lengths(text);
  for (std::size_t len : {1, 7, 8, 9, 63, 64, 65, 70000})
    EXPECT_EQ(lengths.in().item(Items::words, 100000, out, 16), len);
}

TEST(TaskfileLines, LineEndsAndLengths) {
  Source lines("first line\r\n\nlast\r");
  char out[100];
  std::size_t length = 0;
  // A line is there, however empty, until the input ends.
  EXPECT_FALSE(lines.in().at_end());
  length = lines.in().item(Items::lines, 100, out, 100);
  EXPECT_EQ(std::string(out, length), "first line");
  EXPECT_FALSE(lines.in().at_end());
  length = lines.in().item(Items::lines, 100, out, 100);
  EXPECT_EQ(length, 0u);
  EXPECT_FALSE(lines.in().at_end());
  length = lines.in().item(Items::lines, 100, out, 2);
  EXPECT_EQ(std::string(out, 2), "la");
  EXPECT_EQ(length, 4u);
  EXPECT_TRUE(lines.in().at_end());
  EXPECT_EQ(lines.in().item(Items::lines, 100, out, 100), 0u);

  // A line of exactly `most` bytes fits, with either line end; one more byte does not.
  std::string most(3 * Input::kBlock, 'q');
  for (const char* end : {"\n", "\r\n", ""}) {
    Source exact(most + end + (*end ? "next\n" : ""));
    length = exact.in().item(Items::lines, most.size(), out, 5);
    EXPECT_EQ(length, most.size());
    EXPECT_EQ(std::string(out, 5), "qqqqq");
  }
  Source over(most + "q\r\n");
  length = over.in().item(Items::lines, most.size(), out, 5);
  EXPECT_EQ(length, most.size() + 1);
}

TEST(TaskfileBytes, RawRunsInChunks) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += static_cast<char>('0' + i % 7);
  Source source(text);
  std::string got;
  EXPECT_EQ(source.in().bytes(150001, [&](const char* p, std::size_t len) { got.append(p, len); }), 150001u);
  EXPECT_EQ(got, text.substr(0, 150001));
  EXPECT_EQ(source.in().bytes(1u << 30, [&](const char* p, std::size_t len) { got.append(p, len); }), 49999u);
  EXPECT_EQ(got, text);
}

TEST(TaskfileShown, EscapesAndCuts) {
  EXPECT_EQ(taskfile::shown("abc"), "abc");
  EXPECT_EQ(taskfile::shown(std::string("a\0\n\x80\xff\\", 6)), "a\\x00\\x0a\\x80\\xff\\x5c");
  EXPECT_EQ(taskfile::shown(std::string(30, '7')), std::string(24, '7') + "...");
  // The edges of what stands as it is: 0x1f and 0x7f are escaped, 0x20 and 0x7e are not.
  EXPECT_EQ(taskfile::shown("\x1f \x7e\x7f"), "\\x1f ~\\x7f");
  EXPECT_EQ(taskfile::shown(std::string(24, 'x')), std::string(24, 'x'));
}

}  // namespace
