/*
 * Gives the OpenXR tests both ends of a comparison: a GL context and scripted runtime to draw
 * through, then the runtime's text record and dumped images parsed back into numbers. A test
 * builds a Runtime before opening its session, since the script reaches the runtime through
 * environment variables. It then steps frames with RunUntil, whose condition usually rereads the
 * record. ViewsOfFrame turns a recorded line into eye poses, Project computes where a point should
 * land in that eye's image, and RedBlob measures where the red square did land.
 */
#include "XRTestSupport.h"

#include "Kelta_CGeometricObject.h"

#include <X11/Xlib.h>
#include <GL/gl.h>
#include <GL/glx.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace xrt {

// --- GLX window -------------------------------------------------------------------

struct GLXWindow::Parts {
  Display* display = nullptr;
  Window window = 0;
  Colormap colormap = 0;
  GLXContext context = nullptr;
};

// Each handle goes into parts_ as soon as it exists, so after an early return the destructor frees
// just what was made. Failure is reported through error_ and a null context, not by an exception.
GLXWindow::GLXWindow(const std::string& display, int width, int height) : parts_(new Parts) {
  Parts& p = *parts_;
  p.display = XOpenDisplay(display.c_str());
  if (!p.display) {
    error_ = "cannot open display " + display;
    return;
  }
  const int attributes[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                            GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 24,
                            GLX_STENCIL_SIZE, 8, GLX_DOUBLEBUFFER, True, None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(p.display, DefaultScreen(p.display), attributes, &count);
  if (!configs || count == 0) {
    error_ = "no GLX configuration with depth and stencil";
    if (configs) XFree(configs);
    return;
  }
  const GLXFBConfig config = configs[0];
  // Frees only the array; the configuration handle copied out of it stays usable.
  XFree(configs);
  XVisualInfo* visual = glXGetVisualFromFBConfig(p.display, config);
  const Window root = RootWindow(p.display, visual->screen);
  // The chosen visual may differ from the root window's, so the new window needs a colormap made
  // for that same visual.
  p.colormap = XCreateColormap(p.display, root, visual->visual, AllocNone);
  XSetWindowAttributes set{};
  set.colormap = p.colormap;
  p.window = XCreateWindow(p.display, root, 0, 0, width, height, 0, visual->depth, InputOutput, visual->visual,
                           CWColormap, &set);
  XFree(visual);
  XMapWindow(p.display, p.window);
  // glXCreateNewContext gives a compatibility-profile context.
  p.context = glXCreateNewContext(p.display, config, GLX_RGBA_TYPE, nullptr, True);
  kelta_x::KeepGLDriversLoaded();
  if (!p.context || !glXMakeCurrent(p.display, p.window, p.context)) {
    error_ = "cannot make a GLX context current";
    if (p.context) glXDestroyContext(p.display, p.context);
    // Makes ok() false and keeps the destructor from destroying the context a second time.
    p.context = nullptr;
  }
}

GLXWindow::~GLXWindow() {
  Parts& p = *parts_;
  if (!p.display) return;
  // The context is released before it and its window are destroyed; the display connection closes
  // last because the calls before it need it.
  glXMakeCurrent(p.display, None, nullptr);
  if (p.context) glXDestroyContext(p.display, p.context);
  if (p.window) XDestroyWindow(p.display, p.window);
  if (p.colormap) XFreeColormap(p.display, p.colormap);
  XCloseDisplay(p.display);
}

bool GLXWindow::ok() const { return parts_->context != nullptr; }

void GLXWindow::Swap() { glXSwapBuffers(parts_->display, parts_->window); }

// --- The test runtime ----------------------------------------------------------------

Runtime::Runtime(const std::string& text) {
  char folder[] = "/tmp/kelta-xr-XXXXXX";
  // mkdtemp writes the unique name into the array itself. If it fails, the shared /tmp is used,
  // which the destructor must not delete.
  folder_ = mkdtemp(folder) ? folder : "/tmp";
  const std::string script = folder_ + "/script";
  std::string body = text;
  for (size_t at; (at = body.find("FOLDER")) != std::string::npos;) body.replace(at, 6, folder_);
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before its path is published below.
  std::ofstream(script) << "record " << folder_ << "/record\n" << body << "\n";
  setenv("XR_RUNTIME_JSON", KELTA_XR_TEST_RUNTIME_JSON, 1);
  setenv("KELTA_XR_TEST_SCRIPT", script.c_str(), 1);
  setenv("XR_CORE_VALIDATION_EXPORT_TYPE", "text", 1);
  setenv("XR_CORE_VALIDATION_FILE_NAME", (folder_ + "/validation.txt").c_str(), 1);
}

Runtime::~Runtime() {
  std::error_code ignored;
  if (folder_ != "/tmp") std::filesystem::remove_all(folder_, ignored);
  unsetenv("KELTA_XR_TEST_SCRIPT");
  unsetenv("XR_CORE_VALIDATION_FILE_NAME");
}

std::string Runtime::ValidationErrors() const {
  std::string errors;
  std::ifstream in(folder_ + "/validation.txt");
  for (std::string line; std::getline(in, line);)
    if (line.find("VALID_ERROR") != std::string::npos) errors += line + "\n";
  return errors;
}

// Reopens the file on each call, so a condition that polls it sees lines added since the last
// frame.
std::vector<std::string> Runtime::Record() const {
  std::vector<std::string> lines;
  std::ifstream in(folder_ + "/record");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Runtime::ImagePath(long frame, int view) const {
  return folder_ + "/frame" + std::to_string(frame) + "-" + std::to_string(view) + ".ppm";
}

std::string DumpLine(long frame) { return "dump " + std::to_string(frame) + " FOLDER/frame" + std::to_string(frame); }

kelta_x::Image ReadPpm(const std::string& path) {
  kelta_x::Image image;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  if (!(in >> magic >> w >> h >> max) || magic != "P6" || max != 255) return image;
  // Exactly one whitespace byte separates the header from the pixels; skipping more could swallow
  // pixel bytes that look like whitespace.
  in.get();
  image.pixels.resize(static_cast<size_t>(w) * h);
  in.read(reinterpret_cast<char*>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size() * 3));
  // The size is set only after a full read, so a truncated file also comes back with width 0.
  if (in) {
    image.width = w;
    image.height = h;
  }
  return image;
}

Blob RedBlob(const kelta_x::Image& image) {
  Blob b;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const auto& p = image.at(x, y);
      if (p[0] > 128 && p[1] < 64 && p[2] < 64) {
        ++b.count;
        // Counts from pixel centres to match Project's continuous coordinates: a lone red pixel in
        // column 10 gives x = 10.5.
        b.x += x + 0.5;
        b.y += y + 0.5;
      }
    }
  if (b.count) {
    b.x /= static_cast<double>(b.count);
    b.y /= static_cast<double>(b.count);
  }
  return b;
}

