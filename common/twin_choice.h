// The twins of a unit whose byte or lane work comes as Portable (every build), Sse2 and Avx2 (declared in every build,
// defined where SSE2 is the baseline): the list of those this build compiles, the one chosen when the program is
// compiled, and for twins with a static take() the one chosen once at run time. Checked through each unit's tests.
#pragma once

namespace taskfile {

template <class Portable, class Sse2, class Avx2>
struct TwinChoice {
  // Every twin this build compiles, as List<...> (the tests' type lists).
#if defined(__SSE2__)
  template <template <class...> class List>
  using In = List<Portable, Sse2, Avx2>;
#else
  template <template <class...> class List>
  using In = List<Portable>;
#endif

  // Sse2 where SSE2 is the baseline, else Portable, which -DPORTABLE_ONLY=ON (TASKFILE_PORTABLE) forces.
#if defined(__SSE2__) && !defined(TASKFILE_PORTABLE)
  using Fast = Sse2;
#else
  using Fast = Portable;
#endif

  // AVX2 where the processor runs it, else SSE2, and the portable one where neither is compiled (or
  // TASKFILE_PORTABLE asks for it).
  static auto chosen() {
#if defined(__SSE2__) && !defined(TASKFILE_PORTABLE)
    static const auto take = Avx2::usable() ? &Avx2::take : &Sse2::take;
    return take;
#else
    return &Portable::take;
#endif
  }
};

}  // namespace taskfile
