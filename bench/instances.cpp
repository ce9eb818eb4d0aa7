// Writes the benchmark instances, the largest the tasks allow, from a fixed seed.
// Usage: instances KIND FILE; `instances list` names the kinds. Linear in the instance size.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../tests/long_cycles.h"

namespace {

std::mt19937_64 rng(20261221);

std::string sequence(int n, std::int64_t lo, std::int64_t hi) {
  std::string text = std::to_string(n) + "\n";
  std::uniform_int_distribution<std::int64_t> pick(lo, hi);
  for (int i = 0; i < n; ++i) text += std::to_string(pick(rng)) + (i + 1 < n ? " " : "\n");
  return text;
}

// Values that the fixed multiplicative hash of earlier versions (x * 0x9E3779B1, top bits)
// sent to one home bucket: x = k * inverse(0x9E3779B1) mod 2^32 hashes to k. Anyone can
// invert a constant in the source; a random key must make them as cheap as random values.
std::string crafted_sequence(int n) {
  std::uint32_t inverse = 0x9E3779B1u;
  for (int step = 0; step < 5; ++step) inverse *= 2 - 0x9E3779B1u * inverse;
  std::string text = std::to_string(n) + "\n";
  for (int i = 0; i < n; ++i)
    text +=
        std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(i) * inverse)) + (i + 1 < n ? " " : "\n");
  return text;
}

std::string binary_word(int n) {
  std::string text = std::to_string(n) + "\n";
  for (int i = 0; i < n; ++i) text += static_cast<char>('0' + (rng() & 1));
  return text + "\n";
}

char applied(const std::string& go, char c, int times) {
  for (int k = 0; k < times; ++k) c = go[c - 'a'];
  return c;
}

// Under long_cycles(): a text of every letter and its image `away` applications later;
// with `spoil`, every 'a' of the first text faces a letter outside its cycle, so that the
// target is never reached.
std::string maniac(int away, bool spoil) {
  const int n = 1000000;
  std::string go = long_cycles(), s(n, ' '), t(n, ' ');
  std::map<char, char> image;
  for (char c = 'a'; c <= 'z'; ++c) image[c] = applied(go, c, away);
  if (spoil) image['a'] = 'e';
  for (int i = 0; i < n; ++i) {
    s[i] = static_cast<char>('a' + (i < 26 ? i : static_cast<int>(rng() % 26)));
    t[i] = image[s[i]];
  }
  return go + "\n" + std::to_string(n) + "\n" + s + "\n" + t + "\n";
}

const std::map<std::string, std::string (*)()> kinds = {
    {"subsequences-1-to-n", [] { return sequence(1000000, 1, 1000000); }},
    {"subsequences-32-bit", [] { return sequence(1000000, INT32_MIN, INT32_MAX); }},
    {"subsequences-1-to-10", [] { return sequence(1000000, 1, 10); }},
    {"subsequences-10m-32-bit", [] { return sequence(10000000, INT32_MIN, INT32_MAX); }},
    {"subsequences-crafted", [] { return crafted_sequence(1000000); }},
    {"subsequences-3m-32-bit", [] { return sequence(3000000, INT32_MIN, INT32_MAX); }},
    {"subsequences-3m-crafted", [] { return crafted_sequence(3000000); }},
    {"binary-random", [] { return binary_word(10000000); }},
    {"maniac-1260-away", [] { return maniac(1260, false); }},
    {"maniac-420-away", [] { return maniac(420, false); }},
    {"maniac-unreachable", [] { return maniac(5, true); }},
    {"stair-negative-a", [] { return std::string("0 0 1 0 -2147483648 1\n"); }},
    {"stair-prime-distance", [] { return std::string("-2147483648 0 2147483643 0 2 1\n"); }},
    {"stair-two-large-factors", [] { return std::string("-2147483648 0 2145386751 5 70000 1\n"); }},
    {"stair-plain", [] { return std::string("0 0 10 6 3 2\n"); }},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "list") {
    for (const auto& kind : kinds) std::printf("%s\n", kind.first.c_str());
    return 0;
  }
  if (argc != 3 || !kinds.count(argv[1])) {
    std::fprintf(stderr, "usage: instances KIND FILE, or instances list\n");
    return 2;
  }
  std::ofstream file(argv[2], std::ios::binary);
  file << kinds.at(argv[1])();
  return file.flush() ? 0 : 1;
}
