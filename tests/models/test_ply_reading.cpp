// The toolkit's binary PLY reader: vertices with their normals and colours
// (bytes or floats), triangles, either byte order, other scalar properties
// and elements skipped; the layouts it leaves to the general importer; the
// damaged files it refuses.
#include "internal/MeshThreads.h"
#include "internal/PlyReading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Selects what Tetrahedron() writes. The defaults give a little-endian file of positions and
// triangles alone.
struct Layout {
  bool bigEndian = false;
  std::string colourType;   // "" for none, "uchar" or "float"
  bool normals = false;
  bool extras = false;      // a float "quality" per vertex, a uchar "flags" per face, an element "camera" after the faces
  // Above 3 the corners start again from the first, which is enough to make a face that is no
  // triangle.
  int faceSize = 3;
};

// Leaves faceSize at 3; the case of quads sets that field itself.
Layout Make(bool bigEndian, const std::string& colourType = "", bool normals = false, bool extras = false) {
  Layout l;
  l.bigEndian = bigEndian;
  l.colourType = colourType;
  l.normals = normals;
  l.extras = extras;
  return l;
}

// A tetrahedron: vertex v at (v, 2v, 3v), normal (0, 0, v), colour (10v, 20v, 30v) (as floats: /255).
Bytes Tetrahedron(const Layout& l) {
  std::string h = "ply\nformat " + std::string(l.bigEndian ? "binary_big_endian" : "binary_little_endian") +
                  " 1.0\ncomment made in a test\nelement vertex 4\nproperty float x\n";
  // Placed between x and y, so a reader that took the three coordinates for neighbours would read
  // quality as y.
  if (l.extras) h += "property float quality\n";
  h += "property float y\nproperty float z\n";
  if (l.normals) h += "property float nx\nproperty float ny\nproperty float nz\n";
  if (!l.colourType.empty())
    for (const char* c : {"red", "green", "blue"}) h += "property " + l.colourType + " " + c + "\n";
  // With these types a face takes 1 + 3 * 4 = 13 bytes. The damage done in RefusesDamagedFiles
  // counts back from the end of the file by that size.
  h += "element face 4\nproperty list uchar int vertex_indices\n";
  // The flags byte follows the list and makes the face record 14 bytes long. The camera element
  // comes last, with records of 8 + 2 = 10 bytes.
  if (l.extras) h += "property uchar flags\nelement camera 2\nproperty double a\nproperty short b\n";
  h += "end_header\n";
  Bytes b(h.begin(), h.end());
  // Appends the value in the byte order of the machine and then reverses just the new bytes for a
  // big-endian file, so each call must pass a single scalar; two values in one call would also
  // change places. The result fits the header on a little-endian machine.
  auto put = [&b, &l](const void* p, std::size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    const std::size_t at = b.size();
    b.insert(b.end(), c, c + n);
    if (l.bigEndian) std::reverse(b.begin() + static_cast<long>(at), b.end());
  };
  auto putFloat = [&put](float f) { put(&f, 4); };
  // The values must follow the order of the property lines above, as a binary PLY carries no names
  // beside its data.
  for (int v = 0; v < 4; ++v) {
    putFloat(static_cast<float>(v));
    if (l.extras) putFloat(0.5f);
    putFloat(static_cast<float>(2 * v));
    putFloat(static_cast<float>(3 * v));
    if (l.normals) {
      putFloat(0);
      putFloat(0);
      putFloat(static_cast<float>(v));
    }
    for (int c = 1; c <= 3; ++c) {
      // At most 10 * 3 * 3 = 90, so the product fits a byte.
      const unsigned char byte = static_cast<unsigned char>(10 * c * v);
      if (l.colourType == "uchar") put(&byte, 1);
      // Divided by 255, so the reader's conversion back to bytes must give the same numbers as the
      // uchar layout: 90 / 255 returns as 90.
      if (l.colourType == "float") putFloat(byte / 255.0f);
    }
  }
  const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
  for (const auto& f : faces) {
    const unsigned char n = static_cast<unsigned char>(l.faceSize);
    put(&n, 1);
    for (int k = 0; k < l.faceSize; ++k) {
      // For a quad the fourth corner (k = 3) repeats the first.
      const std::int32_t index = f[k % 3];
      put(&index, 4);
    }
    if (l.extras) {
      const unsigned char flags = 7;
      put(&flags, 1);
    }
  }
  if (l.extras)
    for (int r = 0; r < 2; ++r) {
      const double a = 1;
      const std::int16_t s = 2;
      put(&a, 8);
      put(&s, 2);
    }
  return b;
}

}  // namespace

