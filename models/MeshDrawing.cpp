// The drawing shared by Model_3DS and Kelta_MeshModel.
#include "internal/MeshDrawing.h"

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

}  // namespace kelta
