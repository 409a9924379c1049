// Kelta_CStereo: the stereo modes, each eye's viewport, stencil parity,
// colour channels or buffer, and the composition of anaglyph-dubois.
#include "Kelta_CStereo.h"

#include "StereoIglasses.h"
#include "internal/StereoEyeView.h"

#define GL_GLEXT_PROTOTYPES 1  // Required for: shaders, textures units, window positions (GL 1.3 to 2.0)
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

// --- OpenGL helpers -----------------------------------------------------------------------

// Pushes OpenGL attribute groups for the lifetime of the object.
class AttribScope {
public:
  explicit AttribScope(GLbitfield bits) { glPushAttrib(bits); }
  ~AttribScope() { glPopAttrib(); }
  AttribScope(const AttribScope&) = delete;
  AttribScope& operator=(const AttribScope&) = delete;
};

// Keeps the current program and pixel-unpack buffer, and the client pixel
// store, and unbinds the first two so that the layer's own drawing and
// uploads read from client memory with plain fixed-function state.
class ProgramAndUnpackScope {
public:
  ProgramAndUnpackScope() {
    glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack_);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glUseProgram(0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  }
  ~ProgramAndUnpackScope() {
    glPopClientAttrib();
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpack_));
    glUseProgram(static_cast<GLuint>(program_));
  }
  ProgramAndUnpackScope(const ProgramAndUnpackScope&) = delete;
  ProgramAndUnpackScope& operator=(const ProgramAndUnpackScope&) = delete;

private:
  GLint program_ = 0;
  GLint unpack_ = 0;
};

// Clears `bits` in the frame's rectangle, whatever the scissor and the
// colour and depth write masks are, into `drawBuffer` when it is not 0.
void ClearFrame(int width, int height, GLbitfield bits, GLenum drawBuffer = 0) {
  AttribScope keep(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_SCISSOR_BIT | GL_ENABLE_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, width, height);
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

// --- Dubois' anaglyph -----------------------------------------------------------------------

// Dubois' least-squares red-cyan matrices (rows: output red, green, blue;
// columns: the eye's red, green, blue), applied to the stored colour
// values as they are, which is what a display receives.
constexpr GLfloat kDuboisLeft[9] = {0.437f,  0.449f,  0.164f,  -0.062f, -0.062f,
                                    -0.024f, -0.048f, -0.050f, -0.017f};
constexpr GLfloat kDuboisRight[9] = {-0.011f, -0.032f, -0.007f, 0.377f, 0.761f,
                                     0.009f,  -0.026f, -0.093f, 1.234f};

// The full-frame quad's vertices are given in clip coordinates, so the
// composition uses no matrix.
constexpr const char* kComposeVertex =
    "#version 110\n"
    "varying vec2 uv;\n"
    "void main() { uv = gl_Vertex.xy * 0.5 + 0.5; gl_Position = gl_Vertex; }\n";
constexpr const char* kComposeFragment =
    "#version 110\n"
    "uniform sampler2D leftEye;\n"
    "uniform sampler2D rightEye;\n"
    "uniform mat3 leftMatrix;\n"
    "uniform mat3 rightMatrix;\n"
    "varying vec2 uv;\n"
    "void main() {\n"
    "  vec3 l = texture2D(leftEye, uv).rgb;\n"
    "  vec3 r = texture2D(rightEye, uv).rgb;\n"
    "  gl_FragColor = vec4(clamp(leftMatrix * l + rightMatrix * r, 0.0, 1.0), 1.0);\n"
    "}\n";

GLuint CompileShader(GLenum type, const char* source, std::string* log) {
  const GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  char text[512] = "";
  glGetShaderInfoLog(shader, sizeof text, nullptr, text);
  *log = text;
  glDeleteShader(shader);
  return 0;
}

// The composing program, or 0 with *log saying why there is none.
GLuint BuildComposeProgram(std::string* log) {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
  if (!version || !*version) {
    *log = "the context has no GLSL";
    return 0;
  }
  const GLuint vs = CompileShader(GL_VERTEX_SHADER, kComposeVertex, log);
  const GLuint fs = vs ? CompileShader(GL_FRAGMENT_SHADER, kComposeFragment, log) : 0;
  if (!fs) {
    if (vs) glDeleteShader(vs);
    return 0;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    char text[512] = "";
    glGetProgramInfoLog(program, sizeof text, nullptr, text);
    *log = text;
    glDeleteProgram(program);
    return 0;
  }
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "leftEye"), 0);
  glUniform1i(glGetUniformLocation(program, "rightEye"), 1);
  glUniformMatrix3fv(glGetUniformLocation(program, "leftMatrix"), 1, GL_TRUE, kDuboisLeft);
  glUniformMatrix3fv(glGetUniformLocation(program, "rightMatrix"), 1, GL_TRUE, kDuboisRight);
  glUseProgram(static_cast<GLuint>(current));
  return program;
}

}  // namespace

