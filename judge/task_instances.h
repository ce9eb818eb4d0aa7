// The stress mode's own instances of the four tasks (subsequences, binary, maniac, stair): each
// a pure function of a seed and the instance's number, small first, and a cut that shrinks an
// instance by its structure (elements, digits, letters, values), every candidate well-formed.
// Generating is linear in the instance; the cut costs at most `most` calls of the predicate.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace judge {
namespace task_instances {

// One instance as values and how it is written. subsequences: numbers are the elements (n is
// their count); binary: numbers = {n}, words = {word}; maniac: numbers = {n}, words =
// {substitution, first text, second text}; stair: numbers are the six values.
struct Instance {
  std::vector<std::int64_t> numbers;
  std::vector<std::string> words;
  std::string gap = " ", eol = "\n";  // between items on one line, and the line end
  bool one_line = false;              // n and what follows it on one line
};

inline bool known(const std::string& task) {
  return task == "subsequences" || task == "binary" || task == "maniac" || task == "stair";
}

inline std::string text_of(const std::string& task, const Instance& in) {
  const std::string& e = in.eol;
  std::string after_n = in.one_line ? in.gap : e;
  if (task == "subsequences") {
    std::string text = std::to_string(in.numbers.size());
    for (std::size_t i = 0; i < in.numbers.size(); ++i)
      text += (i == 0 ? after_n : in.gap) + std::to_string(in.numbers[i]);
    return text + e;
  }
  if (task == "binary") return std::to_string(in.numbers[0]) + after_n + in.words[0] + e;
  if (task == "maniac") {
    // A first text on n's line needs letters: an empty one there would take the next line's.
    bool joined = in.one_line && !in.words[1].empty();
    return in.words[0] + e + std::to_string(in.numbers[0]) + (joined ? in.gap : e) + in.words[1] + e + in.words[2] + e;
  }
  std::string text;
  for (std::size_t i = 0; i < in.numbers.size(); ++i)
    text += (i == 0 ? "" : i == 4 ? e : in.gap) + std::to_string(in.numbers[i]);
  return text + e;
}

namespace detail {

constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min(),
                       kHigh = std::numeric_limits<std::int32_t>::max();

// Draws by remainder, not by the standard distributions, whose results differ between
// standard libraries: a seed gives the same instance on every build.
struct Draw {
  std::mt19937_64 rng;
  explicit Draw(std::uint64_t seed) : rng(seed) {}
  std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : rng() % n; }
  std::int64_t in(std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(hi - lo) + 1));
  }
  bool one_in(std::uint64_t n) { return below(n) == 0; }
};

inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n'; }

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

inline std::vector<std::string> tokens(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    while (at < text.size() && is_blank(text[at])) ++at;
    std::size_t start = at;
    while (at < text.size() && !is_blank(text[at])) ++at;
    if (at > start) out.push_back(text.substr(start, at - start));
  }
  return out;
}

