# The stages of the test command, for GNU make: scripts/test.sh installs the
# packages that are missing and then runs `make -f scripts/stages.mk`. Each
# stage is a target whose prerequisites are the stages it needs; make runs
# each as soon as those have passed, up to TEST_JOBS stages at once, in the
# order of the list below where more are ready than may run. Each recipe runs
# one function of scripts/test.sh (or a script) through
# `scripts/test.sh --stage NAME`, which writes the stage's whole output to
# build/logs/NAME.log and prints one line when it starts and one when it
# passed or failed. After a failure make starts no other stage and waits for
# the running ones (no --keep-going: the first failure is the one shown, and
# the run ends soon after it); scripts/test.sh then shows the end of each
# failed stage's log, the stages not run, and the summary.
#
# TEST_JOBS: stages at once (default: the cores, as nproc counts them).
# BUILD_JOBS: jobs of each build or ctest run within a stage (default: the
# cores, at most 8; scripts/common.sh reads it). Each is a plain number.

root := $(abspath $(dir $(lastword $(MAKEFILE_LIST)))/..)
flavours := $(shell awk '/^[^\# ]/ {print $$1}' $(root)/cmake/flavours.txt)

TEST_JOBS ?= $(shell nproc)
ifeq ($(shell [ '$(TEST_JOBS)' -ge 1 ] 2>/dev/null && echo number),)
  $(error TEST_JOBS is "$(TEST_JOBS)": the stages at once, a plain number)
endif
MAKEFLAGS += --jobs=$(TEST_JOBS) --no-print-directory

# The stages, most urgent first: the fuzzers (built, then run for a fixed
# time, in one stage so that they run as soon as they are built) and the
# sanitizer stage (a build, its tests, valgrind) are the longest chains; the
# native build and the Windows builds come before the Wine stages that need
# them. (Where more stages are ready than may run, make starts them in this
# order, and a stage whose prerequisites are still running waits for the
# ones after it to start.)
stages := fuzz sanitize build-native wine-prefix generated-batch \
  $(flavours:%=build-%) $(flavours:%=check-dll-%) $(flavours:%=wine-%) \
  ctest-native build-native32 ctest-native32 build-clang ctest-clang \
  $(flavours:%=reproduce-%) package format

stage = @bash $(root)/scripts/test.sh --stage $@

.PHONY: all $(stages)
all: $(stages)

fuzz: ; $(stage) bash scripts/fuzz.sh
sanitize: ; $(stage) bash scripts/sanitize.sh
wine-prefix: ; $(stage) start_wine
generated-batch: ; $(stage) generate_batch

build-native: ; $(stage) build_with_benchmarks build_native build/native
ctest-native: build-native ; $(stage) run_ctest build/native "g++ build"
build-native32: ; $(stage) build_with_benchmarks build_native32 build/native32
ctest-native32: build-native32 ; $(stage) run_ctest build/native32 "32-bit x86 build (g++ -m32)"
build-clang: ; $(stage) build_native_clang
ctest-clang: build-clang ; $(stage) run_ctest build/clang "clang++ build"

# For each Windows flavour: its build, the checks of its DLL, the tests under
# Wine (against the native host too), a second build that must give the same
# bytes; then the release package from both builds of every flavour.
$(flavours:%=build-%): build-%: ; $(stage) build_windows $*
$(flavours:%=check-dll-%): check-dll-%: build-% ; $(stage) check_dll $*
$(flavours:%=wine-%): wine-%: build-% build-native wine-prefix generated-batch ; $(stage) under_wine $*
$(flavours:%=reproduce-%): reproduce-%: build-% ; $(stage) reproduce_dll $*
package: $(flavours:%=reproduce-%) ; $(stage) compare_packages

format: ; $(stage) check_layout

# The stages' names, in the order above (for scripts/test.sh).
list-stages: ; @echo $(stages)
