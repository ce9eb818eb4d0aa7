# Thin layer over CMake: `make demo` builds the programs and runs each on its example;
# `make test` builds and runs the whole suite, plainly and under ASan and UBSan, and ends with
# one summary of both; `make bench` times every program against its yardstick and refreshes
# the README's table; `make package` builds the Debian package; `make fuzz` the fuzz targets.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
CMAKE ?= cmake
GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
# A build tree keeps the generator it was first configured with, so -G goes to new trees only.
configure = $(CMAKE) -S . -B $(1) $(if $(wildcard $(1)/CMakeCache.txt),,$(GEN))

.PHONY: demo build test test-plain test-sanitize bench package fuzz clean

build:
	$(call configure,build/release) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	$(CMAKE) --build build/release -j $(JOBS)

demo: build
	examples/run.sh build/release/bin

test-plain:
	$(call configure,build/test) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTRICT_WARNINGS=ON
	$(CMAKE) --build build/test -j $(JOBS)
	cd build/test && ctest -j $(JOBS) --output-on-failure

test-sanitize:
	$(call configure,build/sanitize) -DCMAKE_BUILD_TYPE=Debug -DSTRICT_WARNINGS=ON -DSANITIZE=ON
	$(CMAKE) --build build/sanitize -j $(JOBS)
	cd build/sanitize && ctest -j $(JOBS) --output-on-failure

# Both passes run whatever the first gives; the summary names each, and the exit status
# fails if either did.
test:
	@mkdir -p build; set -o pipefail; plain=0; sanitize=0; \
	$(MAKE) --no-print-directory test-plain 2>&1 | tee build/test-plain.log || plain=1; \
	$(MAKE) --no-print-directory test-sanitize 2>&1 | tee build/test-sanitize.log || sanitize=1; \
	echo; echo "== Both builds"; \
	for pass in plain sanitize; do \
	  line=$$(grep -E 'tests passed|tests failed' build/test-$$pass.log | tail -n 1); \
	  printf '%-9s %s\n' "$$pass:" "$${line:-did not build or run; see build/test-$$pass.log}"; \
	done; \
	[ $$plain = 0 ] && [ $$sanitize = 0 ]

bench: build
	bench/run.sh build/release/bin

package: build
	cd build/release && cpack

# libFuzzer targets, one per program (clang); see the README for running them.
fuzz:
	$(call configure,build/fuzz) -DFUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(CMAKE) --build build/fuzz -j $(JOBS)

clean:
	rm -rf build
