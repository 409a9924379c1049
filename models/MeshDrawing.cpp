// The drawing shared by Model_3DS and Kelta_MeshModel.
#include "internal/MeshDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kelta {

namespace {

constexpr GLenum kSides[2] = {GL_FRONT, GL_BACK};
constexpr GLenum kColours[4] = {GL_AMBIENT, GL_DIFFUSE, GL_EMISSION, GL_SPECULAR};

void Switch(GLenum array, bool on) {
  if (on)
    glEnableClientState(array);
  else
    glDisableClientState(array);
}

}  // namespace

PlainColourMaterial::PlainColourMaterial() {
  glPushAttrib(GL_LIGHTING_BIT);
  GLint control = GL_SINGLE_COLOR;
  glGetIntegerv(GL_LIGHT_MODEL_COLOR_CONTROL, &control);
  // A specular colour kept apart is added after texturing: the texture
  // does not multiply it, so neither does the material.
  count_ = control == GL_SEPARATE_SPECULAR_COLOR ? 3 : 4;
  for (int side = 0; side < 2; ++side)
    for (int k = 0; k < count_; ++k) glGetMaterialfv(kSides[side], kColours[k], found_[side][k]);
}

PlainColourMaterial::~PlainColourMaterial() { glPopAttrib(); }

void PlainColourMaterial::Use(const unsigned char* rgb) {
  glDisable(GL_TEXTURE_2D);
  const float scale[4] = {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1};  // the texture has no alpha
  Set(scale);
  changed_ = true;
}

void PlainColourMaterial::Restore() {
  if (!changed_) return;
  const float none[4] = {1, 1, 1, 1};
  Set(none);
  changed_ = false;
}

void PlainColourMaterial::Set(const float scale[4]) const {
  for (int side = 0; side < 2; ++side)
    for (int k = 0; k < count_; ++k) {
      GLfloat c[4];
      for (int i = 0; i < 4; ++i) c[i] = found_[side][k][i] * scale[i];
      glMaterialfv(kSides[side], kColours[k], c);
    }
}

void PointArrays(const VertexArrays& arrays) {
  Switch(GL_VERTEX_ARRAY, arrays.vertices != nullptr);
  Switch(GL_NORMAL_ARRAY, arrays.normals != nullptr);
  Switch(GL_TEXTURE_COORD_ARRAY, arrays.texCoords != nullptr);
  Switch(GL_COLOR_ARRAY, arrays.colours != nullptr);
  glVertexPointer(3, GL_FLOAT, 0, arrays.vertices);
  glNormalPointer(GL_FLOAT, 0, arrays.normals);
  glTexCoordPointer(2, GL_FLOAT, 0, arrays.texCoords);
  if (arrays.colours) glColorPointer(4, GL_UNSIGNED_BYTE, 0, arrays.colours);
}

void UseMaterial(PlainColourMaterial* plain, GLTexture* texture, bool plainColour, const unsigned char* rgb) {
  if (texture && plain && plainColour) {
    plain->Use(rgb);
    return;
  }
  if (plain) plain->Restore();
  if (texture)
    texture->Use();
  else
    glDisable(GL_TEXTURE_2D);
}

void DrawNormalLines(const float* v, const float* n, std::size_t count, bool lit) {
  glDisable(GL_TEXTURE_2D);
  if (lit) glDisable(GL_LIGHTING);
  glColor3f(0, 0, 1);
  glBegin(GL_LINES);
  for (std::size_t j = 0; j < count; ++j, v += 3, n += 3) {
    glVertex3fv(v);
    glVertex3f(v[0] + n[0], v[1] + n[1], v[2] + n[2]);
  }
  glEnd();
  glColor3f(1, 1, 1);
  if (lit) glEnable(GL_LIGHTING);
}

void DrawInWhite(const std::function<void()>& draw) {
  const GLboolean textured = glIsEnabled(GL_TEXTURE_2D);
  GLfloat color[4];
  glGetFloatv(GL_CURRENT_COLOR, color);
  glColor3f(1, 1, 1);
  draw();
  glColor3f(color[0], color[1], color[2]);
  if (textured)
    glEnable(GL_TEXTURE_2D);
  else
    glDisable(GL_TEXTURE_2D);
}

// --- Culling the back faces of closed surfaces ------------------------------