// The same tetrahedron is expected from each layout, so the checks below depend on the layout only
// for whether normals and colours are there.
TEST(PlyReading, ReadsVerticesTheirNormalsAndColoursAndTriangles) {
  struct Case {
    const char* what;
    Layout layout;
  } cases[] = {
      {"positions alone", Make(false)},
      {"big-endian", Make(true)},
      {"colours in bytes, normals", Make(false, "uchar", true)},
      {"colours in floats, big-endian", Make(true, "float")},
      {"other properties and elements", Make(false, "uchar", false, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes file = Tetrahedron(c.layout);
    kelta::TriangleSoup soup;
    std::string why;
    ASSERT_EQ(kelta::ReadBinaryPly(file.data(), file.size(), &soup, &why), kelta::PlyReading::Read) << why;
    ASSERT_EQ(soup.VertexCount(), 4u);
    EXPECT_EQ(soup.triangles, (std::vector<std::uint32_t>{0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}));
    EXPECT_EQ(soup.normals.size(), c.layout.normals ? 12u : 0u);
    // Four bytes per vertex although the file has three colour properties: the reader adds the
    // alpha, checked as 255 below.
    EXPECT_EQ(soup.colours.size(), c.layout.colourType.empty() ? 0u : 16u);
    for (int v = 0; v < 4; ++v) {
      SCOPED_TRACE(v);
      // Exact comparison is sound, as small whole numbers have exact floats.
      EXPECT_EQ(soup.positions[3 * v], v);
      EXPECT_EQ(soup.positions[3 * v + 1], 2 * v);
      EXPECT_EQ(soup.positions[3 * v + 2], 3 * v);
      if (c.layout.normals) {
        EXPECT_EQ(soup.normals[3 * v + 2], v);
      }
      if (!c.layout.colourType.empty()) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(soup.colours[4 * v + k], 10 * (k + 1) * v);
        EXPECT_EQ(soup.colours[4 * v + 3], 255);
      }
    }
  }
}

TEST(PlyReading, LeavesOtherLayoutsToTheImporter) {
  const Bytes tetrahedron = Tetrahedron({});
  const std::string text(tetrahedron.begin(), tetrahedron.end());
  // Replaces the first occurrence, which must exist: otherwise find() returns npos and replace()
  // throws. The header is text, so its length may change without harm to the data behind it.
  auto changed = [&text](const std::string& from, const std::string& to) {
    std::string s = text;
    s.replace(s.find(from), from.size(), to);
    return Bytes(s.begin(), s.end());
  };
  Layout quads;
  quads.faceSize = 4;
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"ASCII", changed("binary_little_endian", "ascii")},
      {"texture coordinates", changed("property float z\n", "property float u\n")},
      {"no z", changed("property float z\n", "property float w\n")},
      {"no face element", changed("element face 4", "element side 4")},
      {"quads", Tetrahedron(quads)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kelta::TriangleSoup soup;
    std::string why;
    // Other, not Refused: these files may be sound, and the importer can still read them.
    EXPECT_EQ(kelta::ReadBinaryPly(c.file.data(), c.file.size(), &soup, &why), kelta::PlyReading::Other);
  }
}

