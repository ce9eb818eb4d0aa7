# Thin layer over CMake: `make demo` builds the programs and runs each on its example;
# `make test` builds and runs the whole suite, plainly and under ASan and UBSan.
JOBS ?= $(shell nproc)
CMAKE ?= cmake
GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: demo build test test-plain test-sanitize bench clean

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

clean:
	rm -rf build
