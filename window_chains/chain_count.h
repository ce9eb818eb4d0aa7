// The chain count of window_chains, fed the digits as they stream in: a product of factors
// whose counts come eight digits a look-up from tables built at compile time (the patterns by
// twins first), multiplied out in vector lanes (factor_product.h). O(n) time, O(1) memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "../common/wide.h"
#include "digit_bits.h"
#include "factor_product.h"

namespace window_chains {

// The count as a product. f[j], the chains whose last window is at j, is d[j+1] times the sum
// of f[i] over i <= j-2 with d[i] != d[j] (f[0] = d[1]: the chain of one window), and the
// answer is the sum of all f. Let E(p) = (T0, T1) be the sums of f by digit over the first p
// digits followed by a 0. Then E(3) has T[d[0]] = d[1], the other 0, and E(p+1) = E(p) times a
// map set by d[p-2], d[p-1], d[p] (row vector on the left):
//   d[p] = 0: nothing;   01: A, (x, y) -> (x + y, y);   011: C, (x, y) -> (x, x);
//   111: D, (x, y) -> (x, x + y);   and the answer is x + y of E(n).
// C keeps x alone: after it the row is x (1, 1). Between two Cs come first Ds (the rest of the
// run of ones) and then As and 0s, never a D after an A, so from (1, 1) the row is
// (1 + k mm, mm) after mm - 1 Ds and k As, and the next C takes the factor 1 + k mm. The
// count is the product of the factors, times x + y of the row at the end. Before the first C
// the row starts from E(3) instead of (1, 1) (see first_factor).

// x modulo MOD by a multiply and a shift (x * floor(2^93 / MOD) / 2^93 is the quotient or
// one less). Written out because a compiler may turn a rarely taken % into a division,
// which costs tens of cycles (and on a 32-bit processor, a call).
template <class Twin = wide::Fast>
std::uint64_t reduced(std::uint64_t x) {
  constexpr std::uint64_t kInverse = 9903520244958400484u;  // floor(2^93 / MOD)
  std::uint64_t q = Twin::mul_high(x, kInverse) >> (93 - 64);
  x -= q * MOD;
  return x >= static_cast<std::uint64_t>(MOD) ? x - MOD : x;
}

// The counts since the last C, in one word: k (As) in the high half, mm (1 + Ds) in the low.
constexpr std::uint64_t kOneA = std::uint64_t(1) << 32, kOneD = 1;
constexpr std::uint64_t factor_of(std::uint64_t counts) { return 1 + (counts >> 32) * (counts & 0xFFFFFFFFu); }

constexpr int kWidth = 8;          // digits per block
constexpr int kSpan = kWidth + 2;  // with the two before them
constexpr int kGroup = 64;         // digits whose low bits are gathered at once
constexpr int kBlocksPerGroup = kGroup / kWidth;

// What the eight steps of a block do to the counts, by pattern: bit i of the pattern of the
// block at b holds d[b - 2 + i]. A block without a C adds `pre` (keep all ones, next = pre); a
// block with Cs closes the open factor at its first C after adding `pre`, multiplies the
// factors between its own Cs into `inner`, and leaves `next` open (keep 0). Held as one array
// per field, so that the pattern scaled by 8 is the address in each.
constexpr int kPatterns = 1 << kSpan;
struct Blocks {
  struct Block {
    std::uint64_t pre = 0, next = 0, keep = 0;  // next: pre without a C, else post
    std::uint64_t term = 1 << 16;  // pre with inner in its place in a term (factor_product.h)
    constexpr std::uint64_t inner() const { return term >> 16 & 0xFFFF; }
  };
  std::uint64_t term[kPatterns] = {}, next[kPatterns] = {}, keep[kPatterns] = {};
  std::uint64_t widest_inner = 1;

  constexpr Block at(unsigned pattern) const {
    Block b;
    b.term = term[pattern], b.next = next[pattern], b.keep = keep[pattern];
    b.pre = b.term & ~(std::uint64_t(0xFFFF) << 16);
    return b;
  }

