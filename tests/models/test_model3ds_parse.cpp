// Reading 3DS bytes into Model_3DS without OpenGL: the chunk walk, the frame
// conversion, normals, groups, texture coordinates, and damaged files.
#include "Model_3DS.h"

#include "KeltaTest.h"
#include "Model3DSChecks.h"
#include "Test3DSWriter.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using kelta_test::ExpectDrawable;
using kelta_test::Find3DSChunk;
using kelta_test::PatchU16;
using kelta_test::PatchU32;
using kelta_test::Prefix;
using kelta_test::Test3DSModel;
using kelta_test::Test3DSObject;
using kelta_test::Write3DS;
using Bytes = std::vector<unsigned char>;

namespace {

// Two materials, a textured square, a triangle with its own coordinates, and
// a light.
Test3DSModel SampleModel() {
  // The materials give their colours in the two different forms, Red as bytes and Wall as floats,
  // and Wall alone has a map. Damage cases further down look chunks up by position in this model,
  // so changing the order of materials or objects moves their targets.
  Test3DSModel m;
  m.materials.push_back({"Red", {255, 0, 0}, {}, "", ""});
  m.materials.push_back({"Wall", {}, {0.5f, 0.25f, 1.0f}, "Wall.JPG", ""});
  m.objects.push_back(kelta_test::SceneQuad("Quad", -1, -1, 1, 1, "Red"));
  Test3DSObject tri;
  tri.name = "Tri";
  // Given raw in the file's frame, unlike the quad, whose corners are scene coordinates. The
  // file's (0, 3, 0) must come out as (0, 0, -3), so this object shows the axis swap and the sign
  // change.
  tri.vertices = {0, 0, 0, 2, 0, 0, 0, 3, 0};  // file frame: the scene's XZ plane
  tri.texCoords = {0, 0, 1, 0, 0, 1};
  tri.faces = {0, 1, 2};
  tri.groups.push_back({"Wall", {0}});
  m.objects.push_back(tri);
  Test3DSObject lamp;
  lamp.name = "Lamp";
  // Without a mesh the object still takes a place in the list, so the loaded model has three
  // objects and the last one has zero counts.
  lamp.mesh = false;
  m.objects.push_back(lamp);
  return m;
}

// Pairs the loader's return value with what it printed. The initial -1 is neither of the values
// the tests expect, 0 for a refused file and 1 for one that was read.
struct Loaded {
  int result = -1;
  std::string output;
};

// The default name reappears in the expected messages as "File x.3ds", so changing it here breaks
// those comparisons.
Loaded Read(Model_3DS& model, const Bytes& bytes, const char* name = "x.3ds") {
  Loaded l;
  l.output = kelta_test::CaptureStdout([&] { l.result = model.LoadFromBytes(bytes, name); });
  return l;
}

// Gives a braced list the type std::vector<float>, which Pointwise needs, and its parentheses keep
// the commas of the list from splitting the arguments of the EXPECT_THAT macro.
std::vector<float> Floats(const std::vector<float>& v) { return v; }

// Builds expected messages that contain offsets known only at run time. vsnprintf cuts the text to
// 511 characters plus the terminator, so a longer message would compare unequal rather than
// overrun the buffer.
std::string Format(const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

}  // namespace

// --- A sound file -------------------------------------------------------------

TEST(Model3DSParse, ReadsMaterialsObjectsAndGroupsInFileOrder) {
  Model_3DS m;
  // Set before reading because the map names are joined to the directory while the bytes are read.
  // LoadFromBytes leaves this value alone, although it is also handed a file name.
  m.directory = "models/liver/";
  const Loaded l = Read(m, Write3DS(SampleModel()));
  EXPECT_EQ(l.result, 1);
  EXPECT_EQ(l.output, "");
  ExpectDrawable(m);

  ASSERT_EQ(m.materialCount, 2);
  EXPECT_STREQ(m.materials[0].name, "Red");
  EXPECT_EQ(std::vector<int>(m.materials[0].color, m.materials[0].color + 4),
            (std::vector<int>{255, 0, 0, 255}));
  EXPECT_FALSE(m.materials[0].textured);  // its colour texture comes with CreateTextures
  EXPECT_TRUE(m.materials[0].maps.empty());
  EXPECT_STREQ(m.materials[1].name, "Wall");
  // Float colours are scaled by 255 and truncated, not rounded: 0.5 gives 127.5 and so 127, 0.25
  // gives 63.75 and so 63. The fourth value, 255, says that a colour was read.
  EXPECT_EQ(std::vector<int>(m.materials[1].color, m.materials[1].color + 4),
            (std::vector<int>{127, 63, 255, 255}));
  // A map name in the file is enough to set this; no image has been opened at this point.
  EXPECT_TRUE(m.materials[1].textured);
  EXPECT_THAT(m.materials[1].maps, ::testing::ElementsAre("models/liver/Wall.JPG"));

  ASSERT_EQ(m.objectCount, 3);
  const Model_3DS::MeshObject& quad = m.objects[0];
  EXPECT_STREQ(quad.name, "Quad");
  EXPECT_EQ(quad.vertexCount, 4);
  EXPECT_THAT(quad.vertices, ::testing::Pointwise(::testing::FloatEq(),
                                                  Floats({-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0})));
  EXPECT_TRUE(quad.textured);
  EXPECT_EQ(quad.texCoordCount, 4);
  EXPECT_THAT(quad.texCoords, ::testing::ElementsAre(0, 0, 1, 0, 1, 1, 0, 1));
  EXPECT_THAT(quad.indices, ::testing::ElementsAre(0, 1, 2, 0, 2, 3));
  EXPECT_EQ(quad.indexCount, 6);
  ASSERT_EQ(quad.groupCount, 1);
  EXPECT_EQ(quad.groups[0].materialIndex, 0);
  // The file's group lists face numbers 0 and 1; the loaded group holds the vertex numbers of
  // those faces, three per face, ready to be drawn as triangles.
  EXPECT_THAT(quad.groups[0].indices, ::testing::ElementsAre(0, 1, 2, 0, 2, 3));

  // The file's (x, y, z) is the scene's (x, z, -y).
  const Model_3DS::MeshObject& tri = m.objects[1];
  EXPECT_STREQ(tri.name, "Tri");
  EXPECT_THAT(tri.vertices, ::testing::Pointwise(::testing::FloatEq(),
                                                 Floats({0, 0, 0, 2, 0, 0, 0, 0, -3})));
  // In the scene the edges from vertex 0 are (2,0,0) and (0,0,-3); their cross product is (0,6,0),
  // which becomes +Y at unit length. With the axes swapped but no sign change the normal would
  // point down.
  EXPECT_THAT(tri.normals, ::testing::Pointwise(::testing::FloatEq(),
                                                Floats({0, 1, 0, 0, 1, 0, 0, 1, 0})));
  ASSERT_EQ(tri.groupCount, 1);
  EXPECT_EQ(tri.groups[0].materialIndex, 1);
  EXPECT_THAT(tri.groups[0].indices, ::testing::ElementsAre(0, 1, 2));

  // A light is an empty record.
  const Model_3DS::MeshObject& lamp = m.objects[2];
  EXPECT_STREQ(lamp.name, "Lamp");
  EXPECT_EQ(lamp.vertexCount, 0);
  EXPECT_EQ(lamp.indexCount, 0);
  EXPECT_EQ(lamp.groupCount, 0);
  EXPECT_FALSE(lamp.textured);
}

TEST(Model3DSParse, NormalsAreSumsOfUnnormalisedFaceNormalsMadeUnit) {
  // Vertex 0 is shared by a large face in the XZ plane (scene normal +Y)
  // and a small one in the XY plane (normal +Z); vertex 5 is in no face.
  Test3DSModel model;
  Test3DSObject o;
  o.name = "Fan";
  // Scene positions: 0 (0,0,0); 1 (4,0,0); 2 (0,0,-4); 3 (1,0,0) ... file (x, -z, y).
  o.vertices = {0, 0, 0, 4, 0, 0, 0, 4, 0, 1, 0, 0, 0, 0, 1, 9, 9, 9};
  o.faces = {0, 1, 2, 0, 3, 4};
  // An empty material name on a model that has no materials, so the lookup cannot succeed; the
  // last check of this test depends on that.
  o.groups.push_back({"", {0, 1}});
  model.objects.push_back(o);
  Model_3DS m;
  ASSERT_EQ(Read(m, Write3DS(model)).result, 1);
  const Model_3DS::FloatArray& n = m.objects[0].normals;
  // Face 0: (4,0,0) x (0,0,-4) = (0,16,0); face 1: (1,0,0) x (0,1,0) = (0,0,1).
  const float len = std::sqrt(16.0f * 16.0f + 1.0f);
  EXPECT_FLOAT_EQ(n[0], 0);
  // Vertex 0 sums to (0,16,1), whose length is the root of 257, about 16.03, giving roughly (0,
  // 0.998, 0.062). Had the face normals been made unit before summing, both components would be
  // about 0.707.
  EXPECT_FLOAT_EQ(n[1], 16 / len);
  EXPECT_FLOAT_EQ(n[2], 1 / len);
  EXPECT_GT(n[1], 0.99f);  // leans to the large face
  // Vertices 1 and 3 belong to one face each, so they take the plain normal of that face, +Y and
  // +Z.
  EXPECT_THAT(std::vector<float>(n.begin() + 3, n.begin() + 6), ::testing::ElementsAre(0, 1, 0));
  EXPECT_THAT(std::vector<float>(n.begin() + 9, n.begin() + 12), ::testing::ElementsAre(0, 0, 1));
  // A vertex in no face has a zero sum, which must stay zero instead of being divided by its
  // length and turning into NaN. Running to n.end() also checks that there are exactly 18 floats
  // for the six vertices.
  EXPECT_THAT(std::vector<float>(n.begin() + 15, n.end()), ::testing::ElementsAre(0, 0, 0));
  // The group names no material of the file (there are none).
  EXPECT_EQ(m.objects[0].groups[0].materialIndex, m.materialCount);
}

TEST(Model3DSParse, FacesAheadOfVerticesAreReadTheSame) {
  Test3DSModel usual = SampleModel();
  Test3DSModel swapped = SampleModel();
  // Normals need both positions and faces, and groups are checked against the vertex count, so
  // results must not depend on which of the two chunks comes first.
  for (Test3DSObject& o : swapped.objects) o.facesBeforeVertices = true;
  Model_3DS a, b;
  ASSERT_EQ(Read(a, Write3DS(usual)).result, 1);
  ASSERT_EQ(Read(b, Write3DS(swapped)).result, 1);
  ASSERT_EQ(a.objectCount, b.objectCount);
  for (int i = 0; i < a.objectCount; ++i) {
    // Exact comparison of floats is right here: both files hold the same numbers and the same
    // arithmetic is applied to them.
    EXPECT_EQ(a.objects[i].vertices, b.objects[i].vertices);
    EXPECT_EQ(a.objects[i].normals, b.objects[i].normals);
    EXPECT_EQ(a.objects[i].indices, b.objects[i].indices);
    // The counts must agree before the loop below uses one model's count to index the groups of
    // both.
    ASSERT_EQ(a.objects[i].groupCount, b.objects[i].groupCount);
    for (int g = 0; g < a.objects[i].groupCount; ++g)
      EXPECT_EQ(a.objects[i].groups[g].indices, b.objects[i].groups[g].indices);
  }
}

TEST(Model3DSParse, ObjectsWithoutCoordinatesGetPlanarOnes) {
  Test3DSModel model;
  model.objects.push_back(kelta_test::SceneQuad("None", 2, 3, 4, 5, ""));
  model.objects.back().texCoords.clear();
  model.objects.push_back(kelta_test::SceneQuad("Empty", 2, 3, 4, 5, ""));
  model.objects.back().texCoords.clear();
  // Tells an empty coordinate chunk from an absent one. Both objects get generated coordinates,
  // but the presence of the chunk alone decides the textured flag checked at the end.
  model.objects.back().writeTexCoords = true;  // an empty 0x4140 chunk
  Model_3DS m;
  ASSERT_EQ(Read(m, Write3DS(model)).result, 1);
  for (const Model_3DS::MeshObject& o : m.objects) {
    EXPECT_EQ(o.texCoordCount, 4) << o.name;
    // The generated pair is the vertex's scene x and y, unscaled: the corner at (2,3) gets (2,3),
    // so values may lie outside 0 to 1.
    EXPECT_THAT(o.texCoords, ::testing::ElementsAre(2, 3, 4, 3, 4, 5, 2, 5)) << o.name;
  }
  EXPECT_FALSE(m.objects[0].textured);  // so they are not drawn
  EXPECT_TRUE(m.objects[1].textured);
}

TEST(Model3DSParse, DiffuseColours) {
  // When both colour lists are filled, the float chunk follows the byte chunk and replaces its
  // values. An expected alpha of 0 means that no colour was read.
  struct Case {
    const char* name;
    std::vector<unsigned char> color24;
    std::vector<float> colorF;
    // Out-of-range floats keep the low byte of the truncated product: 2.0 gives 510, and 510 - 256
    // is 254; -0.5 gives -127, and 256 - 127 is 129; 1.004 gives 256 and so 0. NaN, infinity and
    // 1e20 have no int value and must become 0 while still counting as a colour.
    std::vector<int> expected;
  } cases[] = {
      {"bytes", {10, 20, 30}, {}, {10, 20, 30, 255}},
      {"floats truncated", {}, {0.5f, 0.25f, 1.0f}, {127, 63, 255, 255}},
      {"the later chunk wins", {10, 20, 30}, {0.0f, 1.0f, 0.1f}, {0, 255, 25, 255}},
      {"low 8 bits of the integer", {}, {2.0f, -0.5f, 1.004f}, {254, 129, 0, 255}},
      {"no integer for it", {}, {NAN, INFINITY, 1e20f}, {0, 0, 0, 255}},
      {"no colour", {}, {}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Test3DSModel model;
    model.materials.push_back({"M", c.color24, c.colorF, "", ""});
    Model_3DS m;
    ASSERT_EQ(Read(m, Write3DS(model)).result, 1) << c.name;
    EXPECT_EQ(std::vector<int>(m.materials[0].color, m.materials[0].color + 4), c.expected) << c.name;
  }
}

TEST(Model3DSParse, NamesKeepAtMost79CharactersAndGroupsMatchThemExactly) {
  const std::string name79(79, 'a');
  const std::string name100(100, 'b');
  Test3DSModel model;
  model.materials.push_back({"wall", {1, 2, 3}, {}, "", ""});
  model.materials.push_back({name79, {4, 5, 6}, {}, "", ""});
  // The main map name is empty and the second one is filled, so the single entry expected in maps
  // must come from the second.
  model.materials.push_back({name100, {7, 8, 9}, {}, "", "shine.tga"});
  model.objects.push_back(kelta_test::SceneQuad("Quad", 0, 0, 1, 1, name79));
  // No material is called "WALL", so this group must get index 3, the material count, rather than
  // index 0 of "wall".
  model.objects[0].groups.push_back({"WALL", {1}});  // case matters
  model.objects[0].groups.push_back({"wall", {1}});
  Model_3DS m;
  const Loaded l = Read(m, Write3DS(model));
  EXPECT_EQ(l.result, 1);
  EXPECT_EQ(l.output, "");
  EXPECT_EQ(std::string(m.materials[1].name), name79);
  // The name is cut at 79 characters and the rest dropped without a message, as the empty output
  // above confirms.
  EXPECT_EQ(std::string(m.materials[2].name), name100.substr(0, 79));
  EXPECT_THAT(m.materials[2].maps, ::testing::ElementsAre("shine.tga"));  // from the 0xA030 chunk
  ASSERT_EQ(m.objects[0].groupCount, 3);
  EXPECT_EQ(m.objects[0].groups[0].materialIndex, 1);
  EXPECT_EQ(m.objects[0].groups[1].materialIndex, 3);
  EXPECT_EQ(m.objects[0].groups[2].materialIndex, 0);
}

// --- Damaged files ----------------------------------------------------------------

struct DamageCase {
  std::string name;
  Bytes bytes;
  // 0 when the start of the data is refused, 1 when reading began and was then stopped or limited
  // by damage.
  int result;
  std::string message;
  std::function<void(const Model_3DS&)> kept;  // what was read before the damage
};

// Makes each case from one sound file by cutting it or overwriting a number. A chunk starts with a
// 2-byte id and a 4-byte length that includes this 6-byte header, so a length is patched at offset
// + 2 and a leading count at offset + 6. In a group chunk the count follows the name, hence + 6 +
// 4 for "Red" with its terminator.
std::vector<DamageCase> DamageCases() {
  const Bytes good = Write3DS(SampleModel());
  // Find3DSChunk counts matches from 0, so this is the second material, Wall.
  const std::size_t material1 = Find3DSChunk(good, 0xAFFF, 1);
  const std::size_t quad = Find3DSChunk(good, 0x4000, 0);
  const std::size_t quadVertices = Find3DSChunk(good, 0x4110, 0);
  const std::size_t quadFaces = Find3DSChunk(good, 0x4120, 0);
  const std::size_t quadGroup = Find3DSChunk(good, 0x4130, 0);
  const std::size_t triVertices = Find3DSChunk(good, 0x4110, 1);
  const std::size_t triTex = Find3DSChunk(good, 0x4140, 1);
  // Red's colour is stored as bytes, so the first float colour in the file is Wall's.
  const std::size_t floatColor = Find3DSChunk(good, 0x0010, 0);
  const std::size_t edit = Find3DSChunk(good, 0x3D3D, 0);
  const std::string damaged = "3DS Loader: File x.3ds is damaged: ";
  auto noObjects = [](const Model_3DS& m) { EXPECT_EQ(m.objectCount, 0); };

  // Edit chunk grown by 3 bytes of trailing garbage, main chunk with it.
  Bytes trailing = good;
  trailing.insert(trailing.end(), {1, 2, 3});
  // Both lengths are taken from the size after the insertion. The outer one must grow too, or the
  // garbage would lie beyond the main chunk and a different error would be reported.
  trailing = PatchU32(trailing, 2, static_cast<std::uint32_t>(trailing.size()));
  // Subtracting the offset gives the right length because the editor chunk runs to the end of the
  // file.
  trailing = PatchU32(trailing, edit + 2, static_cast<std::uint32_t>(trailing.size() - edit));

  return {
      {"no bytes", {}, 0, "3DS Loader: File x.3ds is too short for a 3DS file: 6 bytes expected, 0 found.\n",
       noObjects},
      {"shorter than a header", Prefix(good, 5), 0,
       "3DS Loader: File x.3ds is too short for a 3DS file: 6 bytes expected, 5 found.\n", noObjects},
      {"not a 3DS main chunk", PatchU16(good, 0, 0x3D3D), 0,
       "3DS Loader: File x.3ds is not a 3DS file: chunk 0x4D4D expected at its start, 0x3D3D found.\n",
       noObjects},
      {"main chunk shorter than its header", PatchU32(good, 2, 5), 1,
       damaged + "chunk 0x4D4D at byte 0: a length of at least 6 expected, 5 found.\n", noObjects},
      {"cut inside the second object's vertices", Prefix(good, triVertices + 20), 1,
       Format("%schunk 0x4D4D at byte 0: %zu bytes expected, %zu found before the end of the file.\n",
              damaged.c_str(), good.size(), triVertices + 20),
       [](const Model_3DS& m) {
         ASSERT_EQ(m.objectCount, 2);
         EXPECT_EQ(m.objects[0].vertexCount, 4);  // the first object whole
         EXPECT_EQ(m.objects[0].groups[0].indexCount, 6);
         EXPECT_EQ(m.objects[1].vertexCount, 1);  // (20 - 6 - 2) / 12 whole vertices
         // The cut comes before this object's face chunk, so it has a vertex but no triangles.
         EXPECT_EQ(m.objects[1].indexCount, 0);
         // Materials precede the objects in the file and so survive the cut whole.
         EXPECT_STREQ(m.materials[1].name, "Wall");
       }},
      {"material chunk of length 0", PatchU32(good, material1 + 2, 0), 1,
       Format("%schunk 0xAFFF at byte %zu: a length of at least 6 expected, 0 found.\n", damaged.c_str(),
              material1),
       [](const Model_3DS& m) {
         // A length of 0 gives no position for the next chunk, so the walk cannot go on. The
         // objects come after this material and are lost with it.
         EXPECT_EQ(m.materialCount, 1);  // the walk of the editor chunk ends there
         EXPECT_EQ(m.objectCount, 0);
       }},
      {"object running past the editor chunk", PatchU32(good, quad + 2, 1000000), 1,
       Format("%schunk 0x4000 at byte %zu: 1000000 bytes expected, %zu found before the end of chunk "
              "0x3D3D.\n",
              damaged.c_str(), quad, good.size() - quad),
       [](const Model_3DS& m) {
         ASSERT_EQ(m.objectCount, 1);  // read up to the editor's end; the rest lies inside it
         EXPECT_EQ(m.objects[0].vertexCount, 4);
         EXPECT_EQ(m.objects[0].groups[0].indexCount, 6);
       }},
      {"more vertices announced than held", PatchU16(good, quadVertices + 6, 1000), 1,
       Format("%schunk 0x4110 at byte %zu: 12002 bytes for 1000 vertices expected, 50 found.\n",
              damaged.c_str(), quadVertices),
       [](const Model_3DS& m) {
         // The chunk holds 50 bytes, 2 for the count and 12 for each of 4 vertices, so the count
         // is limited to 4. The chunk's own length is unharmed, which lets the walk reach the
         // second object.
         EXPECT_EQ(m.objects[0].vertexCount, 4);
         EXPECT_EQ(m.objects[1].vertexCount, 3);
       }},
      {"more faces announced than held", PatchU16(good, quadFaces + 6, 9), 1,
       Format("%schunk 0x4120 at byte %zu: 74 bytes for 9 faces expected, %zu found.\n", damaged.c_str(),
              quadFaces, Find3DSChunk(good, 0x4000, 1) - quadFaces - 6) +
           "3DS Loader: File x.3ds: object \"Quad\": 2 triangles left out of its material groups: "
           "vertex numbers below 4 and face numbers below 4 expected.\n",
       [](const Model_3DS& m) {
         // 2 faces and the group chunk's bytes hold 4 face records; no groups
         // follow, so the faces are the group of faces no material lists,
         // without the two made of the group chunk's bytes.
         EXPECT_EQ(m.objects[0].indexCount, 12);
         // A face record takes 8 bytes and the group chunk 16, hence two extra faces. Read as
         // 16-bit numbers, the first begins with the chunk id 0x4130 and the second with 100, the
         // letter d and its terminator; both are far above the 4 vertices, so neither gets into
         // the group.
         ASSERT_EQ(m.objects[0].groupCount, 1);
         EXPECT_EQ(m.objects[0].groups[0].materialIndex, m.materialCount);
         EXPECT_EQ(m.objects[0].groups[0].indexCount, 6);
         // The triangle keeps its own group, as the false count does not reach past the first
         // object's face chunk.
         EXPECT_EQ(m.objects[1].groupCount, 1);
       }},
      {"more texture coordinates announced than held", PatchU16(good, triTex + 6, 7), 1,
       Format("%schunk 0x4140 at byte %zu: 58 bytes for 7 texture coordinates expected, 26 found.\n",
              damaged.c_str(), triTex),
       [](const Model_3DS& m) { EXPECT_EQ(m.objects[1].texCoordCount, 3); }},
      {"more group faces announced than held", PatchU16(good, quadGroup + 6 + 4, 3), 1,
       Format("%schunk 0x4130 at byte %zu: 12 bytes for 3 face numbers expected, 10 found.\n",
              damaged.c_str(), quadGroup),
       [](const Model_3DS& m) { EXPECT_EQ(m.objects[0].groups[0].indexCount, 6); }},
      {"float colour of 8 bytes", PatchU32(good, floatColor + 2, 14), 1,
       Format("%schunk 0x0010 at byte %zu: 12 bytes of colour expected, 8 found.\n", damaged.c_str(),
              floatColor),
       [](const Model_3DS& m) {
         // Reading all three floats would take 4 bytes beyond the shortened chunk, so the colour
         // is dropped as a whole and its alpha stays 0.
         EXPECT_EQ(m.materials[1].color[3], 0);  // no colour read
         EXPECT_TRUE(m.materials[1].textured);   // the map after it is still read
       }},
      {"a header of 3 bytes at the end of a chunk", trailing, 1,
       Format("%schunk header at byte %zu: 6 bytes expected, 3 found before the end of chunk 0x3D3D.\n",
              damaged.c_str(), good.size()),
       [](const Model_3DS& m) { EXPECT_EQ(m.objectCount, 3); }},
      {"only the first damage is told", PatchU32(PatchU16(good, triVertices + 6, 1000), quad + 2, 0), 1,
       Format("%schunk 0x4000 at byte %zu: a length of at least 6 expected, 0 found.\n", damaged.c_str(),
              quad),
       [](const Model_3DS& m) { EXPECT_EQ(m.objectCount, 0); }},
  };
}

TEST(Model3DSParse, DamagedFilesAreReadAsFarAsTheyAreSound) {
  for (const DamageCase& c : DamageCases()) {
    SCOPED_TRACE(c.name);
    Model_3DS m;
    // Uses the default name, which the expected messages contain.
    const Loaded l = Read(m, c.bytes);
    EXPECT_EQ(l.result, c.result);
    EXPECT_EQ(l.output, c.message);
    ExpectDrawable(m);
    // Run last because these checks index into objects and groups. A failed ASSERT inside one
    // leaves only that lambda, so the loop goes on to the next case.
    c.kept(m);
  }
}

TEST(Model3DSParse, TrianglesOutsideTheirObjectAreLeftOutOfTheGroups) {
  Test3DSModel model;
  Test3DSObject o = kelta_test::SceneQuad("Quad", 0, 0, 1, 1, "");
  o.faces.insert(o.faces.end(), {0, 1, 4, 1, 2, 3});  // face 2 names vertex 4 of 4
  // Listings are counted, not distinct faces: the first group loses 2 and 7, the second 2 and
  // 65535. That makes the 4 in the message, although face 2 is the same face both times.
  o.groups = {{"", {0, 2, 7, 1}}, {"", {2, 3, 65535}}};  // faces 7 and 65535 do not exist
  model.objects.push_back(o);
  // A second object without bad numbers shows that the message is given for the damaged object
  // alone.
  model.objects.push_back(kelta_test::SceneQuad("Sound", 0, 0, 1, 1, ""));
  Model_3DS m;
  const Loaded l = Read(m, Write3DS(model));
  EXPECT_EQ(l.result, 1);
  EXPECT_EQ(l.output,
            "3DS Loader: File x.3ds: object \"Quad\": 4 triangles left out of its material groups: "
            "vertex numbers below 4 and face numbers below 4 expected.\n");
  ExpectDrawable(m);
  const Model_3DS::MeshObject& q = m.objects[0];
  // The object's own index list keeps the face that names vertex 4, so it may hold numbers outside
  // the vertex array. Drawing has to go through the groups, where such faces are left out.
  EXPECT_THAT(q.indices, ::testing::ElementsAre(0, 1, 2, 0, 2, 3, 0, 1, 4, 1, 2, 3));  // as in the file
  EXPECT_THAT(q.groups[0].indices, ::testing::ElementsAre(0, 1, 2, 0, 2, 3));
  EXPECT_THAT(q.groups[1].indices, ::testing::ElementsAre(1, 2, 3));
  // The face with the missing vertex adds to no normal: all four stay +Z.
  EXPECT_THAT(q.normals, ::testing::Pointwise(::testing::FloatEq(),
                                              Floats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1})));
}