namespace {

// The OpenGL version of the current context, e.g. 45 for 4.5.
int GLVersion() {
  const char* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0, minor = 0;
  if (!text || std::sscanf(text, "%d.%d", &major, &minor) != 2) return 0;
  return 10 * major + minor;
}

// Whether the current context names `name` among its extensions (a whole
// word of the list, not a prefix of a longer name).
bool HasExtension(const char* name) {
  const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  const std::size_t length = std::strlen(name);
  for (const char* at = list; at && (at = std::strstr(at, name)) != nullptr; at += length)
    if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return true;
  return false;
}

bool Enabled(GLenum what) { return glIsEnabled(what) == GL_TRUE; }

GLint Integer(GLenum what) {
  GLint value = 0;
  glGetIntegerv(what, &value);
  return value;
}

// a x b for OpenGL's column-major 4 x 4 matrices.
std::array<double, 16> Product(const GLdouble a[16], const GLdouble b[16]) {
  std::array<double, 16> m{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) m[4 * c + r] += a[4 * k + r] * b[4 * c + k];
  return m;
}

double Determinant(const std::array<double, 16>& m) {
  // Expansion by 2 x 2 minors of the first two columns against the last two.
  const auto at = [&m](int r, int c) { return m[4 * c + r]; };
  double det = 0;
  const int pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  const int signs[6] = {1, -1, 1, 1, -1, 1};
  for (int i = 0; i < 6; ++i) {
    const int r0 = pairs[i][0], r1 = pairs[i][1];
    const int s0 = pairs[5 - i][0], s1 = pairs[5 - i][1];
    const double low = at(r0, 0) * at(r1, 1) - at(r1, 0) * at(r0, 1);
    const double high = at(s0, 2) * at(s1, 3) - at(s1, 2) * at(s0, 3);
    det += signs[i] * low * high;
  }
  return det;
}

}  // namespace

Bounds BoundsOf(const float* xyz, std::size_t count) {
  Bounds box;
  if (count == 0) return box;
  // Four vertices at a time in twelve lanes, which the compiler turns into
  // vector instructions: millions of vertices are walked at each draw of a
  // closed mesh. A NaN coordinate is passed over (a comparison with it is
  // false) unless it is the first vertex's, which then stays in the box.
  float low[12], high[12];
  for (int k = 0; k < 12; ++k) low[k] = high[k] = xyz[k % 3];
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const float* p = xyz + 3 * i;
    for (int k = 0; k < 12; ++k) {
      low[k] = p[k] < low[k] ? p[k] : low[k];
      high[k] = p[k] > high[k] ? p[k] : high[k];
    }
  }
  for (; i < count; ++i)
    for (int k = 0; k < 3; ++k) {
      const float v = xyz[3 * i + k];
      low[k] = v < low[k] ? v : low[k];
      high[k] = v > high[k] ? v : high[k];
    }
  box.empty = false;
  for (int k = 0; k < 3; ++k) box.min[k] = low[k], box.max[k] = high[k];
  for (int k = 3; k < 12; ++k) {
    box.min[k % 3] = low[k] < box.min[k % 3] ? low[k] : box.min[k % 3];
    box.max[k % 3] = high[k] > box.max[k % 3] ? high[k] : box.max[k % 3];
  }
  return box;
}

