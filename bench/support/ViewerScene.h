// The liver viewer's scene and frame for the drawing benchmarks, built from
// the toolkit the way liver_viewer builds them: under the root the group
// "Figado" (turned 180 degrees about x, -90 about y and raised by 100) with
// one object per model, the second model scaled by 1.1, and the floor
// "Piso", a unit cube drawn by a render callback, moved to y = -300 and
// scaled to 1500 x 10 x 1500. The OpenGL state and the frame are the
// viewer's own (ViewerFrame.h), followed by the buffer swap and glFinish.
#ifndef KELTA_BENCH_VIEWER_SCENE_H
#define KELTA_BENCH_VIEWER_SCENE_H

#include "BenchPaths.h"
#include "Kelta_CGeometricObject.h"
#include "Kelta_CObjFromFile.h"
#include "Kelta_Init.h"
#include "StereoIglasses.h"
#include "ViewerFrame.h"

#include <GL/freeglut.h>  // Required for: glutMainLoopEvent

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kelta_bench {

namespace window {

inline bool reshaped = false;

inline void ReshapeFunc(int w, int h) {
  if (h == 0) h = 1;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glViewport(0, 0, w, h);
  InitStereo(w, h);
  reshaped = true;
}

inline void DisplayFunc() {}

}  // namespace window

// The viewer's window (640 x 480, double-buffered, depth and stencil),
// shown and sized, with the stencil pattern written by the viewer's
// reshape. False when it was never shown.
inline bool OpenWindow(int* argc, char** argv) {
  glutInit(argc, argv);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH | GLUT_STENCIL);
  glutInitWindowPosition(0, 0);
  glutInitWindowSize(kWindowWidth, kWindowHeight);
  glutCreateWindow("Liver");
  glutDisplayFunc(window::DisplayFunc);
  glutReshapeFunc(window::ReshapeFunc);
  for (int i = 0; i < 500 && !window::reshaped; ++i) {
    glutMainLoopEvent();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return window::reshaped;
}

// Loads a model once per loader kind and file; the loaders live until the
// program ends, as the viewer's do. Null when the file does not load.
template <typename Loader>
Kelta_CObjFromFile* Loaded(const std::string& path) {
  static std::map<std::string, Loader*> loaded;
  auto it = loaded.find(path);
  if (it != loaded.end()) return it->second;
  auto* loader = new Loader();
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  if (!loader->Load(name.data())) {
    delete loader;
    loader = nullptr;
  }
  return loaded.emplace(path, loader).first->second;
}

inline int DrawFloorCube(void*) {
  glColor3f(0, 0, 1);
  glutSolidCube(1.0);
  return 0;
}

// One scene below the root: Figado with its models and Piso, or nothing at
// all (the frame's floor). Removed from the graph when destroyed; the file
// objects stay with whoever owns them.
class ViewerScene {
public:
  ViewerScene(Kelta_CGeometricObject* root, const std::vector<Kelta_CObjFromFile*>& models, bool withFloor)
      : root_(root) {
    if (models.empty() && !withFloor) return;
    figado_ = std::make_unique<Kelta_CGeometricObject>("Figado");
    root_->AddChild(figado_.get());
    int n = 0;
    for (Kelta_CObjFromFile* model : models) {
      parts_.push_back(std::make_unique<Kelta_CGeometricObject>(("Part" + std::to_string(n)).c_str(), model));
      figado_->AddChild(parts_.back().get());
      if (n == 1) parts_.back()->ScaleBy(1.1f, 1.1f, 1.1f);
      ++n;
    }
    figado_->RotateBy(180, 1, 0, 0);
    figado_->RotateBy(-90, 0, 1, 0);
    figado_->TranslateBy(0, 100, 0);
    if (withFloor) {
      piso_ = std::make_unique<Kelta_CGeometricObject>("Piso", DrawFloorCube);
      piso_->TranslateBy(0, -300, 0);
      piso_->ScaleBy(1500, 10, 1500);
      root_->AddChild(piso_.get());
    }
  }
  ~ViewerScene() {
    if (piso_) piso_->Remove(nullptr);
    if (figado_) figado_->Remove(nullptr);
  }
  ViewerScene(const ViewerScene&) = delete;
  ViewerScene& operator=(const ViewerScene&) = delete;

  Kelta_CGeometricObject* Figado() const { return figado_.get(); }
  Kelta_CGeometricObject* Part(std::size_t i) const { return parts_[i].get(); }
  Kelta_CGeometricObject* Piso() const { return piso_.get(); }

private:
  Kelta_CGeometricObject* root_;
  std::unique_ptr<Kelta_CGeometricObject> figado_, piso_;
  std::vector<std::unique_ptr<Kelta_CGeometricObject>> parts_;
};

// One stereo frame of the graph below root, drawn by the viewer's own frame
// code (the frame-rate count left out), then the buffer swap and glFinish.
inline void StereoFrame(Kelta_CGeometricObject* root) {
  DrawStereoFrame(root);
  glutSwapBuffers();
  glFinish();
}

}  // namespace kelta_bench

#endif
