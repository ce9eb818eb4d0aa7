// The large arrays' storage: a Vector grown from sizes on both sides of the whole-huge-page
// rounding (16 MiB), in whole 2 MiB pages or not, keeps its bytes and is zero past them. Its
// storage then moves without a copy, so each row is a move from one kind of mapping.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "../../common/big_buffer.h"

namespace {

constexpr std::size_t kMiB = std::size_t(1) << 20;

// The byte stored at position i, never 0, so that a lost byte or a stale page shows.
unsigned char pattern(std::size_t i) { return static_cast<unsigned char>(i * 131 + (i >> 12) + 1); }

// Where the vector's bytes first differ from the pattern up to `kept` and from 0 beyond, or its
// size if nowhere.
std::size_t first_wrong(const big_buffer::Vector<unsigned char>& bytes, std::size_t kept) {
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] != (i < kept ? pattern(i) : 0)) return i;
  return bytes.size();
}

void fill(big_buffer::Vector<unsigned char>& bytes, std::size_t from) {
  for (std::size_t i = from; i < bytes.size(); ++i) bytes[i] = pattern(i);
}

// Grown once from each size to a larger one: below a huge page (the C library's), within the
// rounded-up sizes, at and past 16 MiB, in whole 2 MiB pages, in whole 4 KiB pages only, or in
// neither.
TEST(BigBuffer, GrowsFromAnySize) {
  struct Row {
    std::size_t from, to;
  };
  const Row rows[] = {
      {100, 5 * kMiB},
      {3 * kMiB + 7, 9 * kMiB},
      {15 * kMiB + 1, 17 * kMiB + 3},
      {16 * kMiB + 1, 40 * kMiB},
      {18 * kMiB, 30 * kMiB + 5},
      {17 * kMiB + 12345, 18 * kMiB + 12345},
      {24 * kMiB + 4096, 60 * kMiB},
      {33 * kMiB + 1, 33 * kMiB + 2},
  };
  for (const Row& row : rows) {
    const std::string what = std::to_string(row.from) + " to " + std::to_string(row.to) + " bytes";
    big_buffer::Vector<unsigned char> bytes;
    bytes.resize(row.from);
    ASSERT_EQ(first_wrong(bytes, 0), row.from) << what << ": fresh storage is not zero";
    fill(bytes, 0);
    try {
      bytes.resize(row.to);
    } catch (const std::bad_alloc&) {
      ADD_FAILURE() << what << ": refused as memory";
      continue;
    }
    ASSERT_EQ(bytes.size(), row.to) << what;
    EXPECT_EQ(first_wrong(bytes, row.from), row.to) << what;
  }
}

}  // namespace
