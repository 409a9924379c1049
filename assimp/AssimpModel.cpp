// Turning assimp's meshes, placed by its node hierarchy, into the records
// that Model_3DS draws.
#include "internal/AssimpModel.h"

#include "internal/AssimpLimits.h"

#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kelta {

namespace {

// The most vertices of one mesh object: Model_3DS indexes them with 16 bits.
constexpr unsigned kObjectVertices = 65535;
struct Placed {
  const aiMesh* mesh;
  aiMatrix4x4 matrix;
  aiMatrix3x3 normalMatrix;  // inverse transpose of the matrix's upper 3 x 3
  bool identity;
};

void CopyName(char (&to)[80], const aiString& from) {
  const std::size_t n = std::min<std::size_t>(from.length, sizeof to - 1);
  std::memcpy(to, from.C_Str(), n);
  to[n] = '\0';
}

unsigned char Byte(float v) {
  if (!(v > 0)) return 0;  // NaN too
  if (v >= 1) return 255;
  return static_cast<unsigned char>(v * 255.0f + 0.5f);
}

// The diffuse colour a material is drawn in: glTF's base colour, else the
// diffuse colour; assimp's default grey when it has neither.
void ReadColor(const aiMaterial& material, unsigned char (&color)[4]) {
  aiColor4D c(0.6f, 0.6f, 0.6f, 1.0f);
  if (aiGetMaterialColor(&material, AI_MATKEY_BASE_COLOR, &c) != AI_SUCCESS)
    aiGetMaterialColor(&material, AI_MATKEY_COLOR_DIFFUSE, &c);
  color[0] = Byte(c.r);
  color[1] = Byte(c.g);
  color[2] = Byte(c.b);
  color[3] = Byte(c.a);
}

std::string TexturePath(const aiMaterial& material) {
  aiString path;
  for (aiTextureType type : {aiTextureType_BASE_COLOR, aiTextureType_DIFFUSE})
    if (material.GetTextureCount(type) > 0 && material.GetTexture(type, 0, &path) == AI_SUCCESS &&
        path.length > 0)
      return path.C_Str();
  return std::string();
}

// Every mesh placement of the hierarchy, by the mesh's material.
bool PlaceMeshes(const aiScene& scene, std::vector<std::vector<Placed>>* byMaterial, std::string* why) {
  struct Step {
    const aiNode* node;
    aiMatrix4x4 parent;
  };
  std::vector<Step> pending;
  if (scene.mRootNode) pending.push_back({scene.mRootNode, aiMatrix4x4()});
  std::size_t visited = 0;
  unsigned long long vertices = 0;
  while (!pending.empty()) {
    const Step step = pending.back();
    pending.pop_back();
    if (++visited > kMaxNodes) {
      *why = "its node hierarchy has more than " + std::to_string(kMaxNodes) + " nodes";
      return false;
    }
    const aiMatrix4x4 global = step.parent * step.node->mTransformation;
    const bool identity = global.IsIdentity();
    aiMatrix3x3 normalMatrix(global);
    normalMatrix.Inverse().Transpose();
    for (unsigned i = 0; i < step.node->mNumMeshes; ++i) {
      const unsigned index = step.node->mMeshes[i];
      if (index >= scene.mNumMeshes || !scene.mMeshes[index]) continue;
      const aiMesh* mesh = scene.mMeshes[index];
      if (mesh->mMaterialIndex >= byMaterial->size() || mesh->mNumVertices == 0 || !mesh->mVertices) continue;
      vertices += mesh->mNumVertices;
      if (vertices > kMaxModelVertices) {
        *why = "its meshes, placed by its nodes, have more than " + std::to_string(kMaxModelVertices) +
               " vertices";
        return false;
      }
      (*byMaterial)[mesh->mMaterialIndex].push_back({mesh, global, normalMatrix, identity});
    }
    for (unsigned i = step.node->mNumChildren; i-- > 0;)
      if (step.node->mChildren[i]) pending.push_back({step.node->mChildren[i], global});
  }
  return true;
}

// Fills the mesh objects of one material: each placed mesh's triangles
// appended to the current object until its vertices would pass
// kObjectVertices, then to a new one.
class MaterialWriter {
public:
  MaterialWriter(Model_3DS* model, int material, bool textured, BuiltModel* out)
      : model_(model), material_(material), textured_(textured), out_(out) {}

  void Add(const Placed& placed, unsigned long long verticesLeft) {
    const aiMesh& mesh = *placed.mesh;
    local_.assign(mesh.mNumVertices, 0);
    owner_.assign(mesh.mNumVertices, 0);
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      if (face.mNumIndices != 3 || !face.mIndices) continue;
      const unsigned* idx = face.mIndices;
      if (idx[0] >= mesh.mNumVertices || idx[1] >= mesh.mNumVertices || idx[2] >= mesh.mNumVertices) continue;
      if (!object_ || object_->vertexCount + 3 > static_cast<int>(kObjectVertices)) {
        // Only a face with a new vertex can overflow; start afresh when any
        // of its three might not fit.
        unsigned fresh = 0;
        for (int c = 0; c < 3; ++c) fresh += owner_[idx[c]] != serial_;
        if (!object_ || object_->vertexCount + fresh > kObjectVertices) NewObject(mesh, verticesLeft);
      }
      for (int c = 0; c < 3; ++c) object_->groups[0].indices.push_back(LocalVertex(placed, idx[c]));
      ++out_->triangles;
    }
    Finish();
  }

