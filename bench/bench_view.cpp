// kelta_view beside osgviewer: both programs as a user runs them, on the X
// server named by DISPLAY (tools/run-bench.sh starts a private Xvnc), in a
// 640 x 480 window, on the same files, single-threaded.
//
//   View/kelta_view/<scene>/<mode>   frame time of `kelta_view --continuous`
//                                    (as a user runs it: closed models seen
//                                    from outside without their back faces,
//                                    the others drawn from both sides)
//   View/kelta_view_culled/<scene>/<mode>  the same with --cull-back-faces
//                                    (every back face culled, open models'
//                                    too), as osgviewer's 3DS reader sets its
//                                    models up
//   View/osgviewer/<scene>/<mode>    frame time of osgviewer in the same mode
//                                    (OSG_STEREO_MODE HORIZONTAL_INTERLACE for
//                                    rows, ANAGLYPHIC for anaglyph-red-cyan)
//   StartUp/kelta_view/<scene>       from starting kelta_view to its first
//                                    picture: the line it prints once the
//                                    first frame is out (--frames 1)
//   StartUp/LoadFresh/<scene>        reading the same files as kelta_view
//                                    reads them before its window opens
//                                    (Model_3DS::LoadFromBytes of the file's
//                                    bytes for 3DS, Kelta_CAssimpLoader::Read
//                                    for the assimp formats; no textures, no
//                                    context) in a new process forked for
//                                    it, which then ends: the load a user
//                                    starting a program waits for, with its
//                                    threads starting and its memory new
//   StartUp/LoadAlone/<scene>        loading the same file alone, in this
//                                    process, with a current context:
//                                    Kelta_C3DSLoader::Load for 3DS,
//                                    Kelta_CAssimpLoader::Load for STL. Each
//                                    includes reading, parsing, normals and
//                                    the material textures (the generated
//                                    files' materials are plain colours, no
//                                    image files), and is measured warm: the
//                                    file sits in the page cache (written
//                                    just before, read again each iteration)
//                                    and the process, its allocator and the
//                                    context are set up by earlier
//                                    iterations: less than a user starting
//                                    a program waits for, which LoadFresh
//                                    measures. kelta_view's start-up adds
//                                    the process start, the window and
//                                    context, the framing and the first
//                                    frame to the load.
//   StartUp/osgviewer/<scene>        osgviewer's start-up to one frame and exit
//   XR/kelta_view_xr/<scene>         frame time of `kelta_view --xr` into the
//                                    project's OpenXR test runtime
//                                    (tests/openxr/runtime, through the
//                                    Khronos loader): two 1440 x 1600
//                                    swapchains, both eyes drawn into them
//                                    and the left eye's image copied into the
//                                    640 x 480 window as its mirror. The
//                                    runtime paces nothing (period 0),
//                                    records nothing and composes nothing, so
//                                    the time is kelta_view's own; a real
//                                    runtime adds its compositor and waits
//                                    for the display
//   XR/kelta_view_side_by_side/<scene>  kelta_view's side-by-side frame of
//                                    the same total size: a 2880 x 1600
//                                    window (the private Xvnc is as large,
//                                    so that all of it is shown), each eye
//                                    1440 x 1600; each XR iteration runs it
//                                    right after, and x_side_by_side is the
//                                    pair's ratio
//   Cave/kelta_view/liver/rows/<n>   a frame of `kelta_view --display` on n
//                                    walls of a CAVE (1: the front, 2: and
//                                    the left, 3: and the right), each a
//                                    640 x 480 window, all drawn once per
//                                    frame; each iteration also runs the
//                                    one-window 640 x 480 rows frame right
//                                    after it, and x_one_window is the
//                                    pair's ratio (the three walls' target:
//                                    at most 3.2)
//
// A frame time is the difference between a run of many frames and a run of
// a few, divided by the frames between them, so that start-up, loading and
// exit cancel out; each kelta_view iteration also runs osgviewer right
// after it, and its counter x_osgviewer is the pair's ratio; beside the wall time, the counter cpu_ms gives the
// processor time of a frame over all the program's threads (llvmpipe
// rasterises on several), which a loaded machine changes least. Scenes: "liver" (the viewer's two liver models),
// "sphere_30000" (the stereo benchmarks' sphere of 30,000 triangles),
// "grid_10x65522" (ten of the loading benchmarks' grids: 10.5 MB),
// and, with the assimp component, the assimp benchmarks' torus at 10 MB:
// "grid_10x65522" in the XR benchmarks too (655,220 triangles, to show how
// the two frames grow), "torus_290000_obj" (an OBJ of 145,000 vertices and 290,000 triangles,
// 10.5 MB) and "torus_200000_stl" (a binary STL of 200,000 triangles,
// 10 MB; without osgviewer, whose STL reader takes minutes on it), the
// start-up on "torus_2000000_stl" (the same torus at 2,000,000 triangles,
// 100 MB) and the frame time in mono and rows on "torus_2000000_ply" (the
// same mesh as a binary PLY, 38 MB, which osgviewer reads). The
// start-up of the sphere shows what the window, the context and the exit
// cost with next to nothing to load.
#include "Bench3DS.h"
#include "BenchMeshes.h"
#include "BenchSupport.h"

