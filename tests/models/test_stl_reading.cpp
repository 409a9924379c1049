// The toolkit's binary STL reader: records into a soup of one vertex per
// corner, facet normals and attributes skipped; files of another size and
// Materialise's colour STL (left to the general importer) are not taken.
#include "internal/MeshThreads.h"
#include "internal/StlReading.h"

#include "KeltaTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

void Put(Bytes* b, const void* p, std::size_t n) {
  const auto* c = static_cast<const unsigned char*>(p);
  b->insert(b->end(), c, c + n);
}

// A binary STL of `count` triangles, triangle t's corners at (t, k, 0) for
// k = 0, 1, 2, its facet normal (9, 9, 9), its attribute 0xABCD.
Bytes Stl(std::uint32_t count, const std::string& header = "") {
  Bytes b(80, ' ');
  std::memcpy(b.data(), header.data(), std::min<std::size_t>(header.size(), 80));
  Put(&b, &count, 4);
  for (std::uint32_t t = 0; t < count; ++t) {
    const float normal[3] = {9, 9, 9};
    Put(&b, normal, 12);
    for (int k = 0; k < 3; ++k) {
      const float p[3] = {static_cast<float>(t), static_cast<float>(k), 0};
      Put(&b, p, 12);
    }
    const std::uint16_t attribute = 0xABCD;
    Put(&b, &attribute, 2);
  }
  return b;
}

}  // namespace

TEST(StlReading, ReadsTheCornersOfEveryRecord) {
  const Bytes file = Stl(3);
  ASSERT_TRUE(kelta::IsPlainBinaryStl(file.data(), file.size(), file.size()));
  kelta::TriangleSoup soup;
  std::string why;
  ASSERT_TRUE(kelta::ReadBinaryStl(file.data(), file.size(), &soup, &why)) << why;
  ASSERT_EQ(soup.VertexCount(), 9u);
  EXPECT_TRUE(soup.normals.empty());
  EXPECT_EQ(soup.triangles, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  for (std::uint32_t v = 0; v < 9; ++v) {
    EXPECT_EQ(soup.positions[3 * v], static_cast<float>(v / 3)) << v;
    EXPECT_EQ(soup.positions[3 * v + 1], static_cast<float>(v % 3)) << v;
    EXPECT_EQ(soup.positions[3 * v + 2], 0.0f) << v;
  }
}

TEST(StlReading, TakesOnlyPlainBinaryFiles) {
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"one byte short", [] { Bytes b = Stl(2); b.pop_back(); return b; }()},
      {"one byte over", [] { Bytes b = Stl(2); b.push_back(0); return b; }()},
      {"a count beyond the file", [] { Bytes b = Stl(2); b[80] = 3; return b; }()},
      {"shorter than the header", Bytes(83, ' ')},
      {"Materialise's colour STL", Stl(2, "COLOR=\xff\x00\x00\xff")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(kelta::IsPlainBinaryStl(c.bytes.data(), c.bytes.size(), c.bytes.size()));
    kelta::TriangleSoup soup;
    std::string why;
    EXPECT_FALSE(kelta::ReadBinaryStl(c.bytes.data(), c.bytes.size(), &soup, &why));
    EXPECT_FALSE(why.empty());
  }
}

TEST(StlReading, ReadsAFileAPartAtATimeAsItsBytesWhole) {
  kelta_test::TempDir dir;
  // More records than one read takes, on one thread and on several, so
  // that the parts and the threads' ranges meet.
  const Bytes file = Stl(70001);
  const std::string path = dir.Write("big.stl", file);
  kelta::TriangleSoup whole;
  std::string why;
  ASSERT_TRUE(kelta::ReadBinaryStl(file.data(), file.size(), &whole, &why)) << why;
  EXPECT_EQ(whole.positions[9 * 70000], 70000.0f);
  for (unsigned threads : {1u, 3u, 8u}) {
    SCOPED_TRACE(threads);
    kelta::SetWeldingThreads(threads);
    kelta::TriangleSoup parts;
    ASSERT_TRUE(kelta::ReadBinaryStlFile(path.c_str(), &parts, &why)) << why;
    EXPECT_EQ(parts.positions, whole.positions);
    EXPECT_EQ(parts.triangles, whole.triangles);
  }
  kelta::SetWeldingThreads(0);

  struct Case {
    const char* what;
    std::string path;
    std::string reason;
  } cases[] = {
      {"missing", dir.File("missing.stl"), "cannot open: No such file or directory"},
      {"a directory", dir.File(""), "a directory, not a regular file"},
      {"one byte short", dir.Write("short.stl", Bytes(file.begin(), file.end() - 1)),
       "not a binary STL of 84 + 50 bytes per triangle"},
      {"shorter than the header", dir.Write("tiny.stl", Bytes(10, ' ')), "not a binary STL of 84 + 50 bytes per triangle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kelta::TriangleSoup soup;
    EXPECT_FALSE(kelta::ReadBinaryStlFile(c.path.c_str(), &soup, &why));
    EXPECT_EQ(why, c.reason);
  }
}
