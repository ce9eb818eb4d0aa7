// The fast counter, one pass: a table indexed by value for small spans, the keyed hash table up to
// 2^21 elements, the count by parts beyond. O(n) expected, O(n log n) at worst; at most 4 bytes per
// element of the span, 32 bytes per element, or 4 to 4.25 per element, besides the sequence.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "../common/big_buffer.h"
#include "../common/wide.h"
#include "count_totals.h"
#include "keyed_totals.h"
#include "keyed_totals_probe.h"
#include "sequence.h"
#include "value_range.h"

// With T the total over the segments that end just before position i,
// T' = 2*T + 2 - (T_j + 1), where T_j was that total when a[i]'s value last occurred at j;
// the answer sums T'. Counts are 64-bit, so every n up to 2^31 - 1 works.
namespace {

// The running totals. T itself is carried unreduced, as U with U = T (mod MOD), so that the
// one long dependency chain of the recurrence is a shift and an add per element; its
// reduction R, needed only to be stored and summed, is computed beside the chain, and U is
// brought back to R every 32 elements, before it can reach 2^64.
class Totals {
 public:
  static constexpr int kSettle = 32;

  // One element whose value's stored T_j + 1 is `last` (0 when it is new); returns what to
  // store for it now: T + 1 before this element, at most MOD.
  unsigned step(unsigned last) {
    unsigned store = static_cast<unsigned>(R_) + 1;
    // Each step at most doubles U and adds MOD + 2, so kSettle steps from U < MOD stay below
    // 2^63; adding MOD keeps the difference positive, since last <= MOD.
    U_ = 2 * U_ + (MOD + 2) - last;
    R_ = U_ % MOD;
    sum_ += R_;  // below 2^31 * MOD < 2^62
    return store;
  }
  // Calls each(i) for i = 0..count-1, settling after every kSettle. The settling sits
  // outside the inner loop, so that it cannot become a select that would put the reduction
  // back on the chain.
  template <class Each>
  void for_each(std::uint64_t count, Each&& each) {
    for_each_run(count, kSettle, [&](std::uint64_t start, std::uint64_t stop) {
    // Unrolled, so that the loop's own count and compare do not add to each element's work.
#pragma GCC unroll 4
      for (std::uint64_t i = start; i < stop; ++i) each(i);
      U_ = R_;
    });
  }

  // each(i) for the kSettle elements from start, then settling: one of for_each's runs, for a
  // caller that splits the count itself.
  template <class Each>
  void whole_run(std::uint64_t start, Each&& each) {
#pragma GCC unroll 4
    for (std::uint64_t i = start; i < start + kSettle; ++i) each(i);
    U_ = R_;
  }

  int result() const { return static_cast<int>(sum_ % MOD); }

