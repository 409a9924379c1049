// The loader joins vertices and makes normals itself. What it gives is
// what assimp's own steps (smooth normals with the same crease angle, then
// joining identical vertices) gave it before: the same vertices with the
// same normals, on closed and open shapes with hard and smooth edges.
#include "AssimpFixtures.h"
#include "KeltaTest.h"
#include "MeshShapes.h"

#include "Kelta_CAssimpLoader.h"
#include "internal/MeshWelding.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Vertex = std::array<float, 6>;  // position and normal

// Two triangles folded by `degrees` along their shared edge (x = 0).
kelta_test::Shape Fold(double degrees) {
  kelta_test::Shape s;
  const double a = degrees * M_PI / 180;
  s.Add(0, -1, 0);
  s.Add(0, 1, 0);
  s.Add(-1, 0, 0);
  s.Add(static_cast<float>(std::cos(a)), 0, static_cast<float>(std::sin(a)));
  s.Face(0, 1, 2);
  s.Face(1, 0, 3);
  return s;
}

std::vector<Vertex> Sorted(std::vector<Vertex> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// assimp's steps on the file: what the loader gave before it made the
// normals itself.
std::vector<Vertex> AssimpVertices(const std::string& path) {
  Assimp::Importer importer;
  importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, kelta::kCreaseAngleDegrees);
  importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, aiComponent_NORMALS);
  const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_RemoveComponent |
                                                      aiProcess_GenSmoothNormals | aiProcess_JoinIdenticalVertices);
  std::vector<Vertex> out;
  if (!scene) return out;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh& mesh = *scene->mMeshes[m];
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
      const aiVector3D& p = mesh.mVertices[v];
      const aiVector3D& n = mesh.mNormals[v];
      out.push_back({p.x, p.y, p.z, n.x, n.y, n.z});
    }
  }
  return Sorted(out);
}

}  // namespace

TEST(AssimpWelding, GivesTheVerticesAndNormalsOfAssimpsOwnSteps) {
  struct Case {
    const char* what;
    kelta_test::Shape shape;
  } cases[] = {
      {"box", kelta_test::Box()},
      {"sphere", kelta_test::Sphere(24, 12)},
      {"8-sided cylinder", kelta_test::Cylinder(8)},
      {"32-sided cylinder", kelta_test::Cylinder(32)},
      {"open cylinder", kelta_test::Opened(kelta_test::Cylinder(16), 4)},
      {"fold of 35 degrees", Fold(35)},
      {"fold of 45 degrees", Fold(45)},
  };
  kelta_test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("shape.stl");
    dir.Write("shape.stl", kelta_test::StlBinary(kelta_test::Triangles(c.shape)));
    const std::vector<Vertex> expected = AssimpVertices(path);
    ASSERT_FALSE(expected.empty());
    Kelta_CAssimpLoader loader;
    std::string why;
    ASSERT_EQ(loader.Read(path.c_str(), &why), 1) << why;
    std::vector<Vertex> got;
    for (const Kelta_MeshModel::Mesh& m : loader.Model()->meshes)
      for (std::size_t v = 0; v < m.VertexCount(); ++v)
        got.push_back({m.vertices[3 * v], m.vertices[3 * v + 1], m.vertices[3 * v + 2], m.normals[3 * v],
                       m.normals[3 * v + 1], m.normals[3 * v + 2]});
    got = Sorted(got);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t v = 0; v < got.size(); ++v)
      for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[v][k], expected[v][k], 1e-5) << "vertex " << v << ", value " << k;
  }
}
