#!/usr/bin/env bash
# Builds the programs and the test suite for another processor with Debian's cross compiler
# and runs the suite under qemu-user: s390x (big-endian) and aarch64 (no SSE2), so that the
# portable paths and byte order are checked. Usage: tests/cross/run.sh ARCH [CTEST ARGS...]
# Needs g++-ARCH-linux-gnu, qemu-user and GoogleTest's sources (libgtest-dev).
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: tests/cross/run.sh ARCH [CTEST ARGS...]" >&2; exit 2; }
arch=$1
shift
cd "$(dirname "$0")/../.."
triple=$arch-linux-gnu
gtest=/usr/src/googletest
for tool in "$triple-g++" "$triple-gcc" "qemu-$arch"; do
  command -v "$tool" >/dev/null || { echo "tests/cross/run.sh: $tool is missing" >&2; exit 3; }
done
[ -f "$gtest/CMakeLists.txt" ] || { echo "tests/cross/run.sh: $gtest is missing (libgtest-dev)" >&2; exit 3; }

tree=build/cross-$arch
jobs=$(nproc)
cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTRICT_WARNINGS=ON \
  -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$arch" \
  -DCMAKE_C_COMPILER="$triple-gcc" -DCMAKE_CXX_COMPILER="$triple-g++" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="qemu-$arch;-L;/usr/$triple" \
  -DGTEST_SOURCE_DIR="$gtest" >/dev/null
cmake --build "$tree" -j "$jobs"
cd "$tree" && ctest -j "$jobs" --output-on-failure --no-tests=error "$@"