// Faces that no material group lists become one more group, after the
// file's own, with no material (materialIndex == materialCount).
TEST(Model3DSParse, FacesNoGroupListsAreOneMoreGroup) {
  using Groups = std::vector<kelta_test::Test3DSGroup>;
  using Indices = std::vector<unsigned short>;
  // In the case with {2, 0, 2}, the faces are 0 (0,1,2), 1 (0,2,3), 2 (1,2,3) and 3 (3,2,1). The
  // file's group keeps its order and its repeat, and the added group takes faces 1 and 3 in file
  // order.
  struct Case {
    const char* name;
    // Vertex numbers, three per face; these faces are numbered from 2 on, since the square
    // supplies faces 0 and 1.
    std::vector<std::uint16_t> extraFaces;  // after the square's two
    Groups groups;
    std::vector<Indices> expected;  // every group's indices, the added one last
    std::string output;
  } cases[] = {
      {"every face in a group: no group added", {}, {{"Red", {1}}, {"Red", {0}}},
       {{0, 2, 3}, {0, 1, 2}}, ""},
      {"no face-material chunk at all", {1, 2, 3}, {}, {{0, 1, 2, 0, 2, 3, 1, 2, 3}}, ""},
      {"faces outside every group, one listed twice", {1, 2, 3, 3, 2, 1}, {{"Red", {2, 0, 2}}},
       {{1, 2, 3, 0, 1, 2, 1, 2, 3}, {0, 2, 3, 3, 2, 1}}, ""},
      {"a group of a material the file lacks still lists its faces", {}, {{"nowhere", {0}}},
       {{0, 1, 2}, {0, 2, 3}}, ""},
      {"an unlisted face naming a missing vertex is left out", {0, 1, 9}, {{"Red", {1}}},
       {{0, 2, 3}, {0, 1, 2}},
       "3DS Loader: File x.3ds: object \"Quad\": 1 triangles left out of its material groups: "
       "vertex numbers below 4 and face numbers below 3 expected.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Test3DSModel model;
    model.materials.push_back({"Red", {255, 0, 0}, {}, "", ""});
    Test3DSObject quad = kelta_test::SceneQuad("Quad", 0, 0, 1, 1, "");
    quad.faces.insert(quad.faces.end(), c.extraFaces.begin(), c.extraFaces.end());
    // Assignment discards the group SceneQuad made, so a case with an empty list really has no
    // face-material chunk.
    quad.groups = c.groups;
    model.objects.push_back(quad);
    Model_3DS m;
    const Loaded l = Read(m, Write3DS(model));
    EXPECT_EQ(l.result, 1);
    EXPECT_EQ(l.output, c.output);
    ExpectDrawable(m);
    const Model_3DS::MeshObject& o = m.objects[0];
    // Stops here on a wrong count, as the loop below indexes the loaded groups by the length of
    // the expected list.
    ASSERT_EQ(o.groupCount, static_cast<int>(c.expected.size()));
    for (std::size_t g = 0; g < c.expected.size(); ++g) {
      EXPECT_THAT(o.groups[g].indices, ::testing::ElementsAreArray(c.expected[g])) << "group " << g;
      // Indices from the file's own group count upwards belong to the added group, which must
      // carry the index one past the last material.
      if (g >= c.groups.size()) {
        EXPECT_EQ(o.groups[g].materialIndex, m.materialCount) << "the added group";
      }
    }
  }
}

TEST(Model3DSParse, FewerCoordinatesThanVerticesArePaddedForDrawing) {
  Test3DSModel model;
  model.objects.push_back(kelta_test::SceneQuad("Quad", 0, 0, 1, 1, ""));
  // One pair of coordinates for four vertices.
  model.objects[0].texCoords = {0.5f, 0.25f};
  Model_3DS m;
  const Loaded l = Read(m, Write3DS(model));
  EXPECT_EQ(l.output,
            "3DS Loader: File x.3ds: object \"Quad\" has 1 texture coordinates for 4 vertices; the others "
            "get (0, 0).\n");
  EXPECT_THAT(m.objects[0].texCoords, ::testing::ElementsAre(0.5f, 0.25f, 0, 0, 0, 0, 0, 0));
  // The count is raised along with the padding, so an index valid for the vertices is also valid
  // for the coordinates.
  EXPECT_EQ(m.objects[0].texCoordCount, 4);
}

// Every cut of a sound file, and every chunk length and count replaced by a
// value near or far from the truth, reads without reading outside the data
// (checked by AddressSanitizer) and leaves a drawable model.
TEST(Model3DSParse, CutsAndPatchedLengthsOfASoundFileStayInBounds) {
  const Bytes good = Write3DS(SampleModel());
  // Starts with no bytes at all and ends one byte short of the whole file.
  for (std::size_t n = 0; n < good.size(); ++n) {
    Model_3DS m;
    Read(m, Prefix(good, n));
    ExpectDrawable(m);
    // A fatal failure inside a helper returns only from that helper, so it is checked here to stop
    // the loop and name the cut that caused it.
    if (HasFatalFailure()) FAIL() << "cut at " << n;
  }
  // Values around the 6-byte header length test the smallest chunks; the two largest test sums of
  // offset and length that could overflow or turn negative.
  const std::uint32_t values[] = {0, 1, 5, 6, 7, 8, 13, 0x7FFFFFFF, 0xFFFFFFFF};
  // Moves one byte at a time, so the patch also lands on ids, names, counts and coordinates and
  // across their borders. Writing at + 4 <= size avoids the unsigned wrap that size - 4 would give
  // for tiny data.
  for (std::size_t at = 0; at + 4 <= good.size(); ++at) {
    for (std::uint32_t v : values) {
      Model_3DS m;
      Read(m, PatchU32(good, at, v));
      ExpectDrawable(m);
      if (HasFatalFailure()) FAIL() << "value " << v << " at " << at;
    }
  }
}

// The directory part of the name, where texture images are looked for, is
// taken before the file is opened; quotes around the name are cut in place.
TEST(Model3DSParse, DirectoryComesFromTheNameAndMissingFilesAreRefused) {
  // The directory keeps its final separator and ends at the last slash or backslash, whichever
  // comes later. The names are relative or made up, and the test needs them not to exist where it
  // runs.
  struct Case {
    const char* name;
    const char* opened;
    const char* directory;
  } cases[] = {
      {"models/liver/veins.3ds", "models/liver/veins.3ds", "models/liver/"},
      {"veins.3ds", "veins.3ds", ""},
      {"C:\\models\\liver/veins.3ds", "C:\\models\\liver/veins.3ds", "C:\\models\\liver/"},
      {"\"models/a b.3ds\"", "models/a b.3ds", "models/"},
      {"\"\"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Load takes a writable char array and changes it, so the literal is copied first; the + 1
    // brings the terminator along.
    std::vector<char> name(c.name, c.name + std::strlen(c.name) + 1);
    Model_3DS m;
    int result = -1;
    const std::string out = kelta_test::CaptureStdout([&] { result = m.Load(name.data()); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, std::string("3DS Loader: File ") + c.opened + " not found !\n");
    // For a quoted name the caller's own buffer must now hold the name without quotes; two quotes
    // with nothing between them leave an empty string.
    EXPECT_STREQ(name.data(), c.opened);
    // Filled in even though the load failed, which shows that it is set before the attempt to open
    // the file.
    EXPECT_EQ(m.directory, c.directory);
    EXPECT_EQ(m.objectCount, 0);
  }
}
