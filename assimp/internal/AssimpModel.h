// AssimpModel: a scene read and post-processed by assimp turned into a
// Kelta_MeshModel, the toolkit's drawable form, without any OpenGL call.
#ifndef KELTA_ASSIMP_MODEL_H
#define KELTA_ASSIMP_MODEL_H

#include "Kelta_Matrix.h"
#include "Kelta_MeshModel.h"
#include "internal/AssimpFormat.h"
#include "internal/MeshWelding.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct aiScene;

namespace kelta {

// The most vertices a model may have once its meshes are placed by its
// nodes (a mesh used by n nodes counts n times): a small file can place one
// large mesh many times over.
constexpr unsigned long long kMaxModelVertices = 1ULL << 24;

struct BuiltModel {
  std::unique_ptr<Kelta_MeshModel> model;
  // Per material of the model: the texture image it names (assimp's path,
  // "*N" for an embedded one), or "" for none; and whether any triangle is
  // drawn with it, so that only those get textures.
  std::vector<std::string> texturePaths;
  std::vector<bool> used;
  // Per material: the colour its picture is multiplied by (red, green,
  // blue), white where the format draws the picture as it is.
  std::vector<std::array<unsigned char, 3>> tints;
  Kelta_CPoint min, max;       // box around every vertex
  unsigned long long triangles = 0;
  unsigned long long points = 0;  // drawn as points: the file holds no triangle
};

// Builds the model of every triangle of every mesh the scene's nodes place,
// each vertex moved by its node's global transformation (normals by its
// inverse transpose): one mesh per material, holding the triangles of every
// placement of every assimp mesh drawn with it. Closed parts wound inside
// out are turned round, normals are made with the crease angle where the
// file gives none, and equal vertices are joined (MeshWelding.h). Texture
// coordinates are kept for materials that name a picture, vertex colours
// (assimp's first set) wherever a placed mesh has them (white for the
// vertices of the material's other meshes). Faces that are not triangles
// and indices outside their mesh are left out. With `pointCloud` (the
// scene holds points alone, a scanner's point cloud) the points become
// meshes of points, with their colours. glTF's base colour factor multiplies the vertex colours
// and tints the base colour picture; an OBJ material's Kd tints its map_Kd
// (tints). Once every mesh is copied, and before the welding,
// `releaseSource` (when given) is called: the caller may let go of the
// scene's meshes there. False, with the reason, when the placed meshes
// exceed kMaxModelVertices. The model's textures are not made.
bool BuildModel(const aiScene& scene, ModelFormat format, bool pointCloud, const std::function<void()>& releaseSource,
                BuiltModel* out, std::string* why);

// Builds the model of a soup read by the toolkit's own readers (binary STL
// and PLY, plain OBJ): one mesh of one material of colour `grey` (the
// material assimp gives the format: white for STL and PLY, 60 % grey for
// OBJ), oriented and welded as BuildModel's. The soup is changed (its
// closed parts oriented).
void BuildModelFromSoup(TriangleSoup* soup, unsigned char grey, BuiltModel* out);

}  // namespace kelta

#endif
