// Turning assimp's meshes, placed by its node hierarchy, into the records
// of a Kelta_MeshModel.
#include "internal/AssimpModel.h"

#include "internal/AssimpLimits.h"
#include "internal/MeshWelding.h"

#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kelta {

namespace {

struct Placed {
  const aiMesh* mesh;
  aiMatrix4x4 matrix;
  aiMatrix3x3 normalMatrix;  // inverse transpose of the matrix's upper 3 x 3
  bool identity;
};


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

// What a material's picture is multiplied by. glTF: its base colour factor
// (1 when the file gives none). OBJ: its Kd; but assimp puts a grey of 0.6
// in place of a Kd the MTL file does not give, and a map_Kd without a Kd
// is meant to be seen as it is, so that grey leaves the picture alone (an
// MTL file that writes Kd 0.6 0.6 0.6 itself gets its picture untinted
// too). Other formats either give a picture or a colour: the picture is
// drawn as it is.
std::array<unsigned char, 3> Tint(ModelFormat format, const unsigned char (&color)[4]) {
  const std::array<unsigned char, 3> white = {255, 255, 255};
  const std::array<unsigned char, 3> own = {color[0], color[1], color[2]};
  if (format == ModelFormat::Gltf || format == ModelFormat::Glb) return own;
  const unsigned char assimpGrey = Byte(0.6f);
  if (format == ModelFormat::Obj && !(color[0] == assimpGrey && color[1] == assimpGrey && color[2] == assimpGrey))
    return own;
  return white;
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

// The vertex colours of a material's meshes: the file's, times glTF's base
// colour factor (COLOR_0 multiplies it there); a mesh without colours in a
// material whose other meshes have them gets the material's colour.
struct VertexColouring {
  aiColor4D fill;
  aiColor4D scale{1, 1, 1, 1};

  VertexColouring(ModelFormat format, const unsigned char (&color)[4])
      : fill(color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, color[3] / 255.0f) {
    if (format == ModelFormat::Gltf || format == ModelFormat::Glb) scale = fill;
  }
  // The colour of vertex v of `mesh` as red, green, blue and alpha bytes.
  std::array<unsigned char, 4> Of(const aiMesh& mesh, unsigned v) const {
    const aiColor4D* c = mesh.mColors[0];
    if (!c) return {Byte(fill.r), Byte(fill.g), Byte(fill.b), Byte(fill.a)};
    return {Byte(c[v].r * scale.r), Byte(c[v].g * scale.g), Byte(c[v].b * scale.b), Byte(c[v].a * scale.a)};
  }
};

// A vertex of a placement, moved by its node.
aiVector3D PlacedPosition(const Placed& placed, unsigned v) {
  const aiVector3D p = placed.mesh->mVertices[v];
  return placed.identity ? p : placed.matrix * p;
}

// The box grows by the vertices drawn only: vertices no triangle (or point)
// reaches are not drawn.
void Grow(const float* p, BuiltModel* out) {
  Kelta_CPoint& lo = out->min;
  Kelta_CPoint& hi = out->max;
  lo.x = std::min(lo.x, p[0]);
  lo.y = std::min(lo.y, p[1]);
  lo.z = std::min(lo.z, p[2]);
  hi.x = std::max(hi.x, p[0]);
  hi.y = std::max(hi.y, p[1]);
  hi.z = std::max(hi.z, p[2]);
}

// Gathers the triangles of every placement of a material's meshes into one
// soup, each placement's vertices moved by its node (normals by the
// inverse transpose, kept unit length).
class SoupWriter {
public:
  SoupWriter(kelta::TriangleSoup* soup, bool textured, const VertexColouring* colouring, bool withNormals,
             BuiltModel* out)
      : soup_(soup), textured_(textured), colouring_(colouring), withNormals_(withNormals), out_(out) {}

  void Add(const Placed& placed) {
    const aiMesh& mesh = *placed.mesh;
    const auto base = static_cast<std::uint32_t>(soup_->VertexCount());
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) AddVertex(placed, v);
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      if (face.mNumIndices != 3 || !face.mIndices) continue;
      const unsigned* idx = face.mIndices;
      if (idx[0] >= mesh.mNumVertices || idx[1] >= mesh.mNumVertices || idx[2] >= mesh.mNumVertices) continue;
      soup_->triangles.insert(soup_->triangles.end(), {base + idx[0], base + idx[1], base + idx[2]});
      for (int c = 0; c < 3; ++c) Grow(soup_->positions.data() + 3 * (base + idx[c]), out_);
      ++out_->triangles;
    }
  }

private:
  void AddVertex(const Placed& placed, unsigned v) {
    const aiMesh& mesh = *placed.mesh;
    const aiVector3D p = PlacedPosition(placed, v);
    soup_->positions.insert(soup_->positions.end(), {p.x, p.y, p.z});
    if (withNormals_) {
      aiVector3D n = mesh.mNormals[v];
      if (!placed.identity) {
        n = placed.normalMatrix * n;
        const float length = n.Length();
        if (length > 0) n /= length;
      }
      soup_->normals.insert(soup_->normals.end(), {n.x, n.y, n.z});
    }
    if (textured_) {
      const aiVector3D* uv = mesh.mTextureCoords[0];
      soup_->texCoords.insert(soup_->texCoords.end(), {uv ? uv[v].x : 0.0f, uv ? uv[v].y : 0.0f});
    }
    if (colouring_) {
      const std::array<unsigned char, 4> c = colouring_->Of(mesh, v);
      soup_->colours.insert(soup_->colours.end(), c.begin(), c.end());
    }
  }

