// cycle_bounded: reads a substitution, n and two texts as four words from "maniac.in" and
// writes to "maniac.out", without a line end, the least number of applications of the
// substitution that turns the first n letters of the first text into those of the second,
// or "-1". One pass over the texts finds the letter each letter must become; then only the
// 26 letters are iterated, and since every reachable target is reached within g(26) = 1260
// applications (Landau's function), 1261 tests settle every case. O(n + 26 * 1261).
// Checked in tests/cycle_test.cpp against a brute force and against cycle_timed.
#include <cstring>
#include <string>
#include <string_view>

#include "../common/taskfile.h"

namespace {

constexpr std::size_t kLongestText = 1000000;
constexpr int kLastTest = 1260;

bool is_letter(char c) { return c >= 'a' && c <= 'z'; }

std::string_view text_word(taskfile::Task& task, const char* name, std::size_t least) {
  std::string_view word = task.in().token();
  if (word.size() > kLongestText)
    task.reject(std::string(name) + " has more than " + std::to_string(kLongestText) + " bytes");
  if (word.size() < least)
    task.reject("n = " + std::to_string(least) + " is greater than the length " +
                std::to_string(word.size()) + " of " + name);
  return word;
}

// The first byte other than a-z among the first `count` of `word`, or -1.
long first_non_letter(std::string_view word, std::size_t count) {
  unsigned stray = 0;
  for (std::size_t p = 0; p < count; ++p) stray |= static_cast<unsigned char>(word[p] - 'a') > 25;
  if (!stray) return -1;
  std::size_t p = 0;
  while (is_letter(word[p])) ++p;
  return static_cast<long>(p);
}

}  // namespace

int main() {
  taskfile::Task task("cycle_bounded", "maniac");
  std::string_view substitution = task.in().token();
  if (substitution.size() < 26)
    task.reject("the substitution has " + std::to_string(substitution.size()) + " bytes, fewer than 26 letters");
  if (long p = first_non_letter(substitution, 26); p >= 0)
    task.reject_byte("the substitution", substitution, p, "a letter a-z");
  int nxt[26];
  for (int c = 0; c < 26; ++c) nxt[c] = substitution[c] - 'a';

  int len = task.read_int("n");
  if (len <= 0) {
    task.answer("0");
    return 0;
  }
  std::string_view a = text_word(task, "the first text", len);
  std::string_view b = text_word(task, "the second text", len);
  if (long p = first_non_letter(a, len); p >= 0) task.reject_byte("the first text", a, p, "a letter a-z");
  // The images are letters, so a letter facing any other byte is never reached.
  if (first_non_letter(b, len) >= 0) {
    task.answer("-1");
    return 0;
  }

  // faces[c][d]: some letter c of the first text faces d in the second. Plain stores, no
  // read-modify-write, so the pass runs at one position per cycle.
  unsigned char faces[26][26];
  std::memset(faces, 0, sizeof faces);
  for (int i = 0; i < len; ++i) faces[a[i] - 'a'][b[i] - 'a'] = 1;
  int go[26];  // the letter that c must become, or -1 when c does not occur
  for (int c = 0; c < 26; ++c) {
    go[c] = -1;
    for (int d = 0; d < 26; ++d) {
      if (!faces[c][d]) continue;
      if (go[c] >= 0) {
        task.answer("-1");
        return 0;
      }
      go[c] = d;
    }
  }

  int now[26];
  for (int c = 0; c < 26; ++c) now[c] = c;
  for (int i = 0; i <= kLastTest; ++i) {
    bool reached = true;
    for (int c = 0; c < 26; ++c) reached &= go[c] < 0 || now[c] == go[c];
    if (reached) {
      task.answer(std::to_string(i));
      return 0;
    }
    for (int& c : now) c = nxt[c];
  }
  task.answer("-1");
  return 0;
}
