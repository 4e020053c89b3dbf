# Entry points: `make run` plays the demo, `make test` builds and runs every
# test (normal and sanitizer builds, then the fuzz targets briefly),
# `make bench` prints the benchmark figures. Each runs the set-up first.

JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 20
DEMO ?= examples/demo.qvz

.PHONY: all setup build run test test-normal test-sanitize test-fuzz bench clean

all: build

setup:
	@bash scripts/setup

build/Makefile:
	cmake -S . -B build -DQVZ_WERROR=ON $(CMAKE_FLAGS)

build: setup build/Makefile
	cmake --build build -j $(JOBS)

RUN_OUT ?= out/demo

run: build
ifneq ($(DISPLAY)$(WAYLAND_DISPLAY),)
	./build/qvzplay $(DEMO)
else
	@mkdir -p $(RUN_OUT)
	./build/qvzplay --headless --png $(RUN_OUT)/frame-%04d.png $(DEMO)
	@echo "run: rendered $(DEMO) headless to $(RUN_OUT)/frame-*.png"
endif

test: setup test-normal test-sanitize test-fuzz

test-normal: build/Makefile
	cmake --build build -j $(JOBS)
	cd build && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQVZ_SANITIZE=ON -DQVZ_WERROR=ON \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" $(CMAKE_FLAGS)
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

test-fuzz:
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DQVZ_FUZZ=ON -DQVZ_WERROR=ON \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	bash scripts/run-fuzzers build-fuzz $(FUZZ_SECONDS)

bench: setup
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQVZ_BENCH=ON $(CMAKE_FLAGS)
	cmake --build build-bench -j $(JOBS) --target qvzbench
	./build-bench/qvzbench

clean:
	rm -rf build build-sanitize build-fuzz build-bench