  kelta::TriangleSoup* soup_;
  bool textured_;
  const VertexColouring* colouring_;
  bool withNormals_;
  BuiltModel* out_;
};

// The soup's triangles, oriented and welded, as a new mesh of the model.
void AddMesh(TriangleSoup* soup, const std::string& name, int material, Kelta_MeshModel* model) {
  MeshWelder welder(soup);
  welder.OrientClosedParts();
  model->meshes.emplace_back();
  Kelta_MeshModel::Mesh& mesh = model->meshes.back();
  mesh.name = name;
  mesh.material = material;
  welder.Weld(kCreaseAngleDegrees, &mesh);
  mesh.closed = welder.Closed();
}

// The points of every placement of each material's point meshes, one mesh
// of points per material with their colours: what a file holding no
// triangle is drawn as. A point is a face of one vertex.
void AddPointMeshes(const std::vector<std::vector<Placed>>& byMaterial, ModelFormat format, BuiltModel* out) {
  Kelta_MeshModel& model = *out->model;
  for (std::size_t m = 0; m < byMaterial.size(); ++m) {
    Kelta_MeshModel::Mesh mesh;
    mesh.primitive = Kelta_MeshModel::Primitive::Points;
    mesh.material = static_cast<int>(m);
    const VertexColouring colouring(format, model.materials[m].color);
    bool coloured = false;
    for (const Placed& p : byMaterial[m]) coloured = coloured || p.mesh->mColors[0] != nullptr;
    for (const Placed& placed : byMaterial[m]) {
      const aiMesh& source = *placed.mesh;
      if (!(source.mPrimitiveTypes & aiPrimitiveType_POINT)) continue;
      if (mesh.name.empty()) mesh.name = source.mName.C_Str();
      for (unsigned f = 0; f < source.mNumFaces; ++f) {
        const aiFace& face = source.mFaces[f];
        if (face.mNumIndices != 1 || !face.mIndices || face.mIndices[0] >= source.mNumVertices) continue;
        const unsigned v = face.mIndices[0];
        const aiVector3D p = PlacedPosition(placed, v);
        mesh.indices.push_back(static_cast<std::uint32_t>(mesh.VertexCount()));
        mesh.vertices.insert(mesh.vertices.end(), {p.x, p.y, p.z});
        Grow(mesh.vertices.data() + mesh.vertices.size() - 3, out);
        if (coloured) {
          const std::array<unsigned char, 4> c = colouring.Of(source, v);
          mesh.colours.insert(mesh.colours.end(), c.begin(), c.end());
        }
      }
    }
    if (mesh.indices.empty()) continue;
    out->points += mesh.indices.size();
    model.meshes.push_back(std::move(mesh));
  }
}

}  // namespace

