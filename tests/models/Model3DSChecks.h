// Checks shared by the tests of the built-in 3DS reader.
#ifndef KELTA_MODEL3DS_CHECKS_H
#define KELTA_MODEL3DS_CHECKS_H

#include "Model_3DS.h"

#include <gtest/gtest.h>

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

}  // namespace kelta_test

#endif
