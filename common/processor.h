// Whether the processor and its system run AVX2, and BMI1 with BMI2, for the twins chosen at run time; false where
// the build is not for x86. O(1): the C library's record of the processor, made as the program started, read once.
// Checked in tests/vector_twins_test.cpp against the compiler's own check.
#pragma once

// TASKFILE_AVX2: this build compiles the AVX2 twins (x86, a compiler with per-function targets).
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define TASKFILE_AVX2 1
// glibc's record (2.33 on), for GCC's C++: the header uses _Bool, which clang's C++ does not know.
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#include <sys/platform/x86.h>
#endif
#endif

namespace taskfile {

// The compiler's check is the fallback only: it runs CPUID a few times at start-up, and under a virtual machine each
// costs microseconds.
inline bool has_avx2() {
#if defined(TASKFILE_AVX2) && defined(CPU_FEATURE_ACTIVE)
  static const bool has = CPU_FEATURE_ACTIVE(AVX2);
  return has;
#elif defined(TASKFILE_AVX2)
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

// Every processor with AVX2 has BMI1 and BMI2 too, but a virtual machine may offer one without the other.
inline bool has_bmi() {
#if defined(TASKFILE_AVX2) && defined(CPU_FEATURE_ACTIVE)
  static const bool has = CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2);
  return has;
#elif defined(TASKFILE_AVX2)
  static const bool has = __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  return has;
#else
  return false;
#endif
}

}  // namespace taskfile