 private:
  std::uint64_t U_ = 0, R_ = 0, sum_ = 0;
};

// Values within a span of at most this many: the table is a few words in the cache, and
// the cost is the chain through it, from a value's store to its next occurrence's load.
constexpr std::int64_t kTinySpan = 16;

// seen[a[i] - base] holds T_j at the value's latest occurrence j, MOD - 1 before its first
// (T_j + 1 = 0, so a new value subtracts nothing): T' = 2T + 1 - T_j. The stored totals are
// left unreduced, so that nothing but a store and a load lies between an element and the
// next occurrence of its value. Within a run of Totals::kSettle elements U only grows, so a
// total stored in the run is at most U, and 2U + (MOD + 1) - T_j stays positive and below
// 2^64; after each run U and the span's stored totals are reduced. T is summed unreduced in
// two words (below 2^31 * 2^64). The loop is bound by how many operations an element takes,
// so it is unrolled (its count and compare were a fifth of them).
int by_tiny_table(const int* values, std::uint64_t count, int base, std::size_t span) {
  std::uint64_t seen[kTinySpan];
  std::fill(seen, seen + kTinySpan, std::uint64_t(MOD - 1));
  std::uint64_t U = 0;
  wide::Fast::Sum sum;
  for_each_run(count, Totals::kSettle, [&](std::uint64_t start, std::uint64_t stop) {
#pragma GCC unroll 8
    for (std::uint64_t i = start; i < stop; ++i) {
      // The offset in 32 bits, unsigned: it needs no widening from int before it indexes.
      std::uint64_t& stored = seen[static_cast<std::uint32_t>(values[i]) - static_cast<std::uint32_t>(base)];
      std::uint64_t last = stored;
      stored = U;
      // The chain from one U to the next is two adds: the term from memory is formed beside it, and
      // the empty asm keeps the compiler from folding it all into one three-part lea, which takes
      // two cycles where an add takes one.
      std::uint64_t term = (MOD + 1) - last;
      asm("" : "+r"(term));
      U = (U + term) + U;
      sum.add(U);
    }
    U %= MOD;
    for (std::size_t v = 0; v < span; ++v) seen[v] %= MOD;
  });
  return static_cast<int>(sum.mod(MOD));
}

// Values within a small range: seen[a[i] - base] holds T_j + 1 at the value's latest
// occurrence, 0 before its first. A span of a million values is far larger than the cache, so
// each look-up is fetched kValueAhead elements early: the runs of Totals::kSettle elements with
// a whole look-ahead after them fetch it without a bound check (a run with the check took a
// twentieth more time), only the last few elements check it. Offsets are unsigned in 32 bits
// (every value lies within 2^32 of base), so that none is widened from int.
int by_value_table(const int* values, std::uint64_t count, std::int64_t base, std::size_t span) {
  big_buffer::Array<unsigned> seen(span);
  unsigned* const at = seen.data();
  const std::uint32_t from = static_cast<std::uint32_t>(base);
  constexpr std::uint64_t kValueAhead = 16;
  Totals totals;
  auto each = [&](std::uint64_t i) {
    unsigned& last = at[static_cast<std::uint32_t>(values[i]) - from];
    last = totals.step(last);
  };
  const std::uint64_t runs = count > kValueAhead ? (count - kValueAhead) / Totals::kSettle : 0;
  for (std::uint64_t r = 0; r < runs; ++r)
    totals.whole_run(r * Totals::kSettle, [&](std::uint64_t i) {
      __builtin_prefetch(&at[static_cast<std::uint32_t>(values[i + kValueAhead]) - from], 1);
      each(i);
    });
  const std::uint64_t done = runs * Totals::kSettle;
  for (std::uint64_t i = done; i < std::min(count, done + kValueAhead); ++i)
    __builtin_prefetch(&at[static_cast<std::uint32_t>(values[i]) - from], 1);
  totals.for_each(count - done, [&](std::uint64_t i) { each(done + i); });
  return totals.result();
}

// Up to this many values, a table of whole values in buckets at most half full is the
// fastest; beyond, count_by_parts takes less time and memory.
constexpr std::uint64_t kKeyedMost = std::uint64_t(1) << 21;

// Values spread over a wide range: the latest T_j + 1 of each value in a bucketed hash
// table, each look-up's bucket fetched many positions ahead (64 measured fastest) so that the
// cache misses of consecutive look-ups overlap; the homes found then wait in a ring.
int by_hash_table(const int* values, std::uint64_t count, const ValueHash& hash) {
  constexpr std::uint64_t kHomeAhead = 64;
  KeyedTotals<> seen(static_cast<std::size_t>(count), hash);
  std::size_t homes[kHomeAhead];
  auto fetch = [&](std::uint64_t i) {
    std::size_t b = seen.home(values[i]);
    seen.prefetch(b);
    homes[i % kHomeAhead] = b;
  };
  for (std::uint64_t i = 0; i < std::min(count, kHomeAhead); ++i) fetch(i);
  Totals totals;
  totals.for_each(count, [&](std::uint64_t i) {
    std::size_t b = homes[i % kHomeAhead];
    if (i + kHomeAhead < count) fetch(i + kHomeAhead);
    seen.exchange(values[i], b, [&totals](unsigned last) { return totals.step(last); });
  });
  return totals.result();
}

// Beyond kKeyedMost elements a table of every value misses the cache at nearly every
// look-up and takes 16 bytes per element or more. Instead the sequence is split into parts of
// about part_size elements by the top bits of each value's hash (a value's occurrences all in
// one part), and one array of a word per element, `slot`, serves three times over: it holds
// the parts' values side by side, in order within each part; then, part by part through a
// small table that stays in the cache, the position in `slot` of each one's previous
// occurrence (kNone for a first); then, as the elements are met in order once more, T_j + 1
// in place of each position once it is passed, so that an element finds its previous
// occurrence's total where that position pointed. Each element's place in `slot` takes the
// element's own word in `values` once it is read, so that the last pass finds it without
// hashing the value again. About 4 bytes per element beside the sequence, and two passes in
// the order of the input (three when many equal values fill a part past its margin).
constexpr std::uint32_t kNone = ~std::uint32_t(0);
constexpr std::uint64_t kPartsAhead = 16;
constexpr std::uint64_t kSearchAhead = 16;  // 4 to 32 measured alike, 64 slower

// The parts' stretches of `slot`: part p's values go to [first[p], stop[p]).
struct Stretches {
  std::vector<std::uint64_t> first, stop;
};

// Puts each value at the end of its part's stretch in slot, and that place in its own word;
// stops before a value whose stretch would pass `room` values and returns how many it placed.
template <class Part>
std::uint64_t scatter(int* values, std::uint64_t count, const Part& part, std::uint32_t* slot, Stretches& at,
                      std::uint64_t room) {
  for (std::uint64_t i = 0; i < count; ++i) {
    std::size_t p = part(values[i]);
    std::uint64_t place = at.stop[p];
    if (place - at.first[p] == room) return i;
    at.stop[p] = place + 1;
    slot[place] = static_cast<std::uint32_t>(values[i]);
    values[i] = static_cast<int>(place);  // places are below 2^31 - 1
  }
  return count;
}

// The parts' stretches in slot (at least count words) and each value's place in its word.
// The parts of values under a random key hold about count / parts each, so each stretch is
// first given that and a margin of eight standard deviations, in one pass; only when a part
// exceeds it (many equal values) are the values put back and the parts counted first.
template <class Part>
Stretches place_by_parts(int* values, std::uint64_t count, std::size_t parts, const Part& part,
                         big_buffer::Array<std::uint32_t>& slot, std::uint64_t room) {
  Stretches at{std::vector<std::uint64_t>(parts + 1), std::vector<std::uint64_t>(parts)};
  if (room) {
    for (std::size_t p = 0; p < parts; ++p) at.first[p] = at.stop[p] = p * room;
    std::uint64_t placed = scatter(values, count, part, slot.data(), at, room);
    if (placed == count) return at;
    for (std::uint64_t i = 0; i < placed; ++i)
      values[i] = static_cast<int>(slot[static_cast<std::uint32_t>(values[i])]);
    std::fill(at.first.begin(), at.first.end(), 0);
  }
  for (std::uint64_t i = 0; i < count; ++i) ++at.first[part(values[i]) + 1];
  for (std::size_t p = 0; p < parts; ++p) at.first[p + 1] += at.first[p];
  std::copy(at.first.begin(), at.first.end() - 1, at.stop.begin());
  scatter(values, count, part, slot.data(), at, ~std::uint64_t(0));
  return at;
}

// In each part's stretch of slot, each value's place in slot of its previous occurrence, kNone
// for a first: the latest position + 1 of each value of the part in a table for `values`
// values, under a key of its own, since every value of a part shares the top bits of its hash;
// the positions only grow, so each part raises the floor to its first and finds the table
// empty. The table lies in the cache, so the compares set the pace: the widest twin this
// processor runs; each search's home is found and its bucket fetched kSearchAhead values
// early, the homes waiting in a ring, so that each value is hashed once and no search waits
// for its line. A probe, when given, is told what each part's search did.
template <class Lanes>
inline __attribute__((always_inline)) void previous_in_parts_by(std::uint32_t* slot, const Stretches& stretch,
                                                                std::size_t parts, std::size_t values,
                                                                const ValueHash& hash, PartsProbe* probe) {
  KeyedTotals<Lanes> latest(values, ValueHash::from(~hash.seed * 0xD6E8FEB86659FD93u));
  for (std::size_t p = 0; p < parts; ++p) {
    latest.raise_floor(static_cast<std::uint32_t>(stretch.first[p]));
    const std::uint64_t first = stretch.first[p], stop = stretch.stop[p];
    std::size_t homes[kSearchAhead];
    auto fetch = [&](std::uint64_t k) {
      std::size_t b = latest.home(static_cast<int>(slot[k]));
      latest.prefetch(b);
      homes[k % kSearchAhead] = b;
    };
    for (std::uint64_t k = first; k < std::min(stop, first + kSearchAhead); ++k) fetch(k);
    for (std::uint64_t k = first; k < stop; ++k) {
      const int v = static_cast<int>(slot[k]);
      const std::size_t b = homes[k % kSearchAhead];
      if (k + kSearchAhead < stop) fetch(k + kSearchAhead);
      std::uint32_t seen = 0;
      latest.exchange(v, b, [&](std::uint32_t word) {
        seen = word;
        return static_cast<std::uint32_t>(k + 1);
      });
      slot[k] = seen ? seen - 1 : kNone;
    }
    if (probe) {
      probe->values.push_back(stretch.stop[p] - stretch.first[p]);
      probe->passed.push_back(KeyedTotalsProbe::passed(latest));
      probe->overflowed += KeyedTotalsProbe::overflowed(latest);
    }
  }
}

// previous_in_parts_by compiled for each twin's set, so that the compares inline into it.
template <class Lanes>
void previous_in_parts_with(std::uint32_t* slot, const Stretches& stretch, std::size_t parts, std::size_t values,
                            const ValueHash& hash, PartsProbe* probe) {
  previous_in_parts_by<Lanes>(slot, stretch, parts, values, hash, probe);
}
#if TASKFILE_AVX2
template <>
__attribute__((target("avx2"))) void previous_in_parts_with<bucket_lanes::Avx2>(std::uint32_t* slot,
                                                                                const Stretches& stretch,
                                                                                std::size_t parts, std::size_t values,
                                                                                const ValueHash& hash,
                                                                                PartsProbe* probe) {
  previous_in_parts_by<bucket_lanes::Avx2>(slot, stretch, parts, values, hash, probe);
}
#endif

void previous_in_parts(std::uint32_t* slot, const Stretches& stretch, std::size_t parts, std::size_t values,
                       const ValueHash& hash, PartsProbe* probe) {
  bucket_lanes::Twins::chosen([](auto twin) { return &previous_in_parts_with<decltype(twin)>; })(slot, stretch, parts,
                                                                                                 values, hash, probe);
}

// The words of a stretch for each of `parts` parts of count values, or 0 when the stretches
// would take more than a sixteenth more than count words, or places past an int. On a 32-bit
// processor, whose address space the sequence and slot nearly fill at the top of n's range,
// only below 2^24 elements.
std::uint64_t room_for(std::uint64_t count, std::size_t parts) {
  if (sizeof(std::size_t) < 8 && count > (std::uint64_t(1) << 24)) return 0;
  std::uint64_t mean = count / parts + 1;
  std::uint64_t room = mean + 8 * static_cast<std::uint64_t>(std::sqrt(static_cast<double>(mean))) + 16;
  std::uint64_t words = room * parts;
  return words <= count + count / 16 + 4096 && words < std::uint64_t(INT_MAX) ? room : 0;
}

}  // namespace