// The OpenGL objects of anaglyph-dubois: each eye's picture as a texture of
// the frame's size, and the program that mixes them.
struct Kelta_CStereo::Resources {
  GLuint program = 0;
  GLuint eyes[2] = {0, 0};
  int width = 0;
  int height = 0;

  ~Resources() {
    if (eyes[0]) glDeleteTextures(2, eyes);
    if (program) glDeleteProgram(program);
  }

  // Makes the two textures the frame's size.
  void Size(int w, int h) {
    if (eyes[0] && w == width && h == height) return;
    AttribScope keep(GL_TEXTURE_BIT);
    ProgramAndUnpackScope unpack;
    if (!eyes[0]) glGenTextures(2, eyes);
    for (GLuint texture : eyes) {
      glBindTexture(GL_TEXTURE_2D, texture);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    }
    width = w;
    height = h;
  }

  // Copies the frame's rectangle of the buffer being drawn into eye's texture.
  void Grab(int eye) {
    AttribScope keep(GL_TEXTURE_BIT | GL_PIXEL_MODE_BIT);
    GLint drawBuffer = GL_BACK;
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    glReadBuffer(static_cast<GLenum>(drawBuffer));
    glBindTexture(GL_TEXTURE_2D, eyes[eye]);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
  }

  // Draws the mixed picture over the whole frame.
  void Compose() {
    AttribScope keep(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_VIEWPORT_BIT | GL_SCISSOR_BIT |
                     GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
    ProgramAndUnpackScope plain;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_ALPHA_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glViewport(0, 0, width, height);
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, eyes[1]);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, eyes[0]);
    glBegin(GL_TRIANGLE_STRIP);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(-1, 1);
    glVertex2f(1, 1);
    glEnd();
  }
};

// --- The layer ------------------------------------------------------------------------------

