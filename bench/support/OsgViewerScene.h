// The liver viewer's scene and window for the OpenSceneGraph peers of the
// drawing benchmarks: the same placements made with the same steps as the
// toolkit's (a rotation or scaling multiplies the local matrix on the
// object's side, OpenSceneGraph's row vectors taking the new factor on the
// left; a translation adds to the translation part), the models turned from
// the file's Z-up frame to Y-up as the toolkit's are, the floor slab, and a
// single-threaded viewer with the toolkit's home camera in a 640 x 480
// window. No toolkit code: the peers do not link the toolkit.
#ifndef KELTA_BENCH_OSG_VIEWER_SCENE_H
#define KELTA_BENCH_OSG_VIEWER_SCENE_H

#include "BenchPaths.h"

#include <GL/gl.h>

#include <osg/DisplaySettings>
#include <osg/Geode>
#include <osg/GraphicsContext>
#include <osg/Group>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>
#include <osgDB/FileNameUtils>
#include <osgDB/ReadFile>
#include <osgDB/Options>
#include <osgDB/ReaderWriter>
#include <osgDB/Registry>
#include <osgViewer/Viewer>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace kelta_bench {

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

inline void RotateBy(osg::Matrix& m, double degrees, double x, double y, double z) {
  m = osg::Matrix::rotate(osg::DegreesToRadians(degrees), x, y, z) * m;
}
inline void ScaleBy(osg::Matrix& m, double x, double y, double z) { m = osg::Matrix::scale(x, y, z) * m; }
inline void TranslateBy(osg::Matrix& m, double x, double y, double z) {
  m(3, 0) += x;
  m(3, 1) += y;
  m(3, 2) += z;
}

// The viewer's placements (liver_viewer's main).
inline Placements ViewerPlacements() {
  Placements p;
  ScaleBy(p.part[1], 1.1, 1.1, 1.1);
  RotateBy(p.figado, 180, 1, 0, 0);
  RotateBy(p.figado, -90, 0, 1, 0);
  TranslateBy(p.figado, 0, 100, 0);
  TranslateBy(p.piso, 0, -300, 0);
  ScaleBy(p.piso, 1500, 10, 1500);
  return p;
}

// Reads a model once; later calls give the same node.
inline osg::ref_ptr<osg::Node> ReadModel(const std::string& path) {
  static std::map<std::string, osg::ref_ptr<osg::Node>> loaded;
  auto it = loaded.find(path);
  if (it != loaded.end()) return it->second;
  // By the 3DS reader from a stream: one of the files has no extension,
  // which the reader's by-name entry refuses. The model's folder is where
  // its texture maps are looked for.
  osg::ref_ptr<osg::Node> node;
  const std::string ext = osgDB::getLowerCaseFileExtension(path);
  if (ext == "stl" || ext == "obj") {  // the assimp loader's formats, by their readers
    node = osgDB::readRefNodeFile(path);
    return loaded.emplace(path, node).first->second;
  }
  osgDB::ReaderWriter* rw = osgDB::Registry::instance()->getReaderWriterForExtension("3ds");
  std::ifstream in(path, std::ios::binary);
  osg::ref_ptr<osgDB::Options> options = new osgDB::Options;
  options->getDatabasePathList().push_back(osgDB::getFilePath(path));
  if (rw && in) {
    osgDB::ReaderWriter::ReadResult r = rw->readNode(in, options.get());
    if (r.validNode()) node = r.getNode();
  }
  return loaded.emplace(path, node).first->second;
}

inline osg::ref_ptr<osg::Node> Floor(const Placements& placements) {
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
// `scale` enlarges the first model in its own frame (a small model shown
// at the liver's size).
// `turnZUp` turns the models from Z-up to Y-up as the toolkit's 3DS readers
// do; without it they stand as their files put them, as the assimp
// loader's do.
inline osg::ref_ptr<osg::Node> Scene(const std::vector<osg::ref_ptr<osg::Node>>& models, bool bothSides,
                                     double scale = 1, bool turnZUp = true) {
  Placements placements = ViewerPlacements();
  ScaleBy(placements.part[0], scale, scale, scale);
  osg::ref_ptr<osg::Group> root = new osg::Group;
  if (bothSides)
    root->getOrCreateStateSet()->setMode(GL_CULL_FACE, osg::StateAttribute::OFF | osg::StateAttribute::OVERRIDE);
  osg::ref_ptr<osg::MatrixTransform> figado = new osg::MatrixTransform(placements.figado);
  for (std::size_t i = 0; i < models.size() && i < 2; ++i) {
    osg::ref_ptr<osg::MatrixTransform> part = new osg::MatrixTransform(placements.part[i]);
    osg::ref_ptr<osg::MatrixTransform> yUp = new osg::MatrixTransform(
        turnZUp ? osg::Matrix::rotate(osg::DegreesToRadians(-90.0), osg::X_AXIS) : osg::Matrix());
    yUp->addChild(models[i]);
    part->addChild(yUp);
    figado->addChild(part);
  }
  root->addChild(figado);
  root->addChild(Floor(placements));
  return root;
}

// A viewer drawing in `mode` (the toolkit's stereo camera: eyes 2 apart,
// zero parallax at 40) in a 640 x 480 window, glFinish behind every swap;
// null when no window could be made. The viewer keeps the mode it was made
// with.
inline osgViewer::Viewer* OpenViewer(osg::DisplaySettings::StereoMode mode) {
  // Settings of the viewer's own: a viewer made after another in the same
  // process with the shared instance's settings draws mono.
  osg::ref_ptr<osg::DisplaySettings> ds = new osg::DisplaySettings(*osg::DisplaySettings::instance());
  ds->setStereo(true);
  ds->setStereoMode(mode);
  ds->setMinimumNumStencilBits(8);
  ds->setEyeSeparation(2.0f);
  ds->setScreenDistance(40.0f);

  auto* viewer = new osgViewer::Viewer;
  viewer->setDisplaySettings(ds.get());
  viewer->setThreadingModel(osgViewer::Viewer::SingleThreaded);
  viewer->setUpViewInWindow(0, 0, kWindowWidth, kWindowHeight);
  viewer->setSceneData(new osg::Group);
  viewer->realize();
  osgViewer::Viewer::Contexts contexts;
  if (viewer->isRealized()) viewer->getContexts(contexts);
  if (contexts.empty()) {
    delete viewer;
    return nullptr;
  }
  contexts.front()->setSwapCallback(new FinishingSwap);

  // The toolkit's home camera, without the per-eye shift (the stereo mode
  // adds its own).
  osg::Camera* camera = viewer->getCamera();
  camera->setClearColor(osg::Vec4(0, 0, 0, 0));
  camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
  camera->setProjectionMatrixAsPerspective(60.0, double(kWindowWidth) / kWindowHeight, 8.0, 10000.0);
  camera->setViewMatrixAsLookAt(osg::Vec3d(0, 0, 550), osg::Vec3d(0, 0, 549), osg::Vec3d(0, 1, 0));
  return viewer;
}

}  // namespace kelta_bench

#endif