int count_by_parts(int* values, std::uint64_t count, const ValueHash& hash, std::uint64_t part_size,
                   PartsProbe* probe) {
  int bits = 0;
  while ((count >> bits) > part_size && bits < 32) ++bits;
  const std::size_t parts = std::size_t(1) << bits;
  auto part = [&hash, bits](int v) { return static_cast<std::size_t>((std::uint64_t(hash(v)) << bits) >> 32); };
  const std::uint64_t room = room_for(count, parts);
  big_buffer::Array<std::uint32_t> slot(static_cast<std::size_t>(std::max(count, room * parts)));
  const Stretches stretch = place_by_parts(values, count, parts, part, slot, room);
  const int* place = values;

  // The parts' table for the longest part, whose values the table holds at most half full: for
  // random values a part holds about count / parts, from part_size / 2 to part_size, so that the
  // table is half the size of one for twice part_size and stays in the L2. Bounded by twice
  // part_size, so that many equal values in one part cannot make it large, and by the whole
  // sequence for a large part_size on a 32-bit processor.
  std::uint64_t longest = 0;
  for (std::size_t p = 0; p < parts; ++p) longest = std::max(longest, stretch.stop[p] - stretch.first[p]);
  longest = std::min(longest, 2 * std::min(part_size, count));
  previous_in_parts(slot.data(), stretch, parts, static_cast<std::size_t>(longest), hash, probe);

  // 2 * kPartsAhead elements early an element's word is fetched; kPartsAhead elements early that
  // word, the position of its previous occurrence, is read and the total there fetched, so that
  // both loads come while other elements are counted. A first occurrence loads a word too, its own,
  // so that no branch guesses which it is.
  for (std::uint64_t i = 0; i < std::min(count, 2 * kPartsAhead); ++i) __builtin_prefetch(&slot[place[i]]);
  Totals totals;
  totals.for_each(count, [&](std::uint64_t i) {
    if (i + kPartsAhead < count) {
      std::uint32_t later = static_cast<std::uint32_t>(place[i + kPartsAhead]);
      std::uint32_t its_previous = slot[later];
      __builtin_prefetch(&slot[its_previous == kNone ? later : its_previous]);
    }
    if (i + 2 * kPartsAhead < count) __builtin_prefetch(&slot[place[i + 2 * kPartsAhead]]);
    std::uint32_t at = static_cast<std::uint32_t>(place[i]);
    std::uint32_t previous = slot[at];
    std::uint32_t word = slot[previous == kNone ? at : previous];
    slot[at] = totals.step(previous == kNone ? 0u : word);
  });
  return totals.result();
}

int count_totals(int* values, std::uint64_t count, const ValueHash& hash) {
  if (count == 0) return 0;
  int lo, hi;
  value_range::range_of(values, count, lo, hi);
  std::int64_t span = static_cast<std::int64_t>(hi) - lo + 1;
  if (span <= kTinySpan) return by_tiny_table(values, count, lo, static_cast<std::size_t>(span));
  // A direct table of up to two words per element beats the keyed table's eight in time and
  // memory; beside the count by parts' one word, it may take one at most.
  const std::int64_t direct_most = (count <= kKeyedMost ? 2 : 1) * static_cast<std::int64_t>(count) + 65536;
  if (span <= direct_most) return by_value_table(values, count, lo, static_cast<std::size_t>(span));
  return count <= kKeyedMost ? by_hash_table(values, count, hash) : count_by_parts(values, count, hash, kPartSize);
}

int count_totals(int* values, std::uint64_t count) { return count_totals(values, count, ValueHash::random()); }

int fastsolve() { return n <= 0 ? 0 : count_totals(a.data(), static_cast<std::uint64_t>(n)); }
