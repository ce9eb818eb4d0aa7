# Thin layer over CMake: `make demo` builds the programs and the judge and judges each on its
# task's folder of tests in examples/;
# `make test` builds and runs the whole suite plainly, under ASan and UBSan, through the
# portable paths only, and for s390x, aarch64, i686 and armhf under qemu-user where the cross
# tools are installed, and ends with one summary of all; `make bench` times every program
# against its yardstick and refreshes the README's table; `make package` builds the Debian
# package; `make fuzz` the fuzz targets.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
CMAKE ?= cmake
# The builds are the presets of CMakePresets.json, so that `cmake --preset` and make agree;
# ninja is their generator when it is installed (a tree keeps the one it was made with).
ifneq ($(shell command -v ninja 2>/dev/null),)
export CMAKE_GENERATOR ?= Ninja
endif
# Configure, build and, for the test builds, run the tests of one preset; a pass in which no
# test ran (GoogleTest missing, nothing discovered) fails.
preset = $(CMAKE) --preset $(1) && $(CMAKE) --build --preset $(1) -j $(JOBS)
run_tests = ctest --preset $(1) -j $(JOBS)

.PHONY: demo build test test-plain test-sanitize test-portable test-cross bench package fuzz clean

build:
	$(call preset,release)

demo: build
	examples/run.sh build/release/bin

test-plain:
	$(call preset,test)
	$(call run_tests,test)

test-sanitize:
	$(call preset,sanitize)
	$(call run_tests,sanitize)

test-portable:
	$(call preset,portable)
	$(call run_tests,portable)

# Each processor is a pass of its own, announced, or one line naming what is missing (.ci/run
# installs it): test-cross-s390x, test-cross-aarch64, test-cross-i686, test-cross-armhf.
CROSS_ARCHES := s390x aarch64 i686 armhf
# Per processor: the compiler, the emulator and the Debian package of the compiler.
cross_cxx = $(if $(filter armhf,$(1)),arm-linux-gnueabihf,$(1)-linux-gnu)-g++
cross_emulator = qemu-$(if $(filter i686,$(1)),i386,$(if $(filter armhf,$(1)),arm,$(1)))
cross_package = g++-$(if $(filter armhf,$(1)),arm-linux-gnueabihf,$(1)-linux-gnu)
cross_missing = $(foreach tool,$(call cross_cxx,$(1)) $(call cross_emulator,$(1)),$(if $(shell command -v $(tool)),,$(tool)))
CROSS_PASSES := $(addprefix test-cross-,$(CROSS_ARCHES))
.PHONY: $(CROSS_PASSES)
$(CROSS_PASSES): test-cross-%:
	@echo "== cross $* (qemu-user)"
	@missing="$(strip $(call cross_missing,$*))"; \
	if [ -n "$$missing" ]; then \
	  echo "cross-$*: not run, missing $$missing (apt-get install $(call cross_package,$*) qemu-user)"; \
	else \
	  tests/cross/run.sh $*; \
	fi

# Every processor runs whatever the others give; the status fails if any did.
test-cross:
	@status=0; for arch in $(CROSS_ARCHES); do $(MAKE) --no-print-directory test-cross-$$arch || status=1; done; exit $$status

# Every pass runs whatever the others give; the summary names each, one line a processor for
# the cross builds, and the exit status fails if any did.
PASSES := plain sanitize portable $(addprefix cross-,$(CROSS_ARCHES))
test:
	@mkdir -p build; set -o pipefail; failed=""; \
	for pass in $(PASSES); do \
	  $(MAKE) --no-print-directory test-$$pass 2>&1 | tee build/test-$$pass.log || failed="$$failed $$pass"; \
	done; \
	echo; echo "== All builds"; \
	for pass in $(PASSES); do \
	  log=build/test-$$pass.log; \
	  line=$$(grep -E 'tests passed|tests failed|^cross-[a-z0-9]*: not run' $$log | tr '\n' ' '); \
	  skipped=$$(grep -c '(Skipped)$$' $$log); \
	  [ "$$skipped" = 0 ] || line="$$line($$skipped skipped)"; \
	  grep -q 'No tests were found' $$log && line="no test ran (GoogleTest missing? install libgtest-dev)"; \
	  printf '%-14s %s\n' "$$pass:" "$${line:-did not build or run; see $$log}"; \
	done; \
	[ -z "$$failed" ]

bench: build
	bench/run.sh build/release/bin

package: build
	cd build/release && cpack

# libFuzzer targets, one per program (clang); see the README for running them.
fuzz:
	@command -v clang++ >/dev/null || { echo "make fuzz: clang is missing (apt-get install clang libclang-rt-14-dev)"; exit 1; }
	$(call preset,fuzz)

clean:
	rm -rf build
