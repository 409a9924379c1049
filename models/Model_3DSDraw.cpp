// Model_3DS::Draw: the model's arrays go to OpenGL as client-side vertex
// arrays as they stand, and each material group is one indexed draw call.
#include "Model_3DS.h"

#include <GL/gl.h>  // Required for: vertex arrays, glDrawElements, the normal lines

#include <cstddef>
#include <optional>

namespace {

// Keeps the caller's client-side vertex-array state (which arrays are
// enabled, and their pointers, sizes, types and strides) for the lifetime of
// the object: drawing points the arrays into the model's memory, and nothing
// drawn afterwards may read from there, least of all once the model is gone.
class SavedClientArrays {
public:
  SavedClientArrays() { glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT); }
  ~SavedClientArrays() { glPopClientAttrib(); }
  SavedClientArrays(const SavedClientArrays&) = delete;
  SavedClientArrays& operator=(const SavedClientArrays&) = delete;
};

// The material's colours that lighting sums into the colour a texture
// multiplies, read once as the caller left them and put back on leaving.
class PlainColourMaterial {
public:
  PlainColourMaterial() {
    glPushAttrib(GL_LIGHTING_BIT);
    GLint control = GL_SINGLE_COLOR;
    glGetIntegerv(GL_LIGHT_MODEL_COLOR_CONTROL, &control);
    // A specular colour kept apart is added after texturing: the texture
    // does not multiply it, so neither does the material.
    count_ = control == GL_SEPARATE_SPECULAR_COLOR ? 3 : 4;
    for (int side = 0; side < 2; ++side)
      for (int k = 0; k < count_; ++k) glGetMaterialfv(kSides[side], kColours[k], found_[side][k]);
  }
  ~PlainColourMaterial() { glPopAttrib(); }
  PlainColourMaterial(const PlainColourMaterial&) = delete;
  PlainColourMaterial& operator=(const PlainColourMaterial&) = delete;

  // The faces drawn next get the caller's material times `rgb`, untextured.
  void Use(const unsigned char* rgb) {
    glDisable(GL_TEXTURE_2D);
    const float scale[4] = {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1};  // the texture has no alpha
    Set(scale);
    changed_ = true;
  }

  // The faces drawn next get the caller's material again.
  void Restore() {
    if (!changed_) return;
    const float none[4] = {1, 1, 1, 1};
    Set(none);
    changed_ = false;
  }

private:
  void Set(const float scale[4]) const {
    for (int side = 0; side < 2; ++side)
      for (int k = 0; k < count_; ++k) {
        GLfloat c[4];
        for (int i = 0; i < 4; ++i) c[i] = found_[side][k][i] * scale[i];
        glMaterialfv(kSides[side], kColours[k], c);
      }
  }

  static constexpr GLenum kSides[2] = {GL_FRONT, GL_BACK};
  static constexpr GLenum kColours[4] = {GL_AMBIENT, GL_DIFFUSE, GL_EMISSION, GL_SPECULAR};
  GLfloat found_[2][4][4] = {};
  int count_ = 4;
  bool changed_ = false;
};

// A material whose colour CreateTextures made a texture of.
bool PlainColour(const Model_3DS::Material& material) {
  return material.maps.empty() && material.textured && material.texture.id != 0;
}

}  // namespace

void Model_3DS::Draw() {
  if (!visible) return;
  const SavedClientArrays saved;
  std::optional<PlainColourMaterial> plain;
  if (plainColoursAsMaterial && lit) plain.emplace();
  for (const MeshObject& object : objects) {
    // An untextured object must not read another object's coordinates, nor
    // an unlit model normals that are not its own (the caller's array may
    // be enabled and shorter than the model's vertex numbers reach).
    if (object.textured)
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    else
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (lit)
      glEnableClientState(GL_NORMAL_ARRAY);
    else
      glDisableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, object.texCoords.data());
    glNormalPointer(GL_FLOAT, 0, object.normals.data());
    glVertexPointer(3, GL_FLOAT, 0, object.vertices.data());

    for (const FaceGroup& group : object.groups) {
      // A group naming a material the file lacks, and the group of the
      // faces no material lists, are drawn untextured in the current colour.
      if (group.materialIndex >= 0 && static_cast<std::size_t>(group.materialIndex) < materials.size()) {
        Material& material = materials[static_cast<std::size_t>(group.materialIndex)];
        if (plain && PlainColour(material)) {
          plain->Use(material.color);
        } else {
          if (plain) plain->Restore();
          material.texture.Use();
        }
      } else {
        if (plain) plain->Restore();
        glDisable(GL_TEXTURE_2D);
      }
      glDrawElements(GL_TRIANGLES, group.indexCount, GL_UNSIGNED_SHORT, group.indices.data());
    }

    if (showNormals) {
      // One blue line of length 1 from each vertex along its normal. The
      // lines are drawn untextured and unlit; texturing stays off until the
      // next group binds its texture.
      glDisable(GL_TEXTURE_2D);
      if (lit) glDisable(GL_LIGHTING);
      glColor3f(0, 0, 1);
      glBegin(GL_LINES);
      const float* v = object.vertices.data();
      const float* n = object.normals.data();
      for (int j = 0; j < object.vertexCount; ++j, v += 3, n += 3) {
        glVertex3fv(v);
        glVertex3f(v[0] + n[0], v[1] + n[1], v[2] + n[2]);
      }
      glEnd();
      glColor3f(1, 1, 1);
      if (lit) glEnable(GL_LIGHTING);
    }
  }
}

void Model_3DS::DrawInWhite() {
  const GLboolean textured = glIsEnabled(GL_TEXTURE_2D);
  GLfloat color[4];
  glGetFloatv(GL_CURRENT_COLOR, color);
  glColor3f(1, 1, 1);
  Draw();
  glColor3f(color[0], color[1], color[2]);
  if (textured)
    glEnable(GL_TEXTURE_2D);
  else
    glDisable(GL_TEXTURE_2D);
}
