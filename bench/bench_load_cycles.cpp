// Loading, drawing and destroying a textured model 1,000 times in one
// process, with each loader: resident memory after the first 100 cycles
// (caches of the driver and the allocator warmed up) and after all of
// them. A loader that leaks its model, its textures or its display lists
// grows by at least the model's share every cycle.
//
// The model is test1.3ds of the real-world models (9 meshes, 3 materials,
// two JPEG maps whose files differ in case from their names), so both
// loaders also make textures every cycle.
//
// Resident memory is read after malloc_trim, so that free heap pages glibc
// keeps for reuse (their amount swings by some MiB from cycle to cycle with
// the order of the differently sized image buffers) do not count; the heap
// in use (mallinfo2) is given too.
//
// Counters: rss_kib_at_100, rss_kib_at_end, growth_kib (their difference),
// heap_kib_at_100, heap_kib_at_end.
#include "BenchSupport.h"

#include "Kelta_C3DSLoader.h"
#include "Kelta_C3DSLoader3.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <fcntl.h>   // Required for: open, to silence the loaders' output
#include <malloc.h>  // Required for: malloc_trim, mallinfo2
#include <unistd.h>  // Required for: dup, dup2

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kCycles = 1000;
constexpr int kWarmUp = 100;

// VmRSS of this process, in KiB, once free heap pages are given back.
long ResidentKiB() {
  malloc_trim(0);
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Bytes handed out by malloc and not yet freed, in KiB.
long HeapKiB() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

template <typename Loader>
void Cycles(benchmark::State& state) {
  const std::string dir = kelta_bench::SharedModelsDir();
  if (dir.empty()) {
    state.SkipWithError("real-world models not found (../shared/models/3ds is absent)");
    return;
  }
  kelta_bench::MakeContextCurrent();
  const std::string path = dir + "/test1.3ds";
  long atWarmUp = 0, atEnd = 0, heapAtWarmUp = 0, heapAtEnd = 0;
  // The loaders print their texture lines; they are not what is measured,
  // so standard output goes to /dev/null while the cycles run.
  std::fflush(stdout);
  const int savedStdout = dup(1);
  const int devNull = open("/dev/null", O_WRONLY);
  dup2(devNull, 1);
  for (auto _ : state) {
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
      auto loader = std::make_unique<Loader>();
      std::vector<char> name(path.begin(), path.end());
      name.push_back('\0');
      if (!loader->Load(name.data())) {
        state.SkipWithError("the model did not load");
        break;
      }
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      loader->Render();
      glFinish();
      loader.reset();
      if (cycle == kWarmUp) {
        atWarmUp = ResidentKiB();
        heapAtWarmUp = HeapKiB();
      }
    }
    atEnd = ResidentKiB();
    heapAtEnd = HeapKiB();
  }
  std::fflush(stdout);
  dup2(savedStdout, 1);
  close(savedStdout);
  close(devNull);
  state.counters["rss_kib_at_100"] = static_cast<double>(atWarmUp);
  state.counters["rss_kib_at_end"] = static_cast<double>(atEnd);
  state.counters["growth_kib"] = static_cast<double>(atEnd - atWarmUp);
  state.counters["heap_kib_at_100"] = static_cast<double>(heapAtWarmUp);
  state.counters["heap_kib_at_end"] = static_cast<double>(heapAtEnd);
}

void BM_LoadCycles_BuiltInReader(benchmark::State& state) { Cycles<Kelta_C3DSLoader>(state); }
void BM_LoadCycles_Lib3ds(benchmark::State& state) { Cycles<Kelta_C3DSLoader3>(state); }

}  // namespace

BENCHMARK(BM_LoadCycles_BuiltInReader)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCycles_Lib3ds)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
