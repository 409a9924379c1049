// The toolkit's reader of plain OBJ meshes: vertices with or without
// colours and triangles in their forms, negative vertex numbers; what it
// leaves to the general importer.
#include "internal/ObjReading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Hands the reader a pointer and a length, so the empty text of the last refusal case arrives as a
// length of 0.
bool Read(const std::string& text, kelta::TriangleSoup* soup) {
  return kelta::ReadPlainObj(text.data(), text.size(), soup);
}

// Four vertices and no face. It ends in a line break so that a case can append its face lines
// directly; on its own it serves as the case without a triangle.
const char* const kSquare = "# a square\no square\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n";

}  // namespace

// The three spellings of the same two faces must give one identical soup. A negative number counts
// from the last vertex read so far: with four vertices, -4 is index 0 and -1 is index 3, so "f -4
// -2 -1" means 0, 2, 3.
TEST(ObjReading, ReadsVerticesAndTrianglesInTheirForms) {
  struct Case {
    const char* what;
    std::string faces;
  } cases[] = {
      {"vertex numbers", "f 1 2 3\nf 1 3 4\n"},
      {"with texture coordinates' numbers", "vt 0 0\nvt 1 1\nf 1/1 2/2 3/2\r\nf 1/1 3/2 4/1\n"},
      {"counted back from the last vertex", "g back\ns 1\nf -4 -3 -2\nf -4\t-2 -1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kelta::TriangleSoup soup;
    ASSERT_TRUE(Read(kSquare + c.faces, &soup));
    EXPECT_EQ(soup.positions, (std::vector<float>{-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0}));
    // The file counts vertices from 1 and the soup from 0: "f 1 3 4" becomes 0, 2, 3.
    EXPECT_EQ(soup.triangles, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_TRUE(soup.colours.empty());
    EXPECT_TRUE(soup.normals.empty());
  }
  kelta::TriangleSoup soup;
  // Six numbers on a vertex line are a position and a colour. Colours become bytes with an alpha
  // of 255 added: 0.5 gives 127.5, rounded to 128, and 2 is held at 255.
  ASSERT_TRUE(Read("v 0 0 0 1 0 0\nv 1 0 0 0 0.5 0\nv 0 1 0 0 0 2\nf 1 2 3\n", &soup));
  EXPECT_EQ(soup.colours, (std::vector<unsigned char>{255, 0, 0, 255, 0, 128, 0, 255, 0, 0, 255, 255}));
}

TEST(ObjReading, LeavesEveryOtherFileToTheImporter) {
  const std::string square = kSquare;
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"materials", "mtllib a.mtl\nusemtl paint\n" + square + "f 1 2 3\n"},
      {"normals", square + "vn 0 0 1\nf 1//1 2//1 3//1\n"},
      {"a quad", square + "f 1 2 3 4\n"},
      {"a line", square + "f 1 2 3\nl 1 2\n"},
      {"a point", square + "f 1 2 3\np 4\n"},
      {"a vertex of four numbers", "v 0 0 0 1\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
      {"a vertex number beyond the vertices", square + "f 1 2 5\n"},
      {"vertex number 0", square + "f 0 1 2\n"},
      {"colours on some vertices only", "v 0 0 0 1 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
      {"not a number", "v 0 0 zero\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
      {"no triangle", square},
      {"nothing", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kelta::TriangleSoup soup;
    // A false result is all that is asked for here; what the soup holds after it is left open.
    EXPECT_FALSE(Read(c.text, &soup));
  }
}