  void Finish() {
    if (!object_) return;
    Model_3DS::FaceGroup& group = object_->groups[0];
    group.indexCount = static_cast<int>(group.indices.size());
    object_->indexCount = 0;
    object_->texCoordCount = textured_ ? object_->vertexCount : 0;
  }

private:
  void NewObject(const aiMesh& mesh, unsigned long long verticesLeft) {
    Finish();
    model_->objects.emplace_back();
    object_ = &model_->objects.back();
    CopyName(object_->name, mesh.mName);
    object_->textured = textured_;
    const std::size_t room = static_cast<std::size_t>(std::min<unsigned long long>(kObjectVertices, verticesLeft));
    object_->vertices.reserve(3 * room);
    object_->normals.reserve(3 * room);
    if (textured_) object_->texCoords.reserve(2 * room);
    object_->groups.emplace_back();
    object_->groups[0].materialIndex = material_;
    object_->groupCount = 1;
    ++serial_;  // the vertices numbered so far belong to the earlier object
  }

  unsigned short LocalVertex(const Placed& placed, unsigned v) {
    if (owner_[v] == serial_) return static_cast<unsigned short>(local_[v]);
    const aiMesh& mesh = *placed.mesh;
    owner_[v] = serial_;
    local_[v] = static_cast<unsigned>(object_->vertexCount++);
    aiVector3D p = mesh.mVertices[v];
    aiVector3D n = mesh.mNormals ? mesh.mNormals[v] : aiVector3D(0, 0, 0);
    if (!placed.identity) {
      p = placed.matrix * p;
      n = placed.normalMatrix * n;
      const float length = n.Length();
      if (length > 0) n /= length;
    }
    Model_3DS::FloatArray& xyz = object_->vertices;
    xyz.insert(xyz.end(), {p.x, p.y, p.z});
    object_->normals.insert(object_->normals.end(), {n.x, n.y, n.z});
    if (textured_) {
      const aiVector3D* uv = mesh.mTextureCoords[0];
      object_->texCoords.insert(object_->texCoords.end(), {uv ? uv[v].x : 0.0f, uv ? uv[v].y : 0.0f});
    }
    Grow(p);
    return static_cast<unsigned short>(local_[v]);
  }

  void Grow(const aiVector3D& p) {
    Kelta_CPoint& lo = out_->min;
    Kelta_CPoint& hi = out_->max;
    lo.x = std::min(lo.x, p.x);
    lo.y = std::min(lo.y, p.y);
    lo.z = std::min(lo.z, p.z);
    hi.x = std::max(hi.x, p.x);
    hi.y = std::max(hi.y, p.y);
    hi.z = std::max(hi.z, p.z);
  }

  Model_3DS* model_;
  int material_;
  bool textured_;
  BuiltModel* out_;
  Model_3DS::MeshObject* object_ = nullptr;
  std::vector<unsigned> local_;  // per vertex of the mesh: its number in object_
  std::vector<unsigned> owner_;  // per vertex of the mesh: serial_ when numbered in object_
  unsigned serial_ = 0;
};

}  // namespace

bool BuildModel(const aiScene& scene, BuiltModel* out, std::string* why) {
  out->model.reset(new Model_3DS());
  Model_3DS& model = *out->model;
  const float inf = std::numeric_limits<float>::infinity();
  out->min = Kelta_CPoint{inf, inf, inf};
  out->max = Kelta_CPoint{-inf, -inf, -inf};

  const unsigned materials = scene.mMaterials ? scene.mNumMaterials : 0;
  model.materials.resize(materials);
  out->texturePaths.assign(materials, std::string());
  out->used.assign(materials, false);
  for (unsigned m = 0; m < materials; ++m) {
    if (!scene.mMaterials[m]) continue;
    const aiMaterial& material = *scene.mMaterials[m];
    aiString name;
    if (material.Get(AI_MATKEY_NAME, name) == AI_SUCCESS) CopyName(model.materials[m].name, name);
    ReadColor(material, model.materials[m].color);
    out->texturePaths[m] = TexturePath(material);
  }

  std::vector<std::vector<Placed>> byMaterial(materials);
  if (!PlaceMeshes(scene, &byMaterial, why)) return false;
  for (unsigned m = 0; m < materials; ++m) {
    const std::vector<Placed>& placed = byMaterial[m];
    if (placed.empty()) continue;
    // Texture coordinates are kept for materials with an image only; a
    // plain colour texture reads the same colour everywhere.
    bool withCoordinates = false;
    unsigned long long left = 0;
    for (const Placed& p : placed) {
      withCoordinates = withCoordinates || p.mesh->mTextureCoords[0] != nullptr;
      left += p.mesh->mNumVertices;
    }
    withCoordinates = withCoordinates && !out->texturePaths[m].empty();
    MaterialWriter writer(&model, static_cast<int>(m), withCoordinates, out);
    for (const Placed& p : placed) {
      writer.Add(p, left);
      left -= p.mesh->mNumVertices;
    }
    out->used[m] = true;
  }
  model.objectCount = static_cast<int>(model.objects.size());
  model.materialCount = static_cast<int>(model.materials.size());
  return true;
}

}  // namespace kelta
