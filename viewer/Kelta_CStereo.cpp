// Kelta_CStereo: the stereo modes, each eye's viewport, stencil parity,
// colour channels or buffer, and the composition of anaglyph-dubois.
#define GL_GLEXT_PROTOTYPES 1  // Required for: glWindowPos2i (GL 1.4)
#include "Kelta_CStereo.h"

#include "StereoIglasses.h"
#include "internal/StereoCompose.h"
#include "internal/StereoEyeView.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// --- Mode names ---------------------------------------------------------------------------

namespace {

struct ModeInfo {
  Kelta_StereoMode mode;
  const char* name;
};

// In the order of the enumeration.
constexpr ModeInfo kModes[] = {
    {KELTA_STEREO_MONO, "mono"},
    {KELTA_STEREO_LEFT, "left"},
    {KELTA_STEREO_RIGHT, "right"},
    {KELTA_STEREO_ROWS, "rows"},
    {KELTA_STEREO_COLUMNS, "columns"},
    {KELTA_STEREO_CHECKERBOARD, "checkerboard"},
    {KELTA_STEREO_ANAGLYPH_RED_CYAN, "anaglyph-red-cyan"},
    {KELTA_STEREO_ANAGLYPH_GREEN_MAGENTA, "anaglyph-green-magenta"},
    {KELTA_STEREO_ANAGLYPH_YELLOW_BLUE, "anaglyph-yellow-blue"},
    {KELTA_STEREO_ANAGLYPH_DUBOIS, "anaglyph-dubois"},
    {KELTA_STEREO_SIDE_BY_SIDE, "side-by-side"},
    {KELTA_STEREO_SIDE_BY_SIDE_HALF, "side-by-side-half"},
    {KELTA_STEREO_TOP_BOTTOM, "top-bottom"},
    {KELTA_STEREO_TOP_BOTTOM_HALF, "top-bottom-half"},
    {KELTA_STEREO_QUAD_BUFFER, "quad-buffer"},
};

bool KnownMode(Kelta_StereoMode mode) {
  return mode >= KELTA_STEREO_MONO && mode <= KELTA_STEREO_QUAD_BUFFER;
}

// The channels each eye of a colour-mask anaglyph writes: red, green, blue.
struct Channels {
  GLboolean red, green, blue;
};

bool AnaglyphChannels(Kelta_StereoMode mode, bool right, Channels* c) {
  switch (mode) {
    case KELTA_STEREO_ANAGLYPH_RED_CYAN:
      *c = right ? Channels{GL_FALSE, GL_TRUE, GL_TRUE} : Channels{GL_TRUE, GL_FALSE, GL_FALSE};
      return true;
    case KELTA_STEREO_ANAGLYPH_GREEN_MAGENTA:
      *c = right ? Channels{GL_TRUE, GL_FALSE, GL_TRUE} : Channels{GL_FALSE, GL_TRUE, GL_FALSE};
      return true;
    case KELTA_STEREO_ANAGLYPH_YELLOW_BLUE:
      *c = right ? Channels{GL_FALSE, GL_FALSE, GL_TRUE} : Channels{GL_TRUE, GL_TRUE, GL_FALSE};
      return true;
    default: return false;
  }
}

using kelta::AttribScope;
using kelta::PlainPixelScope;

// Clears `bits` in the frame's rectangle, whatever the scissor and the
// colour and depth write masks are, into `drawBuffer` when it is not 0.
void ClearFrame(int x, int y, int width, int height, GLbitfield bits, GLenum drawBuffer = 0) {
  AttribScope keep(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_SCISSOR_BIT | GL_ENABLE_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, y, width, height);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  if (drawBuffer != 0) glDrawBuffer(drawBuffer);
  glClear(bits);
}

bool StereoVisual() {
  GLboolean stereo = GL_FALSE;
  glGetBooleanv(GL_STEREO, &stereo);
  return stereo == GL_TRUE;
}

bool HasStencil() {
  GLint bits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &bits);
  return bits > 0;
}

}  // namespace

// The composer of the modes that draw the frame from the eyes' pictures.
struct Kelta_CStereo::Resources {
  kelta::StereoComposer composer;
  // The texture units' state while an eye with a changed detail bias is open.
  std::unique_ptr<kelta::TextureUnitsScope> eyeTextures;
};

