// Test support for the OpenXR component: a GLX window on a private Xvnc
// with the context current, the test runtime chosen and scripted, a model to
// look at, and the runtime's record and images read back.
#ifndef KELTA_TEST_XR_SUPPORT_H
#define KELTA_TEST_XR_SUPPORT_H

#include "Kelta_CXRSession.h"
#include "XSession.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace xrt {

// A window with a double-buffered RGBA visual with depth and stencil and a
// compatibility-profile context, current while the object lives.
class GLXWindow {
public:
  GLXWindow(const std::string& display, int width, int height);
  ~GLXWindow();
  GLXWindow(const GLXWindow&) = delete;
  GLXWindow& operator=(const GLXWindow&) = delete;
  bool ok() const;
  const std::string& error() const { return error_; }
  void Swap();

private:
  struct Parts;  // Xlib's and GLX's, kept out of the tests' namespace
  std::unique_ptr<Parts> parts_;
  std::string error_;
};

// The test runtime for this process: XR_RUNTIME_JSON names its manifest and
// KELTA_XR_TEST_SCRIPT a script file with `text` plus "record" and "dump"
// lines into a fresh folder (FOLDER in `text` stands for it), where the core
// validation layer writes its report too. The folder is removed at the end.
class Runtime {
public:
  explicit Runtime(const std::string& text);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  const std::string& folder() const { return folder_; }
  std::vector<std::string> Record() const;  // every line so far
  // The picture of view `view` dumped at `frame` ("dump" in the script).
  std::string ImagePath(long frame, int view) const;
  // What the Khronos core validation layer, where XR_ENABLE_API_LAYERS
  // enables it, found wrong in the application's calls: its error lines,
  // one a line; empty when it found nothing or did not run.
  std::string ValidationErrors() const;

private:
  std::string folder_;
};

// A script line that dumps both views at a frame, for Runtime's text.
std::string DumpLine(long frame);

// An RGB picture read from a binary PPM (width 0 when unreadable).
kelta_x::Image ReadPpm(const std::string& path);

// The centre of the pixels that are mostly red, and how many there are.
struct Blob {
  long count = 0;
  double x = 0;
  double y = 0;
};
Blob RedBlob(const kelta_x::Image& image);

// One eye of a frame's record: the pose and field of view submitted.
struct RecordedView {
  float position[3] = {0, 0, 0};
  float orientation[4] = {0, 0, 0, 1};
  float fov[4] = {0, 0, 0, 0};  // left, right, up, down
  int rect[4] = {0, 0, 0, 0};
};
// The views of the record's line for `frame`; empty when it has none.
std::vector<RecordedView> ViewsOfFrame(const std::vector<std::string>& record, long frame);
// The pixel (x right, y down, from the top-left corner) where a point of
// the tracking space shows in the view's image.
void Project(const RecordedView& view, const float point[3], double* x, double* y);

// The states the runtime reported, in order ("state N" lines).
std::vector<int> RecordedStates(const std::vector<std::string>& record);
int CountPrefix(const std::vector<std::string>& record, const std::string& prefix);

// A red square of edge `kSquareEdge` metres about the origin, facing +Z,
// unlit: its picture's centre is where its centre projects, at any angle of
// view straight on.
constexpr float kSquareEdge = 0.1f;
int DrawRedSquare(void*);
// The session's render callback: draws the graph from the root.
int RenderGraph(void* root);

// Runs session.Frame() until `done` or the session ends, at most `frames`
// times. True when done.
bool RunUntil(Kelta_CXRSession& session, const std::function<bool()>& done, int frames);

}  // namespace xrt

#endif