CullingState ReadCullingState() {
  // Only what the context has is asked for, so that no query leaves an
  // error behind for the caller to find.
  const int version = GLVersion();
  CullingState s;
  s.compiling = Integer(GL_LIST_INDEX) != 0;
  s.cullFace = Enabled(GL_CULL_FACE);
  s.frontFace = Integer(GL_FRONT_FACE);
  s.depthTest = Enabled(GL_DEPTH_TEST);
  s.depthBits = Integer(GL_DEPTH_BITS);
  s.depthFunc = Integer(GL_DEPTH_FUNC);
  GLboolean writes = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
  s.depthWrites = writes == GL_TRUE;
  glGetFloatv(GL_DEPTH_RANGE, s.depthRange);
  s.depthClamp = (version >= 32 || HasExtension("GL_ARB_depth_clamp")) && Enabled(GL_DEPTH_CLAMP);
  s.blend = Enabled(GL_BLEND);
  s.logicOp = Enabled(GL_COLOR_LOGIC_OP);
  s.alphaTest = Enabled(GL_ALPHA_TEST);
  s.alphaToCoverage = Enabled(GL_SAMPLE_ALPHA_TO_COVERAGE);
  s.polygonStipple = Enabled(GL_POLYGON_STIPPLE);
  s.polygonOffset = Enabled(GL_POLYGON_OFFSET_FILL);
  glGetIntegerv(GL_POLYGON_MODE, s.polygonMode);
  const GLint planes = Integer(GL_MAX_CLIP_PLANES);
  for (GLint i = 0; i < planes && !s.clipPlane; ++i) s.clipPlane = Enabled(GL_CLIP_PLANE0 + static_cast<GLenum>(i));
  s.stencilTest = Enabled(GL_STENCIL_TEST);
  const GLenum ops[6] = {GL_STENCIL_FAIL,      GL_STENCIL_PASS_DEPTH_FAIL,      GL_STENCIL_PASS_DEPTH_PASS,
                         GL_STENCIL_BACK_FAIL, GL_STENCIL_BACK_PASS_DEPTH_FAIL, GL_STENCIL_BACK_PASS_DEPTH_PASS};
  for (int i = 0; i < 6; ++i) s.stencilOps[i] = Integer(ops[i < 3 || version >= 20 ? i : i - 3]);
  s.shaders = (version >= 20 && Integer(GL_CURRENT_PROGRAM) != 0) ||
              (version >= 41 && Integer(GL_PROGRAM_PIPELINE_BINDING) != 0) ||
              (HasExtension("GL_ARB_vertex_program") && Enabled(GL_VERTEX_PROGRAM_ARB)) ||
              (HasExtension("GL_ARB_fragment_program") && Enabled(GL_FRAGMENT_PROGRAM_ARB));
  // The clip origin needs no look: OpenGL keeps the facing of a face when
  // an upper-left origin turns the picture upside down.
  if (version >= 45 || HasExtension("GL_ARB_clip_control")) s.clipDepthMode = Integer(GL_CLIP_DEPTH_MODE);
  GLdouble projection[16], modelview[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  s.clip = Product(projection, modelview);
  return s;
}

namespace {

// Whether the faces drawn in `s` cover one another by their depth alone
// (a polygon offset pushes a steep front face back further than a flat
// back face behind it), are wholly seen (nothing discards a front face's
// fragment and lets a face behind it show, nothing counts or sums the
// faces a pixel gets), and are drawn by the fixed pipeline, whose
// transformation the box is judged by.
bool DepthAloneDecides(const CullingState& s) {
  const bool stencilKeeps =
      !s.stencilTest || std::all_of(s.stencilOps, s.stencilOps + 6, [](GLint op) { return op == GL_KEEP; });
  return s.depthTest && s.depthBits > 0 && (s.depthFunc == GL_LESS || s.depthFunc == GL_LEQUAL) && s.depthWrites &&
         s.depthRange[0] <= s.depthRange[1] && !s.depthClamp && !s.polygonOffset && !s.blend && !s.logicOp &&
         !s.alphaTest && !s.alphaToCoverage && !s.polygonStipple && s.polygonMode[0] == GL_FILL &&
         s.polygonMode[1] == GL_FILL && !s.clipPlane && stencilKeeps && !s.shaders;
}

// Whether the faces wound counter-clockwise seen from outside are the
// front faces in window space: glFrustum and glOrtho turn the frame's
// handedness (the determinant is negative) and a mirror would turn it back.
bool OutsideIsFront(const CullingState& s) {
  return s.frontFace == GL_CCW && Determinant(s.clip) < 0;
}

// Whether the whole box lies in front of the eye and beyond the near
// plane: then the near plane cuts nothing of the surface and the eye is
// outside it, so each view ray meets a front face before any back face.
// The conditions are linear in the point, so the corners decide.
bool BeyondNearPlane(const CullingState& s, const Bounds& box) {
  if (box.empty) return false;
  const bool zeroToOne = s.clipDepthMode == GL_ZERO_TO_ONE;
  for (int corner = 0; corner < 8; ++corner) {
    double p[3];
    for (int k = 0; k < 3; ++k) p[k] = (corner >> k) & 1 ? box.max[k] : box.min[k];
    const auto row = [&](int r) {
      return s.clip[r] * p[0] + s.clip[4 + r] * p[1] + s.clip[8 + r] * p[2] + s.clip[12 + r];
    };
    const double z = row(2), w = row(3);
    if (!(w > 0) || !(zeroToOne ? z > 0 : z > -w)) return false;
  }
  return true;
}

// m's inverse into *inverse (column-major, as m), by Gauss-Jordan
// elimination with partial pivoting; false when m has none. In double and
// with that answer, which Kelta_InvertMatrix2 (float, silent on a singular
// matrix) does not give: a projection's near face lies close to the eye.
bool Invert(const std::array<double, 16>& m, std::array<double, 16>* inverse) {
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      a[r][c] = m[4 * c + r];
      a[r][4 + c] = r == c ? 1 : 0;
    }
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
    if (!(std::abs(a[pivot][c]) > 0)) return false;
    std::swap(a[c], a[pivot]);
    const double scale = 1 / a[c][c];
    for (double& v : a[c]) v *= scale;
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const double f = a[r][c];
      for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) (*inverse)[4 * c + r] = a[r][4 + c];
  return true;
}