TEST(PlyReading, RefusesDamagedFiles) {
  Bytes cut = Tetrahedron({});
  // Takes three of the four bytes of the last vertex number. Records and elements are counted from
  // 0 in the reason, so the last of the four faces is record 3 of element 1.
  cut.resize(cut.size() - 3);
  Bytes far = Tetrahedron({});
  // The numbers are little-endian, so this is the low byte of the last one and turns 3 into 9.
  far[far.size() - 4] = 9;  // the last face's last vertex number: 9 of 4
  Bytes cutCamera = Tetrahedron(Make(false, "", false, true));
  cutCamera.resize(cutCamera.size() - 3);  // inside the last of the two camera records
  Bytes freeText = Tetrahedron({});
  {
    std::string s(freeText.begin(), freeText.end());
    s.replace(s.find("comment made in a test"), 22, "made by a test end_header");
    freeText.assign(s.begin(), s.end());
  }
  Bytes empty = Tetrahedron({});
  // The last face takes 13 bytes, so this is its count byte.
  empty[empty.size() - 13] = 0;  // the last face: no vertices
  Bytes huge = Tetrahedron({});
  {
    std::string s(huge.begin(), huge.end());
    // 4000000000 still fits 32 bits, but at 12 bytes each the vertices would need 48000000000
    // bytes. The refusal has to come from comparing the counts with the file's size.
    s.replace(s.find("element vertex 4"), 16, "element vertex 4000000000");
    huge.assign(s.begin(), s.end());
  }
  struct Case {
    const char* what;
    Bytes file;
    std::string reason;
  } cases[] = {
      {"cut inside the faces", cut, "the data ends inside record 3 of element 1"},
      {"vertex number beyond the vertices", far, "face 3 names vertex 9 of 4"},
      {"face of no vertices", empty, "face 3 has no vertices"},
      {"counts beyond the bytes", huge, "its header announces more records than its bytes hold"},
      {"cut inside a skipped element", cutCamera, "the data ends inside record 1 of element 2"},
      {"free text running into end_header", freeText, "line 3 of its header is malformed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kelta::TriangleSoup soup;
    std::string why;
    // The result and the reason are checked together: a damaged file must not pass as Other, which
    // would send it on to the importer.
    EXPECT_EQ(kelta::ReadBinaryPly(c.file.data(), c.file.size(), &soup, &why), kelta::PlyReading::Refused);
    EXPECT_EQ(why, c.reason);
  }
}

// A strip of `faces` triangles over faces + 2 vertices (vertex v at (v, v % 2, 0)),
// little-endian, each face a uchar count and three ints; face f's count
// and first vertex number may be set apart.
Bytes Strip(std::uint32_t faces, std::uint32_t oddFace = ~0u, unsigned char oddCount = 3, int oddVertex = 0) {
  // Face f uses vertices f, f + 1 and f + 2, hence two vertices more than faces. A vertex takes 12
  // bytes and a face of three corners 13, sizes the thread test relies on to find a face.
  const std::string h = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(faces + 2) +
                        "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                        std::to_string(faces) + "\nproperty list uchar int vertex_indices\nend_header\n";
  Bytes b(h.begin(), h.end());
  const auto put = [&b](const void* p, std::size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    b.insert(b.end(), c, c + n);
  };
  for (std::uint32_t v = 0; v < faces + 2; ++v) {
    const float xyz[3] = {static_cast<float>(v), static_cast<float>(v % 2), 0};
    put(xyz, sizeof xyz);
  }
  for (std::uint32_t f = 0; f < faces; ++f) {
    // The default oddFace is the largest 32-bit number, which f cannot reach as it stays below
    // `faces`; without the argument no face is set apart.
    const unsigned char count = f == oddFace ? oddCount : 3;
    put(&count, 1);
    // The fourth entry is written only for a count of 4. The array sets the limit: oddCount must
    // not exceed 4.
    int corners[4] = {static_cast<int>(f), static_cast<int>(f + 1), static_cast<int>(f + 2), static_cast<int>(f)};
    // Also applies when only the count was to differ: the quad's first corner becomes vertex 0,
    // which is valid, so its size is the one odd thing about it.
    if (f == oddFace) corners[0] = oddVertex;
    put(corners, 4 * std::size_t{count});
  }
  return b;
}

// Large files are read on several threads as on one: the same soup, and
// the refusal of the first damaged face whichever thread's range holds it.
TEST(PlyReading, ReadsLargeFilesOnAnyNumberOfThreadsAlike) {
  constexpr std::uint32_t kFaces = 90000;  // above the size read on one thread
  const Bytes good = Strip(kFaces), far = Strip(kFaces, 70000, 3, -5), quad = Strip(kFaces, 50000, 4);
  Bytes farTwice = far;
  {
    // Face 30000 names vertex 99999999 too: it is the one refused.
    const std::size_t header = std::string(good.begin(), good.end()).find("end_header\n") + 11;
    // Skips the header, 90002 vertices of 12 bytes, 30000 faces of 13 bytes and the count byte of
    // face 30000, landing on its first vertex number: 1080024 + 390000 + 1 bytes after the header.
    const std::size_t at = header + 12 * (kFaces + 2) + 13 * 30000 + 1;
    const int beyond = 99999999;
    // Copied bytewise, as the position need not be aligned for an int.
    std::memcpy(&farTwice[at], &beyond, 4);
  }
  // Keeps the good soup of each thread count, for the comparison at the end.
  std::vector<kelta::TriangleSoup> soups;
  for (unsigned threads : {1u, 3u, 8u}) {
    SCOPED_TRACE(threads);
    kelta::SetWeldingThreads(threads);
    std::string why;
    soups.emplace_back();
    ASSERT_EQ(kelta::ReadBinaryPly(good.data(), good.size(), &soups.back(), &why), kelta::PlyReading::Read) << why;
    kelta::TriangleSoup soup;
    EXPECT_EQ(kelta::ReadBinaryPly(far.data(), far.size(), &soup, &why), kelta::PlyReading::Refused);
    EXPECT_EQ(why, "face 70000 names vertex -5 of 90002");
    EXPECT_EQ(kelta::ReadBinaryPly(farTwice.data(), farTwice.size(), &soup, &why), kelta::PlyReading::Refused);
    EXPECT_EQ(why, "face 30000 names vertex 99999999 of 90002");
    // A quad deep in the data, met by whichever thread, still means Other and not a refusal.
    EXPECT_EQ(kelta::ReadBinaryPly(quad.data(), quad.size(), &soup, &why), kelta::PlyReading::Other);
  }
  // Without this the last count, 8, would stay in force for tests that run later in the same
  // process.
  kelta::SetWeldingThreads(0);
  ASSERT_EQ(soups[0].triangles.size(), 3u * kFaces);
  // The last face, 89999, has the corners 89999, 90000 and 90001.
  EXPECT_EQ(soups[0].triangles[3 * 89999 + 2], 90001u);
  EXPECT_EQ(soups[0].positions[3 * 90001], 90001.0f);
  // The soup read on one thread is the measure for the others; a range put in the wrong place
  // would show here.
  for (std::size_t k = 1; k < soups.size(); ++k) {
    EXPECT_EQ(soups[k].positions, soups[0].positions);
    EXPECT_EQ(soups[k].triangles, soups[0].triangles);
  }
}
