// Stereo modes: one frame of the liver viewer's scene through the
// stereo-mode layer (Kelta_CStereo), in every mode it can show in a real
// 640 x 480 GLUT window (double-buffered, depth and stencil) on the X
// server named by DISPLAY, finished with the buffer swap and glFinish.
// tools/run-bench.sh starts a private Xvnc for it; the OpenSceneGraph peer
// (bench_stereo_osg) draws the same scenes in its own modes on the same
// server in the same run.
//
//   Stereo/Kelta/<mode>/<scene>    the frame in that mode (the built-in
//                                  3DS loader; scenes in StereoScenes.h)
//   Stereo/Kelta/rows-half-size/<scene>, .../columns-half-size/<scene>
//                                  rows and columns with each eye drawn
//                                  at half size where it shows
//                                  (SetHalfSizeEyes)
#include "StereoScenes.h"
#include "ViewerScene.h"

#include "Kelta_C3DSLoader.h"
#include "Kelta_CStereo.h"
#include "KeltaPlatform.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

Kelta_CGeometricObject* root = nullptr;

void Frame(Kelta_CStereo& stereo) {
  DrawModeFrame(stereo, root);
  glutSwapBuffers();
  glFinish();
}

void DrawMode(benchmark::State& state, Kelta_StereoMode mode, bool halfSize, kelta_bench::StereoScene scene) {
  std::vector<Kelta_CObjFromFile*> models;
  for (const std::string& p : scene.files) {
    Kelta_CObjFromFile* m = kelta_bench::Loaded<Kelta_C3DSLoader>(p);
    if (!m) {
      state.SkipWithError(("cannot load " + p).c_str());
      return;
    }
    models.push_back(m);
  }
  kelta_bench::ViewerScene viewerScene(root, models, true);
  const auto scale = static_cast<float>(scene.scale);
  if (scale != 1) viewerScene.Part(0)->ScaleBy(scale, scale, scale);
  Kelta_CStereo stereo;
  if (!stereo.SetMode(mode) || !stereo.SetHalfSizeEyes(halfSize)) {
    state.SkipWithError("mode refused");
    return;
  }
  stereo.SetFrameSize(kelta_bench::kWindowWidth, kelta_bench::kWindowHeight);
  Frame(stereo);  // marks the pattern, makes the textures
  for (auto _ : state) Frame(stereo);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
  Kelta_KeepFreedHeap();  // as the viewer's start-up does
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::fprintf(stderr, "bench_stereo: no DISPLAY; tools/run-bench.sh starts a private Xvnc for it\n");
    return 0;
  }
  if (!kelta_bench::OpenWindow(&argc, argv)) {
    std::fprintf(stderr, "bench_stereo: the window on %s was never shown\n", display);
    return 1;
  }
  root = Kelta_Init(nullptr);
  init();  // the viewer's fixed OpenGL state
  // An application of the layer has no use for the viewer's own stencil
  // pattern, which the window's reshape wrote and left switched on.
  glDisable(GL_STENCIL_TEST);

  auto add = [](Kelta_StereoMode mode, bool halfSize, const kelta_bench::StereoScene& scene) {
    const std::string name = std::string("Stereo/Kelta/") + Kelta_CStereo::ModeName(mode) +
                             (halfSize ? "-half-size/" : "/") + scene.name;
    benchmark::RegisterBenchmark(name.c_str(), DrawMode, mode, halfSize, scene)->Unit(benchmark::kMillisecond);
  };
  for (const kelta_bench::StereoScene& scene : kelta_bench::StereoScenes()) {
    for (int m = KELTA_STEREO_MONO; m < KELTA_STEREO_QUAD_BUFFER; ++m) add(static_cast<Kelta_StereoMode>(m), false, scene);
    add(KELTA_STEREO_ROWS, true, scene);
    add(KELTA_STEREO_COLUMNS, true, scene);
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
