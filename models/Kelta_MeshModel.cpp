// Kelta_MeshModel: drawing the meshes through the shared drawing code.
#include "Kelta_MeshModel.h"

#include "internal/MeshDrawing.h"

#include <GL/gl.h>

#include <optional>

Kelta_MeshModel::~Kelta_MeshModel() {
  for (Material& material : materials) material.texture.Release();
}

void Kelta_MeshModel::Draw() {
  if (!visible) return;
  const kelta::SavedClientArrays saved;
  std::optional<kelta::PlainColourMaterial> plain;
  if (plainColoursAsMaterial && lit) plain.emplace();
  for (Mesh& mesh : meshes) {
    Material* material = mesh.material >= 0 && static_cast<std::size_t>(mesh.material) < materials.size()
                             ? &materials[static_cast<std::size_t>(mesh.material)]
                             : nullptr;
    const TextureKind kind = material ? material->kind : TextureKind::None;
    const std::size_t vertices = mesh.VertexCount();
    kelta::VertexArrays arrays;
    arrays.vertices = mesh.vertices.data();
    if (lit && mesh.normals.size() == 3 * vertices) arrays.normals = mesh.normals.data();
    if (kind == TextureKind::Picture && mesh.texCoords.size() == 2 * vertices) arrays.texCoords = mesh.texCoords.data();
    if (mesh.colours.size() == 4 * vertices) arrays.colours = mesh.colours.data();
    kelta::PointArrays(arrays);
    kelta::UseMaterial(plain ? &*plain : nullptr, kind == TextureKind::None ? nullptr : &material->texture,
                       kind == TextureKind::Colour, material ? material->color : nullptr);
    glDrawElements(mesh.primitive == Primitive::Points ? GL_POINTS : GL_TRIANGLES,
                   static_cast<GLsizei>(mesh.indices.size()), GL_UNSIGNED_INT, mesh.indices.data());
    if (showNormals && mesh.normals.size() == 3 * vertices)
      kelta::DrawNormalLines(mesh.vertices.data(), mesh.normals.data(), vertices, lit);
  }
}

void Kelta_MeshModel::DrawInWhite() {
  kelta::DrawInWhite([this] { Draw(); });
}
