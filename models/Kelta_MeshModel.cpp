// Kelta_MeshModel: drawing the meshes through the shared drawing code.
#include "Kelta_MeshModel.h"

#include "internal/MeshDrawing.h"

#include <GL/gl.h>

#include <optional>
#include <set>

Kelta_MeshModel::~Kelta_MeshModel() {
  // Materials that show one picture share its texture name: each name is
  // deleted once.
  std::set<unsigned int> deleted;
  for (Material& material : materials) {
    if (!deleted.insert(material.texture.id).second) material.texture.id = 0;
    material.texture.Release();
  }
}

namespace {

// The pixels across which a point is drawn: one pixel is hard to see, and
// a scanner's points lie about that far apart on the screen.
constexpr float kPointPixels = 2.0f;

// Draws a mesh of points unlit (points have no normals to be lit by), in
// their colours or else the material's, untextured; the state is put back.
void DrawPoints(const Kelta_MeshModel::Mesh& mesh, const unsigned char* materialColour) {
  glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_POINT_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glPointSize(kPointPixels);
  if (mesh.colours.empty()) {
    static const unsigned char white[4] = {255, 255, 255, 255};
    glColor4ubv(materialColour ? materialColour : white);
  }
  glDrawElements(GL_POINTS, static_cast<GLsizei>(mesh.indices.size()), GL_UNSIGNED_INT, mesh.indices.data());
  glPopAttrib();
}

// Draws triangles in their vertex colours: lit, the colours are the
// material's ambient and diffuse colour at each vertex; unlit, the colours
// themselves. A picture multiplies them. The colour, the material and
// what is enabled are put back.
void DrawColouredTriangles(const Kelta_MeshModel::Mesh& mesh, bool lit) {
  glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_LIGHTING_BIT);
  if (lit) {
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
  }
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices.size()), GL_UNSIGNED_INT, mesh.indices.data());
  glPopAttrib();
}

}  // namespace

void Kelta_MeshModel::Draw() {
  if (!visible) return;
  const kelta::SavedClientArrays saved;
  std::optional<kelta::PlainColourMaterial> plain;
  if (plainColoursAsMaterial && lit) plain.emplace();
  kelta::ClosedSurfaceCulling culling;
  for (Mesh& mesh : meshes) {
    Material* material = mesh.material >= 0 && static_cast<std::size_t>(mesh.material) < materials.size()
                             ? &materials[static_cast<std::size_t>(mesh.material)]
                             : nullptr;
    const std::size_t vertices = mesh.VertexCount();
    const bool points = mesh.primitive == Primitive::Points;
    const bool coloured = mesh.colours.size() == 4 * vertices && vertices > 0;
    // Vertex colours take the place of the material's plain colour; a
    // picture still multiplies them.
    TextureKind kind = material ? material->kind : TextureKind::None;
    if (points || (coloured && kind == TextureKind::Colour)) kind = TextureKind::None;
    kelta::VertexArrays arrays;
    arrays.vertices = mesh.vertices.data();
    if (lit && !points && mesh.normals.size() == 3 * vertices) arrays.normals = mesh.normals.data();
    if (kind == TextureKind::Picture && mesh.texCoords.size() == 2 * vertices) arrays.texCoords = mesh.texCoords.data();
    if (coloured) arrays.colours = mesh.colours.data();
    kelta::PointArrays(arrays);
    kelta::UseMaterial(plain ? &*plain : nullptr, kind == TextureKind::None ? nullptr : &material->texture,
                       kind == TextureKind::Colour, material ? material->color : nullptr);
    if (mesh.closed && !points)
      culling.Prepare(mesh.vertices.data(), vertices);
    else
      culling.Prepare(nullptr, 0);
    if (points)
      DrawPoints(mesh, material ? material->color : nullptr);
    else if (coloured)
      DrawColouredTriangles(mesh, lit);
    else
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices.size()), GL_UNSIGNED_INT, mesh.indices.data());
    if (showNormals && !points && mesh.normals.size() == 3 * vertices)
      kelta::DrawNormalLines(mesh.vertices.data(), mesh.normals.data(), vertices, lit);
  }
}

void Kelta_MeshModel::DrawInWhite() {
  kelta::DrawInWhite([this] { Draw(); });
}
