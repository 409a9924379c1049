// Checks shared by the tests of the built-in 3DS reader.
#ifndef KELTA_MODEL3DS_CHECKS_H
#define KELTA_MODEL3DS_CHECKS_H

#include "Model_3DS.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kelta_test {

// What every loaded model must satisfy, however damaged its file: the arrays
// have the sizes their counts say, and every index a draw call reads names a
// vertex of its object.
inline void ExpectDrawable(const Model_3DS& m) {
  ASSERT_EQ(m.objects.size(), static_cast<std::size_t>(m.objectCount));
  ASSERT_EQ(m.materials.size(), static_cast<std::size_t>(m.materialCount));
  for (const Model_3DS::MeshObject& o : m.objects) {
    const std::size_t n = static_cast<std::size_t>(o.vertexCount);
    ASSERT_EQ(o.vertices.size(), 3 * n) << o.name;
    ASSERT_EQ(o.normals.size(), 3 * n) << o.name;
    ASSERT_GE(o.texCoords.size(), 2 * n) << o.name;
    ASSERT_EQ(o.texCoords.size(), 2 * static_cast<std::size_t>(o.texCoordCount)) << o.name;
    ASSERT_EQ(o.indices.size(), static_cast<std::size_t>(o.indexCount)) << o.name;
    ASSERT_EQ(o.groups.size(), static_cast<std::size_t>(o.groupCount)) << o.name;
    for (const Model_3DS::FaceGroup& g : o.groups) {
      ASSERT_EQ(g.indices.size(), static_cast<std::size_t>(g.indexCount)) << o.name;
      ASSERT_EQ(g.indexCount % 3, 0) << o.name;
      ASSERT_GE(g.materialIndex, 0);
      ASSERT_LE(g.materialIndex, m.materialCount);
      for (unsigned short i : g.indices) ASSERT_LT(i, n) << o.name;
    }
  }
}

template <typename Array>
inline bool SameBits(const Array& a, const Array& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

// Every field of both models read from a file, arrays bit for bit (the
// textures' OpenGL names aside).
inline void ExpectSameModel(const Model_3DS& a, const Model_3DS& b) {
  ASSERT_EQ(a.objectCount, b.objectCount);
  ASSERT_EQ(a.materialCount, b.materialCount);
  ASSERT_EQ(a.objects.size(), b.objects.size());
  ASSERT_EQ(a.materials.size(), b.materials.size());
  EXPECT_EQ(a.directory, b.directory);
  for (std::size_t k = 0; k < a.materials.size(); ++k) {
    const Model_3DS::Material &x = a.materials[k], &y = b.materials[k];
    EXPECT_STREQ(x.name, y.name);
    EXPECT_EQ(std::memcmp(x.color, y.color, sizeof x.color), 0) << x.name;
    EXPECT_EQ(x.textured, y.textured) << x.name;
    EXPECT_EQ(x.maps, y.maps) << x.name;
  }
  for (std::size_t k = 0; k < a.objects.size(); ++k) {
    const Model_3DS::MeshObject &x = a.objects[k], &y = b.objects[k];
    SCOPED_TRACE(x.name);
    EXPECT_STREQ(x.name, y.name);
    EXPECT_EQ(x.vertexCount, y.vertexCount);
    EXPECT_EQ(x.indexCount, y.indexCount);
    EXPECT_EQ(x.texCoordCount, y.texCoordCount);
    EXPECT_EQ(x.textured, y.textured);
    EXPECT_TRUE(SameBits(x.vertices, y.vertices));
    EXPECT_TRUE(SameBits(x.normals, y.normals));
    EXPECT_TRUE(SameBits(x.texCoords, y.texCoords));
    EXPECT_TRUE(SameBits(x.indices, y.indices));
    ASSERT_EQ(x.groupCount, y.groupCount);
    ASSERT_EQ(x.groups.size(), y.groups.size());
    for (std::size_t g = 0; g < x.groups.size(); ++g) {
      EXPECT_EQ(x.groups[g].materialIndex, y.groups[g].materialIndex) << "group " << g;
      EXPECT_EQ(x.groups[g].indexCount, y.groups[g].indexCount) << "group " << g;
      EXPECT_TRUE(SameBits(x.groups[g].indices, y.groups[g].indices)) << "group " << g;
    }
  }
}

}  // namespace kelta_test

#endif
