# Thin layer over CMake: `make demo` builds the programs and the judge and judges each on its
# task's folder of tests in examples/; `make test` (or `make check`) builds and runs the whole
# suite plainly, under ASan and UBSan, through the portable twins only, through the SSE2 twins
# only, on an x86-64 without AVX2 under qemu-x86_64, and for s390x, aarch64, i686 and armhf
# under qemu-user where the cross tools are installed, and ends with one summary of all;
# `make bench` times every program against its yardsticks (each run started by a small process
# of its own, in an order drawn from a seed the table prints) and fails when a target is missed,
# and `make bench-record` also records its table in bench/ and the README; `make install` puts
# the programs under PREFIX; `make package` builds the Debian package; `make fuzz` the fuzz
# targets. `make help` lists them all.
SHELL := /bin/bash
CMAKE ?= cmake
# Jobs come from the machine unless the caller says otherwise: CMake and CTest read these two
# from the environment, so `cmake --build --preset` and `ctest --preset` agree with make, and a
# 2-core CI machine is not asked for more than it has.
JOBS ?= $(shell nproc)
export CMAKE_BUILD_PARALLEL_LEVEL ?= $(JOBS)
export CTEST_PARALLEL_LEVEL ?= $(JOBS)
# The builds are the presets of CMakePresets.json, so that `cmake --preset` and make agree;
# ninja is their generator when it is installed (a tree keeps the one it was made with).
ifneq ($(shell command -v ninja 2>/dev/null),)
export CMAKE_GENERATOR ?= Ninja
endif
# Where `make install` puts the programs (bin/) and their documents (share/doc/); DESTDIR,
# when given, is put in front of it, as packagers expect.
PREFIX ?= /usr/local
DESTDIR ?=
# Configure and build one preset; a test build's workflow also runs its tests, and one in
# which no test ran (GoogleTest missing, nothing discovered) fails.
preset = $(CMAKE) --preset $(1) && $(CMAKE) --build --preset $(1)
workflow = $(CMAKE) --workflow --preset $(1)

.PHONY: help demo build install test check test-plain test-sanitize test-portable test-sse2 test-nehalem test-cross bench bench-record package fuzz clean

build:
	$(call preset,release)

demo: build
	examples/run.sh build/release/bin

test-plain:
	@echo "== plain: optimised build, warnings as errors (build/test)"
	$(call workflow,test)

test-sanitize:
	@echo "== sanitize: AddressSanitizer and UndefinedBehaviorSanitizer build (build/sanitize)"
	$(call workflow,sanitize)

test-portable:
	@echo "== portable: -DTWIN=portable, the portable twins of the vector paths and of the 128-bit arithmetic only (build/portable)"
	$(call workflow,portable)

# The programs, and every suite that runs them black-box, through the SSE2 twins on a machine
# that has AVX2 too, where the plain pass takes the AVX2 ones; one line instead where this is no
# x86-64, whose builds compile no SSE2 twin.
test-sse2:
	@echo "== sse2: -DTWIN=sse2, the SSE2 twins of the vector paths where the AVX2 ones are compiled too (build/sse2)"
	@if [ "$$(uname -m)" != x86_64 ]; then \
	  echo "sse2: not run, this machine is $$(uname -m), not x86-64"; \
	else \
	  $(call workflow,sse2); \
	fi

