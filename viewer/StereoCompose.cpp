// StereoCompose: the eyes' pictures as textures and the programs that draw
// a frame from them.
#define GL_GLEXT_PROTOTYPES 1  // Required for: shaders, texture units, buffer bindings (GL 1.3 to 2.0)
#include "internal/StereoCompose.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace kelta {

// --- State guards -----------------------------------------------------------------------------

PlainPixelScope::PlainPixelScope() {
  // The current program belongs to no attribute group, so no push or pop would bring it back; it
  // is read here and bound again by hand in the destructor.
  glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack_);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glUseProgram(0);
  // While a buffer is bound here, the pointer argument of glTexImage2D is an offset into it. The
  // nullptr in StereoComposer::Size means "allocate without data" only with the binding at 0.
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
}

PlainPixelScope::~PlainPixelScope() {
  glPopClientAttrib();
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpack_));
  glUseProgram(static_cast<GLuint>(program_));
}

TextureUnitsScope::TextureUnitsScope() {
  GLint units = 1;
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active_);
  biases_.resize(static_cast<std::size_t>(units));
  bound_.resize(static_cast<std::size_t>(units));
  for (int unit = 0; unit < units; ++unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glGetTexEnvfv(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, &biases_[static_cast<std::size_t>(unit)]);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound_[static_cast<std::size_t>(unit)]);
  }
  glActiveTexture(static_cast<GLenum>(active_));
}

TextureUnitsScope::~TextureUnitsScope() {
  for (int unit = 0; unit < Units(); ++unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, biases_[static_cast<std::size_t>(unit)]);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound_[static_cast<std::size_t>(unit)]));
  }
  glActiveTexture(static_cast<GLenum>(active_));
}

std::string DescribeInfoLog(const char* log) {
  std::string text = log ? log : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.empty() ? "the driver gave no reason (empty info log)" : text;
}

namespace {

// --- Programs ---------------------------------------------------------------------------------

// Dubois' least-squares red-cyan matrices (rows: output red, green, blue;
// columns: the eye's red, green, blue), applied to the stored colour
// values as they are, which is what a display receives.
constexpr GLfloat kDuboisLeft[9] = {0.437f,  0.449f,  0.164f,  -0.062f, -0.062f,
                                    -0.024f, -0.048f, -0.050f, -0.017f};
// In each output row the coefficients of both matrices add up to about 1, so white in both eyes
// stays white: red gets 1.050 - 0.050 = 1.000, green -0.148 + 1.147 = 0.999, blue -0.115 + 1.115 =
// 1.000.
constexpr GLfloat kDuboisRight[9] = {-0.011f, -0.032f, -0.007f, 0.377f, 0.761f,
                                     0.009f,  -0.026f, -0.093f, 1.234f};

// The full-frame quad's vertices are given in clip coordinates, so the
// composition uses no matrix.
constexpr const char* kFrameVertex =
    "#version 110\n"
    "varying vec2 uv;\n"
    "void main() { uv = gl_Vertex.xy * 0.5 + 0.5; gl_Position = gl_Vertex; }\n";

// Negative coefficients and sums above 1 make the clamp part of the result: white on the left with
// black on the right gives red 1.050 and green -0.148, stored as 1 and 0.
constexpr const char* kDuboisFragment =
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

// Frame row i = 2k + parity shows row k of its eye's part; the parts are
// stacked, the left eye's first. Texels are fetched at their centres with
// nearest filtering, so every value is copied as it is.
constexpr const char* kInterleaveFragment =
    "#version 110\n"
    "uniform sampler2D eyes;\n"
    "uniform vec2 frameSize;\n"
    "uniform vec2 origin;\n"
    "uniform float alongX;\n"
    "uniform float rightParity;\n"
    "uniform float leftCount;\n"
    "void main() {\n"
    "  vec2 p = floor(gl_FragCoord.xy - origin);\n"
    "  float i = mix(p.y, p.x, alongX);\n"
    "  float right = mod(i, 2.0) == rightParity ? 1.0 : 0.0;\n"
    "  float source = floor(i / 2.0) + right * leftCount;\n"
    "  vec2 t = mix(vec2(p.x, source), vec2(source, p.y), alongX);\n"
    "  gl_FragColor = vec4(texture2D(eyes, (t + 0.5) / frameSize).rgb, 1.0);\n"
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
  *log = DescribeInfoLog(text);
  glDeleteShader(shader);
  return 0;
}

// The linked program of the frame quad and `fragment`, or 0 with *log
// saying why there is none.
GLuint LinkProgram(const char* fragment, std::string* log) {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
  if (!version || !*version) {
    *log = "the context has no GLSL";
    return 0;
  }
  const GLuint vs = CompileShader(GL_VERTEX_SHADER, kFrameVertex, log);
  const GLuint fs = vs ? CompileShader(GL_FRAGMENT_SHADER, fragment, log) : 0;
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
  if (ok == GL_TRUE) return program;
  char text[512] = "";
  glGetProgramInfoLog(program, sizeof text, nullptr, text);
  *log = DescribeInfoLog(text);
  glDeleteProgram(program);
  return 0;
}

}  // namespace