  constexpr Blocks() {
    for (int pattern = 0; pattern < kPatterns; ++pattern) {
      std::uint64_t counts = 0, inner = 1, pre = 0;
      bool has_c = false;
      for (int j = 0; j < kWidth; ++j) {
        int before = pattern >> j & 1, last = pattern >> (j + 1) & 1, d = pattern >> (j + 2) & 1;
        if (!d) continue;
        if (!last) {
          counts += kOneA;
        } else if (before) {
          counts += kOneD;
        } else {
          if (has_c) inner *= factor_of(counts);
          if (!has_c) pre = counts;
          has_c = true, counts = kOneD;
        }
      }
      if (has_c) {
        next[pattern] = counts;
      } else {
        pre = next[pattern] = counts, keep[pattern] = ~std::uint64_t(0);
      }
      term[pattern] = pre | inner << 16;
      if (inner > widest_inner) widest_inner = inner;
    }
  }
};

inline constexpr Blocks kBlocks{};

// The fast path writes the counts into terms while every count stays below 2^kSmallBits:
// then 1 + k mm is at most 2^22 + 1, and times the widest inner product below 2^32. A word
// adds at most kGroup to a count, so counts below 2^(kSmallBits - 1) where it starts will do.
constexpr int kSmallBits = 11;
constexpr std::uint64_t kLargeStart = ~(((std::uint64_t(1) << (kSmallBits - 1)) - 1) * (kOneA | kOneD));
static_assert((std::uint64_t(1) << (kSmallBits - 1)) + kGroup <= (std::uint64_t(1) << kSmallBits));
static_assert(((std::uint64_t(1) << (2 * kSmallBits)) + 1) * kBlocks.widest_inner < (std::uint64_t(1) << 32));
static_assert(kBlocks.widest_inner < (1 << 16) && kSmallBits <= 16);

// The patterns of a stretch of groups' blocks, by twins Portable (shifts), Sse2 and Avx2 (the
// bytes of two or four groups, each beside the byte before it, as 16-bit lanes shifted by 6):
// take() fills at[8 i + b] with the pattern of block b of words[i] for i below count, where
// words[-1] is the group before. The counting loop then spends no step a block on them.
namespace patterns {

inline unsigned of(std::uint64_t word, std::uint64_t last, int block) {
  return block == 0 ? static_cast<unsigned>((word << 2 | last >> 62) & 1023u)
                    : static_cast<unsigned>(word >> (kWidth * block - 2) & 1023u);
}

struct Sse2;
struct Avx2;

struct Portable : taskfile::PortableTwin {
  static void take(const std::uint64_t* words, std::size_t count, std::uint16_t* at) {
    for (std::size_t i = 0; i < count; ++i)
      for (int block = 0; block < kBlocksPerGroup; ++block)
        at[kBlocksPerGroup * i + block] = static_cast<std::uint16_t>(of(words[i], words[i - 1], block));
  }
};

#if TASKFILE_SSE2
// Little-endian: byte k of a word holds its digits 8 k to 8 k + 7, and the 16 bits from the
// byte before block b's own are its pattern shifted up by 6.
struct Sse2 : taskfile::Sse2Twin {
  static void take(const std::uint64_t* words, std::size_t count, std::uint16_t* at) {
    const char* bytes = reinterpret_cast<const char*>(words);
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2) {
      __m128i own = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 8 * i));
      __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 8 * i - 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at + kBlocksPerGroup * i),
                       _mm_srli_epi16(_mm_unpacklo_epi8(before, own), 6));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at + kBlocksPerGroup * (i + 1)),
                       _mm_srli_epi16(_mm_unpackhi_epi8(before, own), 6));
    }
    if (i < count) Portable::take(words + i, count - i, at + kBlocksPerGroup * i);
  }
};

#endif

#if TASKFILE_AVX2
struct Avx2 : taskfile::Avx2Twin {
  __attribute__((target("avx2"))) static void take(const std::uint64_t* words, std::size_t count, std::uint16_t* at) {
    const char* bytes = reinterpret_cast<const char*>(words);
    std::size_t i = 0;
    // The 256-bit unpacks work within halves: words i, i + 1 in the low, i + 2, i + 3 in the high.
    for (; i + 4 <= count; i += 4) {
      __m256i own = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 8 * i));
      __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 8 * i - 1));
      __m256i low = _mm256_srli_epi16(_mm256_unpacklo_epi8(before, own), 6);
      __m256i high = _mm256_srli_epi16(_mm256_unpackhi_epi8(before, own), 6);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + kBlocksPerGroup * i),
                          _mm256_permute2x128_si256(low, high, 0x20));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + kBlocksPerGroup * (i + 2)),
                          _mm256_permute2x128_si256(low, high, 0x31));
    }
    if (i < count) Sse2::take(words + i, count - i, at + kBlocksPerGroup * i);
  }
};
#endif

