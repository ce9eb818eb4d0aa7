// Twins: one unit's byte or lane work in versions with the same members, one per instruction set,
// each derived from its set's base (its rank, and usable: whether this processor runs it). A unit
// lists them once, best last, as TwinList<Portable, IfSse2<Sse2>, IfAvx2<Avx2>>: the tests' list
// (In), the twin taken when compiled (Fast) and the one chosen once at run time (chosen), both
// capped by -DTWIN=portable|sse2|avx2 (TASKFILE_TWIN).
#pragma once

#include <type_traits>

#include "processor.h"

// The intrinsics of every set compiled, for the units' twins.
#if TASKFILE_SSE2
#include <immintrin.h>
#endif

namespace taskfile {

// The sets in rank order; best ranks above every set, so that it caps nothing, and later above
// best: the rank of an entry whose twin is not known when the program is compiled, which Fast never
// takes.
enum class TwinSet { portable, sse2, avx2, best, later };
#ifndef TASKFILE_TWIN
#define TASKFILE_TWIN best
#endif
constexpr TwinSet kTwinCap = TwinSet::TASKFILE_TWIN;

// A set's base: its rank, and whether this processor runs it, as every one does the build's own
// baseline: SSE2 where TASKFILE_SSE2 (and the compiler's 128-bit integers, which rank with it).
template <TwinSet Set>
struct TwinOf {
  static constexpr TwinSet set = Set;
  static bool usable() { return true; }
};
using PortableTwin = TwinOf<TwinSet::portable>;
using Sse2Twin = TwinOf<TwinSet::sse2>;
struct Avx2Twin : TwinOf<TwinSet::avx2> {
  static bool usable() { return has_avx2(); }
};
// An AVX2 twin compiled with BMI1 and BMI2 too.
struct Avx2BmiTwin : Avx2Twin {
  static bool usable() { return has_avx2() && has_bmi(); }
};

// A list's entries: a twin, Absent where the build does not compile it, Asked<Twin> where its set
// is the processor's to say (so that Fast passes over it without its definition: the AVX2 twin may
// come in a later header).
struct Absent {
  static constexpr TwinSet set = TwinSet::later;
};
template <class Twin>
struct Asked : Absent {};
template <class Twin>
using IfSse2 = std::conditional_t<TASKFILE_SSE2, Twin, Absent>;
template <class Twin>
using IfAvx2 = std::conditional_t<TASKFILE_AVX2, Asked<Twin>, Absent>;
template <class Twin>
using IfInt128 = std::conditional_t<TASKFILE_INT128, Twin, Absent>;

namespace twins {

template <class... Twin>
struct Types {
  template <template <class...> class List>
  using As = List<Twin...>;

  // pick(twin) of the last twin within the cap that this processor runs, else `entry`. Every twin's
  // is made, so that a build capped below it still compiles it, as the tests do.
  template <class Entry, class Pick>
  static Entry choose(Entry entry, Pick& pick) {
    const auto take = [&](auto twin) {
      const Entry candidate = pick(twin);
      if (decltype(twin)::set <= kTwinCap && decltype(twin)::usable()) entry = candidate;
    };
    (take(Twin()), ...);
    return entry;
  }
};

// The twins of an entry, and of entries joined, for decltype only.
template <class... A, class... B>
Types<A..., B...> operator+(Types<A...>, Types<B...>);
template <class Twin>
Types<Twin> compiled(Twin*);
template <class Twin>
Types<Twin> compiled(Asked<Twin>*);
Types<> compiled(Absent*);

// The last of the entries whose set is within the cap.
template <class Best, class... Entry>
struct Within {
  using type = Best;
};
template <class Best, class Entry, class... Rest>
struct Within<Best, Entry, Rest...> : Within<std::conditional_t<(Entry::set <= kTwinCap), Entry, Best>, Rest...> {};

}  // namespace twins

template <class First, class... Entry>
class TwinList {
  static_assert(First::set == TwinSet::portable, "a list starts with its portable twin");
  using All = decltype((twins::Types<First>() + ... + twins::compiled(static_cast<Entry*>(nullptr))));

 public:
  // Every twin this build compiles, as List<...> (the tests' type lists), best last.
  template <template <class...> class List>
  using In = typename All::template As<List>;

  // The best twin within the cap that needs no question to the processor.
  using Fast = typename twins::Within<First, Entry...>::type;

  // What pick(twin) gives (the same type for every twin: the unit's entry compiled for it) for the
  // best twin within the cap that this processor runs, chosen at the first call, one for each pick.
  template <class Pick>
  static auto chosen(Pick pick) {
    static const auto entry = All::choose(pick(First()), pick);
    return entry;
  }
};

}  // namespace taskfile