// --- The composer -----------------------------------------------------------------------------

StereoComposer::~StereoComposer() {
  // Both names are generated in one call, so the first being nonzero stands for the pair.
  if (eyes_[0]) glDeleteTextures(2, eyes_);
  if (dubois_) glDeleteProgram(dubois_);
  if (interleave_) glDeleteProgram(interleave_);
}

// Links a program on first use and keeps it. `program` refers to the member itself, so a failed
// link leaves 0 there and the next call tries again. Sampler units and matrices are stored in the
// program object, so setting them once is enough.
bool StereoComposer::Build(Program which, std::string* why) {
  GLuint& program = which == Program::Dubois ? dubois_ : interleave_;
  if (program) return true;
  program = LinkProgram(which == Program::Dubois ? kDuboisFragment : kInterleaveFragment, why);
  if (!program) return false;
  PlainPixelScope keep;  // keeps the application's program
  glUseProgram(program);
  if (which == Program::Dubois) {
    glUniform1i(glGetUniformLocation(program, "leftEye"), 0);
    glUniform1i(glGetUniformLocation(program, "rightEye"), 1);
    // GL_TRUE transposes, because the arrays are written row by row and GLSL stores columns.
    // Without it the left eye's share of red would use 0.437, -0.062, -0.048 instead of 0.437,
    // 0.449, 0.164.
    glUniformMatrix3fv(glGetUniformLocation(program, "leftMatrix"), 1, GL_TRUE, kDuboisLeft);
    glUniformMatrix3fv(glGetUniformLocation(program, "rightMatrix"), 1, GL_TRUE, kDuboisRight);
  } else {
    glUniform1i(glGetUniformLocation(program, "eyes"), 0);
  }
  return true;
}

void StereoComposer::Size(int x, int y, int w, int h) {
  x_ = x;
  y_ = y;
  if (eyes_[0] && w == width_ && h == height_) return;
  TextureUnitsScope keep;
  PlainPixelScope plain;
  if (!eyes_[0]) glGenTextures(2, eyes_);
  for (GLuint texture : eyes_) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  }
  width_ = w;
  height_ = h;
}

void StereoComposer::Grab(int slot) {
  AttribScope keep(GL_PIXEL_MODE_BIT);
  TextureUnitsScope keepTextures;
  GLint drawBuffer = GL_BACK;
  glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
  glReadBuffer(static_cast<GLenum>(drawBuffer));
  glBindTexture(GL_TEXTURE_2D, eyes_[slot]);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x_, y_, width_, height_);
}

// Needs Build(Program::Dubois) and both slots grabbed: slot 0 is read as the left eye, slot 1 as
// the right.
void StereoComposer::ComposeDubois() { DrawFrameQuad(dubois_, 2); }

void StereoComposer::ComposeInterleaved(bool alongX, int rightParity, int leftCount) {
  {
    PlainPixelScope keep;
    glUseProgram(interleave_);
    glUniform2f(glGetUniformLocation(interleave_, "frameSize"), static_cast<GLfloat>(width_),
                static_cast<GLfloat>(height_));
    glUniform2f(glGetUniformLocation(interleave_, "origin"), static_cast<GLfloat>(x_), static_cast<GLfloat>(y_));
    glUniform1f(glGetUniformLocation(interleave_, "alongX"), alongX ? 1.0f : 0.0f);
    glUniform1f(glGetUniformLocation(interleave_, "rightParity"), static_cast<GLfloat>(rightParity));
    glUniform1f(glGetUniformLocation(interleave_, "leftCount"), static_cast<GLfloat>(leftCount));
  }
  DrawFrameQuad(interleave_, 1);
}

// One quad over the frame through `program`, reading textures 0 .. n-1 on
// units 0 .. n-1, with every test and blend that could change its pixels
// off.
void StereoComposer::DrawFrameQuad(GLuint program, int textures) {
  AttribScope keep(GL_ENABLE_BIT | GL_VIEWPORT_BIT | GL_SCISSOR_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT |
                   GL_POLYGON_BIT);
  TextureUnitsScope keepTextures;
  PlainPixelScope plain;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_ALPHA_TEST);
  // The frame's pixels are written as they are: an application's logic op
  // or stipple pattern would change them (both are put back with the
  // enable bits).
  glDisable(GL_COLOR_LOGIC_OP);
  glDisable(GL_POLYGON_STIPPLE);
  glDisable(GL_DITHER);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glViewport(x_, y_, width_, height_);
  glUseProgram(program);
  for (int unit = textures - 1; unit >= 0; --unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, eyes_[unit]);
  }
  glBegin(GL_TRIANGLE_STRIP);
  glVertex2f(-1, -1);
  glVertex2f(1, -1);
  glVertex2f(-1, 1);
  glVertex2f(1, 1);
  glEnd();
}

}  // namespace kelta
