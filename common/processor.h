// Which twins this build compiles, one guard per set (TASKFILE_SSE2, TASKFILE_AVX2,
// TASKFILE_INT128, each 1 or 0), and whether the processor and its system run AVX2, and BMI1 with
// BMI2, for the twins asked for at run time; false where no AVX2 twin is compiled. The C library's
// record of the processor, made as the program started, read once.
#pragma once

// SSE2: the baseline of every x86-64 (and of an i686 build told -msse2). AVX2: where SSE2 is the
// baseline and the compiler takes per-function targets, so that one program holds both and asks the
// processor which to run. INT128: the compiler's unsigned __int128, every 64-bit processor's.
#if defined(__SSE2__)
#define TASKFILE_SSE2 1
#else
#define TASKFILE_SSE2 0
#endif
#if TASKFILE_SSE2 && defined(__GNUC__)
#define TASKFILE_AVX2 1
// glibc's record (2.33 on), for GCC's C++: the header uses _Bool, which clang's C++ does not know.
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#include <sys/platform/x86.h>
#endif
#else
#define TASKFILE_AVX2 0
#endif
#if defined(__SIZEOF_INT128__)
#define TASKFILE_INT128 1
#else
#define TASKFILE_INT128 0
#endif

// The compiler's check is the fallback only: it runs CPUID a few times at start-up, and under a
// virtual machine each costs microseconds.
#if TASKFILE_AVX2 && defined(CPU_FEATURE_ACTIVE)
#define TASKFILE_CPU_HAS(glibc_name, gcc_name) CPU_FEATURE_ACTIVE(glibc_name)
#elif TASKFILE_AVX2
#define TASKFILE_CPU_HAS(glibc_name, gcc_name) __builtin_cpu_supports(gcc_name)
#else
#define TASKFILE_CPU_HAS(glibc_name, gcc_name) false
#endif

namespace taskfile {

inline bool has_avx2() {
  static const bool has = TASKFILE_CPU_HAS(AVX2, "avx2");
  return has;
}

// Every processor with AVX2 has BMI1 and BMI2 too, but a virtual machine may offer one without the
// other.
inline bool has_bmi() {
  static const bool has = TASKFILE_CPU_HAS(BMI1, "bmi") && TASKFILE_CPU_HAS(BMI2, "bmi2");
  return has;
}

}  // namespace taskfile
