// The welding of meshes: closed parts wound inside out are turned round and
// nothing else is; normals keep edges sharper than the crease angle and
// smooth the rest; equal corners become one vertex; and the threads the
// hashing runs on change nothing.
#include "MeshShapes.h"
#include "internal/MeshThreads.h"
#include "internal/MeshWelding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using kelta_test::Shape;

namespace {

kelta::TriangleSoup Soup(const Shape& s) {
  kelta::TriangleSoup soup;
  soup.positions = s.positions;
  soup.triangles = s.triangles;
  return soup;
}

// Two shapes as one soup, the second moved by `dx` along x.
Shape Both(const Shape& a, Shape b, float dx) {
  for (std::size_t i = 0; i < b.positions.size(); i += 3) b.positions[i] += dx;
  const auto base = static_cast<std::uint32_t>(a.positions.size() / 3);
  Shape s = a;
  s.positions.insert(s.positions.end(), b.positions.begin(), b.positions.end());
  for (std::uint32_t v : b.triangles) s.triangles.push_back(base + v);
  return s;
}

// The shape with every point given once per triangle corner, as STL has it.
Shape Unshared(const Shape& s) {
  Shape out;
  for (std::uint32_t v : s.triangles) {
    const std::uint32_t n = out.Add(s.positions[3 * v], s.positions[3 * v + 1], s.positions[3 * v + 2]);
    out.triangles.push_back(n);
  }
  return out;
}

// Each triangle's normal from its corners as wound, dotted with the
// direction from the origin to its centre: positive when it faces away
// from the origin.
double Outwardness(const kelta::TriangleSoup& soup, std::size_t t) {
  const float* p[3];
  for (int c = 0; c < 3; ++c) p[c] = &soup.positions[3 * soup.triangles[3 * t + c]];
  const double a[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
  const double b[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
  const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  double d = 0;
  for (int k = 0; k < 3; ++k) d += n[k] * (p[0][k] + p[1][k] + p[2][k]) / 3;
  return d;
}

}  // namespace

TEST(MeshWelding, TurnsRoundOnlyClosedPartsWoundInsideOut) {
  const Shape box = kelta_test::Box(-0.5f);
  struct Case {
    const char* what;
    Shape shape;
    std::size_t turned;
    bool closed;  // every triangle on a closed part, wound outwards after the turning
  } cases[] = {
      {"box wound outwards", box, 0, true},
      {"box wound inside out", kelta_test::InsideOut(box), 12, true},
      {"box inside out, one corner per triangle", Unshared(kelta_test::InsideOut(box)), 12, true},
      {"sphere inside out", kelta_test::InsideOut(kelta_test::Sphere(16, 8)), 16 * 8 * 2 - 2 * 16, true},
      {"open box inside out: left as wound", kelta_test::Opened(kelta_test::InsideOut(box)), 0, false},
      {"box with one triangle wound against the rest", [&] {
         Shape s = box;
         std::swap(s.triangles[1], s.triangles[2]);
         return s;
       }(), 0, false},
      {"two boxes, the second inside out", Both(box, kelta_test::InsideOut(box), 3), 12, true},
      {"a closed box beside an open one", Both(box, kelta_test::Opened(box), 3), 0, false},
      {"two faces back to back: closed, of no volume", [] {
         Shape s;
         s.Add(0, 0, 0);
         s.Add(1, 0, 0);
         s.Add(0, 1, 0);
         s.Face(0, 1, 2);
         s.Face(0, 2, 1);
         return s;
       }(), 0, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    kelta::TriangleSoup soup = Soup(c.shape);
    const std::vector<std::uint32_t> before = soup.triangles;
    kelta::MeshWelder welder(&soup);
    EXPECT_FALSE(welder.Closed());
    EXPECT_EQ(welder.OrientClosedParts(), c.turned);
    EXPECT_EQ(welder.Closed(), c.closed);
    if (c.turned == 0) {
      EXPECT_EQ(soup.triangles, before);
      continue;
    }
    // Every closed part faces outwards now (each part is centred on its own
    // middle: move the second box back for the check).
    for (std::size_t t = 0; t < soup.triangles.size() / 3; ++t) {
      kelta::TriangleSoup one = soup;
      if (soup.positions[3 * soup.triangles[3 * t]] > 1.5f)
        for (std::size_t i = 0; i < one.positions.size(); i += 3) one.positions[i] -= 3;
      EXPECT_GT(Outwardness(one, t), 0) << "triangle " << t;
    }
  }
}

TEST(MeshWelding, KeepsHardEdgesAndSmoothsCurvedSurfaces) {
  struct Case {
    const char* what;
    Shape shape;
    std::size_t vertices;
  } cases[] = {
      // 6 faces of 4 corners each, whether or not the file shares them.
      {"box", kelta_test::Box(), 24},
      {"box, one corner per triangle", Unshared(kelta_test::Box()), 24},
      // Every point shared by its faces: one vertex each.
      {"sphere", kelta_test::Sphere(24, 12), 24 * 11 + 2},
      {"sphere, one corner per triangle", Unshared(kelta_test::Sphere(24, 12)), 24 * 11 + 2},
      // 8 sides meet at 45 degrees: every side keeps its own 4 corners;
      // 32 sides (11.25 degrees) make one smooth side of 64 vertices; the
      // caps' edges stay hard (caps: a centre and a ring each).
      {"8-sided cylinder", kelta_test::Cylinder(8), 8 * 4 + 2 * 9},
      {"32-sided cylinder", kelta_test::Cylinder(32), 64 + 2 * 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Kelta_MeshModel::Mesh mesh;
    kelta::TriangleSoup soup = Soup(c.shape);
    kelta::MeshWelder(&soup).Weld(kelta::kCreaseAngleDegrees, &mesh);
    EXPECT_EQ(mesh.VertexCount(), c.vertices);
    ASSERT_EQ(mesh.indices.size(), c.shape.triangles.size());
    ASSERT_EQ(mesh.normals.size(), mesh.vertices.size());
    for (std::size_t v = 0; v < mesh.VertexCount(); ++v) {
      const float* n = &mesh.normals[3 * v];
      EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1, 1e-5) << "vertex " << v;
    }
    // Each triangle keeps its corners' positions.
    for (std::size_t i = 0; i < mesh.indices.size(); ++i)
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(mesh.vertices[3 * mesh.indices[i] + k], c.shape.positions[3 * c.shape.triangles[i] + k]);
  }
  // A sphere's normals point along its radius (to the precision of its
  // faces); a box's are its faces'.
  Kelta_MeshModel::Mesh sphere;
  kelta::TriangleSoup round = Soup(kelta_test::Sphere(48, 24));
  kelta::MeshWelder(&round).Weld(kelta::kCreaseAngleDegrees, &sphere);
  for (std::size_t v = 0; v < sphere.VertexCount(); ++v) {
    const float* p = &sphere.vertices[3 * v];
    const float* n = &sphere.normals[3 * v];
    EXPECT_GT(p[0] * n[0] + p[1] * n[1] + p[2] * n[2], 0.995f) << "vertex " << v;
  }
}

TEST(MeshWelding, JoinsTheEqualPositionsOfASoupOfPositionsAlone) {
  // One corner per triangle corner, as STL has it: the soup comes out with
  // each point once and its triangles numbering them, and welds as the
  // shared box does. A soup with colours keeps its vertices.
  const Shape box = kelta_test::Box();
  kelta::TriangleSoup shared = Soup(box), unshared = Soup(Unshared(box));
  ASSERT_EQ(unshared.VertexCount(), 36u);
  Kelta_MeshModel::Mesh a, b;
  kelta::MeshWelder(&shared).Weld(kelta::kCreaseAngleDegrees, &a);
  kelta::MeshWelder(&unshared).Weld(kelta::kCreaseAngleDegrees, &b);
  EXPECT_EQ(unshared.VertexCount(), 8u);
  for (std::size_t t = 0; t < unshared.triangles.size(); ++t) {
    const std::uint32_t before = Unshared(box).triangles[t];
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(unshared.positions[3 * unshared.triangles[t] + k], Unshared(box).positions[3 * before + k]);
  }
  EXPECT_EQ(b.indices, a.indices);
  EXPECT_EQ(b.vertices, a.vertices);
  EXPECT_EQ(b.normals, a.normals);
  kelta::TriangleSoup coloured = Soup(Unshared(box));
  coloured.colours.assign(4 * coloured.VertexCount(), 255);
  kelta::MeshWelder welder(&coloured);
  EXPECT_EQ(coloured.VertexCount(), 36u);
}

TEST(MeshWelding, KeepsTheSoupsNormalsColoursAndCoordinatesApart) {
  // The box with one corner per triangle corner: normals given per corner
  // as +z everywhere, and colours telling the two triangles of each face
  // apart. Corners join only where all of them agree.
  const Shape s = Unshared(kelta_test::Box());
  kelta::TriangleSoup soup = Soup(s);
  for (std::size_t v = 0; v < s.positions.size() / 3; ++v) {
    soup.normals.insert(soup.normals.end(), {0, 0, 1});
    const unsigned char shade = static_cast<unsigned char>((v / 3) % 2 ? 255 : 0);
    soup.colours.insert(soup.colours.end(), {shade, 0, 0, 255});
    soup.texCoords.insert(soup.texCoords.end(), {0, 0});
  }
  Kelta_MeshModel::Mesh mesh;
  kelta::MeshWelder(&soup).Weld(kelta::kCreaseAngleDegrees, &mesh);
  // By position and colour alone: each of the 8 points in both colours.
  EXPECT_EQ(mesh.VertexCount(), 16u);
  EXPECT_EQ(mesh.colours.size(), 4 * mesh.VertexCount());
  EXPECT_EQ(mesh.texCoords.size(), 2 * mesh.VertexCount());
  for (std::size_t v = 0; v < mesh.VertexCount(); ++v) EXPECT_EQ(mesh.normals[3 * v + 2], 1.0f);
}

TEST(MeshWelding, GivesTheSameMeshOnAnyNumberOfThreads) {
  // Large enough that the default setting would thread it too: a sphere
  // wound inside out, one wound outwards beside it and an open box, the
  // parts joined and summed on several threads at once; its triangles in
  // their order, then in a scattered one, as a scanner may write them
  // (every thread's corners then reach points everywhere).
  const Shape sphere = Unshared(kelta_test::Sphere(256, 128));
  ASSERT_GT(sphere.triangles.size(), 1u << 16);
  const Shape ordered =
      Both(Both(kelta_test::InsideOut(sphere), sphere, 3), Unshared(kelta_test::Opened(kelta_test::Box())), -3);
  Shape scattered = ordered;
  const std::size_t n = ordered.TriangleCount();
  ASSERT_NE(n % 7919, 0u);  // 7919 is prime: t -> 7919 t mod n is then a permutation
  for (std::size_t t = 0; t < n; ++t) std::copy_n(&ordered.triangles[3 * (t * 7919 % n)], 3, &scattered.triangles[3 * t]);
  for (const Shape* parts : {&ordered, static_cast<const Shape*>(&scattered)}) {
    SCOPED_TRACE(parts == &ordered ? "in order" : "scattered");
    std::vector<Kelta_MeshModel::Mesh> meshes;
    std::vector<kelta::TriangleSoup> oriented;
    for (unsigned threads : {1u, 3u, 8u}) {
      kelta::SetWeldingThreads(threads);
      kelta::TriangleSoup soup = Soup(*parts);
      kelta::MeshWelder welder(&soup);
      EXPECT_EQ(welder.OrientClosedParts(), sphere.TriangleCount());
      EXPECT_FALSE(welder.Closed());
      meshes.emplace_back();
      welder.Weld(kelta::kCreaseAngleDegrees, &meshes.back());
      oriented.push_back(std::move(soup));
    }
    kelta::SetWeldingThreads(0);
    const std::size_t openBox = 5 * 4;  // its five faces' corners
    EXPECT_EQ(meshes[0].VertexCount(), 2 * (256u * 127 + 2) + openBox);
    for (std::size_t k = 1; k < meshes.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(oriented[k].triangles, oriented[0].triangles);
      EXPECT_EQ(meshes[k].indices, meshes[0].indices);
      EXPECT_EQ(std::memcmp(meshes[k].vertices.data(), meshes[0].vertices.data(), 4 * meshes[0].vertices.size()), 0);
      EXPECT_EQ(std::memcmp(meshes[k].normals.data(), meshes[0].normals.data(), 4 * meshes[0].normals.size()), 0);
    }
  }
}