// Whether the near face of the view volume (the part of the near plane
// the picture shows, where every view ray's drawn part begins) lies
// outside the box, beyond one of its faces: then every view ray starts
// outside the surface, and meets a front face before any back face. This
// holds where the near plane cuts a large model beside the picture, as
// when the eye comes close to it.
bool NearFaceOutside(const CullingState& s, const Bounds& box) {
  std::array<double, 16> toModel{};
  if (box.empty || !Invert(s.clip, &toModel)) return false;
  const double z = s.clipDepthMode == GL_ZERO_TO_ONE ? 0 : -1;
  double corners[4][3];
  for (int i = 0; i < 4; ++i) {
    const double clip[4] = {i & 1 ? 1.0 : -1.0, i & 2 ? 1.0 : -1.0, z, 1};
    double q[4];
    for (int r = 0; r < 4; ++r) q[r] = toModel[r] * clip[0] + toModel[4 + r] * clip[1] + toModel[8 + r] * clip[2] + toModel[12 + r] * clip[3];
    if (!(std::abs(q[3]) > 0)) return false;
    for (int k = 0; k < 3; ++k) corners[i][k] = q[k] / q[3];
  }
  for (int k = 0; k < 3; ++k) {
    bool below = true, above = true;
    for (const double* c : corners) {
      below = below && c[k] < box.min[k];
      above = above && c[k] > box.max[k];
    }
    if (below || above) return true;
  }
  return false;
}

}  // namespace

bool BackFacesHidden(const CullingState& state, const Bounds& box) {
  return !state.compiling && !state.cullFace && DepthAloneDecides(state) && OutsideIsFront(state) &&
         (BeyondNearPlane(state, box) || NearFaceOutside(state, box));
}

// The box is found at each draw rather than kept: the records are public,
// and a program may move the vertices in place or copy others into the
// same storage, which nothing short of reading them all notices. Reading
// 2 million vertices takes about 2 ms; drawing their 4 million triangles
// on llvmpipe takes some 250 ms culled, 420 ms not.
bool BackFacesHidden(const CullingState& state, const float* xyz, std::size_t count) {
  return !state.compiling && !state.cullFace && DepthAloneDecides(state) && OutsideIsFront(state) &&
         BackFacesHidden(state, BoundsOf(xyz, count));
}

ClosedSurfaceCulling::ClosedSurfaceCulling() = default;

ClosedSurfaceCulling::~ClosedSurfaceCulling() {
  if (culling_) Switch(false);
}

void ClosedSurfaceCulling::Prepare(const float* xyz, std::size_t count) {
  if (xyz && !read_) {
    state_ = ReadCullingState();
    foundMode_ = Integer(GL_CULL_FACE_MODE);
    read_ = true;
  }
  const bool cull = xyz && BackFacesHidden(state_, xyz, count);
  if (cull != culling_) Switch(cull);
}

void ClosedSurfaceCulling::Switch(bool on) {
  if (on) {
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
  } else {
    glDisable(GL_CULL_FACE);
    glCullFace(static_cast<GLenum>(foundMode_));
  }
  culling_ = on;
}

}  // namespace kelta
