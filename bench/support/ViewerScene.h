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

#include <GL/glut.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kelta_bench {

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