#include "Kelta_C3DSLoader.h"
#include "internal/FileRead.h"  // Required for: kelta::ReadFileBytes, as the reader reads files
#if KELTA_BENCH_HAVE_ASSIMP_LOADER
#include "Kelta_CAssimpLoader.h"
#endif

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A frame time is the difference of two runs over the frames between them:
// the start-ups' spread (some 10 ms from run to run) divides by 600.
constexpr int kFewFrames = 20;
constexpr int kManyFrames = 620;

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Wall and processor time (user and system, all threads) of one run.
struct RunTime {
  double wall = -1;
  double cpu = 0;
};

// In a forked child: standard error (and standard output unless it was
// redirected already) thrown away, the settings added, the program run.
[[noreturn]] void ExecChild(std::vector<std::string> args, std::vector<std::string> settings, bool keepStdout) {
  if (!keepStdout) std::freopen("/dev/null", "w", stdout);
  std::freopen("/dev/null", "w", stderr);
  for (std::string& s : settings) putenv(s.data());
  std::vector<char*> list;
  for (std::string& a : args) list.push_back(a.data());
  list.push_back(nullptr);
  execvp(list[0], list.data());
  _exit(127);
}

// Runs a program to its end with extra environment settings, its output
// thrown away; a negative wall time when it failed.
RunTime RunSeconds(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  const double start = Now();
  const pid_t pid = fork();
  if (pid == 0) ExecChild(argv, environment, false);
  int status = 0;
  rusage usage{};
  RunTime t;
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return t;
  t.wall = Now() - start;
  t.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return t;
}

std::vector<std::string> SceneFiles(const std::string& scene) {
  const std::string liver = KELTA_LIVER_MODELS_DIR;
  if (scene == "liver") return {liver + "/SomenteParenquima.3ds", liver + "/SomenteVeiasLight.3ds"};
  if (scene == "sphere_30000") return {kelta_bench::ScratchFile(scene, kelta_bench::SphereModel())};
  if (scene == "torus_200000_stl") return {kelta_bench::ScratchFile(scene, kelta_bench::BenchStl({500, 200}), ".stl")};
  if (scene == "torus_290000_obj") return {kelta_bench::ScratchFile(scene, kelta_bench::BenchObj({500, 290}), ".obj")};
  if (scene == "torus_2000000_stl") return {kelta_bench::ScratchFile(scene, kelta_bench::BenchStl({1250, 800}), ".stl")};
  if (scene == "torus_2000000_ply") return {kelta_bench::ScratchFile(scene, kelta_bench::BenchPly({1250, 800}), ".ply")};
  return {kelta_bench::ScratchFile(scene, kelta_bench::GridsModel(10))};
}

#if KELTA_BENCH_HAVE_XR
// The test runtime's script: each eye's swapchain 1440 x 1600, no pacing,
// the head at eye height on the floor of its STAGE space.
const std::string& XRScript() {
  const std::string text = "size 1440 1600\nperiod 0\nat 0 head 0 1.6 0 0 0\n";
  return kelta_bench::ScratchFile("xr-script", std::vector<unsigned char>(text.begin(), text.end()), ".txt");
}
#endif

