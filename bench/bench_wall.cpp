// kelta_view as a wall under mpirun, on one machine (tools/run-bench.sh's
// private Xvnc, DISPLAY), against one kelta_view drawing one tile:
//
//   Wall/one_tile/<scene>       frame time of one kelta_view process, no
//                               mpirun, on one screen of 640 x 480: the
//                               upper left tile of assets/displays/wall-2x2.json
//   Wall/2x2_4_ranks/<scene>    frame time of `mpirun -np 4 kelta_view
//                               --display assets/displays/wall-2x2.json`:
//                               four ranks, each drawing its 640 x 480 tile,
//                               in step (state broadcast, glFinish, barrier,
//                               swap). Its counters are rank 0's figures of
//                               the run: frame_ms, slowest_draw_ms (each
//                               frame the slowest rank's drawing),
//                               beyond_ms (the broadcast and the barrier
//                               beyond that drawing: from the master's
//                               state and the last rank being ready to the
//                               last rank having it, plus from the last
//                               rank done drawing to the last out of the
//                               barrier), broadcast_ms and barrier_ms (its
//                               two parts), and x_one_tile, the ratio to
//                               one tile measured right after it
//   Broadcast/ranks:N           the state's broadcast alone, through
//                               kelta_view's own MPI plug-in, at 4 and 16
//                               ranks (oversubscribed past the cores): from
//                               rank 0 starting it, every rank waiting, to
//                               the last rank having it; counters state_bytes,
//                               barrier_us (the barrier alone) and the medians
//
// A frame time is the difference between a run of many frames and a run of
// a few, divided by the frames between them, so that mpirun's start, the
// loading and the exit cancel out. Scenes: "liver" (the viewer's two liver
// models) and "grid_16x65522" (sixteen of the loading benchmarks' grids,
// 1.05 million triangles, which every rank draws whole).
#include "Bench3DS.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace {

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Runs a program to its end with extra environment settings, its standard
// output into *out, its standard error thrown away. The run's wall time, or
// a negative one when it failed.
double Run(const std::vector<std::string>& argv, const std::vector<std::string>& environment, std::string* out) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  const double start = Now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    std::freopen("/dev/null", "w", stderr);
    std::vector<std::string> settings = environment;
    for (std::string& s : settings) putenv(s.data());
    std::vector<std::string> args = argv;
    std::vector<char*> list;
    for (std::string& a : args) list.push_back(a.data());
    list.push_back(nullptr);
    execvp(list[0], list.data());
    _exit(127);
  }
  close(pipeFds[1]);
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) out->append(buffer, static_cast<std::size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return Now() - start;
}

// No waiting for the vertical blank; Open MPI may run as root (CI does) and
// may put more ranks than cores on the machine.
const std::vector<std::string> kEnvironment = {"vblank_mode=0", "OMPI_ALLOW_RUN_AS_ROOT=1",
                                               "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1",
                                               "OMPI_MCA_rmaps_base_oversubscribe=1"};

const std::string kWallFile = std::string(KELTA_SOURCE_DIR) + "/assets/displays/wall-2x2.json";

// The wall's upper left tile as a display of its own.
const std::string& TileFile() {
  static const std::string text = R"({
  "ipd": 0.063,
  "screens": [{"name": "upper left", "lowerLeft": [-1.2, 1.2, 0], "lowerRight": [0, 1.2, 0],
               "upperLeft": [-1.2, 2.1, 0], "pixels": [640, 480]}],
  "head": [0, 1.2, 2.5],
  "model": {"centre": [0, 1.2, 0], "size": 1.2}
})";
  return kelta_bench::ScratchFile("wall_tile", std::vector<unsigned char>(text.begin(), text.end()), ".json");
}

std::vector<std::string> SceneFiles(const std::string& scene) {
  if (scene == "liver")
    return {kelta_bench::LiverModel("SomenteParenquima.3ds"), kelta_bench::LiverModel("SomenteVeiasLight.3ds")};
  return {kelta_bench::ScratchFile(scene, kelta_bench::GridsModel(16))};
}

// Rank 0's figures line at the end of a wall's run.
struct WallFigures {
  bool found = false;
  double frame = 0, slowestDraw = 0, beyond = 0, broadcast = 0, barrier = 0;
};