using Twins = taskfile::TwinList<Portable, taskfile::IfSse2<Sse2>, taskfile::IfAvx2<Avx2>>;
// The twin the counter uses, chosen once.
inline auto chosen() {
  return Twins::chosen([](auto twin) { return &decltype(twin)::take; });
}

}  // namespace patterns

class ChainCount {
 public:
  // Feeds the next digits. Returns the index of the first byte that is not '0' or '1', after
  // which the count means nothing, or npos when there is none.
  std::size_t feed(const char* p, std::size_t len) {
    std::size_t at = 0;
    // A group begun in earlier pieces is completed from this one.
    if (tail_len_ > 0 || !started_) {
      std::size_t take = std::min<std::size_t>(len, kGroup - tail_len_);
      for (; at < take; ++at) {
        if ((p[at] & 0xFE) != '0') return at;
        tail_[tail_len_++] = p[at];
      }
      if (tail_len_ < kGroup) return std::string_view::npos;
      std::uint64_t pair[2] = {last_, 0};
      digits::chosen()(tail_, 1, pair + 1);
      if (!started_) {
        start(pair[1], kGroup);
      } else {
        carry_words(pair + 1, 1);
      }
      tail_len_ = 0;
    }
    // The bits of a stretch of groups first, then the counting through them.
    while (len - at >= kGroup) {
      std::uint64_t words[1 + kBatch];  // the last group's bits, then this stretch's
      words[0] = last_;
      std::size_t groups = std::min<std::size_t>((len - at) / kGroup, kBatch);
      std::size_t checked = digits::chosen()(p + at, groups, words + 1);
      if (checked < groups * kGroup) return at + checked;
      carry_words(words + 1, groups);
      at += groups * kGroup;
    }
    for (; at < len; ++at) {
      if ((p[at] & 0xFE) != '0') return at;
      tail_[tail_len_++] = p[at];
    }
    return std::string_view::npos;
  }

  // The count for the digits fed so far, the last of them being position n - 1.
  int result() const {
    ChainCount rest = *this;
    rest.flush();  // room for a term per digit
    std::uint64_t word = 0;
    for (int i = 0; i < tail_len_; ++i) word |= std::uint64_t(tail_[i] & 1) << i;
    if (!started_) {
      if (tail_len_ < 2) return 0;  // one digit: no window
      rest.start(word, tail_len_);
    } else {
      rest.steps(word, 0, tail_len_);
    }
    rest.flush();
    std::uint64_t last = rest.first_ ? rest.first_factor(rest.open_) + rest.first_ones(rest.open_)
                                     : factor_of(rest.open_) + (rest.open_ & 0xFFFFFFFFu);
    return static_cast<int>(reduced(lanes_value(rest.lanes_, reduced<>) * reduced(last)));
  }

 private:
  static constexpr std::size_t kBatch = 256;                          // groups counted at once
  static constexpr std::size_t kRoom = 2 * kBatch * kBlocksPerGroup;  // a term per block at most

  // The first group, or the whole word when it is shorter: E(3) from d[0] and d[1], then
  // the steps from position 3.
  void start(std::uint64_t word, int len) {
    int d0 = word & 1, d1 = word >> 1 & 1;
    base0_ = d1 & (d0 ^ 1), base1_ = d1 & d0;
    started_ = true;
    steps(word, 3, len);
  }

  // The factor that the first C takes, from E(3) = (a0, a1) and not (1, 1): the row is then
  // (a0 + k (m a0 + a1), m a0 + a1) after m Ds and k As. Below 2^63 for counts below 2^31.
  std::uint64_t first_ones(std::uint64_t counts) const { return ((counts & 0xFFFFFFFFu) - 1) * base0_ + base1_; }
  std::uint64_t first_factor(std::uint64_t counts) const { return base0_ + (counts >> 32) * first_ones(counts); }

