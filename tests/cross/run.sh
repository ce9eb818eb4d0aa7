#!/usr/bin/env bash
# Builds the programs and the test suite for another processor with Debian's cross compiler
# and runs the suite under qemu-user: s390x (big-endian), aarch64 (no SSE2), and the 32-bit
# i686 and armhf (no unsigned __int128, a 32-bit size_t), so that the portable paths, byte
# order and the limits of a small address space are checked.
# Usage: tests/cross/run.sh ARCH [CTEST ARGS...]; ARCH is s390x, aarch64, i686 or armhf.
# Needs the processor's g++ cross compiler, qemu-user and GoogleTest's sources (libgtest-dev).
set -euo pipefail
usage() { echo "usage: tests/cross/run.sh s390x|aarch64|i686|armhf [CTEST ARGS...]" >&2; exit 2; }
[ $# -ge 1 ] || usage
arch=$1
shift
# The compiler's triple, CMake's name of the processor and qemu's name of the emulator.
case $arch in
  s390x) triple=s390x-linux-gnu processor=s390x emulator=qemu-s390x ;;
  aarch64) triple=aarch64-linux-gnu processor=aarch64 emulator=qemu-aarch64 ;;
  i686) triple=i686-linux-gnu processor=i686 emulator=qemu-i386 ;;
  armhf) triple=arm-linux-gnueabihf processor=arm emulator=qemu-arm ;;
  *) usage ;;
esac
cd "$(dirname "$0")/../.."
gtest=/usr/src/googletest
for tool in "$triple-g++" "$triple-gcc" "$emulator"; do
  command -v "$tool" >/dev/null || { echo "tests/cross/run.sh: $tool is missing" >&2; exit 3; }
done
[ -f "$gtest/CMakeLists.txt" ] || { echo "tests/cross/run.sh: $gtest is missing (libgtest-dev)" >&2; exit 3; }

tree=build/cross-$arch
# As many jobs as the machine has, unless CMake's and CTest's own variables say otherwise.
build_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
test_jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
# The tests are linked dynamically. The loader's cache is the host's, which qemu's -L does not
# redirect, and on an x86-64 host it names the host's own 32-bit C library (libc6-i386), a
# release other than the cross loader's, under which fork hangs: a search path in the binaries
# keeps their loader on the cross libraries.
sysroot_libs=/usr/$triple/lib
cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTRICT_WARNINGS=ON \
  -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$processor" \
  -DCMAKE_C_COMPILER="$triple-gcc" -DCMAKE_CXX_COMPILER="$triple-g++" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,--disable-new-dtags,-rpath,$sysroot_libs" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator;-L;/usr/$triple" \
  -DGTEST_SOURCE_DIR="$gtest" >/dev/null
cmake --build "$tree" -j "$build_jobs"
# The (Release) build as a packager makes it, naming no emulator, builds everything too: its
# manual pages come from a copy of the programs built for this machine, and must be the ones
# the emulator's run of the programs made.
packaged=$tree/no-emulator
cmake -S . -B "$packaged" -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$processor" \
  -DCMAKE_C_COMPILER="$triple-gcc" -DCMAKE_CXX_COMPILER="$triple-g++" >/dev/null
built=$(cmake --build "$packaged" -j "$build_jobs" 2>&1) || { printf '%s\n' "$built"; exit 1; }
for page in "$tree"/man/*.1.gz; do
  cmp -s "$page" "$packaged/man/${page##*/}" ||
    { echo "tests/cross/run.sh: $packaged/man/${page##*/} differs from $page, made under $emulator" >&2; exit 1; }
done
echo "cross-$arch: the build without an emulator ($packaged) made the same manual pages"
cd "$tree" && ctest -j "$test_jobs" --output-on-failure --no-tests=error "$@"