WallFigures ParseFigures(const std::string& out) {
  static const std::regex line(
      "frame ([0-9.]+) ms, slowest drawing ([0-9.]+) ms, broadcast and barrier beyond it ([0-9.]+) ms "
      "\\(broadcast ([0-9.]+), barrier ([0-9.]+)\\)");
  std::smatch m;
  WallFigures f;
  if (!std::regex_search(out, m, line)) return f;
  f.found = true;
  f.frame = std::stod(m[1]);
  f.slowestDraw = std::stod(m[2]);
  f.beyond = std::stod(m[3]);
  f.broadcast = std::stod(m[4]);
  f.barrier = std::stod(m[5]);
  return f;
}

// One run of `frames` frames: the wall under mpirun, or one tile alone.
double RunFrames(bool wall, const std::vector<std::string>& files, int frames, std::string* out) {
  std::vector<std::string> argv;
  if (wall) argv = {KELTA_MPIRUN, "--oversubscribe", "-np", "4", "-x", "DISPLAY", "-x", "vblank_mode"};
  argv.insert(argv.end(), {KELTA_VIEW, "--display", wall ? kWallFile : TileFile(), "--frames", std::to_string(frames)});
  argv.insert(argv.end(), files.begin(), files.end());
  return Run(argv, kEnvironment, out);
}

// One frame's time: the difference of a long run and a short one over the
// frames between them; the long run's output in *out. Negative when a run
// failed.
double OneFrame(bool wall, const std::vector<std::string>& files, int few, int many, std::string* out) {
  std::string ignored;
  const double a = RunFrames(wall, files, few, &ignored);
  const double b = RunFrames(wall, files, many, out);
  return a < 0 || b < 0 ? -1 : (b - a) / (many - few);
}

void WallFrame(benchmark::State& state, bool wall, const std::string& scene) {
  const std::vector<std::string> files = SceneFiles(scene);
  // The big scene's frames take tens of milliseconds: fewer of them.
  const int few = 20, many = scene == "liver" ? 1020 : 220;
  for (auto _ : state) {
    std::string out;
    const double frame = OneFrame(wall, files, few, many, &out);
    std::string alone;
    const double tile = wall ? OneFrame(false, files, few, many, &alone) : 0;
    const WallFigures f = ParseFigures(out);
    if (frame < 0 || tile < 0 || (wall && !f.found)) {
      state.SkipWithError("kelta_view failed (is DISPLAY set, and mpirun there?)");
      return;
    }
    state.SetIterationTime(frame);
    if (!wall) continue;
    state.counters["frame_ms"] = f.frame;
    state.counters["slowest_draw_ms"] = f.slowestDraw;
    state.counters["beyond_ms"] = f.beyond;
    state.counters["broadcast_ms"] = f.broadcast;
    state.counters["barrier_ms"] = f.barrier;
    state.counters["x_one_tile"] = frame / tile;
  }
}

void Broadcast(benchmark::State& state) {
  const int ranks = static_cast<int>(state.range(0));
  static const std::regex line(
      "state ([0-9]+) bytes, broadcast ([0-9.]+) us \\(median ([0-9.]+)\\), barrier ([0-9.]+) us \\(median ([0-9.]+)\\)");
  for (auto _ : state) {
    std::string out;
    const double run = Run({KELTA_MPIRUN, "--oversubscribe", "-np", std::to_string(ranks), KELTA_WALL_BROADCAST_RANKS,
                            "3000"},
                           kEnvironment, &out);
    std::smatch m;
    if (run < 0 || !std::regex_search(out, m, line)) {
      state.SkipWithError("the broadcast's ranks failed (is mpirun there?)");
      return;
    }
    state.SetIterationTime(std::stod(m[2]) / 1e6);
    state.counters["state_bytes"] = std::stod(m[1]);
    state.counters["median_us"] = std::stod(m[3]);
    state.counters["barrier_us"] = std::stod(m[4]);
    state.counters["barrier_median_us"] = std::stod(m[5]);
  }
}

int Register() {
  for (const char* scene : {"liver", "grid_16x65522"})
    for (const bool wall : {false, true}) {
      const std::string name = std::string("Wall/") + (wall ? "2x2_4_ranks/" : "one_tile/") + scene;
      benchmark::RegisterBenchmark(name.c_str(), WallFrame, wall, std::string(scene))
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
  benchmark::RegisterBenchmark("Broadcast", Broadcast)
      ->ArgName("ranks")
      ->Arg(4)
      ->Arg(16)
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMicrosecond);
  return 0;
}

const int registered = Register();

}  // namespace

BENCHMARK_MAIN();