// One run of `frames` frames of either program.
RunTime RunFrames(const std::string& who, const std::vector<std::string>& files, const std::string& mode,
                 int frames) {
  // No waiting for the vertical blank in either program.
  std::vector<std::string> env{"vblank_mode=0"};
  std::vector<std::string> argv;
  if (who == "kelta_view_xr") {
#if KELTA_BENCH_HAVE_XR
    argv = {KELTA_VIEW, "--size", "640x480", "--xr", "--frames", std::to_string(frames)};
    env.push_back("XR_RUNTIME_JSON=" KELTA_BENCH_XR_RUNTIME_JSON);
    env.push_back("KELTA_XR_TEST_SCRIPT=" + XRScript());
#endif
  } else if (who == "kelta_view_side_by_side") {
    argv = {KELTA_VIEW, "--size", "2880x1600", "--stereo", "side-by-side", "--continuous", "--frames",
            std::to_string(frames)};
  } else if (who != "osgviewer") {
    argv = {KELTA_VIEW, "--size", "640x480", "--stereo", mode, "--continuous", "--frames", std::to_string(frames)};
    if (who == "kelta_view_culled") argv.push_back("--cull-back-faces");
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

// One frame's wall and processor time of either program: the difference of
// a long run and a short one over the frames between them. A negative wall
// time when a run failed.
// The large scene's frames are many times slower: fewer of them keep its
// runs as long as the others'.
RunTime OneFrame(const std::string& who, const std::vector<std::string>& files, const std::string& mode,
                 int divide = 1) {
  const int fewFrames = kFewFrames, manyFrames = fewFrames + (kManyFrames - kFewFrames) / divide;
  const RunTime few = RunFrames(who, files, mode, fewFrames);
  const RunTime many = RunFrames(who, files, mode, manyFrames);
  RunTime frame;
  if (few.wall < 0 || many.wall < 0) return frame;
  frame.wall = (many.wall - few.wall) / (manyFrames - fewFrames);
  frame.cpu = (many.cpu - few.cpu) / (manyFrames - fewFrames);
  return frame;
}

// What each iteration of a contender also runs right after it, and the
// counter of the pair's ratio: the machine's speed drifts by some 10 %
// between the cases, far less between two runs in a row, so the ratio of
// the pair is the truer one.
struct Pairing {
  const char* who;
  const char* peer;
  const char* mode;  // the peer's stereo mode; nullptr: the contender's
  const char* counter;
};
constexpr Pairing kPairings[] = {{"kelta_view", "osgviewer", nullptr, "x_osgviewer"},
                                 {"kelta_view_xr", "kelta_view_side_by_side", "side-by-side", "x_side_by_side"}};

void FrameTime(benchmark::State& state, const std::string& who, const std::string& scene, const std::string& mode) {
  const std::vector<std::string> files = SceneFiles(scene);
  const Pairing* pairing = nullptr;
  for (const Pairing& p : kPairings)
    if (who == p.who) pairing = &p;
  // A frame of the 2-million-triangle mesh takes a tenth of a second.
  const int divide = scene == "grid_10x65522" ? 6 : scene.find("2000000") != std::string::npos ? 15 : 1;
  for (auto _ : state) {
    const RunTime frame = OneFrame(who, files, mode, divide);
    const RunTime peer = pairing ? OneFrame(pairing->peer, files, pairing->mode ? pairing->mode : mode, divide) : RunTime{0, 0};
    if (frame.wall < 0 || peer.wall < 0) {
      state.SkipWithError((who + " failed (is DISPLAY set, and OpenSceneGraph installed?)").c_str());
      return;
    }
    state.SetIterationTime(frame.wall);
    // The processor time of a frame, over all of the program's threads:
    // what other programs on a loaded machine change least.
    state.counters["cpu_ms"] = frame.cpu * 1000;
    if (pairing) {
      state.counters[pairing->counter] = frame.wall / peer.wall;
      state.counters[std::string(pairing->counter) + "_cpu"] = peer.cpu > 0 ? frame.cpu / peer.cpu : 0;
    }
  }
}

// kelta_view to its line "kelta_view: first picture ...", which it prints
// once its first frame is out (after glFinish), in seconds from the fork;
// the run is then waited for to its end. Negative when it failed.
double SecondsToFirstPicture(const std::vector<std::string>& files) {
  std::vector<std::string> args = {KELTA_VIEW, "--size", "640x480", "--frames", "1"};
  args.insert(args.end(), files.begin(), files.end());
  int out[2];
  if (pipe(out) != 0) return -1;
  const double start = Now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    ExecChild(args, {"vblank_mode=0"}, true);
  }
  close(out[1]);
  double seen = -1;
  std::string text;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(n));
    if (seen < 0 && text.find("kelta_view: first picture") != std::string::npos) seen = Now() - start;
  }
  close(out[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return seen;
}

void StartUp(benchmark::State& state, const std::string& who, const std::string& scene) {
  const std::vector<std::string> files = SceneFiles(scene);
  for (auto _ : state) {
    if (who == "kelta_view") {
      const double seconds = SecondsToFirstPicture(files);
      if (seconds < 0) {
        state.SkipWithError("kelta_view failed (is DISPLAY set?)");
        return;
      }
      state.SetIterationTime(seconds);
      continue;
    }
    const RunTime t = RunFrames(who, files, "mono", 1);
    if (t.wall < 0) {
      state.SkipWithError((who + " failed (is DISPLAY set?)").c_str());
      return;
    }
    state.SetIterationTime(t.wall);
    state.counters["cpu_ms"] = t.cpu * 1000;
  }
}

// Loads the file with a new Loader, as kelta_view reads it: the assimp
// loader for its formats, the built-in reader for 3DS.
template <typename Loader>
bool Loads(const std::string& file) {
  Loader loader;
  std::vector<char> name(file.c_str(), file.c_str() + file.size() + 1);
  return loader.Load(name.data()) != 0;
}

// What kelta_view reads before its window, in the calling process.
bool ReadsAsTheViewerDoes(const std::string& file) {
#if KELTA_BENCH_HAVE_ASSIMP_LOADER
  if (Kelta_CAssimpLoader::Reads(file.c_str())) {
    Kelta_CAssimpLoader loader;
    return loader.Read(file.c_str()) != 0;
  }
#endif
  std::vector<unsigned char> bytes;
  if (!kelta::ReadFileBytes(file.c_str(), &bytes)) return false;
  Model_3DS model;
  return model.LoadFromBytes(std::move(bytes), file.c_str()) != 0;
}

void LoadFresh(benchmark::State& state, const std::string& scene) {
  const std::vector<std::string> files = SceneFiles(scene);
  for (auto _ : state) {
    const double start = Now();
    const pid_t pid = fork();
    if (pid == 0) {
      std::freopen("/dev/null", "w", stdout);
      bool read = true;
      for (const std::string& f : files) read = read && ReadsAsTheViewerDoes(f);
      _exit(read ? 0 : 1);  // as kelta_view goes on to its window, nothing is torn down
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the model did not load");
      return;
    }
    state.SetIterationTime(Now() - start);
  }
}

void LoadAlone(benchmark::State& state, const std::string& scene) {
  kelta_bench::MakeContextCurrent();
  const std::vector<std::string> files = SceneFiles(scene);
  for (auto _ : state) {
    for (const std::string& f : files) {
#if KELTA_BENCH_HAVE_ASSIMP_LOADER
      const bool loaded = Kelta_CAssimpLoader::Reads(f.c_str()) ? Loads<Kelta_CAssimpLoader>(f) : Loads<Kelta_C3DSLoader>(f);
#else
      const bool loaded = Loads<Kelta_C3DSLoader>(f);
#endif
      if (!loaded) {
        state.SkipWithError("the model did not load");
        return;
      }
    }
  }
}

// A CAVE of 2.4 m walls, the first `walls` of front, left and right, each
// a 640 x 480 window tiled as viewports so that all of them lie on the
// benchmark's 1400 x 1050 screen; the liver near the front-left corner,
// seen on the front and the left wall.
std::string CaveDisplay(int walls) {
  const char* screens[3] = {
      R"({"name": "front", "lowerLeft": [-1.2, 0, -1.2], "lowerRight": [1.2, 0, -1.2],
          "upperLeft": [-1.2, 2.4, -1.2], "viewport": [0, 0, 640, 480]})",
      R"({"name": "left", "lowerLeft": [-1.2, 0, 1.2], "lowerRight": [-1.2, 0, -1.2],
          "upperLeft": [-1.2, 2.4, 1.2], "viewport": [640, 0, 640, 480]})",
      R"({"name": "right", "lowerLeft": [1.2, 0, -1.2], "lowerRight": [1.2, 0, 1.2],
          "upperLeft": [1.2, 2.4, -1.2], "viewport": [0, 480, 640, 480]})"};
  std::string text = R"({"layout": "viewports", "window": [1280, 960], "head": [0, 1.7, 0.3],
    "model": {"centre": [-0.4, 1.3, -0.5], "size": 0.9}, "screens": [)";
  for (int i = 0; i < walls; ++i) text += std::string(i ? ", " : "") + screens[i];
  text += "]}";
  const std::string label = "cave_" + std::to_string(walls);
  return kelta_bench::ScratchFile(label, std::vector<unsigned char>(text.begin(), text.end()), ".json");
}