bool Kelta_CStereo::PatternKey::operator==(const PatternKey& o) const {
  return mode == o.mode && width == o.width && height == o.height && parityX == o.parityX &&
         parityY == o.parityY && swap == o.swap;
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

int Kelta_CStereo::SetMode(Kelta_StereoMode mode) {
  if (!KnownMode(mode)) {
    std::printf("SetMode: %d is no stereo mode; the mode stays %s.\n", static_cast<int>(mode),
                ModeName(mode_));
    return 0;
  }
  std::string why;
  if (mode == KELTA_STEREO_QUAD_BUFFER && !StereoVisual()) {
    why = "an OpenGL context with a stereo visual (GL_STEREO), and this one has none";
  } else if ((mode == KELTA_STEREO_ROWS || mode == KELTA_STEREO_COLUMNS ||
              mode == KELTA_STEREO_CHECKERBOARD) && !HasStencil()) {
    why = "a stencil buffer, and this context has none";
  } else if (mode == KELTA_STEREO_ANAGLYPH_DUBOIS && !(gl_ && gl_->program)) {
    std::string log;
    const GLuint program = BuildComposeProgram(&log);
    if (program) {
      if (!gl_) gl_ = std::make_unique<Resources>();
      gl_->program = program;
    } else {
      why = "its colour-mixing program, which failed: " + log;
    }
  }
  if (!why.empty()) {
    std::printf("SetMode: %s needs %s; the mode stays %s.\n", ModeName(mode), why.c_str(),
                ModeName(mode_));
    return 0;
  }
  mode_ = mode;
  return 1;
}

void Kelta_CStereo::SetFrameSize(int width, int height) {
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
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
  ProgramAndUnpackScope unpack;
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glStencilMask(1);
  glPixelTransferi(GL_INDEX_SHIFT, 0);
  glPixelTransferi(GL_INDEX_OFFSET, 0);
  glPixelTransferi(GL_MAP_STENCIL, GL_FALSE);
  glPixelZoom(1, 1);
  glWindowPos2i(0, 0);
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
  ClearFrame(width_, height_, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, all);
  if (Interlaced()) MarkPattern();
  if (mode_ == KELTA_STEREO_ANAGLYPH_DUBOIS) gl_->Size(width_, height_);
}

namespace {

struct Region {
  int x, y, width, height;
};

}  // namespace

void Kelta_CStereo::BeginEye(int eye) {
  if (openEye_ >= 0 || eye < 0 || eye >= EyeCount()) return;
  openEye_ = eye;
  glPushAttrib(GL_VIEWPORT_BIT | GL_SCISSOR_BIT | GL_ENABLE_BIT | GL_STENCIL_BUFFER_BIT |
               GL_COLOR_BUFFER_BIT);
  SelectEye(eye);
}

void Kelta_CStereo::SelectEye(int eye) {
  kelta::EyeSide side = eye == 0 ? kelta::EyeSide::Left : kelta::EyeSide::Right;
  if (mode_ == KELTA_STEREO_MONO) side = kelta::EyeSide::Middle;
  if (mode_ == KELTA_STEREO_LEFT) side = kelta::EyeSide::Left;
  if (mode_ == KELTA_STEREO_RIGHT) side = kelta::EyeSide::Right;
  const bool right = side == kelta::EyeSide::Right;

  Region region{0, 0, width_, height_};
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
    glEnable(GL_SCISSOR_TEST);
    glScissor(region.x, region.y, region.width, region.height);
  }
  glViewport(region.x, region.y, region.width, region.height);

  Channels channels{};
  if (Interlaced()) {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, right ? 1 : 0, 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  } else if (AnaglyphChannels(mode_, right, &channels)) {
    // The second eye is depth-tested against its own picture only.
    if (eye == 1) ClearFrame(width_, height_, GL_DEPTH_BUFFER_BIT);
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glColorMask(channels.red, channels.green, channels.blue, mask[3]);
  } else if (mode_ == KELTA_STEREO_ANAGLYPH_DUBOIS) {
    // The left eye's picture is in its texture by now.
    if (eye == 1) ClearFrame(width_, height_, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else if (mode_ == KELTA_STEREO_QUAD_BUFFER) {
    if (eye == 1) ClearFrame(width_, height_, GL_DEPTH_BUFFER_BIT);
    GLboolean doubleBuffered = GL_TRUE;
    glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
    glDrawBuffer(doubleBuffered ? (right ? GL_BACK_RIGHT : GL_BACK_LEFT)
                                : (right ? GL_FRONT_RIGHT : GL_FRONT_LEFT));
  }
  kelta::LoadEyeView(side, aspect);
}

void Kelta_CStereo::EndEye() {
  if (openEye_ < 0) return;
  if (mode_ == KELTA_STEREO_ANAGLYPH_DUBOIS) gl_->Grab(openEye_);
  glPopAttrib();
  openEye_ = -1;
}

void Kelta_CStereo::EndFrame() {
  EndEye();
  if (mode_ == KELTA_STEREO_ANAGLYPH_DUBOIS) gl_->Compose();
}
