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

namespace {

// The shape as a PLY, its points coloured by their place when `coloured`:
// binary (read by the toolkit's own reader) or ASCII (read by assimp).
std::string PlyOf(const kelta_test::Shape& s, bool binary, bool coloured) {
  const std::size_t points = s.positions.size() / 3;
  std::string out = "ply\nformat " + std::string(binary ? "binary_little_endian" : "ascii") +
                    " 1.0\nelement vertex " + std::to_string(points) +
                    "\nproperty float x\nproperty float y\nproperty float z\n";
  if (coloured) out += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
  out += "element face " + std::to_string(s.TriangleCount()) + "\nproperty list uchar int vertex_indices\nend_header\n";
  auto colour = [&s](std::size_t p, int k) {
    return static_cast<unsigned char>(127 + 127 * s.positions[3 * p + static_cast<std::size_t>(k)]);
  };
  for (std::size_t p = 0; p < points; ++p) {
    if (binary) {
      out.append(reinterpret_cast<const char*>(&s.positions[3 * p]), 12);
      if (coloured)
        for (int k = 0; k < 3; ++k) out += static_cast<char>(colour(p, k));
    } else {
      char line[128];
      std::snprintf(line, sizeof line, "%.9g %.9g %.9g", s.positions[3 * p], s.positions[3 * p + 1], s.positions[3 * p + 2]);
      out += line;
      if (coloured)
        for (int k = 0; k < 3; ++k) out += " " + std::to_string(colour(p, k));
      out += "\n";
    }
  }
  for (std::size_t t = 0; t < s.TriangleCount(); ++t) {
    if (binary) {
      out += '\3';
      for (int c = 0; c < 3; ++c) {
        const auto v = static_cast<std::int32_t>(s.triangles[3 * t + static_cast<std::size_t>(c)]);
        out.append(reinterpret_cast<const char*>(&v), 4);
      }
    } else {
      out += "3 " + std::to_string(s.triangles[3 * t]) + " " + std::to_string(s.triangles[3 * t + 1]) + " " +
             std::to_string(s.triangles[3 * t + 2]) + "\n";
    }
  }
  return out;
}

using ColouredVertex = std::array<float, 10>;  // position, normal, colour

std::vector<ColouredVertex> LoadedVertices(const std::string& path) {
  Kelta_CAssimpLoader loader;
  std::string why;
  std::vector<ColouredVertex> out;
  EXPECT_EQ(loader.Read(path.c_str(), &why), 1) << why;
  if (!loader.Model()) return out;
  for (const Kelta_MeshModel::Mesh& m : loader.Model()->meshes)
    for (std::size_t v = 0; v < m.VertexCount(); ++v) {
      ColouredVertex x{};
      for (int k = 0; k < 3; ++k) {
        x[k] = m.vertices[3 * v + k];
        x[3 + k] = m.normals[3 * v + k];
      }
      for (int k = 0; k < 4 && !m.colours.empty(); ++k) x[6 + k] = m.colours[4 * v + k];
      out.push_back(x);
    }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// A binary PLY is read by the toolkit's own reader, an ASCII one by assimp:
// the same mesh gives the same vertices, normals and colours either way,
// and a closed part wound inside out is turned round in both.
TEST(AssimpWelding, ReadsABinaryPlyAsAssimpReadsTheSameMesh) {
  struct Case {
    const char* what;
    kelta_test::Shape shape;
    bool coloured;
  } cases[] = {
      {"sphere", kelta_test::Sphere(24, 12), false},
      {"coloured box, inside out", kelta_test::InsideOut(kelta_test::Box()), true},
      {"coloured open cylinder", kelta_test::Opened(kelta_test::Cylinder(16), 4), true},
  };
  kelta_test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string binary = PlyOf(c.shape, true, c.coloured), ascii = PlyOf(c.shape, false, c.coloured);
    const std::vector<ColouredVertex> ours =
        LoadedVertices(dir.Write("binary.ply", kelta_test::Bytes(binary.begin(), binary.end())));
    const std::vector<ColouredVertex> assimps =
        LoadedVertices(dir.Write("ascii.ply", kelta_test::Bytes(ascii.begin(), ascii.end())));
    ASSERT_FALSE(ours.empty());
    ASSERT_EQ(ours.size(), assimps.size());
    for (std::size_t v = 0; v < ours.size(); ++v)
      for (int k = 0; k < 10; ++k) EXPECT_NEAR(ours[v][k], assimps[v][k], 1e-5) << "vertex " << v << ", value " << k;
  }
}

// A plain OBJ is read by the toolkit's own reader; the same OBJ with a line
// in it (which only assimp reads, and leaves out) goes to assimp. Both give
// the same vertices, normals and colours, in the same material.
TEST(AssimpWelding, ReadsAPlainObjAsAssimpReadsIt) {
  struct Case {
    const char* what;
    kelta_test::Shape shape;
    bool coloured;
  } cases[] = {
      {"sphere", kelta_test::Sphere(24, 12), false},
      {"coloured box, inside out", kelta_test::InsideOut(kelta_test::Box()), true},
  };
  kelta_test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string obj;
    const std::size_t points = c.shape.positions.size() / 3;
    for (std::size_t p = 0; p < points; ++p) {
      char line[160];
      const float* v = &c.shape.positions[3 * p];
      if (c.coloured)
        std::snprintf(line, sizeof line, "v %.9g %.9g %.9g %.3f %.3f %.3f\n", v[0], v[1], v[2], 0.5 + v[0] / 2,
                      0.5 + v[1] / 2, 0.5 + v[2] / 2);
      else
        std::snprintf(line, sizeof line, "v %.9g %.9g %.9g\n", v[0], v[1], v[2]);
      obj += line;
    }
    for (std::size_t t = 0; t < c.shape.TriangleCount(); ++t)
      obj += "f " + std::to_string(c.shape.triangles[3 * t] + 1) + " " + std::to_string(c.shape.triangles[3 * t + 1] + 1) +
             " " + std::to_string(c.shape.triangles[3 * t + 2] + 1) + "\n";
    const std::string withLine = obj + "l 1 2\n";
    const std::vector<ColouredVertex> ours = LoadedVertices(dir.Write("plain.obj", obj));
    std::vector<ColouredVertex> assimps;
    kelta_test::CaptureStdout([&] { assimps = LoadedVertices(dir.Write("line.obj", withLine)); });
    ASSERT_FALSE(ours.empty());
    ASSERT_EQ(ours.size(), assimps.size());
    for (std::size_t v = 0; v < ours.size(); ++v)
      for (int k = 0; k < 10; ++k) EXPECT_NEAR(ours[v][k], assimps[v][k], 1e-5) << "vertex " << v << ", value " << k;
    Kelta_CAssimpLoader plain, viaAssimp;
    kelta_test::CaptureStdout([&] {
      plain.Read(dir.File("plain.obj").c_str());
      viaAssimp.Read(dir.File("line.obj").c_str());
    });
    ASSERT_TRUE(plain.Model() && viaAssimp.Model());
    EXPECT_EQ(std::vector<unsigned char>(plain.Model()->materials[0].color, plain.Model()->materials[0].color + 4),
              std::vector<unsigned char>(viaAssimp.Model()->materials[0].color, viaAssimp.Model()->materials[0].color + 4));
  }
}
