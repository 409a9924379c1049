# Kelta: the two set-up commands.
#   make test   install dependencies, configure, build, run every test (ctest),
#               then list the tests skipped and why (tools/skipped-tests.py)
#   make run    install dependencies, build, run the liver viewer
#   make bench  install the peers too, build the benchmarks in Release, run them
#               and print one table (docs/PERFORMANCE.md)
#   make test-sanitize   the same build and tests under AddressSanitizer and
#                        UBSan (in build-sanitize/), kept inputs of the fuzzers
#                        replayed there too
#   make test-tsan  the tests of the code that reads and welds on several
#                   threads and needs no OpenGL (the built-in 3DS reader,
#                   the mesh welding, the STL and PLY readers) under
#                   ThreadSanitizer, in build-tsan/; only those test
#                   programs are built
#   make fuzz   build the libFuzzer harnesses with clang and run each one
#               (tools/fuzz.sh; FUZZ_SECONDS per harness, default 600)
#   make package  the Debian package of the programs and the SDK
#                 (build-package/package/kelta_VERSION_ARCH.deb): a build of
#                 its own, installed to /usr, with Debian's hardening flags
#                 (dpkg-buildflags), packed by CPack, its dependencies found
#                 by dpkg-shlibdeps; tools/check-package.sh checks it
#   make pictures  build, then redraw the pictures of README.md and docs/:
#                  kelta_snapshot's, and the liver viewer's screenshots on a
#                  private Xvnc (tools/make-pictures.sh)
BUILD      ?= build
SAN_BUILD  ?= build-sanitize
TSAN_BUILD ?= build-tsan
PKG_BUILD  ?= build-package
FUZZ_SECONDS ?= 600
BUILD_TYPE ?= RelWithDebInfo
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps configure build test test-sanitize test-tsan run bench fuzz package pictures clean

all: build

deps:
	@tools/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && status=0 && \
	  ctest --output-on-failure -j $(JOBS) --timeout 600 --output-junit ctest-results.xml || status=$$?; \
	  python3 $(CURDIR)/tools/skipped-tests.py ctest-results.xml; exit $$status

test-sanitize: deps
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELTA_SANITIZE=ON $(CMAKE_ARGS)
	cmake --build $(SAN_BUILD) -j $(JOBS)
	@cd $(SAN_BUILD) && status=0 && \
	  ctest --output-on-failure -j $(JOBS) --timeout 900 --output-junit ctest-results.xml || status=$$?; \
	  python3 $(CURDIR)/tools/skipped-tests.py ctest-results.xml; exit $$status

# Mesa's driver is not instrumented, so only tests that make no OpenGL call
# run here: every Model3DSParse case and the Model3DSThreads cases (not
# Model3DSThreadsGL), and the welding's and the STL and PLY readers' cases,
# which set several threads whatever the machine.
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELTA_SANITIZE_THREAD=ON $(CMAKE_ARGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target test_model3ds_threads test_model3ds_parse \
	  test_mesh_welding test_stl_reading test_ply_reading
	cd $(TSAN_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300 \
	  -R '^(Model3DS(Threads|Parse)|MeshWelding|StlReading|PlyReading)\.'

run: build
	@tools/run-viewer.sh $(BUILD)

bench:
	@tools/install-deps.sh --bench
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKELTA_BUILD_BENCH=ON $(CMAKE_ARGS)
	cmake --build build-bench -j $(JOBS)
	@tools/run-bench.sh build-bench

# The tests are left out: `make test` runs them on the same sources. The
# flags reach CMake through the environment of the first configuration.
package:
	@tools/install-deps.sh --package
	eval "$$(dpkg-buildflags --export=sh)" && \
	  CFLAGS="$$CFLAGS $$CPPFLAGS" CXXFLAGS="$$CXXFLAGS $$CPPFLAGS" \
	  cmake -S . -B $(PKG_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
	    -DKELTA_BUILD_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(PKG_BUILD) -j $(JOBS)
	cd $(PKG_BUILD) && rm -rf package && cpack

fuzz:
	tools/fuzz.sh build
	tools/fuzz.sh all $(FUZZ_SECONDS)

pictures: build
	@tools/make-pictures.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(PKG_BUILD) build-bench build-fuzz