  // Takes the factor that closes the open counts at a C, and opens new ones.
  void close(std::uint64_t counts, std::uint64_t inner, std::uint64_t post) {
    std::uint64_t factor = first_ ? first_factor(counts) : factor_of(counts);
    terms_[term_count_++] = term_of(reduced(reduced(factor) * inner));
    first_ = false;
    open_ = post;
  }

  // The steps at positions from..len-1 of one word (bit i of `word` holds its digit i), one
  // digit at a time, with the two digits before it from the last word.
  void steps(std::uint64_t word, int from, int len) {
    std::uint64_t front = word << 2 | last_ >> 62;  // the first two windows, from the last word
    for (int i = from; i < len; ++i) {
      // Bit 0 holds d[i - 2], bit 1 d[i - 1], bit 2 d[i].
      unsigned window = static_cast<unsigned>((i < 2 ? front >> i : word >> (i - 2)) & 7);
      if (window == 0b110) close(open_, 1, kOneD);  // 011 read from the left
      else if ((window & 6) == 4) open_ += kOneA;
      else if (window == 0b111) open_ += kOneD;
    }
    last_ = word;
  }

  // Counts through whole groups, a block at a time; words[-1] is the last group's bits.
  void carry_words(const std::uint64_t* words, std::size_t count) {
    if (term_count_ > kRoom - kBatch * kBlocksPerGroup) flush();
    std::uint16_t at[kBatch * kBlocksPerGroup];
    patterns::chosen()(words, count, at);
    std::size_t i = 0;
    for (; i < count && first_; ++i) carry_large(words[i]);  // the first C takes first_factor
    // The state in locals through the stretch: kept in memory, each word would wait for
    // its own stores.
    std::uint64_t open = open_, last = last_;
    std::uint64_t* out = terms_ + term_count_;
    for (; i < count; ++i) {
      std::uint64_t word = words[i];
      const std::uint16_t* block_at = at + kBlocksPerGroup * i;
      if (open & kLargeStart) {
        open_ = open, last_ = last, term_count_ = static_cast<std::size_t>(out - terms_);
        carry_large(word);
        open = open_, out = terms_ + term_count_, last = word;
        continue;
      }
      // A block's term goes to out[block + back], back the blocks without a C so far (0 or
      // less): the block's place in the address costs no step, where a scaled add to out
      // would take two steps a block.
      std::ptrdiff_t back = 0;
#pragma GCC unroll 8
      for (int block = 0; block < kBlocksPerGroup; ++block) {
        unsigned pattern = block_at[block];
        std::uint64_t keep = kBlocks.keep[pattern];
        out[block + back] = open + kBlocks.term[pattern];  // written every time, kept where the block has a C
        back += static_cast<std::ptrdiff_t>(keep);         // 0 or -1
        open = (open & keep) + kBlocks.next[pattern];      // a step shorter than through counts
      }
      out += kBlocksPerGroup + back;
      last = word;
    }
    open_ = open, last_ = last, term_count_ = static_cast<std::size_t>(out - terms_);
  }

  // The same for a word whose counts may be large, or before the first C, a factor at a time
  // and reduced.
  void carry_large(std::uint64_t word) {
    for (int block = 0; block < kBlocksPerGroup; ++block) {
      const Blocks::Block b = kBlocks.at(patterns::of(word, last_, block));
      if (!b.keep) {
        close(open_ + b.pre, b.inner(), b.next);
      } else {
        open_ += b.pre;
      }
    }
    last_ = word;
  }

  void flush() {
    while (term_count_ % kLanes) terms_[term_count_++] = term_of(1);
    product::chosen()(lanes_, terms_, term_count_);
    term_count_ = 0;
  }

  std::uint64_t open_ = kOneD;           // the counts since the last C (or since position 3)
  std::uint64_t base0_ = 0, base1_ = 0;  // E(3)
  bool first_ = true;                    // no C yet
  std::uint64_t last_ = 0;               // the last group's bits
  bool started_ = false;                 // the first group counted
  char tail_[kGroup] = {};               // the digits of the group begun, fewer than kGroup
  int tail_len_ = 0;
  Lanes lanes_;
  std::uint64_t terms_[kRoom] = {};  // the factors not yet multiplied out
  std::size_t term_count_ = 0;
};

// The count for a whole word of n = word.size() digits.
inline int solve(std::string_view word) {
  ChainCount count;
  count.feed(word.data(), word.size());
  return count.result();
}

}  // namespace window_chains
