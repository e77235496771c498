# make run   installs what is missing, builds, starts the program
# make test  the same set-up, then every test through CTest
# make bench the benchmarks, release build
# make test-asan  the tests under AddressSanitizer and UBSan
# make install     the programs, launcher, metainfo and icons into PREFIX
# make package     the Debian package, in build-dist/
# make screenshots the README's pictures of the main window, in docs/screenshots/
# make fuzz  the libFuzzer targets of the core and korvel-price, FUZZ_SECONDS (60) each

JOBS ?= $(shell nproc)
BUILD ?= build
PREFIX ?= /usr/local

.PHONY: all setup setup-bench setup-fuzz build run test bench test-asan test-tsan fuzz install \
  package screenshots format format-check clean

all: build

setup:
	@./tools/setup.sh

# The builds are the configure presets of CMakePresets.json (and
# fuzz/CMakePresets.json); WERROR=ON makes every warning an error (CI).
WERROR ?= OFF
CONFIGURE = cmake -DKORVEL_WARNINGS_AS_ERRORS=$(WERROR) --preset

$(BUILD)/CMakeCache.txt:
	$(CONFIGURE) dev -B $(BUILD)

build: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Only the program, not the tests: a newcomer waits only for what runs.
run: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target korvel
	$(BUILD)/ui/korvel

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

setup-bench:
	@./tools/setup.sh bench

build-release/CMakeCache.txt: | setup-bench
	$(CONFIGURE) release

bench: setup-bench build-release/CMakeCache.txt
	cmake --build build-release -j $(JOBS)
	@for b in build-release/bench/bench_*; do \
	  $$b --benchmark_repetitions=5 --benchmark_report_aggregates_only=true || exit 1; done
	/usr/bin/python3 bench/PythonBench.py build-release

# The same tests, built in build-asan (preset asan) under AddressSanitizer
# and UndefinedBehaviorSanitizer; any finding fails its test. The options are
# set for the build too, because test discovery runs the test programs.
# allocator_may_return_null: malloc and the nothrow new return null for an
# allocation the machine cannot give, so the program can report it, instead of
# the sanitizer ending the run.
# tools/lsan.supp: the one leak that is not ours (the system's D-Bus library,
# when the program runs on a display).
ASAN_ENV := ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:abort_on_error=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp

build-asan/CMakeCache.txt:
	$(CONFIGURE) asan

test-asan: setup build-asan/CMakeCache.txt
	$(ASAN_ENV) cmake --build build-asan -j $(JOBS)
	$(ASAN_ENV) ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# The threaded code under ThreadSanitizer, in build-tsan: the worker pool's
# and the curve engine's tests, the window tests (Calculate, Replot and the
# Plot page's background work) and the command-line pricer's (its batch runs
# rows on several threads). Qt itself is not instrumented; tools/tsan.supp
# keeps its internal threads out of the reports.
TSAN_TESTS := tests/platform/platform_tests tests/plot/plot_tests tests/ui/main_window_test \
  tests/ui/plot_page_test tests/ui/qtcanvas_test tests/cli/cli_tests
TSAN_ENV := TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 \
  suppressions=$(CURDIR)/tools/tsan.supp" QT_QPA_PLATFORM=offscreen

build-tsan/CMakeCache.txt:
	$(CONFIGURE) tsan

test-tsan: setup build-tsan/CMakeCache.txt
	cmake --build build-tsan -j $(JOBS) --target $(notdir $(TSAN_TESTS))
	@set -e; for t in $(TSAN_TESTS); do echo "== $$t"; $(TSAN_ENV) build-tsan/$$t; done

# Install and package from build-dist: the flags of the tested build, without
# building the tests. Both build first (the install step itself never builds).
DIST := build-dist

$(DIST)/CMakeCache.txt:
	cmake --preset dist -B $(DIST)

install: setup $(DIST)/CMakeCache.txt
	cmake --build $(DIST) -j $(JOBS)
	cmake --install $(DIST) --prefix $(PREFIX) --strip

# The package must pass lintian without an error or a warning.
package: setup $(DIST)/CMakeCache.txt
	cmake --build $(DIST) -j $(JOBS)
	cd $(DIST) && cpack -G DEB
	lintian --fail-on error,warning $(DIST)/korvel_*.deb

# Pictures of the real windows on Qt's offscreen platform, for the README.
screenshots: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target korvel_screenshots
	$(BUILD)/tools/screenshots/korvel_screenshots docs/screenshots

# The fuzz targets of fuzz/, built with clang-14 and libFuzzer in build-fuzz
# under AddressSanitizer and UBSan (only the core and the targets), then run
# one after the other for FUZZ_SECONDS each from a scratch copy of their seed
# corpus fuzz/corpus/<target>. A crash, a failed check, a leak or an input
# that runs past -timeout fails the run and leaves the input that did it in
# build-fuzz/findings/<target>/; the target run on that file alone repeats it.
# A further target is one korvel_add_fuzzer line in fuzz/CMakeLists.txt and
# its name in FUZZ_TARGETS.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := fuzz_convert fuzz_pricing_chart fuzz_vectors fuzz_cli
FUZZ_ENV := ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

setup-fuzz:
	@./tools/setup.sh fuzz

build-fuzz/CMakeCache.txt: | setup-fuzz
	cd fuzz && cmake --preset fuzz

fuzz: setup-fuzz build-fuzz/CMakeCache.txt
	cmake --build build-fuzz -j $(JOBS) --target $(FUZZ_TARGETS)
	@set -e; for t in $(FUZZ_TARGETS); do \
	  corpus=build-fuzz/corpus/$$t; findings=build-fuzz/findings/$$t; log=build-fuzz/$$t.log; \
	  rm -rf $$corpus $$findings; mkdir -p $$corpus $$findings; cp fuzz/corpus/$$t/* $$corpus/; \
	  echo "== $$t for $(FUZZ_SECONDS) s (log in $$log)"; \
	  if ! $(FUZZ_ENV) build-fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	      -print_final_stats=1 -artifact_prefix=$$findings/ $$corpus 2>$$log; then \
	    tail -n 50 $$log; grep -m1 'INFO: Seed' $$log || true; \
	    echo "$$t failed; the input that caused it: $$(ls $$findings/*)"; \
	    echo "repeat it with: build-fuzz/$$t <that file>"; exit 1; \
	  fi; \
	  grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' $$log; \
	done

format:
	clang-format -i $$(git ls-files '*.h' '*.cpp')

# Fails, listing the differences, when a tracked C++ file is not formatted.
format-check:
	clang-format --dry-run --Werror $$(git ls-files '*.h' '*.cpp')

clean:
	rm -rf $(BUILD) build-release build-asan build-tsan build-fuzz $(DIST)