bool BuildModel(const aiScene& scene, ModelFormat format, bool pointCloud, const std::function<void()>& releaseSource,
                BuiltModel* out, std::string* why) {
  out->model.reset(new Kelta_MeshModel());
  Kelta_MeshModel& model = *out->model;
  const float inf = std::numeric_limits<float>::infinity();
  out->min = Kelta_CPoint{inf, inf, inf};
  out->max = Kelta_CPoint{-inf, -inf, -inf};

  const unsigned materials = scene.mMaterials ? scene.mNumMaterials : 0;
  model.materials.resize(materials);
  out->texturePaths.assign(materials, std::string());
  out->used.assign(materials, false);
  out->tints.assign(materials, {255, 255, 255});
  for (unsigned m = 0; m < materials; ++m) {
    if (!scene.mMaterials[m]) continue;
    const aiMaterial& material = *scene.mMaterials[m];
    aiString name;
    if (material.Get(AI_MATKEY_NAME, name) == AI_SUCCESS) model.materials[m].name = name.C_Str();
    ReadColor(material, model.materials[m].color);
    out->texturePaths[m] = TexturePath(material);
    out->tints[m] = Tint(format, model.materials[m].color);
  }

  std::vector<std::vector<Placed>> byMaterial(materials);
  if (!PlaceMeshes(scene, &byMaterial, why)) return false;
  struct Soup {
    TriangleSoup soup;
    std::string name;
    unsigned material;
  };
  std::vector<Soup> soups;
  for (unsigned m = 0; m < materials; ++m) {
    // The steps sorted every mesh into one kind of primitive.
    std::vector<Placed> placed;
    for (const Placed& p : byMaterial[m])
      if (p.mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) placed.push_back(p);
    if (placed.empty()) continue;
    // Texture coordinates are kept for materials with an image only; a
    // plain colour texture reads the same colour everywhere. The file's
    // normals are kept when every mesh of the material has them.
    bool withCoordinates = false, withColours = false, withNormals = true;
    unsigned long long vertices = 0;
    for (const Placed& p : placed) {
      withCoordinates = withCoordinates || p.mesh->mTextureCoords[0] != nullptr;
      withColours = withColours || p.mesh->mColors[0] != nullptr;
      withNormals = withNormals && p.mesh->mNormals != nullptr;
      vertices += p.mesh->mNumVertices;
    }
    withCoordinates = withCoordinates && !out->texturePaths[m].empty();
    kelta::TriangleSoup soup;
    const auto room = static_cast<std::size_t>(vertices);
    soup.positions.reserve(3 * room);
    if (withNormals) soup.normals.reserve(3 * room);
    if (withCoordinates) soup.texCoords.reserve(2 * room);
    if (withColours) soup.colours.reserve(4 * room);
    const VertexColouring colouring(format, model.materials[m].color);
    SoupWriter writer(&soup, withCoordinates, withColours ? &colouring : nullptr, withNormals, out);
    for (const Placed& p : placed) writer.Add(p);
    if (soup.triangles.empty()) continue;
    soups.push_back({std::move(soup), placed.front().mesh->mName.C_Str(), m});
    out->used[m] = true;
  }
  if (pointCloud) AddPointMeshes(byMaterial, format, out);
  // Everything the meshes are made of is copied: the source may go before
  // the welding, which needs memory of its own.
  byMaterial.clear();
  if (releaseSource) releaseSource();
  for (Soup& s : soups) {
    AddMesh(&s.soup, s.name, static_cast<int>(s.material), &model);
    s.soup = TriangleSoup();
  }
  return true;
}

void BuildModelFromSoup(TriangleSoup* soup, unsigned char grey, BuiltModel* out) {
  out->model.reset(new Kelta_MeshModel());
  Kelta_MeshModel& model = *out->model;
  // One material, as assimp gives these files (their colours, where they
  // have any, are per vertex).
  model.materials.resize(1);
  std::fill(std::begin(model.materials[0].color), std::begin(model.materials[0].color) + 3, grey);
  model.materials[0].color[3] = 255;
  model.materials[0].name = "DefaultMaterial";
  out->texturePaths.assign(1, std::string());
  out->used.assign(1, true);
  out->tints.assign(1, {255, 255, 255});
  const float inf = std::numeric_limits<float>::infinity();
  out->min = Kelta_CPoint{inf, inf, inf};
  out->max = Kelta_CPoint{-inf, -inf, -inf};
  out->triangles = soup->triangles.size() / 3;
  if (out->triangles == 0) return;
  AddMesh(soup, "", 0, &model);
  // The mesh's vertices are the positions its triangles use, joined: the
  // box of a few of them instead of one look per corner.
  const std::vector<float>& v = model.meshes.back().vertices;
  float lo[3] = {inf, inf, inf}, hi[3] = {-inf, -inf, -inf};
  for (std::size_t i = 0; i < v.size(); i += 3)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], v[i + k]);
      hi[k] = std::max(hi[k], v[i + k]);
    }
  out->min = Kelta_CPoint{lo[0], lo[1], lo[2]};
  out->max = Kelta_CPoint{hi[0], hi[1], hi[2]};
}

}  // namespace kelta
