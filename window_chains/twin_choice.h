// The shape both twinned units of window_chains share: Portable in every build, Sse2 and Avx2 where SSE2 is the
// baseline (declared everywhere, defined there), each with usable() and a static take(). Gives the list of the twins
// this build compiles and the take() the counter uses, chosen once. Checked through the units' tests.
#pragma once

namespace window_chains {

template <class Portable, class Sse2, class Avx2>
struct TwinChoice {
#if defined(__SSE2__)
  template <template <class...> class List>
  using In = List<Portable, Sse2, Avx2>;
#else
  template <template <class...> class List>
  using In = List<Portable>;
#endif

  // AVX2 where the processor has it, else SSE2, and the portable one where neither is
  // compiled (or TASKFILE_PORTABLE asks for it).
  static auto chosen() {
#if defined(__SSE2__) && !defined(TASKFILE_PORTABLE)
    static const auto take = Avx2::usable() ? &Avx2::take : &Sse2::take;
    return take;
#else
    return &Portable::take;
#endif
  }
};

}  // namespace window_chains
