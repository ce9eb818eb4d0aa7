# Thin layer over CMake: `make demo` builds the programs and runs each on its example;
# `make test` builds and runs the whole suite, plainly and under ASan and UBSan; `make bench`
# times every program against the floor and refreshes the README's table.
JOBS ?= $(shell nproc)
CMAKE ?= cmake
GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: demo build test test-plain test-sanitize bench fuzz clean

build:
	$(CMAKE) -S . -B build/release $(GEN) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	$(CMAKE) --build build/release -j $(JOBS)

demo: build
	examples/run.sh build/release/bin

test-plain:
	$(CMAKE) -S . -B build/test $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTRICT_WARNINGS=ON
	$(CMAKE) --build build/test -j $(JOBS)
	cd build/test && ctest -j $(JOBS) --output-on-failure

test-sanitize:
	$(CMAKE) -S . -B build/sanitize $(GEN) -DCMAKE_BUILD_TYPE=Debug -DSTRICT_WARNINGS=ON -DSANITIZE=ON
	$(CMAKE) --build build/sanitize -j $(JOBS)
	cd build/sanitize && ctest -j $(JOBS) --output-on-failure

test: test-plain test-sanitize

bench: build
	bench/run.sh build/release/bin

# libFuzzer targets, one per program (clang); see the README for running them.
fuzz:
	$(CMAKE) -S . -B build/fuzz $(GEN) -DFUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(CMAKE) --build build/fuzz -j $(JOBS)

clean:
	rm -rf build
