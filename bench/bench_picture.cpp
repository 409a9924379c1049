// kelta_snapshot beside f3d: the time from starting the program to its
// picture written (the program's whole run: it ends once the picture is
// out) and the peak memory of the process, both programs as a user runs
// them, 640 x 480, on the same files. The files are generated closed
// surfaces (the assimp benchmarks' rippled torus, bench/support/
// BenchMeshes.h) of 250,000, 1,000,000, 2,000,000 and 4,000,000 triangles
// as binary STL, binary PLY and OBJ, and the 10.5 MB 3DS file of ten grids
// (bench/support/Bench3DS.h); each is written before its benchmark and
// removed after it.
//
//   Picture/kelta_snapshot/<file>   kelta_snapshot FILE --view mono --size
//                                   640x480 -o OUT.png; each iteration
//                                   runs `f3d --output OUT.png --resolution
//                                   640,480 FILE` right after it (f3d needs
//                                   an X display: tools/run-bench.sh
//                                   starts a private Xvnc). Counters:
//                                   peak_MB (the process's largest resident
//                                   size), f3d_ms and f3d_peak_MB, and their
//                                   ratios x_f3d and memory_x_f3d; triangles.
#include "Bench3DS.h"
#include "BenchMeshes.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Run {
  double seconds = -1;  // negative when the program failed
  double peakMB = 0;
};

// Runs the program to its end, its output thrown away: the wall time from
// the fork and the child's peak resident size.
Run RunProgram(std::vector<std::string> args) {
  const double start = Now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    std::vector<char*> list;
    for (std::string& a : args) list.push_back(a.data());
    list.push_back(nullptr);
    execvp(list[0], list.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  Run run;
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
  run.seconds = Now() - start;
  run.peakMB = static_cast<double>(usage.ru_maxrss) / 1024;  // Linux gives kilobytes
  return run;
}

struct Input {
  std::string name;        // e.g. torus_2000000_stl
  std::string extension;   // .stl, .ply, .obj, .3ds
  kelta_bench::TorusGrid grid{0, 0};  // {0, 0}: the 3DS grids
  long long triangles = 0;
};

std::vector<unsigned char> Bytes(const Input& in) {
  if (in.extension == ".stl") return kelta_bench::BenchStl(in.grid);
  if (in.extension == ".ply") return kelta_bench::BenchPly(in.grid);
  if (in.extension == ".obj") return kelta_bench::BenchObj(in.grid);
  return kelta_bench::GridsModel(10);
}

void Picture(benchmark::State& state, const Input& in) {
  const std::string stem = (std::filesystem::temp_directory_path() /
                            ("kelta-bench-picture-" + std::to_string(getpid()) + "-" + in.name))
                               .string();
  const std::string file = stem + in.extension, out = stem + ".png";
  {
    const std::vector<unsigned char> bytes = Bytes(in);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  Run kelta, f3d;
  for (auto _ : state) {
    kelta = RunProgram({KELTA_SNAPSHOT, file, "--view", "mono", "--size", "640x480", "-o", out});
    if (kelta.seconds < 0) {
      state.SkipWithError("kelta_snapshot failed");
      break;
    }
    state.SetIterationTime(kelta.seconds);
    // Right after, on the same machine in the same state: the ratio of the
    // pair is truer than that of two benchmarks apart.
    f3d = RunProgram({"f3d", "--output", out, "--resolution", "640,480", file});
    state.counters["peak_MB"] = kelta.peakMB;
    if (f3d.seconds > 0) {
      state.counters["f3d_ms"] = f3d.seconds * 1000;
      state.counters["f3d_peak_MB"] = f3d.peakMB;
      state.counters["x_f3d"] = kelta.seconds / f3d.seconds;
      state.counters["memory_x_f3d"] = kelta.peakMB / f3d.peakMB;
    }
  }
  state.counters["triangles"] = static_cast<double>(in.triangles);
  std::error_code ec;
  std::filesystem::remove(file, ec);
  std::filesystem::remove(out, ec);
}

int Register() {
  struct Size {
    long long triangles;
    kelta_bench::TorusGrid grid;  // 2 triangles a cell
  };
  const Size sizes[] = {{250000, {500, 250}}, {1000000, {1000, 500}}, {2000000, {1250, 800}}, {4000000, {2000, 1000}}};
  std::vector<Input> inputs;
  for (const char* ext : {"stl", "ply", "obj"})
    for (const Size& s : sizes)
      inputs.push_back({"torus_" + std::to_string(s.triangles) + "_" + ext, std::string(".") + ext, s.grid, s.triangles});
  inputs.push_back({"grid_10x65522", ".3ds", {0, 0}, 10LL * 2 * 181 * 181});
  for (const Input& in : inputs)
    benchmark::RegisterBenchmark(("Picture/kelta_snapshot/" + in.name).c_str(), Picture, in)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  return 0;
}

const int registered = Register();

}  // namespace

BENCHMARK_MAIN();
