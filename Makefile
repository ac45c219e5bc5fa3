# The set-up commands: `make play`, `make test` and `make package`.
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
GAME  ?= gamedir
NAME  ?=
PACKAGE_BUILD ?= build-package

.PHONY: all deps configure build test test-two-machines play package stress fuzz bench sanitize clean

all: build

deps:
	@scripts/ensure-deps test

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Nodes on two machines (network namespaces) sharing one GlusterFS volume
# (one brick, then a replica of two), and an sshfs pair that --check must
# refuse; needs root. Skipped in one line (and nothing installed) without
# root, /dev/fuse or network namespaces.
test-two-machines: build
	@if tests/two_machines/run --preflight; then \
	  scripts/ensure-deps two-machines && \
	  tests/two_machines/run $(BUILD) && \
	  REPLICA=2 tests/two_machines/run $(BUILD); \
	fi

# The long multi-node stress run (the short one is part of `make test`).
STRESS_NODES  ?= 64
STRESS_VISITS ?= 12
stress: build
	@$(BUILD)/tests/sleuther_stress --nodes $(STRESS_NODES) --visits $(STRESS_VISITS) $(if $(SEED),--seed $(SEED))

# The whole test suite again on a build with AddressSanitizer and
# UndefinedBehaviorSanitizer (the fuzz targets are sanitizer builds already).
ASAN_BUILD ?= build-asan
sanitize: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DSLEUTHER_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS) -E "^fuzz_smoke$$"

# The fuzz targets, built with clang, each for FUZZ_SECONDS (CI runs them
# briefly through the fuzz_smoke test).
FUZZ_SECONDS ?= 300
FUZZ_BUILD   ?= build-fuzz
fuzz: deps
	@fuzz/run $(FUZZ_SECONDS) $(FUZZ_BUILD)

# The benchmarks, each against a baseline measured in the same run.
bench: build
	@bench/run $(BUILD)

# Builds only the programs (what that needs: g++, cmake, make) and plays a
# local visit in $(GAME)/; NAME="Jane Doe" plays as that caller through a
# drop file, with the caller on this terminal. The name reaches the script
# through the environment, as text: never part of a command line.
export NAME
play:
	@scripts/ensure-deps build
	@JOBS=$(JOBS) scripts/play "$(BUILD)" "$(GAME)" "$$NAME"

# A Debian package of the installed layout, in $(PACKAGE_BUILD)/.
package:
	@scripts/ensure-deps package
	@JOBS=$(JOBS) scripts/package "$(PACKAGE_BUILD)"

# The game directory of `make play` stays: remove $(GAME)/ to start afresh.
clean:
	rm -rf $(BUILD) $(PACKAGE_BUILD)