// A decimal integer within lo..hi: an optional sign, then digits only.
inline std::optional<std::int64_t> integer(const std::string& t, std::int64_t lo, std::int64_t hi) {
  std::size_t at = t.size() > 0 && (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (at == t.size() || t.size() > 12 || t.find_first_not_of("0123456789", at) != std::string::npos)
    return std::nullopt;
  std::int64_t v = std::stoll(t);
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

inline bool letters(const std::string& w) {
  return w.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
}

// The writing of a text: CR LF where it has one, the first run of blanks between two items of
// a line, and whether its first line holds more than one item (where `first_items` say so).
inline void style_of(const std::string& text, Instance& in, std::size_t first_items) {
  in.eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::vector<std::string> ls = lines(text);
  for (const std::string& l : ls) {
    std::size_t word = l.find_first_not_of(" \t"),
                gap = word == std::string::npos ? word : l.find_first_of(" \t", word);
    std::size_t next = gap == std::string::npos ? gap : l.find_first_not_of(" \t", gap);
    if (next != std::string::npos) {
      in.gap = l.substr(gap, next - gap);
      break;
    }
  }
  in.one_line = ls.size() > first_items && tokens(ls[first_items]).size() > 1;
}

}  // namespace detail

// The instance a text holds where it is one as the generators write them (every item in its
// range, n consistent with what follows it, nothing more), else nullopt.
inline std::optional<Instance> parse(const std::string& task, const std::string& text) {
  using namespace detail;
  Instance in;
  std::vector<std::string> t = tokens(text);
  if (task == "subsequences") {
    if (t.empty()) return std::nullopt;
    auto n = integer(t[0], 0, kHigh);
    if (!n || static_cast<std::size_t>(*n) + 1 != t.size()) return std::nullopt;
    for (std::size_t i = 1; i < t.size(); ++i) {
      auto v = integer(t[i], kLow, kHigh);
      if (!v) return std::nullopt;
      in.numbers.push_back(*v);
    }
    style_of(text, in, 0);
  } else if (task == "binary") {
    if (t.size() != 2) return std::nullopt;
    auto n = integer(t[0], 1, kHigh);
    if (!n || t[1].find_first_not_of("01") != std::string::npos || static_cast<std::size_t>(*n) > t[1].size())
      return std::nullopt;
    in.numbers = {*n};
    in.words = {t[1]};
    style_of(text, in, 0);
  } else if (task == "maniac") {
    std::vector<std::string> ls = lines(text);
    if (ls.size() != 4 && ls.size() != 3) return std::nullopt;
    std::vector<std::string> second = tokens(ls[1]);
    bool joined = ls.size() == 3;
    if (ls[0].size() != 26 || !letters(ls[0]) || second.size() != (joined ? 2u : 1u)) return std::nullopt;
    std::string s = joined ? second[1] : ls[2], u = ls.back();
    auto n = integer(second[0], 0, kHigh);
    if (!n || !letters(s) || !letters(u) || static_cast<std::size_t>(*n) > s.size() ||
        static_cast<std::size_t>(*n) > u.size())
      return std::nullopt;
    in.numbers = {*n};
    in.words = {ls[0], s, u};
    style_of(text, in, 1);
  } else if (task == "stair") {
    if (t.size() != 6) return std::nullopt;
    for (const std::string& w : t) {
      auto v = integer(w, kLow, kHigh);
      if (!v) return std::nullopt;
      in.numbers.push_back(*v);
    }
    if (in.numbers[4] == 0) return std::nullopt;
    style_of(text, in, 0);
    in.one_line = false;
  } else {
    return std::nullopt;
  }
  if (text_of(task, in) != text) return std::nullopt;
  return in;
}

namespace detail {

// How large the instance of number `k` may be: a few items first, growing by one every few
// instances up to `most`, far below the tasks' limits so that a run stays quick.
inline std::size_t room(std::uint64_t k, std::size_t most) {
  return static_cast<std::size_t>(std::min<std::uint64_t>(most, 2 + k / 3));
}

inline void write_style(Draw& d, Instance& in) {
  static const char* const gaps[] = {" ", " ", " ", "  ", " \t ", "\t"};
  in.gap = gaps[d.below(6)];
  in.eol = d.one_in(4) ? "\r\n" : "\n";
  in.one_line = d.one_in(3);
}

inline std::int64_t edge(Draw& d) {
  static const std::int64_t ends[] = {kLow, kHigh, 0, -1, 1, kLow + 1, kHigh - 1};
  return ends[d.below(7)];
}

inline std::string substitution(Draw& d) {
  std::string go(26, 'a');
  std::uint64_t kind = d.below(5);
  for (int k = 0; k < 26; ++k)
    go[k] = static_cast<char>('a' + (kind == 0 ? k : kind == 1 ? (k + 1) % 26 : static_cast<int>(d.below(26))));
  if (kind == 3 || kind == 4) {
    // A permutation: its cycles make reachable targets, some of them far.
    std::string p = "abcdefghijklmnopqrstuvwxyz";
    for (int k = 25; k > 0; --k) std::swap(p[k], p[d.below(static_cast<std::uint64_t>(k) + 1)]);
    go = p;
  }
  return go;
}

}  // namespace detail

// The instance of `seed`, the `number`-th of a run (0 first): its size grows with the number,
// its kind (values, edge values, separators) is drawn from the seed.
inline std::string generate(const std::string& task, std::uint64_t seed, std::uint64_t number) {
  using namespace detail;
  Draw d(seed * 0x9E3779B97F4A7C15ull + number);
  Instance in;
  write_style(d, in);
  if (task == "subsequences") {
    std::size_t n = d.below(room(number, 2000) + 1);
    std::uint64_t kind = d.below(4);
    std::int64_t alphabet = 1 + static_cast<std::int64_t>(d.below(kind == 0 ? 3 : n + 1));
    for (std::size_t i = 0; i < n; ++i)
      in.numbers.push_back(kind <= 1 ? d.in(1, alphabet) : kind == 2 ? d.in(kLow, kHigh) : edge(d));
  } else if (task == "binary") {
    std::size_t len = 1 + d.below(room(number, 2000));
    std::uint64_t kind = d.below(4);
    std::string word;
    // Pairs 01 and 11 make long chains and counts past the modulus; random digits make zeros.
    while (word.size() < len)
      word += kind == 0   ? (d.one_in(2) ? "0" : "1")
              : kind == 1 ? (d.one_in(2) ? "01" : "11")
              : kind == 2 ? "1"
                          : (d.one_in(8) ? "0" : "1");
    word.resize(len);
    std::int64_t n = d.one_in(3) ? static_cast<std::int64_t>(len) : 1 + static_cast<std::int64_t>(d.below(len));
    in.numbers = {n};
    in.words = {word};
  } else if (task == "maniac") {
    std::string go = substitution(d);
    std::size_t len = d.below(room(number, 2000) + 1);
    int alphabet = 1 + static_cast<int>(d.below(d.one_in(2) ? 3 : 26));
    std::string s, t;
    std::uint64_t away = d.below(d.one_in(2) ? 4 : 1300);
    for (std::size_t i = 0; i < len; ++i) {
      char c = static_cast<char>('a' + d.below(static_cast<std::uint64_t>(alphabet)));
      s += c;
      // Mostly the image `away` applications on, so that the target is reached; else any letter.
      char image = c;
      for (std::uint64_t k = 0; k < away; ++k) image = go[image - 'a'];
      t += d.one_in(len + 3) ? static_cast<char>('a' + d.below(26)) : image;
    }
    std::size_t extra = d.one_in(4) ? d.below(3) : 0;
    for (std::size_t k = 0; k < extra; ++k) t += static_cast<char>('a' + d.below(26));
    std::int64_t n = d.one_in(4) ? static_cast<std::int64_t>(d.below(2)) : static_cast<std::int64_t>(len);
    if (n > static_cast<std::int64_t>(len)) n = static_cast<std::int64_t>(len);
    in.numbers = {n};
    in.words = {go, s, t};
  } else if (task == "stair") {
    // Coordinates within a range that widens with the number; the range ends now and then.
    std::uint64_t m = std::min<std::uint64_t>(number, 2000);
    std::int64_t span = static_cast<std::int64_t>(std::min<std::uint64_t>(kHigh, 10 + m * m * m));
    for (int k = 0; k < 6; ++k) {
      std::int64_t lim = k < 4 ? span : std::min<std::int64_t>(span, 2000000);
      in.numbers.push_back(d.one_in(8)             ? edge(d)
                           : d.one_in(2) && k >= 4 ? d.in(1, std::max<std::int64_t>(1, lim / 4 + 1))
                                                   : d.in(-lim, lim));
    }
    if (in.numbers[4] == 0) in.numbers[4] = 1 + static_cast<std::int64_t>(d.below(5));
    // Now and then both points on one vertical line (no horizontal distance) or one level,
    // which random coordinates of a wide range almost never give.
    if (d.one_in(6)) in.numbers[2] = in.numbers[0];
    if (d.one_in(6)) in.numbers[3] = in.numbers[1];
    in.one_line = false;
  } else {
    return "";
  }
  return text_of(task, in);
}

namespace detail {

// `v` without the items from `at` for `count`.
template <typename T>
T without(const T& v, std::size_t at, std::size_t count) {
  T rest(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(at));
  rest.insert(rest.end(), v.begin() + static_cast<std::ptrdiff_t>(std::min(at + count, v.size())), v.end());
  return rest;
}

// Chunks to cut from `size` items: halves, then quarters, eighths, ... down to single items.
inline std::vector<std::pair<std::size_t, std::size_t>> chunks(std::size_t size) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t parts = 2;; parts *= 2) {
    std::size_t chunk = (size + parts - 1) / parts;
    if (chunk == 0) break;
    for (std::size_t at = 0; at < size; at += chunk) out.push_back({at, chunk});
    if (chunk == 1) break;
  }
  return out;
}

