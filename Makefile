# make run   installs what is missing, builds, starts the program
# make test  the same set-up, then every test through CTest
# make bench the benchmarks, release build
# make test-asan  the tests under AddressSanitizer and UBSan

JOBS ?= $(shell nproc)
BUILD ?= build

.PHONY: all setup build run test bench test-asan format clean

all: build

setup:
	@./tools/setup.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/ui/korvel ]; then $(BUILD)/ui/korvel; \
	else echo "The main window is not built yet: nothing to start."; fi

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

build-release/CMakeCache.txt:
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_BENCH=ON \
	  -DKORVEL_BUILD_TESTS=OFF -DKORVEL_BUILD_UI=OFF

bench: setup build-release/CMakeCache.txt
	cmake --build build-release -j $(JOBS)
	@for b in build-release/bench/bench_*; do [ -x $$b ] && $$b --benchmark_repetitions=5 \
	  --benchmark_report_aggregates_only=true; done

format:
	clang-format -i $$(git ls-files '*.h' '*.cpp')

clean:
	rm -rf $(BUILD) build-release build-asan