RunTime CaveFrames(const std::string& display, const std::vector<std::string>& files, int frames) {
  std::vector<std::string> argv = {KELTA_VIEW, "--display", display, "--stereo", "rows", "--continuous",
                                   "--frames", std::to_string(frames)};
  argv.insert(argv.end(), files.begin(), files.end());
  return RunSeconds(argv, {"vblank_mode=0"});
}

void CaveFrameTime(benchmark::State& state) {
  const int walls = static_cast<int>(state.range(0));
  const std::string display = CaveDisplay(walls);
  const std::vector<std::string> files = SceneFiles("liver");
  for (auto _ : state) {
    const RunTime few = CaveFrames(display, files, kFewFrames);
    const RunTime many = CaveFrames(display, files, kManyFrames);
    const RunTime one = OneFrame("kelta_view", files, "rows");
    if (few.wall < 0 || many.wall < 0 || one.wall < 0) {
      state.SkipWithError("kelta_view failed (is DISPLAY set?)");
      return;
    }
    const double frame = (many.wall - few.wall) / (kManyFrames - kFewFrames);
    state.SetIterationTime(frame);
    state.counters["cpu_ms"] = (many.cpu - few.cpu) / (kManyFrames - kFewFrames) * 1000;
    state.counters["x_one_window"] = frame / one.wall;
  }
}

