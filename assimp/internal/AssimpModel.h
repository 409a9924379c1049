// AssimpModel: a scene read and post-processed by assimp turned into a
// Model_3DS, the toolkit's drawable form, without any OpenGL call.
#ifndef KELTA_ASSIMP_MODEL_H
#define KELTA_ASSIMP_MODEL_H

#include "Kelta_Matrix.h"
#include "Model_3DS.h"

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
  std::unique_ptr<Model_3DS> model;
  // Per material of the model: the texture image it names (assimp's path,
  // "*N" for an embedded one), or "" for none; and whether any triangle is
  // drawn with it, so that only those get textures.
  std::vector<std::string> texturePaths;
  std::vector<bool> used;
  Kelta_CPoint min, max;       // box around every vertex
  unsigned long long triangles = 0;
};

// Builds the model of every triangle of every mesh the scene's nodes place,
// each vertex moved by its node's global transformation (normals by its
// inverse transpose), grouped by material into mesh objects of at most
// 65,535 vertices. Faces that are not triangles and indices outside their
// mesh are left out. False, with the reason, when the placed meshes exceed
// kMaxModelVertices. The model's textures are not made.
bool BuildModel(const aiScene& scene, BuiltModel* out, std::string* why);

}  // namespace kelta

#endif
