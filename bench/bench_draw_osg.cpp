// The drawing peer: OpenSceneGraph drawing the same model files as
// bench_draw, in the same scene, in its horizontal-interlace stereo mode in
// a 640 x 480 window on the X server named by DISPLAY, single-threaded, with
// glFinish after each buffer swap.
//
//   Draw/OSG/<scene>        the models through OpenSceneGraph's 3DS reader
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
#include "BenchPaths.h"
#include "KeltaPlatform.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <osg/DisplaySettings>
#include <osg/Geode>
#include <osg/GraphicsContext>
#include <osg/Group>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>
#include <osgDB/ReaderWriter>
#include <osgDB/Registry>
#include <osgViewer/Viewer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// glFinish behind every buffer swap, as the toolkit's frame does.
struct FinishingSwap : osg::GraphicsContext::SwapCallback {
  void swapBuffersImplementation(osg::GraphicsContext* gc) override {
    gc->swapBuffersImplementation();
    glFinish();
  }
};

struct Placements {
  osg::Matrix figado, part[2], piso;
};

void RotateBy(osg::Matrix& m, double degrees, double x, double y, double z) {
  m = osg::Matrix::rotate(osg::DegreesToRadians(degrees), x, y, z) * m;
}
void ScaleBy(osg::Matrix& m, double x, double y, double z) { m = osg::Matrix::scale(x, y, z) * m; }
void TranslateBy(osg::Matrix& m, double x, double y, double z) {
  m(3, 0) += x;
  m(3, 1) += y;
  m(3, 2) += z;
}

// The viewer's placements (liver_viewer's main).
Placements ViewerPlacements() {
  Placements p;
  ScaleBy(p.part[1], 1.1, 1.1, 1.1);
  RotateBy(p.figado, 180, 1, 0, 0);
  RotateBy(p.figado, -90, 0, 1, 0);
  TranslateBy(p.figado, 0, 100, 0);
  TranslateBy(p.piso, 0, -300, 0);
  ScaleBy(p.piso, 1500, 10, 1500);
  return p;
}

osgViewer::Viewer* viewer = nullptr;
Placements placements;

osg::ref_ptr<osg::Node> ReadModel(const std::string& path) {
  static std::map<std::string, osg::ref_ptr<osg::Node>> loaded;
  auto it = loaded.find(path);
  if (it != loaded.end()) return it->second;
  // By the 3DS reader from a stream: one of the files has no extension,
  // which the reader's by-name entry refuses.
  osgDB::ReaderWriter* rw = osgDB::Registry::instance()->getReaderWriterForExtension("3ds");
  osg::ref_ptr<osg::Node> node;
  std::ifstream in(path, std::ios::binary);
  if (rw && in) {
    osgDB::ReaderWriter::ReadResult r = rw->readNode(in, nullptr);
    if (r.validNode()) node = r.getNode();
  }
  return loaded.emplace(path, node).first->second;
}

osg::ref_ptr<osg::Node> Floor() {
  osg::ref_ptr<osg::Geode> cube = new osg::Geode;
  osg::ref_ptr<osg::ShapeDrawable> box = new osg::ShapeDrawable(new osg::Box(osg::Vec3(0, 0, 0), 1.0f));
  box->setColor(osg::Vec4(0, 0, 1, 1));
  cube->addDrawable(box);
  osg::ref_ptr<osg::MatrixTransform> piso = new osg::MatrixTransform(placements.piso);
  piso->addChild(cube);
  return piso;
}

