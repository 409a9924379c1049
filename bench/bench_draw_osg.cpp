// The drawing peer: OpenSceneGraph drawing the same model files as
// bench_draw, in the same scene, in its horizontal-interlace stereo mode in
// a 640 x 480 window on the X server named by DISPLAY, single-threaded, with
// glFinish after each buffer swap.
//
//   Draw/OSG/<scene>        the models through OpenSceneGraph's 3DS reader
//                           (torus.stl, torus.obj: its STL and OBJ readers)
//   Draw/OSGBothSides/<scene>  the same with back-face culling overridden
//                           off, drawing every triangle as the toolkit does
//   Draw/OSGFloor/empty     OpenSceneGraph's frame of an empty scene
//
// The placements are the viewer's, made with the same steps as the
// toolkit's: a rotation or scaling multiplies the local matrix on the
// object's side (OpenSceneGraph's row vectors: the new factor on the left),
// a translation adds to the translation part. The toolkit's models are
// turned from the file's Z-up frame to Y-up; so are the peer's.
//
// This program does not link the toolkit: OpenSceneGraph's 3DS reader
// carries its own lib3ds under the same symbol names as the lib3ds 1.x that
// the toolkit links, and one process cannot hold both. It compiles the
// toolkit's heap setting (platform/KeltaHeap.cpp) in, which has no
// dependencies, so that both drawing programs run with the same heap.
#include "BenchMeshes.h"
#include "KeltaPlatform.h"
#include "OsgViewerScene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

osgViewer::Viewer* viewer = nullptr;

void Frames(benchmark::State& state, osg::ref_ptr<osg::Node> scene) {
  viewer->setSceneData(scene);
  for (int i = 0; i < 3; ++i) viewer->frame();  // compiles the scene's GL objects
  for (auto _ : state) viewer->frame();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  viewer->setSceneData(new osg::Group);
}

// `turnZUp` turns the models from Z-up to Y-up, as the toolkit's 3DS
// readers do; the assimp loader's models stand as their files put them.
void DrawModels(benchmark::State& state, std::vector<std::string> paths, bool bothSides, bool turnZUp) {
  std::vector<osg::ref_ptr<osg::Node>> models;
  for (const std::string& p : paths) {
    osg::ref_ptr<osg::Node> m = kelta_bench::ReadModel(p);
    if (!m) {
      state.SkipWithError(("cannot load " + p).c_str());
      return;
    }
    models.push_back(m);
  }
  Frames(state, kelta_bench::Scene(models, bothSides, 1, turnZUp));
}

void DrawEmpty(benchmark::State& state) { Frames(state, new osg::Group); }

}  // namespace

int main(int argc, char** argv) {
  Kelta_KeepFreedHeap();  // the same heap setting as the toolkit's frame gets
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::fprintf(stderr, "bench_draw_osg: no DISPLAY; tools/run-bench.sh starts a private Xvnc for it\n");
    return 0;
  }
  viewer = kelta_bench::OpenViewer(osg::DisplaySettings::HORIZONTAL_INTERLACE);
  if (!viewer) {
    std::fprintf(stderr, "bench_draw_osg: no OpenSceneGraph window on %s\n", display);
    return 1;
  }

  benchmark::RegisterBenchmark("Draw/OSGFloor/empty", DrawEmpty)->Unit(benchmark::kMillisecond);
  const std::string veins = kelta_bench::LiverModel("SomenteVeiasLight.3ds");
  const std::string parenchyma = kelta_bench::LiverModel("SomenteParenquima.3ds");
  std::vector<std::pair<std::string, std::vector<std::string>>> scenes;
  if (!veins.empty() && !parenchyma.empty()) scenes.push_back({"liver", {veins, parenchyma}});
  const std::string shared = kelta_bench::SharedModelsDir();
  if (!shared.empty())
    for (const char* file : kelta_bench::kRealModels) scenes.push_back({file, {shared + "/" + file}});
  for (const auto& scene : scenes) {
    benchmark::RegisterBenchmark(("Draw/OSG/" + scene.first).c_str(), DrawModels, scene.second, false, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Draw/OSGBothSides/" + scene.first).c_str(), DrawModels, scene.second, true,
                                 true)
        ->Unit(benchmark::kMillisecond);
  }
  // The assimp loader's generated models, read by OpenSceneGraph's STL and
  // OBJ readers.
  for (const auto& [file, path] : kelta_bench::BenchMeshFiles()) {
    benchmark::RegisterBenchmark(("Draw/OSG/" + file).c_str(), DrawModels, std::vector<std::string>{path}, false,
                                 false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Draw/OSGBothSides/" + file).c_str(), DrawModels, std::vector<std::string>{path},
                                 true, false)
        ->Unit(benchmark::kMillisecond);
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete viewer;
  return 0;
}
