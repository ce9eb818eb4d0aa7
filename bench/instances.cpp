// Writes a benchmark instance, from a fixed seed, as a generator and its numbers describe it;
// the programs' records (records/) name each instance so. Linear in the instance size.
// Usage: instances FILE GENERATOR ARG...; `instances list` names the generators.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../tests/cycle/long_cycles.h"

namespace {

std::mt19937_64 rng(20261221);

using Args = std::vector<long long>;

std::string counted(long long n, const std::function<std::string(long long)>& value) {
  std::string text = std::to_string(n) + "\n";
  for (long long i = 0; i < n; ++i) text += value(i) + (i + 1 < n ? " " : "\n");
  return text;
}

// n values drawn uniformly from lo to hi.
std::string sequence(const Args& a) {
  std::uniform_int_distribution<std::int64_t> pick(a[1], a[2]);
  return counted(a[0], [&](long long) { return std::to_string(pick(rng)); });
}

// Values that a fixed multiplicative hash (x * 0x9E3779B1, top bits) sends to one home
// bucket: x = k * inverse(0x9E3779B1) mod 2^32 hashes to k. Anyone can invert a constant in
// a source; a random key must make them as cheap as random values.
std::string crafted(const Args& a) {
  std::uint32_t inverse = 0x9E3779B1u;
  for (int step = 0; step < 5; ++step) inverse *= 2 - 0x9E3779B1u * inverse;
  return counted(a[0], [&](long long i) {
    return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(i) * inverse));
  });
}

// n values of an arithmetic progression: stride * i + offset.
std::string progression(const Args& a) {
  return counted(a[0], [&](long long i) { return std::to_string(a[1] * i + a[2]); });
}

std::string binary(const Args& a) {
  std::string text = std::to_string(a[0]) + "\n";
  for (long long i = 0; i < a[0]; ++i) text += static_cast<char>('0' + (rng() & 1));
  return text + "\n";
}

char applied(const std::string& go, char c, long long times) {
  for (long long k = 0; k < times; ++k) c = go[c - 'a'];
  return c;
}

// Under long_cycles(): n letters and their images `away` applications later; with a third
// number 1, every 'a' of the first text faces a letter outside its cycle, so that the target
// is never reached.
std::string maniac(const Args& a) {
  const long long n = a[0];
  std::string go = long_cycles(), s(n, ' '), t(n, ' ');
  std::map<char, char> image;
  for (char c = 'a'; c <= 'z'; ++c) image[c] = applied(go, c, a[1]);
  if (a[2] == 1) image['a'] = 'e';
  for (long long i = 0; i < n; ++i) {
    s[i] = static_cast<char>('a' + (i < 26 ? i : static_cast<int>(rng() % 26)));
    t[i] = image[s[i]];
  }
  return go + "\n" + std::to_string(n) + "\n" + s + "\n" + t + "\n";
}

// The numbers themselves, on one line.
std::string numbers(const Args& a) {
  std::string text;
  for (std::size_t k = 0; k < a.size(); ++k) text += std::to_string(a[k]) + (k + 1 < a.size() ? " " : "\n");
  return text;
}

struct Generator {
  std::size_t arity;  // 0: any number
  std::string (*write)(const Args&);
  const char* about;
};

const std::map<std::string, Generator> generators = {
    {"sequence", {3, sequence, "N LO HI: n values drawn from lo to hi"}},
    {"crafted", {1, crafted, "N: n values that a fixed multiplicative hash sends to one bucket"}},
    {"progression", {3, progression, "N STRIDE OFFSET: stride * i + offset for i below n"}},
    {"binary", {1, binary, "N: a random word of n digits"}},
    {"maniac", {3, maniac, "N AWAY SPOIL: texts AWAY applications apart, never met when SPOIL is 1"}},
    {"numbers", {0, numbers, "X...: the numbers on one line"}},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "list") {
    for (const auto& [name, g] : generators) std::printf("%s %s\n", name.c_str(), g.about);
    return 0;
  }
  auto found = argc >= 3 ? generators.find(argv[2]) : generators.end();
  Args args;
  for (int k = 3; k < argc; ++k) {
    char* rest = nullptr;
    args.push_back(std::strtoll(argv[k], &rest, 10));
    if (*argv[k] == '\0' || *rest != '\0') found = generators.end();
  }
  if (found == generators.end() || (found->second.arity != 0 && args.size() != found->second.arity) ||
      (found->second.arity == 0 && args.empty())) {
    std::fprintf(stderr, "usage: instances FILE GENERATOR ARG..., or instances list\n");
    return 2;
  }
  std::ofstream file(argv[1], std::ios::binary);
  file << found->second.write(args);
  return file.flush() ? 0 : 1;
}