# The native build run under qemu-x86_64 as a Nehalem, an x86-64 with SSE4.2 and no AVX, AVX2 or
# BMI, so that every twin chosen at run time is the SSE2 one (vector_twins_test's
# Processor.ChoosesTheTwinItRuns checks the choice); one line instead where qemu-x86_64 is
# missing (.ci/run installs qemu-user) or this is no x86-64.
NEHALEM_TREE := build/nehalem
test-nehalem:
	@echo "== nehalem: x86-64 without AVX2 or BMI, the native build run under qemu-x86_64 -cpu Nehalem ($(NEHALEM_TREE))"
	@if [ "$$(uname -m)" != x86_64 ]; then \
	  echo "nehalem: not run, this machine is $$(uname -m), not x86-64"; \
	elif ! command -v qemu-x86_64 >/dev/null; then \
	  echo "nehalem: not run, missing qemu-x86_64 (apt-get install qemu-user)"; \
	else \
	  $(CMAKE) -S . -B $(NEHALEM_TREE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTRICT_WARNINGS=ON \
	    -DCMAKE_CROSSCOMPILING_EMULATOR="qemu-x86_64;-cpu;Nehalem" >/dev/null && \
	  $(CMAKE) --build $(NEHALEM_TREE) && \
	  cd $(NEHALEM_TREE) && ctest --output-on-failure --no-tests=error; \
	fi

# Each processor is a pass of its own, announced, or one line naming what is missing (.ci/run
# installs it): test-cross-s390x, test-cross-aarch64, test-cross-i686, test-cross-armhf.
CROSS_ARCHES := s390x aarch64 i686 armhf
# Per processor: the compiler, the emulator and the Debian package of the compiler.
cross_cxx = $(if $(filter armhf,$(1)),arm-linux-gnueabihf,$(1)-linux-gnu)-g++
cross_emulator = qemu-$(if $(filter i686,$(1)),i386,$(if $(filter armhf,$(1)),arm,$(1)))
cross_package = g++-$(if $(filter armhf,$(1)),arm-linux-gnueabihf,$(1)-linux-gnu)
cross_about = $(if $(filter s390x,$(1)),64-bit big-endian,$(if $(filter aarch64,$(1)),64-bit ARM without SSE2,$(if $(filter i686,$(1)),32-bit x86,32-bit ARM)))
cross_missing = $(foreach tool,$(call cross_cxx,$(1)) $(call cross_emulator,$(1)),$(if $(shell command -v $(tool)),,$(tool)))
CROSS_PASSES := $(addprefix test-cross-,$(CROSS_ARCHES))
.PHONY: $(CROSS_PASSES)
$(CROSS_PASSES): test-cross-%:
	@echo "== cross-$*: $(call cross_about,$*), built with $(call cross_cxx,$*) and run under $(call cross_emulator,$*) (build/cross-$*)"
	@missing="$(strip $(call cross_missing,$*))"; \
	if [ -n "$$missing" ]; then \
	  echo "cross-$*: not run, missing $$missing (apt-get install $(call cross_package,$*) qemu-user)"; \
	else \
	  tests/cross/run.sh $*; \
	fi

# Every processor runs whatever the others give; the status fails if any did.
test-cross:
	@status=0; for arch in $(CROSS_ARCHES); do $(MAKE) --no-print-directory test-cross-$$arch || status=1; done; exit $$status

# Every pass runs whatever the others give; the summary names each with its time, one line a
# processor for the cross builds, and every skipped test with its reason; the exit status
# fails if any pass did.
PASSES := plain sanitize portable sse2 nehalem $(addprefix cross-,$(CROSS_ARCHES))
test:
	@mkdir -p build; set -o pipefail; failed=""; start=$$SECONDS; \
	for pass in $(PASSES); do \
	  began=$$SECONDS; \
	  $(MAKE) --no-print-directory test-$$pass 2>&1 | tee build/test-$$pass.log || failed="$$failed $$pass"; \
	  echo $$((SECONDS - began)) > build/test-$$pass.seconds; \
	done; \
	echo; echo "== All builds ($$(( (SECONDS - start) / 60 ))m$$(printf '%02d' $$(( (SECONDS - start) % 60 )))s)"; \
	for pass in $(PASSES); do \
	  case $$pass in plain) tree=build/test ;; *) tree=build/$$pass ;; esac; \
	  tests/support/summary.sh $$pass build/test-$$pass.log $$tree $$(cat build/test-$$pass.seconds); \
	done; \
	[ -z "$$failed" ]

# The usual name of the tests.
check: test

install: build
	DESTDIR="$(DESTDIR)" $(CMAKE) --install build/release --prefix "$(PREFIX)"

# One line a target.
help:
	@echo "make demo             build the programs and judge each on its folder of examples"
	@echo "make build            build the Release programs into build/release/bin/"
	@echo "make install          install the programs in PREFIX/bin (PREFIX=$(PREFIX)), under DESTDIR if set"
	@echo "make test             build and run every test pass, then one summary (also: make check)"
	@echo "make test-plain       the optimised test build only (build/test)"
	@echo "make test-sanitize    the AddressSanitizer and UndefinedBehaviorSanitizer build only"
	@echo "make test-portable    the build through the portable twins only (-DTWIN=portable)"
	@echo "make test-sse2        the build through the SSE2 twins only (-DTWIN=sse2)"
	@echo "make test-nehalem     the native build under qemu-x86_64 -cpu Nehalem (no AVX2: the SSE2 twins)"
	@echo "make test-cross       the s390x, aarch64, i686 and armhf builds under qemu-user"
	@echo "make test-cross-ARCH  one of them: ARCH is s390x, aarch64, i686 or armhf"
	@echo "make bench            time the programs against their yardsticks; fails on a missed target"
	@echo "                      (SEED=S repeats a run's orders, PAUSE=MS the pause before each run)"
	@echo "make bench-record     the same, and record its table in bench/ and the README"
	@echo "make package          the Debian package, in build/release/"
	@echo "make fuzz             the libFuzzer targets, in build/fuzz/bin/ (clang)"
	@echo "make clean            remove build/"
	@echo "Jobs: JOBS, or CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL; default $(JOBS) (nproc)"

bench: build
	bench/run.sh build/release/bin

bench-record: build
	bench/run.sh --record build/release/bin

package: build
	cd build/release && cpack

# libFuzzer targets, one per program (clang); see the README for running them.
fuzz:
	@command -v clang++ >/dev/null || { echo "make fuzz: clang is missing (apt-get install clang libclang-rt-14-dev)"; exit 1; }
	$(call preset,fuzz)

clean:
	rm -rf build
