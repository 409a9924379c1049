// The stereo-mode peer: OpenSceneGraph drawing the scenes of bench_stereo
// in each of its stereo modes, in a 640 x 480 window on the X server named
// by DISPLAY, single-threaded, glFinish after each buffer swap, with
// back-face culling overridden off so that it draws every triangle as the
// toolkit's frame does.
//
//   Stereo/OSG/<mode>/<scene>   OpenSceneGraph's mode that shows the same
//                               as the toolkit's <mode>:
//     anaglyph-red-cyan    ANAGLYPHIC            rows       HORIZONTAL_INTERLACE
//     side-by-side-half    HORIZONTAL_SPLIT      columns    VERTICAL_INTERLACE
//     top-bottom-half      VERTICAL_SPLIT        checkerboard CHECKERBOARD
//     left                 LEFT_EYE
//
// Its split modes keep the window's aspect in each half, as the toolkit's
// squeezed modes do. The program does not link the toolkit (see
// bench_draw_osg.cpp).
#include "KeltaPlatform.h"
#include "OsgViewerScene.h"
#include "StereoScenes.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct SharedMode {
  const char* name;  // the toolkit's
  osg::DisplaySettings::StereoMode mode;
};

constexpr SharedMode kModes[] = {
    {"anaglyph-red-cyan", osg::DisplaySettings::ANAGLYPHIC},
    {"side-by-side-half", osg::DisplaySettings::HORIZONTAL_SPLIT},
    {"top-bottom-half", osg::DisplaySettings::VERTICAL_SPLIT},
    {"rows", osg::DisplaySettings::HORIZONTAL_INTERLACE},
    {"columns", osg::DisplaySettings::VERTICAL_INTERLACE},
    {"checkerboard", osg::DisplaySettings::CHECKERBOARD},
    {"left", osg::DisplaySettings::LEFT_EYE},
};

void DrawMode(benchmark::State& state, osg::DisplaySettings::StereoMode mode, kelta_bench::StereoScene scene) {
  std::vector<osg::ref_ptr<osg::Node>> models;
  for (const std::string& p : scene.files) {
    osg::ref_ptr<osg::Node> m = kelta_bench::ReadModel(p);
    if (!m) {
      state.SkipWithError(("cannot load " + p).c_str());
      return;
    }
    models.push_back(m);
  }
  // A viewer takes its stereo mode when its window is made, so each mode
  // gets a viewer of its own.
  std::unique_ptr<osgViewer::Viewer> viewer(kelta_bench::OpenViewer(mode));
  if (!viewer) {
    state.SkipWithError("no OpenSceneGraph window");
    return;
  }
  viewer->setSceneData(kelta_bench::Scene(models, true, scene.scale));
  for (int i = 0; i < 3; ++i) viewer->frame();  // compiles the scene's GL objects
  for (auto _ : state) viewer->frame();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
  Kelta_KeepFreedHeap();  // the same heap setting as the toolkit's frame gets
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::fprintf(stderr, "bench_stereo_osg: no DISPLAY; tools/run-bench.sh starts a private Xvnc for it\n");
    return 0;
  }
  for (const kelta_bench::StereoScene& scene : kelta_bench::StereoScenes())
    for (const SharedMode& m : kModes) {
      const std::string name = std::string("Stereo/OSG/") + m.name + "/" + scene.name;
      benchmark::RegisterBenchmark(name.c_str(), DrawMode, m.mode, scene)->Unit(benchmark::kMillisecond);
    }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
