// libFuzzer target for the vector twins: every twin the build compiles against Portable on
// the same bytes, at every block offset, for each mask, value, scan, block's token values and
// block converter; a difference traps. Built by fuzz/CMakeLists.txt as fuzz_twins.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "../common/int_token.h"
#include "../common/vector_twins_avx2.h"

namespace {

using taskfile::kScan;
using taskfile::Portable;

void same(bool equal) {
  if (!equal) __builtin_trap();
}

template <class Twin>
void block_against_portable(const char* p, std::uint64_t room, int lo, int hi) {
  const taskfile::ByteClasses classes = Portable::classes(p), twin = Twin::classes(p);
  same(twin.space == classes.space && twin.digit == classes.digit && twin.minus == classes.minus);
  std::uint8_t pairs[2][kScan];
  same(Twin::digits_and_pairs(p, pairs[0]) == Portable::digits_and_pairs(p, pairs[1]));
  same(std::memcmp(pairs[0], pairs[1], kScan) == 0);
  for (unsigned len = 1; len <= 10; ++len)
    if (std::all_of(p + 16 - len, p + 16, [](char c) { return taskfile::is_digit(c); }))
      same(Twin::digits_value(p + 16, len) == Portable::digits_value(p + 16, len));
  int out[2][kScan + 1];
  std::uint64_t at[2] = {0, 0};
  std::uint64_t taken = taskfile::short_tokens<Twin>(p, classes.space, out[0], room, lo, hi, at[0]);
  same(taken == taskfile::short_tokens<Portable>(p, classes.space, out[1], room, lo, hi, at[1]) && at[0] == at[1]);
  same(std::memcmp(out[0], out[1], taken * sizeof(int)) == 0);
  const typename Twin::Tokens tokens(lo, hi);
  const Portable::Tokens portable(lo, hi);
  taken = taskfile::long_tokens<Twin>(p, classes, out[0], room, tokens, at[0]);
  same(taken == taskfile::long_tokens<Portable>(p, classes, out[1], room, portable, at[1]) && at[0] == at[1]);
  same(std::memcmp(out[0], out[1], taken * sizeof(int)) == 0);
  // The values of the block's plain tokens, whatever their range.
  taskfile::PlainTokens found;
  if (taskfile::plain_tokens(p, classes, room, found)) {
    int* stored[2] = {out[0], out[1]};
    same(tokens.values(p, found, stored[0]) == portable.values(p, found, stored[1]) &&
         stored[0] - out[0] == stored[1] - out[1]);
    same(std::memcmp(out[0], out[1], static_cast<std::size_t>(stored[0] - out[0]) * sizeof(int)) == 0);
  }
}

template <class... Twins>
struct EveryTwin {
  static void run(const char* base, std::size_t size, std::uint64_t room, int lo, int hi, char from, char to) {
    for (std::size_t at = 0; at < size; ++at)
      ((Twins::usable() ? block_against_portable<Twins>(base + at, room, lo, hi) : void()), ...);
    std::string_view bytes(base, size);
    for (std::size_t at = 0; at < size; at += 1 + at % 7) {
      ((same(Twins::first_outside(bytes.substr(at), from, to) == Portable::first_outside(bytes.substr(at), from, to)),
        same(Twins::word_end(base + at, base + size) == Portable::word_end(base + at, base + size))),
       ...);
    }
  }
};

}  // namespace

// The first bytes choose the range, the room and the scan's byte class; the rest are the bytes,
// with room before them as the stream buffer has and a block's reach after the last offset.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  static const int ranges[][2] = {{INT32_MIN, INT32_MAX}, {0, 99},       {0, 98}, {1, 99},
                                  {-5000000, 5000000},    {0, INT32_MAX}};
  const int* range = ranges[data[0] % 6];
  const std::uint64_t room = data[1] % 2 ? kScan : 1 + data[1] % 33;
  const bool digits = data[2] % 2;
  std::vector<char> bytes(taskfile::kReadsBefore + (size - 3) + taskfile::kReadsAfter, ' ');
  std::memcpy(bytes.data() + taskfile::kReadsBefore, data + 3, size - 3);
  taskfile::Twins::In<EveryTwin>::run(bytes.data() + taskfile::kReadsBefore, size - 3, room, range[0], range[1],
                                      digits ? '0' : 'a', digits ? '1' : 'z');
  return 0;
}
