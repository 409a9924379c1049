// KeltaOffscreen: a real offscreen OpenGL context for tests and tools, with
// a 24-bit depth buffer, an 8-bit stencil buffer and the fixed-function
// matrix stacks (compatibility profile). It needs no X server: an EGL
// surfaceless pbuffer on Mesa (llvmpipe), falling back to OSMesa.
#ifndef KELTA_OFFSCREEN_H
#define KELTA_OFFSCREEN_H

#include <memory>
#include <string>

class KeltaOffscreenContext {
public:
  // Makes a context of width x height pixels and makes it current. Returns
  // null and sets *error when neither backend can make one. The environment
  // variable KELTA_OFFSCREEN=osmesa skips EGL.
  static std::unique_ptr<KeltaOffscreenContext> Create(int width, int height,
                                                       std::string* error);
  ~KeltaOffscreenContext();
  KeltaOffscreenContext(const KeltaOffscreenContext&) = delete;
  KeltaOffscreenContext& operator=(const KeltaOffscreenContext&) = delete;

  bool MakeCurrent();
  const char* Backend() const;   // "EGL" or "OSMesa"
  int Width() const { return width_; }
  int Height() const { return height_; }

  struct Impl;

private:
  KeltaOffscreenContext() = default;
  std::unique_ptr<Impl> impl_;
  int width_ = 0;
  int height_ = 0;
};

#endif
