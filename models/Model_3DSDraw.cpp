// Model_3DS::Draw: the model's arrays go to OpenGL as client-side vertex
// arrays as they stand, and each material group is one indexed draw call.
#include "Model_3DS.h"

#include "internal/MeshDrawing.h"

#include <GL/gl.h>  // Required for: vertex arrays, glDrawElements

#include <cstddef>
#include <optional>

namespace {

// A material whose colour CreateTextures made a texture of.
bool PlainColour(const Model_3DS::Material& material) {
  return material.maps.empty() && material.textured && material.texture.id != 0;
}

}  // namespace

void Model_3DS::Draw() {
  if (!visible) return;
  const kelta::SavedClientArrays saved;
  std::optional<kelta::PlainColourMaterial> plain;
  if (plainColoursAsMaterial && lit) plain.emplace();
  for (const MeshObject& object : objects) {
    kelta::VertexArrays arrays;
    arrays.vertices = object.vertices.data();
    if (lit) arrays.normals = object.normals.data();
    if (object.textured) arrays.texCoords = object.texCoords.data();
    kelta::PointArrays(arrays);

    for (const FaceGroup& group : object.groups) {
      // A group naming a material the file lacks, and the group of the
      // faces no material lists, are drawn untextured in the current colour.
      Material* material = group.materialIndex >= 0 && static_cast<std::size_t>(group.materialIndex) < materials.size()
                               ? &materials[static_cast<std::size_t>(group.materialIndex)]
                               : nullptr;
      kelta::UseMaterial(plain ? &*plain : nullptr, material ? &material->texture : nullptr,
                         material && PlainColour(*material), material ? material->color : nullptr);
      glDrawElements(GL_TRIANGLES, group.indexCount, GL_UNSIGNED_SHORT, group.indices.data());
    }

    if (showNormals)
      kelta::DrawNormalLines(object.vertices.data(), object.normals.data(),
                             static_cast<std::size_t>(object.vertexCount > 0 ? object.vertexCount : 0), lit);
  }
}

void Model_3DS::DrawInWhite() {
  kelta::DrawInWhite([this] { Draw(); });
}