// --- The record ------------------------------------------------------------------------

std::vector<RecordedView> ViewsOfFrame(const std::vector<std::string>& record, long frame) {
  std::vector<RecordedView> views;
  // The trailing space keeps frame 1 from matching the line of frame 12.
  const std::string prefix = "frame " + std::to_string(frame) + " ";
  for (const std::string& line : record) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::istringstream in(line);
    std::string word;
    while (in >> word) {
      if (word != "view") continue;
      RecordedView v;
      int index = 0;
      in >> index >> word;  // "pose"
      for (float& p : v.position) in >> p;
      for (float& q : v.orientation) in >> q;
      in >> word;  // "fov"
      for (float& f : v.fov) in >> f;
      in >> word >> index >> word;  // "image I rect"
      for (int& r : v.rect) in >> r;
      views.push_back(v);
    }
  }
  return views;
}

// Works in continuous pixels. With an unrotated eye at the origin, a field of view of 45 degrees
// each way and a 640 by 704 rect, the point (0, 0, -0.6) gives (320, 352).
void Project(const RecordedView& view, const float point[3], double* x, double* y) {
  // The point in the eye's frame: the inverse rotation of its offset.
  const double qx = -view.orientation[0], qy = -view.orientation[1], qz = -view.orientation[2], qw = view.orientation[3];
  const double v[3] = {point[0] - view.position[0], point[1] - view.position[1], point[2] - view.position[2]};
  // v' = q v q*, written out.
  const double tx = 2 * (qy * v[2] - qz * v[1]), ty = 2 * (qz * v[0] - qx * v[2]), tz = 2 * (qx * v[1] - qy * v[0]);
  const double c[3] = {v[0] + qw * tx + (qy * tz - qz * ty), v[1] + qw * ty + (qz * tx - qx * tz),
                       v[2] + qw * tz + (qx * ty - qy * tx)};
  const double l = std::tan(view.fov[0]), r = std::tan(view.fov[1]), u = std::tan(view.fov[2]), d = std::tan(view.fov[3]);
  // The eye looks down -z, so the depth is -c[2]; the point must lie in front of the eye for the
  // result to mean anything.
  const double sx = c[0] / -c[2], sy = c[1] / -c[2];
  *x = (sx - l) / (r - l) * view.rect[2];
  *y = (u - sy) / (u - d) * view.rect[3];
}

std::vector<int> RecordedStates(const std::vector<std::string>& record) {
  std::vector<int> states;
  for (const std::string& line : record)
    if (line.rfind("state ", 0) == 0) states.push_back(std::atoi(line.c_str() + 6));
  return states;
}

// Matches plain text, not whole words: "frame 8" would also count frame 80, so callers end the
// prefix with a space where that matters.
int CountPrefix(const std::vector<std::string>& record, const std::string& prefix) {
  int n = 0;
  for (const std::string& line : record) n += line.rfind(prefix, 0) == 0;
  return n;
}

// --- Drawing ------------------------------------------------------------------------------

int DrawRedSquare(void*) {
  const float h = kSquareEdge / 2;
  // Lighting or a bound texture could alter the colour, and RedBlob accepts only strong red with
  // little green and blue.
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glColor3f(1, 0, 0);
  glBegin(GL_QUADS);
  glVertex3f(-h, -h, 0);
  glVertex3f(h, -h, 0);
  glVertex3f(h, h, 0);
  glVertex3f(-h, h, 0);
  glEnd();
  return 1;
}

int RenderGraph(void* root) {
  static_cast<Kelta_CGeometricObject*>(root)->Render();
  return 1;
}

// Tests the condition before each frame, so one that already holds runs no frame, and once more
// after the last frame or the session's end. With frames = 50 it may be called 51 times, which
// matters when it has side effects.
bool RunUntil(Kelta_CXRSession& session, const std::function<bool()>& done, int frames) {
  for (int i = 0; i < frames; ++i) {
    if (done()) return true;
    if (!session.Frame()) return done();
  }
  return done();
}

}  // namespace xrt