// --- The layer ------------------------------------------------------------------------------

bool Kelta_CStereo::PatternKey::operator==(const PatternKey& o) const {
  return mode == o.mode && width == o.width && height == o.height && parityX == o.parityX &&
         parityY == o.parityY && swap == o.swap && frameX == o.frameX && frameY == o.frameY;
}

Kelta_CStereo::Kelta_CStereo() = default;
Kelta_CStereo::~Kelta_CStereo() = default;

int Kelta_CStereo::ModeFromName(const char* name, Kelta_StereoMode* mode) {
  if (!name || !mode) return 0;
  for (const ModeInfo& m : kModes) {
    if (std::strcmp(m.name, name) == 0) {
      *mode = m.mode;
      return 1;
    }
  }
  return 0;
}

const char* Kelta_CStereo::ModeName(Kelta_StereoMode mode) {
  return KnownMode(mode) ? kModes[mode].name : "unknown";
}

const char* Kelta_CStereo::ModeNames() {
  static const std::string names = [] {
    std::string s;
    for (const ModeInfo& m : kModes) s += (s.empty() ? "" : ", ") + std::string(m.name);
    return s;
  }();
  return names.c_str();
}

std::string Kelta_CStereo::WhyModeCannotShow(Kelta_StereoMode mode) {
  if (!KnownMode(mode)) return "a stereo mode's number, and " + std::to_string(static_cast<int>(mode)) + " is none";
  if (mode == KELTA_STEREO_QUAD_BUFFER && !StereoVisual())
    return "an OpenGL context with a stereo visual (GL_STEREO), and this one has none";
  if ((mode == KELTA_STEREO_ROWS || mode == KELTA_STEREO_COLUMNS || mode == KELTA_STEREO_CHECKERBOARD) &&
      !HasStencil())
    return "a stencil buffer, and this context has none";
  if (mode == KELTA_STEREO_ANAGLYPH_DUBOIS) {
    std::string log;
    if (!Composer().Build(kelta::StereoComposer::Program::Dubois, &log))
      return "its colour-mixing program, which failed: " + log;
  }
  return "";
}

int Kelta_CStereo::SetMode(Kelta_StereoMode mode) {
  if (!KnownMode(mode)) {
    std::printf("SetMode: %d is no stereo mode; the mode stays %s.\n", static_cast<int>(mode),
                ModeName(mode_));
    return 0;
  }
  const std::string why = WhyModeCannotShow(mode);
  if (!why.empty()) {
    std::printf("SetMode: %s needs %s; the mode stays %s.\n", ModeName(mode), why.c_str(),
                ModeName(mode_));
    return 0;
  }
  if (mode != mode_) frameOpen_ = false;
  mode_ = mode;
  return 1;
}

kelta::StereoComposer& Kelta_CStereo::Composer() {
  if (!gl_) gl_ = std::make_unique<Resources>();
  return gl_->composer;
}

int Kelta_CStereo::SetHalfSizeEyes(bool on) {
  std::string log;
  if (on && !Composer().Build(kelta::StereoComposer::Program::Interleave, &log)) {
    std::printf("SetHalfSizeEyes: half-size eyes need their interleaving program, which failed: %s; the eyes "
                "stay full size.\n",
                log.c_str());
    return 0;
  }
  if (on != halfSize_) frameOpen_ = false;
  halfSize_ = on;
  return 1;
}

bool Kelta_CStereo::HalfSize() const {
  return halfSize_ && (mode_ == KELTA_STEREO_ROWS || mode_ == KELTA_STEREO_COLUMNS);
}

// The half-size layout: along the frame's height (rows) or width
// (columns), OpenGL's line i (from the bottom or the left) shows the right
// eye when i % 2 == rightParity, the same lines the stencil pattern gives
// it. Each eye's lines are drawn as one picture of `count` lines, the left
// eye's at line 0 of the frame and the right eye's after it, and then
// interleaved.
Kelta_CStereo::HalfLayout Kelta_CStereo::Layout() const {
  const bool rows = mode_ == KELTA_STEREO_ROWS;
  const int lines = rows ? height_ : width_;
  const int odd = swap_ ? 0 : 1;  // the screen parity the right eye takes
  HalfLayout l;
  l.alongX = !rows;
  // A row's screen parity counts from the top: line i is screen row
  // originY + lines - 1 - i; a column's is originX + i.
  l.rightParity = rows ? (originY_ + lines - 1 - odd) & 1 : (odd - originX_) & 1;
  l.leftCount = (lines - (1 - l.rightParity) + 1) / 2;
  l.rightCount = lines - l.leftCount;
  return l;
}

