// cycle_timed: reads a substitution line, n and two text lines from "maniac.in" and writes to
// "maniac.out" the least number of applications of the substitution that turns the first n
// letters of the first text into those of the second, or "-1" once 480 ms of process clock
// are spent. Each application costs one pass over the n letters, 32 letters per instruction
// where AVX2 is present; the clock is read every 100 iterations. Checked in
// tests/cycle_test.cpp against a brute force and against cycle_bounded.
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// The bench builds a copy held to the byte-by-byte loop, as the yardstick for the vector path.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(CYCLE_TIMED_BYTEWISE)
#define CYCLE_TIMED_AVX2 1
#include <immintrin.h>
#endif

#include "../common/taskfile.h"

namespace {

constexpr std::size_t kLongestText = 1000000;
constexpr std::clock_t kBudget = CLOCKS_PER_SEC * 480 / 1000;

// One application over the text: every letter index replaced by its image's index.
void apply_bytewise(std::uint8_t* s, int n, const std::uint8_t go[32]) {
  for (int p = 0; p < n; ++p) s[p] = go[s[p]];
}

#ifdef CYCLE_TIMED_AVX2
// The 26-entry table as two 16-entry byte shuffles: indexes 0..15 from the first, 16..25 from
// the second (an index below 16 minus 16 has its top bit set, which the shuffle turns into 0).
__attribute__((target("avx2"))) void apply_avx2(std::uint8_t* s, int n, const std::uint8_t go[32]) {
  __m256i low = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(go)));
  __m256i high = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(go + 16)));
  __m256i sixteen = _mm256_set1_epi8(16), fifteen = _mm256_set1_epi8(15);
  int p = 0;
  for (; p + 32 <= n; p += 32) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + p));
    __m256i from_low = _mm256_shuffle_epi8(low, x);
    __m256i from_high = _mm256_shuffle_epi8(high, _mm256_sub_epi8(x, sixteen));
    x = _mm256_blendv_epi8(from_low, from_high, _mm256_cmpgt_epi8(x, fifteen));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(s + p), x);
  }
  apply_bytewise(s + p, n - p, go);
}
#endif

using Apply = void (*)(std::uint8_t*, int, const std::uint8_t*);

Apply pick_apply() {
#ifdef CYCLE_TIMED_AVX2
  if (__builtin_cpu_supports("avx2")) return apply_avx2;
#endif
  return apply_bytewise;
}

bool is_letter(char c) { return c >= 'a' && c <= 'z'; }

// A text line without the carriage return of a CR LF line end.
std::string_view text_line(taskfile::Cursor& in) {
  std::string_view line;
  if (!in.line(line)) return {};
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

int main() {
  taskfile::Task task("cycle_timed", "maniac");
  taskfile::Cursor& in = task.in();

  std::string_view substitution;
  in.line(substitution);
  if (substitution.size() < 26)
    task.reject("the substitution has " + std::to_string(substitution.size()) + " bytes, fewer than 26 letters");
  std::uint8_t go[32] = {};
  for (int k = 0; k < 26; ++k) {
    if (!is_letter(substitution[k]))
      task.reject_byte("the substitution", substitution, k, "a letter a-z");
    go[k] = static_cast<std::uint8_t>(substitution[k] - 'a');
  }

  // n as scanf's "%d " reads it: a sign and digits, then all white space after them.
  std::string_view digits = in.number_prefix();
  if (digits.empty() || !taskfile::is_digit(digits.back())) {
    std::string found = std::string(digits) + std::string(in.token());
    if (found.empty()) task.reject("n is missing, expected an integer");
    task.reject("n is '" + taskfile::shown(found) + "', expected an integer");
  }
  int n = task.to_int(digits, "n");
  if (n <= 0) {
    task.answer("0\n");
    return 0;
  }
  in.skip_space();
  std::string_view texts[2] = {text_line(in), text_line(in)};
  const char* names[2] = {"the first text", "the second text"};
  for (int k = 0; k < 2; ++k) {
    if (texts[k].size() > kLongestText)
      task.reject(std::string(names[k]) + " has more than " + std::to_string(kLongestText) + " bytes");
    if (texts[k].size() < static_cast<std::size_t>(n))
      task.reject("n = " + std::to_string(n) + " is greater than the length " +
                  std::to_string(texts[k].size()) + " of " + names[k]);
  }
  std::vector<std::uint8_t> s(n), t(n);
  for (int p = 0; p < n; ++p) {
    if (!is_letter(texts[0][p]))
      task.reject_byte("the first text", texts[0], p, "a letter a-z");
    s[p] = static_cast<std::uint8_t>(texts[0][p] - 'a');
    // Any other byte of the second text lands outside 0..25 and never matches.
    t[p] = static_cast<std::uint8_t>(texts[1][p] - 'a');
  }
  task.release_input();

  Apply apply = pick_apply();
  for (int count = 0, budget = 0;; ++count) {
    // The texts are compared before the clock is read, so equal texts are always answered.
    if (std::memcmp(s.data(), t.data(), n) == 0) {
      task.answer(std::to_string(count) + "\n");
      return 0;
    }
    if (++budget == 100) {
      budget = 0;
      if (std::clock() >= kBudget) {
        task.answer("-1\n");
        return 0;
      }
    }
    apply(s.data(), n, go);
  }
}
