// kelta_view beside osgviewer: both programs as a user runs them, on the X
// server named by DISPLAY (tools/run-bench.sh starts a private Xvnc), in a
// 640 x 480 window, on the same files, single-threaded.
//
//   View/kelta_view/<scene>/<mode>   frame time of `kelta_view --continuous`
//   View/osgviewer/<scene>/<mode>    frame time of osgviewer in the same mode
//                                    (OSG_STEREO_MODE HORIZONTAL_INTERLACE for
//                                    rows, ANAGLYPHIC for anaglyph-red-cyan)
//   StartUp/kelta_view/<scene>       from starting kelta_view to the end of a
//                                    run of one frame (first picture, exit)
//   StartUp/LoadAlone/<scene>        loading the same file alone, in this
//                                    process: Kelta_C3DSLoader::Load
//
// A frame time is the difference between a run of many frames and a run of
// a few, divided by the frames between them, so that start-up, loading and
// exit cancel out. Scenes: "liver" (the viewer's two liver models),
// "sphere_30000" (the stereo benchmarks' sphere of 30,000 triangles), "grid_8x65522" (the 10 MB
// model of the loading benchmarks).
#include "Bench3DS.h"
#include "BenchSupport.h"

#include "Kelta_C3DSLoader.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kFewFrames = 20;
constexpr int kManyFrames = 220;

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Runs a program to its end with extra environment settings, its output
// thrown away; the wall time it took, or a negative value when it failed.
double RunSeconds(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  std::vector<std::string> args = argv, settings = environment;
  const double start = Now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    for (std::string& s : settings) putenv(s.data());
    std::vector<char*> list;
    for (std::string& a : args) list.push_back(a.data());
    list.push_back(nullptr);
    execvp(list[0], list.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return Now() - start;
}

std::vector<std::string> SceneFiles(const std::string& scene) {
  const std::string liver = KELTA_LIVER_MODELS_DIR;
  if (scene == "liver") return {liver + "/SomenteParenquima.3ds", liver + "/SomenteVeiasLight.3ds"};
  if (scene == "sphere_30000") return {kelta_bench::ScratchFile(scene, kelta_bench::SphereModel())};
  return {kelta_bench::ScratchFile(scene, kelta_bench::LargeModel())};
}

// One run of `frames` frames of either program.
double RunFrames(const std::string& who, const std::vector<std::string>& files, const std::string& mode,
                 int frames) {
  // No waiting for the vertical blank in either program.
  std::vector<std::string> env{"vblank_mode=0"};
  std::vector<std::string> argv;
  if (who == "kelta_view") {
    argv = {KELTA_VIEW, "--size", "640x480", "--stereo", mode, "--continuous", "--frames", std::to_string(frames)};
  } else {
    argv = {"osgviewer", "--SingleThreaded", "--window", "0", "0", "640", "480"};
    env.push_back("OSG_RUN_FRAME_COUNT=" + std::to_string(frames));
    if (mode == "mono") {
      env.push_back("OSG_STEREO=OFF");
    } else {
      env.push_back("OSG_STEREO=ON");
      env.push_back(std::string("OSG_STEREO_MODE=") + (mode == "rows" ? "HORIZONTAL_INTERLACE" : "ANAGLYPHIC"));
    }
  }
  argv.insert(argv.end(), files.begin(), files.end());
  return RunSeconds(argv, env);
}

void FrameTime(benchmark::State& state, const std::string& who, const std::string& scene, const std::string& mode) {
  const std::vector<std::string> files = SceneFiles(scene);
  for (auto _ : state) {
    const double few = RunFrames(who, files, mode, kFewFrames);
    const double many = RunFrames(who, files, mode, kManyFrames);
    if (few < 0 || many < 0) {
      state.SkipWithError((who + " failed (is DISPLAY set, and OpenSceneGraph installed?)").c_str());
      return;
    }
    state.SetIterationTime((many - few) / (kManyFrames - kFewFrames));
  }
}

void StartUp(benchmark::State& state, const std::string& scene) {
  const std::vector<std::string> files = SceneFiles(scene);
  std::vector<std::string> argv{KELTA_VIEW, "--size", "640x480", "--frames", "1"};
  argv.insert(argv.end(), files.begin(), files.end());
  for (auto _ : state) {
    const double t = RunSeconds(argv, {"vblank_mode=0"});
    if (t < 0) {
      state.SkipWithError("kelta_view failed (is DISPLAY set?)");
      return;
    }
    state.SetIterationTime(t);
  }
}

void LoadAlone(benchmark::State& state, const std::string& scene) {
  kelta_bench::MakeContextCurrent();
  const std::vector<std::string> files = SceneFiles(scene);
  for (auto _ : state) {
    for (const std::string& f : files) {
      Kelta_C3DSLoader loader;
      std::vector<char> name(f.c_str(), f.c_str() + f.size() + 1);
      if (!loader.Load(name.data())) {
        state.SkipWithError("the model did not load");
        return;
      }
    }
  }
}

int Register() {
  for (const char* scene : {"liver", "sphere_30000"})
    for (const char* mode : {"mono", "rows", "anaglyph-red-cyan"})
      for (const char* who : {"kelta_view", "osgviewer"}) {
        const std::string name = std::string("View/") + who + "/" + scene + "/" + mode;
        benchmark::RegisterBenchmark(name.c_str(), FrameTime, std::string(who), std::string(scene),
                                     std::string(mode))
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
      }
  const std::string large = "grid_8x65522";
  benchmark::RegisterBenchmark(("StartUp/kelta_view/" + large).c_str(), StartUp, large)
      ->UseManualTime()
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("StartUp/LoadAlone/" + large).c_str(), LoadAlone, large)
      ->Unit(benchmark::kMillisecond);
  return 0;
}

const int registered = Register();

}  // namespace

BENCHMARK_MAIN();