void Kelta_CStereo::SetFrameSize(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width != width_ || height != height_) frameOpen_ = false;
  width_ = width;
  height_ = height;
}

void Kelta_CStereo::SetFrameOrigin(int x, int y) {
  if (x != frameX_ || y != frameY_) frameOpen_ = false;
  frameX_ = x;
  frameY_ = y;
}

void Kelta_CStereo::SetScreenOrigin(int x, int y) {
  originX_ = x;
  originY_ = y;
}

int Kelta_CStereo::EyeCount() const {
  return mode_ == KELTA_STEREO_MONO || mode_ == KELTA_STEREO_LEFT || mode_ == KELTA_STEREO_RIGHT ? 1
                                                                                                : 2;
}

bool Kelta_CStereo::Interlaced() const {
  return mode_ == KELTA_STEREO_ROWS || mode_ == KELTA_STEREO_COLUMNS ||
         mode_ == KELTA_STEREO_CHECKERBOARD;
}

bool Kelta_CStereo::Split() const {
  return mode_ == KELTA_STEREO_SIDE_BY_SIDE || mode_ == KELTA_STEREO_SIDE_BY_SIDE_HALF ||
         mode_ == KELTA_STEREO_TOP_BOTTOM || mode_ == KELTA_STEREO_TOP_BOTTOM_HALF;
}

// Writes 1 into the stencil buffer's lowest bit on the right eye's pixels
// and 0 on the left eye's, pixel by pixel from a buffer, so no rasteriser's
// choice enters. The parity is that of the screen pixel: frame row fy (from
// the top) lies on screen row originY + fy.
void Kelta_CStereo::MarkPattern() {
  PatternKey key;
  key.mode = mode_;
  key.width = width_;
  key.height = height_;
  key.parityX = originX_ & 1;
  key.parityY = originY_ & 1;
  key.swap = swap_;
  key.frameX = frameX_;
  key.frameY = frameY_;
  if (key == marked_) return;

  std::vector<GLubyte> pattern(static_cast<std::size_t>(width_) * height_);
  const int odd = swap_ ? 0 : 1;  // the parity the right eye takes
  for (int gy = 0; gy < height_; ++gy) {
    const int screenRow = key.parityY + (height_ - 1 - gy);  // OpenGL counts rows from the bottom
    GLubyte* row = pattern.data() + static_cast<std::size_t>(gy) * width_;
    for (int x = 0; x < width_; ++x) {
      const int screenColumn = key.parityX + x;
      int parity = 0;
      if (mode_ == KELTA_STEREO_ROWS) parity = screenRow & 1;
      else if (mode_ == KELTA_STEREO_COLUMNS) parity = screenColumn & 1;
      else parity = (screenRow + screenColumn) & 1;
      row[x] = parity == odd ? 1 : 0;
    }
  }

  AttribScope keep(GL_ENABLE_BIT | GL_STENCIL_BUFFER_BIT | GL_SCISSOR_BIT | GL_PIXEL_MODE_BIT |
                   GL_CURRENT_BIT);
  PlainPixelScope unpack;
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glStencilMask(1);
  glPixelTransferi(GL_INDEX_SHIFT, 0);
  glPixelTransferi(GL_INDEX_OFFSET, 0);
  glPixelTransferi(GL_MAP_STENCIL, GL_FALSE);
  glPixelZoom(1, 1);
  glWindowPos2i(frameX_, frameY_);
  glDrawPixels(width_, height_, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, pattern.data());
  marked_ = key;
}

void Kelta_CStereo::BeginFrame() {
  GLenum all = 0;
  if (mode_ == KELTA_STEREO_QUAD_BUFFER) {
    GLboolean doubleBuffered = GL_TRUE;
    glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
    all = doubleBuffered ? GL_BACK : GL_FRONT;  // both eyes' buffers
  }
  ClearFrame(frameX_, frameY_, width_, height_, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, all);
  if (HalfSize())
    Composer().Size(frameX_, frameY_, width_, height_);
  else if (Interlaced())
    MarkPattern();
  if (mode_ == KELTA_STEREO_ANAGLYPH_DUBOIS) Composer().Size(frameX_, frameY_, width_, height_);
  frameOpen_ = true;
}

