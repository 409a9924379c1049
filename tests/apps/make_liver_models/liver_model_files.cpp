// The liver viewer's two models as the generator writes them: the same
// bytes on every run, read back by lib3ds (an independent reader) and by
// the toolkit's own reader; the parenchyma one closed, outward-facing
// surface, the veins a tree of tubes inside it.
#include "KeltaTest.h"
#include "Kelta_C3DSLoader.h"

#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using kelta_test::TempDir;

constexpr const char* kParenchyma = "SomenteParenquima.3ds";
constexpr const char* kVeins = "SomenteVeiasLight.3ds";

void Generate(const TempDir& dir) {
  const std::string command = std::string(KELTA_MAKE_LIVER_MODELS) + " " + dir.path();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

struct Lib3dsFileDeleter {
  void operator()(Lib3dsFile* f) const { lib3ds_file_free(f); }
};
using Lib3dsFilePtr = std::unique_ptr<Lib3dsFile, Lib3dsFileDeleter>;

// One model file as lib3ds reads it; every model has one mesh, one
// material and one object node.
struct Model {
  Lib3dsFilePtr file;
  Lib3dsMesh* mesh = nullptr;
  Lib3dsMaterial* material = nullptr;
};

Model Read(const std::string& path) {
  Model m;
  m.file.reset(lib3ds_file_load(path.c_str()));
  if (!m.file) return m;
  EXPECT_TRUE(m.file->meshes && !m.file->meshes->next) << path << ": expected one mesh";
  EXPECT_TRUE(m.file->materials && !m.file->materials->next) << path << ": expected one material";
  EXPECT_TRUE(m.file->nodes && m.file->nodes->type == LIB3DS_OBJECT_NODE && m.file->meshes &&
              std::string(m.file->nodes->name) == m.file->meshes->name)
      << path << ": expected the mesh's object node";
  m.mesh = m.file->meshes;
  m.material = m.file->materials;
  return m;
}

using Vec = std::array<double, 3>;

Vec Point(const Lib3dsMesh* mesh, int i) {
  const float* p = mesh->pointL[i].pos;
  return {p[0], p[1], p[2]};
}

// Whether p lies inside the closed mesh: the number of its triangles that a
// ray from p crosses is odd. The ray's direction is skewed so that it hits
// no edge or vertex exactly.
bool Inside(const Lib3dsMesh* mesh, const Vec& p) {
  const Vec d{0.5773, 0.5921, 0.5622};
  int crossings = 0;
  for (Lib3dsDword f = 0; f < mesh->faces; ++f) {
    const Vec a = Point(mesh, mesh->faceL[f].points[0]);
    const Vec b = Point(mesh, mesh->faceL[f].points[1]);
    const Vec c = Point(mesh, mesh->faceL[f].points[2]);
    // Moeller-Trumbore.
    const Vec e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const Vec e2{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const Vec h{d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
    const double det = e1[0] * h[0] + e1[1] * h[1] + e1[2] * h[2];
    if (std::abs(det) < 1e-12) continue;
    const Vec s{p[0] - a[0], p[1] - a[1], p[2] - a[2]};
    const double u = (s[0] * h[0] + s[1] * h[1] + s[2] * h[2]) / det;
    if (u < 0 || u > 1) continue;
    const Vec q{s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
    const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
    if (v < 0 || u + v > 1) continue;
    const double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
    crossings += t > 0;
  }
  return crossings % 2 == 1;
}

TEST(LiverModels, SameBytesOnEveryRun) {
  TempDir a, b;
  Generate(a);
  Generate(b);
  for (const char* name : {kParenchyma, kVeins}) {
    SCOPED_TRACE(name);
    const auto first = kelta_test::ReadFileBytes(a.File(name));
    EXPECT_GT(first.size(), 1000u);
    EXPECT_EQ(first, kelta_test::ReadFileBytes(b.File(name)));
  }
}

TEST(LiverModels, ParenchymaIsOneClosedOutwardSurface) {
  TempDir dir;
  Generate(dir);
  const Model m = Read(dir.File(kParenchyma));
  ASSERT_TRUE(m.mesh);
  EXPECT_GE(m.mesh->faces, 5000u);
  EXPECT_LE(m.mesh->faces, 20000u);

  // Closed and consistently wound: every edge is used once in each
  // direction; and one piece, so the Euler characteristic is 2.
  std::map<std::pair<int, int>, int> directed;
  for (Lib3dsDword f = 0; f < m.mesh->faces; ++f)
    for (int k = 0; k < 3; ++k)
      ++directed[{m.mesh->faceL[f].points[k], m.mesh->faceL[f].points[(k + 1) % 3]}];
  for (const auto& [edge, count] : directed) {
    ASSERT_EQ(count, 1) << "edge " << edge.first << "-" << edge.second;
    ASSERT_EQ(directed.count({edge.second, edge.first}), 1u)
        << "open edge " << edge.first << "-" << edge.second;
  }
  const long euler = static_cast<long>(m.mesh->points) - static_cast<long>(directed.size() / 2) +
                     static_cast<long>(m.mesh->faces);
  EXPECT_EQ(euler, 2);

  // Counter-clockwise seen from outside: the enclosed volume is positive.
  double volume = 0;
  for (Lib3dsDword f = 0; f < m.mesh->faces; ++f) {
    const Vec a = Point(m.mesh, m.mesh->faceL[f].points[0]);
    const Vec b = Point(m.mesh, m.mesh->faceL[f].points[1]);
    const Vec c = Point(m.mesh, m.mesh->faceL[f].points[2]);
    volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
               a[2] * (b[0] * c[1] - b[1] * c[0])) / 6;
  }
  EXPECT_GT(volume, 1e6);

  // Reddish brown, and every face in the one material.
  const float* rgb = m.material->diffuse;
  EXPECT_GT(rgb[0], rgb[1] * 1.5f);
  EXPECT_GT(rgb[1], rgb[2]);
  for (Lib3dsDword f = 0; f < m.mesh->faces; ++f)
    ASSERT_STREQ(m.mesh->faceL[f].material, m.material->name);
}

TEST(LiverModels, VeinsAreABlueTreeInsideTheParenchyma) {
  TempDir dir;
  Generate(dir);
  const Model veins = Read(dir.File(kVeins));
  const Model parenchyma = Read(dir.File(kParenchyma));
  ASSERT_TRUE(veins.mesh && parenchyma.mesh);
  const float* rgb = veins.material->diffuse;
  EXPECT_GT(rgb[2], rgb[0] * 2);
  EXPECT_GT(rgb[2], rgb[1] * 1.5f);
  // A trunk and four generations of forks: 31 closed tubes.
  EXPECT_EQ(veins.mesh->faces % 31, 0u);
  EXPECT_GE(veins.mesh->faces, 31u * 20);
  for (Lib3dsDword i = 0; i < veins.mesh->points; ++i)
    ASSERT_TRUE(Inside(parenchyma.mesh, Point(veins.mesh, i))) << "vein vertex " << i;
  // The test itself tells outside from inside.
  EXPECT_FALSE(Inside(parenchyma.mesh, {0, 0, 1000}));
}

class LiverModelsReader : public kelta_test::GLTest {};

TEST_F(LiverModelsReader, TheToolkitsReaderReadsWhatLib3dsReads) {
  TempDir dir;
  Generate(dir);
  for (const char* name : {kParenchyma, kVeins}) {
    SCOPED_TRACE(name);
    const Model expected = Read(dir.File(name));
    ASSERT_TRUE(expected.mesh);
    Kelta_C3DSLoader loader;
    std::string path = dir.File(name);
    std::string printed;
    int loaded = 0;
    printed = kelta_test::CaptureStdout([&] { loaded = loader.Load(path.data()); });
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(printed, "");
    const Model_3DS& model = loader.model;
    ASSERT_EQ(model.objectCount, 1);
    ASSERT_EQ(model.materialCount, 1);
    const auto& object = model.objects[0];
    EXPECT_EQ(object.vertexCount, static_cast<int>(expected.mesh->points));
    EXPECT_EQ(object.indexCount, static_cast<int>(expected.mesh->faces * 3));
    ASSERT_EQ(object.groupCount, 1);
    EXPECT_EQ(object.groups[0].materialIndex, 0);
    EXPECT_EQ(object.groups[0].indexCount, object.indexCount);
    EXPECT_EQ(int(model.materials[0].color[0]), int(expected.material->diffuse[0] * 255 + 0.5f));
  }
}

}  // namespace