// Smaller values for `v`, nearest 0 first; `zero` says whether 0 itself may stand. Then `v` less
// a half of it, a quarter, ... down to one: a bound the value must stay beyond is closed in on
// in about log2 |v| calls for each digit it keeps, where halving alone stops at twice the bound.
inline std::vector<std::int64_t> smaller(std::int64_t v, bool zero) {
  std::vector<std::int64_t> out;
  auto size = [](std::int64_t x) { return x < 0 ? -x : x; };
  auto add = [&](std::int64_t c) {
    if ((c != 0 || zero) && size(c) < size(v) && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  };
  for (std::int64_t c : {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}}) add(c);
  for (std::int64_t d = v / 2; d != 0; d /= 2) add(v - d);
  add(v - (v > 0 ? 1 : -1));
  return out;
}

// Every instance one step smaller than `in`, the largest steps first.
inline std::vector<Instance> candidates(const std::string& task, const Instance& in) {
  std::vector<Instance> out;
  auto with = [&](const std::function<void(Instance&)>& change) {
    Instance c = in;
    change(c);
    out.push_back(c);
  };
  // The plainest writing first, a few calls that the cuts of the structure could use up: one
  // blank, LF line ends, n on its own line.
  if (in.gap != " ") with([](Instance& c) { c.gap = " "; });
  if (in.eol != "\n") with([](Instance& c) { c.eol = "\n"; });
  if (in.one_line) with([](Instance& c) { c.one_line = false; });
  if (task == "subsequences") {
    for (auto [at, count] : chunks(in.numbers.size()))
      with([&, at = at, count = count](Instance& c) { c.numbers = without(in.numbers, at, count); });
    // Fewer distinct values, then smaller ones: each value everywhere it stands.
    std::vector<std::int64_t> seen;
    for (std::int64_t v : in.numbers) {
      if (std::find(seen.begin(), seen.end(), v) != seen.end()) continue;
      seen.push_back(v);
      std::vector<std::int64_t> into = smaller(v, true);
      if (seen.size() > 1) into.insert(into.begin(), seen[0]);
      for (std::int64_t u : into)
        with([&](Instance& c) {
          for (std::int64_t& x : c.numbers)
            if (x == v) x = u;
        });
    }
  } else if (task == "binary") {
    const std::string& w = in.words[0];
    for (auto [at, count] : chunks(w.size()))
      if (count < w.size())
        with([&, at = at, count = count](Instance& c) {
          c.words[0] = without(w, at, count);
          c.numbers[0] = std::min<std::int64_t>(c.numbers[0], static_cast<std::int64_t>(c.words[0].size()));
        });
    for (std::int64_t n : smaller(in.numbers[0], false))
      if (n > 0) with([&](Instance& c) { c.numbers[0] = n; });
    for (std::size_t i = 0; i < w.size(); ++i)
      if (w[i] == '1') with([&](Instance& c) { c.words[0][i] = '0'; });
  } else if (task == "maniac") {
    const std::string &s = in.words[1], &t = in.words[2];
    std::size_t longer = std::max(s.size(), t.size());
    // Positions cut from both texts at once, so that the letters kept still face each other.
    for (auto [at, count] : chunks(longer))
      with([&, at = at, count = count](Instance& c) {
        if (at < s.size()) c.words[1] = without(s, at, count);
        if (at < t.size()) c.words[2] = without(t, at, count);
        c.numbers[0] = std::min<std::int64_t>(
            {c.numbers[0], static_cast<std::int64_t>(c.words[1].size()), static_cast<std::int64_t>(c.words[2].size())});
      });
    // Letters past the first n count for nothing: cut from one text alone, so that the other
    // can end at n while this one keeps its letters.
    auto n = static_cast<std::size_t>(in.numbers[0]);
    for (std::size_t w = 1; w <= 2; ++w)
      for (auto [at, count] : chunks(in.words[w].size() - n))
        with([&, w = w, at = at, count = count](Instance& c) { c.words[w] = without(in.words[w], n + at, count); });
    for (std::int64_t m : smaller(in.numbers[0], true))
      if (m >= 0) with([&](Instance& c) { c.numbers[0] = m; });
    for (char l = 'b'; l <= 'z'; ++l)
      if (s.find(l) != std::string::npos || t.find(l) != std::string::npos)
        with([&](Instance& c) {
          for (std::size_t w = 1; w <= 2; ++w)
            for (char& x : c.words[w])
              if (x == l) x = 'a';
        });
    // Then in one text alone, where the letter facing it is not the one that matters.
    for (std::size_t w = 1; w <= 2; ++w)
      for (char l = 'b'; l <= 'z'; ++l)
        if (in.words[w].find(l) != std::string::npos)
          with([&, w = w](Instance& c) { std::replace(c.words[w].begin(), c.words[w].end(), l, 'a'); });
    for (int k = 0; k < 26; ++k) {
      char self = static_cast<char>('a' + k);
      if (in.words[0][k] != self) with([&](Instance& c) { c.words[0][k] = self; });
      if (in.words[0][k] != 'a' && self != 'a') with([&](Instance& c) { c.words[0][k] = 'a'; });
    }
  } else if (task == "stair") {
    for (std::size_t k = 0; k < 6; ++k)
      for (std::int64_t v : smaller(in.numbers[k], k != 4)) with([&](Instance& c) { c.numbers[k] = v; });
    // Values that stand at several places, made smaller together, so that two equal
    // coordinates stay equal (the points on one line).
    for (std::size_t k = 0; k < 6; ++k) {
      const std::vector<std::int64_t>& v = in.numbers;
      if (std::find(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v[k]) !=
              v.begin() + static_cast<std::ptrdiff_t>(k) ||
          std::count(v.begin(), v.end(), v[k]) < 2)
        continue;
      bool a_too = v[4] == v[k];
      for (std::int64_t u : smaller(v[k], !a_too))
        with([&, k = k](Instance& c) {
          for (std::int64_t& x : c.numbers)
            if (x == v[k]) x = u;
        });
    }
  }
  return out;
}

