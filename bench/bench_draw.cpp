// Drawing: one stereo frame of the liver viewer's scene in a real 640 x 480
// GLUT window (double-buffered, depth and stencil) on the X server named by
// DISPLAY, finished with glFinish. tools/run-bench.sh starts a private Xvnc
// for it; the OpenSceneGraph peer (bench_draw_osg) draws the same files in
// a window on the same server in the same run.
//
//   Draw/Floor/empty               the frame with nothing in the graph
//   Draw/Floor/piso                the frame with the floor alone
//   Draw/Builtin/<scene>           the models through Kelta_C3DSLoader
//   Draw/Lib3ds/<scene>            the models through Kelta_C3DSLoader3
//   Draw/Lib3dsNodes/<n>           n box objects through Kelta_C3DSLoader3,
//                                  with the floor: cost per object node
//
// Scenes: "liver" (both liver models and the floor, as the viewer shows
// them), and each real-world model without maps in the liver's place.
#include "Bench3DS.h"
#include "BenchSupport.h"
#include "ViewerScene.h"

#include "Kelta_C3DSLoader.h"
#include "Kelta_C3DSLoader3.h"

#include "KeltaPlatform.h"

#ifdef KELTA_BENCH_HAVE_ASSIMP_LOADER
#include "BenchMeshes.h"
#include "Kelta_CAssimpLoader.h"
#endif

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

Kelta_CGeometricObject* root = nullptr;

template <typename Loader>
void DrawScene(benchmark::State& state, std::vector<std::string> paths) {
  std::vector<Kelta_CObjFromFile*> models;
  for (const std::string& p : paths) {
    Kelta_CObjFromFile* m = kelta_bench::Loaded<Loader>(p);
    if (!m) {
      state.SkipWithError(("cannot load " + p).c_str());
      return;
    }
    models.push_back(m);
  }
  kelta_bench::ViewerScene scene(root, models, true);
  kelta_bench::StereoFrame(root);  // the lib3ds loader compiles its lists here
  for (auto _ : state) kelta_bench::StereoFrame(root);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void DrawWithout(benchmark::State& state, bool withFloor) {
  kelta_bench::ViewerScene scene(root, {}, withFloor);
  kelta_bench::StereoFrame(root);
  for (auto _ : state) kelta_bench::StereoFrame(root);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void DrawNodes(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string path = kelta_bench::ScratchFile("nodes" + std::to_string(n), kelta_bench::NodesModel(n));
  DrawScene<Kelta_C3DSLoader3>(state, {path});
  state.counters["nodes"] = n;
}

template <typename Loader>
void Add(const std::string& name, const std::vector<std::string>& paths) {
  benchmark::RegisterBenchmark(name.c_str(), DrawScene<Loader>, paths)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  Kelta_KeepFreedHeap();  // as the viewer's start-up does
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::fprintf(stderr, "bench_draw: no DISPLAY; tools/run-bench.sh starts a private Xvnc for it\n");
    return 0;
  }
  if (!kelta_bench::OpenWindow(&argc, argv)) {
    std::fprintf(stderr, "bench_draw: the window on %s was never shown\n", display);
    return 1;
  }
  root = Kelta_Init(nullptr);
  init();  // the viewer's fixed OpenGL state

  benchmark::RegisterBenchmark("Draw/Floor/empty", DrawWithout, false)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Draw/Floor/piso", DrawWithout, true)->Unit(benchmark::kMillisecond);
  const std::string veins = kelta_bench::LiverModel("SomenteVeiasLight.3ds");
  const std::string parenchyma = kelta_bench::LiverModel("SomenteParenquima.3ds");
  if (veins.empty() || parenchyma.empty()) {
    std::fprintf(stderr, "bench_draw: liver models not found: build the liver_models target first\n");
  } else {
    Add<Kelta_C3DSLoader>("Draw/Builtin/liver", {veins, parenchyma});
    Add<Kelta_C3DSLoader3>("Draw/Lib3ds/liver", {veins, parenchyma});
  }
  const std::string shared = kelta_bench::SharedModelsDir();
  if (shared.empty()) {
    std::fprintf(stderr, "bench_draw: real-world models not found (../shared/models/3ds)\n");
  } else {
    for (const char* file : kelta_bench::kRealModels) {
      Add<Kelta_C3DSLoader>(std::string("Draw/Builtin/") + file, {shared + "/" + file});
      Add<Kelta_C3DSLoader3>(std::string("Draw/Lib3ds/") + file, {shared + "/" + file});
    }
  }
#ifdef KELTA_BENCH_HAVE_ASSIMP_LOADER
  // The assimp loader's generated 1 MB models in the liver's place.
  for (const auto& [file, path] : kelta_bench::BenchMeshFiles()) Add<Kelta_CAssimpLoader>("Draw/Assimp/" + file, {path});
#endif
  benchmark::RegisterBenchmark("Draw/Lib3dsNodes", DrawNodes)
      ->Arg(10)
      ->Arg(100)
      ->Arg(1000)
      ->Unit(benchmark::kMillisecond);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