int Register() {
  benchmark::RegisterBenchmark("Cave/kelta_view/liver/rows", CaveFrameTime)
      ->DenseRange(1, 3)
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  for (const char* scene : {"liver", "sphere_30000"})
    for (const char* mode : {"mono", "rows", "anaglyph-red-cyan"})
      for (const char* who : {"kelta_view", "kelta_view_culled", "osgviewer"}) {
        const std::string name = std::string("View/") + who + "/" + scene + "/" + mode;
        benchmark::RegisterBenchmark(name.c_str(), FrameTime, std::string(who), std::string(scene),
                                     std::string(mode))
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
      }
#if KELTA_BENCH_HAVE_ASSIMP_LOADER
  // The 2-million-triangle mesh as a PLY, which osgviewer reads (its STL
  // reader takes minutes on 200,000 triangles already).
  for (const char* mode : {"mono", "rows"})
    for (const char* who : {"kelta_view", "osgviewer"}) {
      const std::string name = std::string("View/") + who + "/torus_2000000_ply/" + mode;
      benchmark::RegisterBenchmark(name.c_str(), FrameTime, std::string(who), std::string("torus_2000000_ply"),
                                   std::string(mode))
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
#endif
#if KELTA_BENCH_HAVE_XR
  for (const char* scene : {"liver", "sphere_30000", "grid_10x65522"})
    for (const char* who : {"kelta_view_xr", "kelta_view_side_by_side"}) {
      const std::string name = std::string("XR/") + who + "/" + scene;
      benchmark::RegisterBenchmark(name.c_str(), FrameTime, std::string(who), std::string(scene),
                                   std::string(who == std::string("kelta_view_xr") ? "xr" : "side-by-side"))
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
#endif
  std::vector<std::string> startUpScenes = {"sphere_30000", "grid_10x65522"};
#if KELTA_BENCH_HAVE_ASSIMP_LOADER
  startUpScenes.push_back("torus_290000_obj");
  startUpScenes.push_back("torus_200000_stl");
  startUpScenes.push_back("torus_2000000_stl");
#endif
  for (const std::string& scene : startUpScenes) {
    for (const char* who : {"kelta_view", "osgviewer"}) {
      if (std::string(who) == "osgviewer" && scene.find("_stl") != std::string::npos) continue;
      benchmark::RegisterBenchmark((std::string("StartUp/") + who + "/" + scene).c_str(), StartUp, std::string(who),
                                   scene)
          ->UseManualTime()
          ->Iterations(3)
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(("StartUp/LoadFresh/" + scene).c_str(), LoadFresh, scene)
        ->UseManualTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("StartUp/LoadAlone/" + scene).c_str(), LoadAlone, scene)
        ->Unit(benchmark::kMillisecond);
  }
  return 0;
}

const int registered = Register();

}  // namespace

BENCHMARK_MAIN();
