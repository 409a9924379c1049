# Kelta: the two set-up commands.
#   make test   install dependencies, configure, build, run every test (ctest)
#   make run    install dependencies, build, run the liver viewer
#   make bench  install the peers too, build the benchmarks in Release, run them
#               and print one table (docs/PERFORMANCE.md)
BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps configure build test run bench clean

all: build

deps:
	@tools/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

run: build
	@tools/run-viewer.sh $(BUILD)

bench:
	@tools/install-deps.sh --bench
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKELTA_BUILD_BENCH=ON $(CMAKE_ARGS)
	cmake --build build-bench -j $(JOBS)
	@tools/run-bench.sh build-bench

clean:
	rm -rf $(BUILD) build-bench
