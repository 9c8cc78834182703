# A thin wrapper over CMake: `make run` builds and starts the program, `make test` builds and runs every test:
# the plain build's tests, the same tests built with the address and undefined-behaviour sanitizers, the engine's
# and the summary core's tests built with the thread sanitizer, and a short run of every fuzz target.
BUILD ?= build
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 20
# WERROR=ON makes compiler warnings errors (CI sets it).
WERROR ?= OFF
# Where ccache is installed, compiles go through it, so that a build of the same sources elsewhere reuses them.
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

.PHONY: all build run test test-plain test-sanitize test-thread test-fuzz bench clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMELVORIN_WERROR=$(WERROR) $(LAUNCHER)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/kavrel

test: test-plain test-sanitize test-thread test-fuzz

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMELVORIN_SANITIZE=ON -DMELVORIN_GUI=OFF \
	  -DMELVORIN_WERROR=$(WERROR) $(LAUNCHER)
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	cd $(BUILD)-sanitize && ctest --output-on-failure -j $(JOBS)

# Only the two test programs whose code runs on several threads: the rest adds build time and no threads.
test-thread:
	cmake -S . -B $(BUILD)-thread -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMELVORIN_TSAN=ON -DMELVORIN_GUI=OFF \
	  -DMELVORIN_WERROR=$(WERROR) $(LAUNCHER)
	cmake --build $(BUILD)-thread -j $(JOBS) --target pelvane_tests kavrel_tests
	cd $(BUILD)-thread/bin && TSAN_OPTIONS=halt_on_error=1 ./pelvane_tests && TSAN_OPTIONS=halt_on_error=1 ./kavrel_tests

test-fuzz:
	FUZZ_SEED=1 WERROR=$(WERROR) fuzz/run.sh $(FUZZ_SECONDS)

bench: build
	bench/summary.sh $(BUILD)
	bench/readers.sh $(BUILD)
	bench/checks.sh $(BUILD)
	bench/level3.sh $(BUILD)
	bench/barcodes.sh $(BUILD)
	bench/options.sh $(BUILD)
	bench/sites.sh $(BUILD)
	bench/formats.sh $(BUILD)
	bench/records.sh $(BUILD)
	bench/memory.sh $(BUILD)
	bench/load.sh $(BUILD)
	bench/hostile.sh $(BUILD)
	bench/compressed.sh $(BUILD)
	bench/report.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(BUILD)-thread build-fuzz
