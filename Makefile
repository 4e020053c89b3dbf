# Entry points: `make run` plays the demo, `make test` builds and runs every
# test (a normal build, and a clang sanitizer build that also runs the fuzz
# targets briefly),
# `make bench` prints the benchmark figures. Each runs the set-up first.
# `make mutants` (not part of `make test`) applies each source edit of
# scripts/mutants.list to a scratch copy, rebuilds, tests, and prints which
# edits no test catches.

JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 20
DEMO ?= examples/demo.qvz

.PHONY: all setup build install run test test-normal test-sanitize test-threads test-fuzz fuzz bench mutants clean

all: build

setup:
	@bash scripts/setup

build/Makefile:
	cmake -S . -B build -DQVZ_WERROR=ON $(CMAKE_FLAGS)

build: setup build/Makefile
	cmake --build build -j $(JOBS)

# `make install` (PREFIX=/usr/local, DESTDIR= for a staging folder): the
# programs, the desktop entry, the movie type, the icon and the man pages.
PREFIX ?= /usr/local

install: build
	cmake --install build --prefix $(PREFIX)

RUN_OUT ?= out/demo

run: build
ifneq ($(DISPLAY)$(WAYLAND_DISPLAY),)
	./build/qvzplay $(DEMO)
else
	@mkdir -p $(RUN_OUT)
	./build/qvzplay --headless --png $(RUN_OUT)/frame-%04d.png $(DEMO)
	@echo "run: rendered $(DEMO) headless to $(RUN_OUT)/frame-*.png"
endif

test: setup test-normal test-sanitize test-threads

test-normal: build/Makefile
	cmake --build build -j $(JOBS)
	cd build && ctest --output-on-failure -j $(JOBS)

# One clang build serves the sanitizer run of the whole suite and the fuzz
# targets (libFuzzer needs clang).
build-sanitize/Makefile:
	CC=clang CXX=clang++ cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQVZ_SANITIZE=ON \
	  -DQVZ_FUZZ=ON -DQVZ_WERROR=ON -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" $(CMAKE_FLAGS)

test-sanitize: build-sanitize/Makefile
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)
	bash scripts/run-fuzzers build-sanitize $(FUZZ_SECONDS)

# The threaded parts (sound mixer, audio sinks, timers, network transfers and
# downloads, the render bands, the PNG writer thread) under ThreadSanitizer.
build-threads/Makefile:
	cmake -S . -B build-threads -DCMAKE_BUILD_TYPE=Debug -DQVZ_TSAN=ON -DQVZ_WERROR=ON \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" $(CMAKE_FLAGS)

test-threads: build-threads/Makefile
	cmake --build build-threads -j $(JOBS) --target test_sound test_platform test_shell test_player
	cd build-threads && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -R '^(sound|platform)$$'
	TSAN_OPTIONS=halt_on_error=1 ./build-threads/test_shell \
	  --gtest_filter='Downloads*:HeadlessNetwork*:PngFrameWriter*:HeadlessPlayerTest.*Png*:DemoGolden*'
	TSAN_OPTIONS=halt_on_error=1 ./build-threads/test_player --gtest_filter='RenderBands*:RedrawDeadline*'

test-fuzz: build-sanitize/Makefile
	cmake --build build-sanitize -j $(JOBS) --target fuzzers
	bash scripts/run-fuzzers build-sanitize $(FUZZ_SECONDS)

# Long runs (`make fuzz FUZZ_SECONDS=900`): what each target finds that adds
# coverage is merged into fuzz/corpus/NAME, to be committed.
fuzz: setup build-sanitize/Makefile
	cmake --build build-sanitize -j $(JOBS) --target fuzzers
	bash scripts/run-fuzzers build-sanitize $(FUZZ_SECONDS) --merge

bench: setup
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQVZ_BENCH=ON $(CMAKE_FLAGS)
	cmake --build build-bench -j $(JOBS) --target qvzbench
	./build-bench/qvzbench

mutants: setup
	JOBS=$(JOBS) bash scripts/mutants

clean:
	rm -rf build build-sanitize build-threads build-bench build-mutants