// Whether `a` is shorter than `b`, or as long and before it in byte order where a line end comes
// first, then a blank, a tab and a CR, then every other byte: the plainest writing of the items
// wins among the shortest cuts.
inline bool before(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  auto rank = [](char c) {
    return c == '\n' ? 0 : c == ' ' ? 1 : c == '\t' ? 2 : c == '\r' ? 3 : 4 + static_cast<unsigned char>(c);
  };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](char x, char y) { return rank(x) < rank(y); });
}

}  // namespace detail

// The smallest instance found from `text` by cutting its structure, for which `still` holds as
// for `text` (never asked), `still` called at most `most` times and only on well-formed
// instances. A text that is not one of the task's instances comes back as it is.
inline std::string shrink(const std::string& task, const std::string& text,
                          const std::function<bool(const std::string&)>& still, std::size_t most) {
  std::optional<Instance> in = parse(task, text);
  if (!in) return text;
  std::string best = text;
  // Sweeps over the candidates, going on after each one kept from about where it stood, since
  // the larger cuts before it failed just now; another sweep while the last one kept any.
  for (bool kept = true; kept && most > 0;) {
    kept = false;
    std::vector<Instance> list = detail::candidates(task, *in);
    for (std::size_t i = 0; i < list.size() && most > 0; ++i) {
      std::string cut = text_of(task, list[i]);
      // Shorter, or as long and plainer: no two cuts undo each other.
      if (!detail::before(cut, best)) continue;
      --most;
      if (!still(cut)) continue;
      best = cut;
      *in = list[i];
      kept = true;
      list = detail::candidates(task, *in);
      --i;  // the next candidate at the same place of the new list
    }
  }
  return best;
}

}  // namespace task_instances
}  // namespace judge