namespace {

struct Region {
  int x, y, width, height;
};

}  // namespace

void Kelta_CStereo::BeginEye(int eye) {
  if (!frameOpen_ || openEye_ >= 0 || eye < 0 || eye >= EyeCount()) return;
  openEye_ = eye;
  glPushAttrib(GL_VIEWPORT_BIT | GL_SCISSOR_BIT | GL_ENABLE_BIT | GL_STENCIL_BUFFER_BIT | GL_COLOR_BUFFER_BIT);
  SelectEye(eye);
}

void Kelta_CStereo::SelectEye(int eye) {
  kelta::EyeSide side = eye == 0 ? kelta::EyeSide::Left : kelta::EyeSide::Right;
  if (mode_ == KELTA_STEREO_MONO) side = kelta::EyeSide::Middle;
  if (mode_ == KELTA_STEREO_LEFT) side = kelta::EyeSide::Left;
  if (mode_ == KELTA_STEREO_RIGHT) side = kelta::EyeSide::Right;
  const bool right = side == kelta::EyeSide::Right;

  Region region{0, 0, width_, height_};  // in the frame, then in the drawable
  bool scissor = false;
  double aspect = static_cast<double>(width_) / height_;
  if (Split()) {
    const bool sideBySide =
        mode_ == KELTA_STEREO_SIDE_BY_SIDE || mode_ == KELTA_STEREO_SIDE_BY_SIDE_HALF;
    if (sideBySide) {
      // The left half is the smaller one of an odd width.
      const int leftWidth = width_ / 2;
      region = right != crossed_ ? Region{leftWidth, 0, width_ - leftWidth, height_}
                                 : Region{0, 0, leftWidth, height_};
    } else {
      // The left eye above; the top half is the smaller one of an odd height.
      const int topHeight = height_ / 2;
      region = right ? Region{0, 0, width_, height_ - topHeight}
                     : Region{0, height_ - topHeight, width_, topHeight};
    }
    const bool squeezed =
        mode_ == KELTA_STEREO_SIDE_BY_SIDE_HALF || mode_ == KELTA_STEREO_TOP_BOTTOM_HALF;
    if (!squeezed) aspect = static_cast<double>(std::max(region.width, 1)) / std::max(region.height, 1);
    scissor = true;
  }
  const HalfLayout half = HalfSize() ? Layout() : HalfLayout{};
  if (HalfSize()) {
    const int first = right ? half.leftCount : 0;
    const int count = right ? half.rightCount : half.leftCount;
    region = half.alongX ? Region{first, 0, count, height_} : Region{0, first, width_, count};
    scissor = true;
  }
  region.x += frameX_;
  region.y += frameY_;
  if (scissor) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(region.x, region.y, region.width, region.height);
  }
  glViewport(region.x, region.y, region.width, region.height);

  Channels channels{};
  if (HalfSize()) {
    // Its picture is drawn where the composition takes it from.
  } else if (Interlaced()) {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, right ? 1 : 0, 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  } else if (AnaglyphChannels(mode_, right, &channels)) {
    // The second eye is depth-tested against its own picture only.
    if (eye == 1) ClearFrame(frameX_, frameY_, width_, height_, GL_DEPTH_BUFFER_BIT);
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glColorMask(channels.red, channels.green, channels.blue, mask[3]);
  } else if (mode_ == KELTA_STEREO_ANAGLYPH_DUBOIS) {
    // The left eye's picture is in its texture by now.
    if (eye == 1) ClearFrame(frameX_, frameY_, width_, height_, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else if (mode_ == KELTA_STEREO_QUAD_BUFFER) {
    if (eye == 1) ClearFrame(frameX_, frameY_, width_, height_, GL_DEPTH_BUFFER_BIT);
    GLboolean doubleBuffered = GL_TRUE;
    glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
    glDrawBuffer(doubleBuffered ? (right ? GL_BACK_RIGHT : GL_BACK_LEFT)
                                : (right ? GL_FRONT_RIGHT : GL_FRONT_LEFT));
  }
  if (useScreen_) LoadScreenEye(static_cast<int>(side));
  else kelta::LoadEyeView(side, aspect, kelta::EyeUp::Camera);
  if (HalfSize()) SampleOwnLines(half, right);
}

void Kelta_CStereo::UseScreen(const Kelta_CScreen& screen, const XYZ& left, const XYZ& right,
                              double nearPlane, double farPlane) {
  useScreen_ = true;
  screen_ = screen;
  leftEye_ = left;
  rightEye_ = right;
  nearPlane_ = nearPlane;
  farPlane_ = farPlane;
}

// side: -1 left, 0 middle, 1 right.
void Kelta_CStereo::LoadScreenEye(int side) const {
  const XYZ middle{(leftEye_.x + rightEye_.x) / 2, (leftEye_.y + rightEye_.y) / 2,
                   (leftEye_.z + rightEye_.z) / 2};
  const XYZ& eye = side < 0 ? leftEye_ : side > 0 ? rightEye_ : middle;
  Kelta_CEyeView view{};
  if (!Kelta_ScreenEyeView(screen_, eye, nearPlane_, farPlane_, &view)) {
    // Every point lands beyond the far plane.
    std::fill(view.projection, view.projection + 16, 0.0);
    view.projection[14] = 2;
    view.projection[15] = 1;
    std::fill(view.view, view.view + 16, 0.0);
    for (int i = 0; i < 4; ++i) view.view[i * 5] = 1;
  }
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixd(view.projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(view.view);
}

// Makes the eye's half picture sample the frame at the centres of the
// eye's own lines: half-picture line k at frame coordinate 2k + p + 0.5,
// where p is the eye's parity. In normalised device coordinates that is
// ndc' = ndc * lines / (2 count) + (lines / 2 - p + 0.5) / count - 1,
// applied after the eye's projection.
void Kelta_CStereo::SampleOwnLines(const HalfLayout& half, bool right) {
  const int lines = half.alongX ? width_ : height_;
  const int count = std::max(right ? half.rightCount : half.leftCount, 1);
  const int parity = right ? half.rightParity : 1 - half.rightParity;
  const double scale = static_cast<double>(lines) / (2.0 * count);
  const double shift = (lines / 2.0 - parity + 0.5) / count - 1.0;
  GLdouble projection[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  if (half.alongX) {
    glTranslated(shift, 0, 0);
    glScaled(scale, 1, 1);
  } else {
    glTranslated(0, shift, 0);
    glScaled(1, scale, 1);
  }
  glMultMatrixd(projection);
  glMatrixMode(GL_MODELVIEW);

  // Texture detail levels follow the larger of the texture's changes from
  // pixel to pixel along and across the lines. A half picture of rows
  // doubles the change down the frame, which on surfaces seen face on or
  // foreshortened upwards (walls, floors) is the larger one: a level one
  // finer keeps the full-size eye's level there. Across columns the
  // change along x doubles, which on those surfaces is the smaller one, so
  // columns keep the levels as they are. Put back by EndEye.
  if (half.alongX) return;
  Resources& gl = *gl_;  // made when the half-size eyes were turned on
  gl.eyeTextures = std::make_unique<kelta::TextureUnitsScope>();
  GLint active = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  for (int unit = 0; unit < gl.eyeTextures->Units(); ++unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, -1.0f);
  }
  glActiveTexture(static_cast<GLenum>(active));
}

void Kelta_CStereo::EndEye() {
  if (openEye_ < 0) return;
  if (frameOpen_ && mode_ == KELTA_STEREO_ANAGLYPH_DUBOIS) Composer().Grab(openEye_);
  if (gl_) gl_->eyeTextures.reset();
  glPopAttrib();
  openEye_ = -1;
}

void Kelta_CStereo::EndFrame() {
  EndEye();
  if (!frameOpen_) return;
  frameOpen_ = false;
  if (mode_ == KELTA_STEREO_ANAGLYPH_DUBOIS) Composer().ComposeDubois();
  if (HalfSize()) {
    const HalfLayout half = Layout();
    Composer().Grab(0);
    Composer().ComposeInterleaved(half.alongX, half.rightParity, half.leftCount);
  }
}