// OpenSceneGraph's 3DS reader turns back-face culling on for every
// one-sided material, while the viewer's frame draws with culling off; with
// `bothSides` the peer draws every triangle too, as the toolkit does.
osg::ref_ptr<osg::Node> Scene(const std::vector<osg::ref_ptr<osg::Node>>& models, bool bothSides) {
  osg::ref_ptr<osg::Group> root = new osg::Group;
  if (bothSides)
    root->getOrCreateStateSet()->setMode(GL_CULL_FACE, osg::StateAttribute::OFF | osg::StateAttribute::OVERRIDE);
  osg::ref_ptr<osg::MatrixTransform> figado = new osg::MatrixTransform(placements.figado);
  for (std::size_t i = 0; i < models.size() && i < 2; ++i) {
    osg::ref_ptr<osg::MatrixTransform> part = new osg::MatrixTransform(placements.part[i]);
    osg::ref_ptr<osg::MatrixTransform> yUp =
        new osg::MatrixTransform(osg::Matrix::rotate(osg::DegreesToRadians(-90.0), osg::X_AXIS));
    yUp->addChild(models[i]);
    part->addChild(yUp);
    figado->addChild(part);
  }
  root->addChild(figado);
  root->addChild(Floor());
  return root;
}

void Frames(benchmark::State& state, osg::ref_ptr<osg::Node> scene) {
  viewer->setSceneData(scene);
  for (int i = 0; i < 3; ++i) viewer->frame();  // compiles the scene's GL objects
  for (auto _ : state) viewer->frame();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  viewer->setSceneData(new osg::Group);
}

void DrawModels(benchmark::State& state, std::vector<std::string> paths, bool bothSides) {
  std::vector<osg::ref_ptr<osg::Node>> models;
  for (const std::string& p : paths) {
    osg::ref_ptr<osg::Node> m = ReadModel(p);
    if (!m) {
      state.SkipWithError(("cannot load " + p).c_str());
      return;
    }
    models.push_back(m);
  }
  Frames(state, Scene(models, bothSides));
}

void DrawEmpty(benchmark::State& state) { Frames(state, new osg::Group); }

bool SetUpViewer() {
  osg::DisplaySettings* ds = osg::DisplaySettings::instance().get();
  ds->setStereo(true);
  ds->setStereoMode(osg::DisplaySettings::HORIZONTAL_INTERLACE);
  ds->setMinimumNumStencilBits(8);
  // The toolkit's stereo camera: eyes 2 apart, zero parallax at 40.
  ds->setEyeSeparation(2.0f);
  ds->setScreenDistance(40.0f);

  viewer = new osgViewer::Viewer;
  viewer->setThreadingModel(osgViewer::Viewer::SingleThreaded);
  viewer->setUpViewInWindow(0, 0, kelta_bench::kWindowWidth, kelta_bench::kWindowHeight);
  viewer->setSceneData(new osg::Group);
  viewer->realize();
  if (!viewer->isRealized()) return false;

  osgViewer::Viewer::Contexts contexts;
  viewer->getContexts(contexts);
  if (contexts.empty()) return false;
  contexts.front()->setSwapCallback(new FinishingSwap);

  // The toolkit's home camera, without the per-eye shift (the stereo mode
  // adds its own).
  osg::Camera* camera = viewer->getCamera();
  camera->setClearColor(osg::Vec4(0, 0, 0, 0));
  camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
  camera->setProjectionMatrixAsPerspective(60.0, double(kelta_bench::kWindowWidth) / kelta_bench::kWindowHeight,
                                           8.0, 10000.0);
  camera->setViewMatrixAsLookAt(osg::Vec3d(0, 0, 550), osg::Vec3d(0, 0, 549), osg::Vec3d(0, 1, 0));

  placements = ViewerPlacements();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Kelta_KeepFreedHeap();  // the same heap setting as the toolkit's frame gets
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::fprintf(stderr, "bench_draw_osg: no DISPLAY; tools/run-bench.sh starts a private Xvnc for it\n");
    return 0;
  }
  if (!SetUpViewer()) {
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
    benchmark::RegisterBenchmark(("Draw/OSG/" + scene.first).c_str(), DrawModels, scene.second, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Draw/OSGBothSides/" + scene.first).c_str(), DrawModels, scene.second, true)
        ->Unit(benchmark::kMillisecond);
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete viewer;
  return 0;
}
