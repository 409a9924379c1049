// Model_3DS on files it did not write itself: files saved by lib3ds, and the
// real-world models in ../shared/models/3ds, whole, cut short and damaged.
#include "KeltaTest.h"
#include "Model3DSChecks.h"
#include "Model_3DS.h"
#include "Test3DSWriter.h"
#include "TextureReadback.h"

#include <gmock/gmock.h>

#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>

#include <GL/gl.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using kelta_test::ExpectDrawable;
using Bytes = std::vector<unsigned char>;

namespace {

int ReadQuietly(Model_3DS& m, const Bytes& bytes) {
  int result = -1;
  kelta_test::CaptureStdout([&] { result = m.LoadFromBytes(bytes, "model.3ds"); });
  return result;
}

int Load(Model_3DS& m, const std::string& path, std::string* output = nullptr) {
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  int result = -1;
  const std::string out = kelta_test::CaptureStdout([&] { result = m.Load(name.data()); });
  if (output) *output = out;
  return result;
}

// (name, vertices, faces) of every object with vertices, sorted.
using MeshCounts = std::vector<std::tuple<std::string, int, int>>;

MeshCounts CountsOf(const Model_3DS& m) {
  MeshCounts c;
  for (const Model_3DS::MeshObject& o : m.objects)
    if (o.vertexCount > 0) c.emplace_back(o.name, o.vertexCount, o.indexCount / 3);
  std::sort(c.begin(), c.end());
  return c;
}

MeshCounts CountsOf(Lib3dsFile* f) {
  MeshCounts c;
  for (Lib3dsMesh* mesh = f->meshes; mesh; mesh = mesh->next)
    if (mesh->points > 0) c.emplace_back(mesh->name, static_cast<int>(mesh->points), static_cast<int>(mesh->faces));
  std::sort(c.begin(), c.end());
  return c;
}

// The real-world models with the counts their README gives.
struct RealModel {
  const char* file;
  int meshes;
  int vertices;
  int faces;
  int materials;  // -1: not given
  bool grouped;   // every face is in a material group; else none is (no face-material chunk)
};

const RealModel kRealModels[] = {
    {"test1.3ds", 9, 288, 108, 3, true},
    {"cubes_with_alpha.3DS", 5, 130, 60, 5, true},
    {"cube_with_diffuse_texture.3DS", 1, 32, 12, -1, true},
    {"cube_with_specular_texture.3DS", 1, 32, 12, -1, true},
    {"fels.3ds", 1, 386, 768, 1, true},
    {"testFormatDetection", 1, 762, 1368, 4, true},
    {"RotatingCube.3DS", 1, 26, 12, -1, false},
    {"CameraRollAnim.3ds", 1, 26, 12, -1, false},
    {"TargetCameraAnim.3ds", 1, 26, 12, -1, false},
    {"CameraRollAnimWithChildObject.3ds", 2, 52, 24, -1, false},
};

// Looks at the whole model from +Z with an orthographic projection that
// holds its bounding box, clearing to a colour no model here uses.
class Model3DSFilesGL : public kelta_test::GLTest {
protected:
  static constexpr unsigned char kClear[3] = {64, 128, 192};

  void Frame(const Model_3DS& m) {
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const Model_3DS::MeshObject& o : m.objects)
      for (std::size_t i = 0; i < o.vertices.size(); ++i) {
        lo[i % 3] = std::min(lo[i % 3], o.vertices[i]);
        hi[i % 3] = std::max(hi[i % 3], o.vertices[i]);
      }
    const float cx = (lo[0] + hi[0]) / 2, cy = (lo[1] + hi[1]) / 2;
    const float r = std::max({hi[0] - lo[0], hi[1] - lo[1], 1e-3f}) * 0.6f;
    const float aspect = static_cast<float>(kWidth) / kHeight;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(cx - r * aspect, cx + r * aspect, cy - r, cy + r, -hi[2] - 1, -lo[2] + 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  // Pixels that are not the clear colour, and how many of them are `colour`.
  void CountDrawn(int* drawn, int* ofColour = nullptr, const unsigned char* colour = nullptr) {
    const std::vector<unsigned char> px = ReadPixels(0, 0, kWidth, kHeight);
    *drawn = 0;
    if (ofColour) *ofColour = 0;
    for (std::size_t i = 0; i < px.size(); i += 4) {
      if (std::equal(kClear, kClear + 3, px.begin() + static_cast<std::ptrdiff_t>(i))) continue;
      ++*drawn;
      if (ofColour && std::equal(colour, colour + 3, px.begin() + static_cast<std::ptrdiff_t>(i))) ++*ofColour;
    }
  }
};

}  // namespace

// --- Files written by lib3ds ------------------------------------------------------

TEST(Model3DSFiles, ReadsWhatLib3dsWrites) {
  kelta_test::TempDir dir;
  const std::string path = dir.File("lib3ds.3ds");
  {
    Lib3dsFile* f = lib3ds_file_new();
    Lib3dsMaterial* brick = lib3ds_material_new();
    std::strcpy(brick->name, "Brick");
    brick->diffuse[0] = 0.5f;
    brick->diffuse[1] = 0.25f;
    brick->diffuse[2] = 1.0f;
    std::strcpy(brick->texture1_map.name, "brick.jpg");
    lib3ds_file_insert_material(f, brick);
    Lib3dsMaterial* plain = lib3ds_material_new();
    std::strcpy(plain->name, "Plain");
    plain->diffuse[1] = 1.0f;
    lib3ds_file_insert_material(f, plain);

    Lib3dsMesh* wall = lib3ds_mesh_new("Wall");
    lib3ds_mesh_new_point_list(wall, 4);
    lib3ds_mesh_new_texel_list(wall, 4);
    lib3ds_mesh_new_face_list(wall, 3);
    const float points[4][3] = {{0, 0, 0}, {2, 0, 0}, {2, 0, 3}, {0, 0, 3}};  // upright, Z up
    for (int i = 0; i < 4; ++i) {
      std::memcpy(wall->pointL[i].pos, points[i], sizeof points[i]);
      wall->texelL[i][0] = points[i][0] / 2;
      wall->texelL[i][1] = points[i][2] / 3;
    }
    const int faces[3][3] = {{0, 1, 2}, {0, 2, 3}, {1, 2, 3}};
    const char* materials[3] = {"Brick", "Plain", "Brick"};
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) wall->faceL[j].points[k] = static_cast<Lib3dsWord>(faces[j][k]);
      std::strcpy(wall->faceL[j].material, materials[j]);
    }
    lib3ds_file_insert_mesh(f, wall);
    ASSERT_TRUE(lib3ds_file_save(f, path.c_str()));
    lib3ds_file_free(f);
  }

  Model_3DS m;
  m.directory = "maps/";
  std::string out;
  out = kelta_test::CaptureStdout(
      [&] { ASSERT_EQ(m.LoadFromBytes(kelta_test::ReadFileBytes(path), path.c_str()), 1); });
  EXPECT_EQ(out, "");
  ExpectDrawable(m);

  ASSERT_EQ(m.materialCount, 2);
  EXPECT_STREQ(m.materials[0].name, "Brick");
  // lib3ds writes the diffuse colour as rounded bytes (0x0011 and 0x0012).
  EXPECT_EQ(std::vector<int>(m.materials[0].color, m.materials[0].color + 4),
            (std::vector<int>{128, 64, 255, 255}));
  EXPECT_THAT(m.materials[0].maps, ::testing::ElementsAre("maps/brick.jpg"));
  EXPECT_STREQ(m.materials[1].name, "Plain");
  EXPECT_FALSE(m.materials[1].textured);

  ASSERT_EQ(m.objectCount, 1);
  const Model_3DS::MeshObject& o = m.objects[0];
  EXPECT_STREQ(o.name, "Wall");
  EXPECT_THAT(o.vertices, ::testing::ElementsAre(0, 0, 0, 2, 0, 0, 2, 3, 0, 0, 3, 0));  // now Y up
  EXPECT_TRUE(o.textured);
  EXPECT_THAT(o.texCoords, ::testing::ElementsAre(0, 0, 1, 0, 1, 1, 0, 1));
  EXPECT_THAT(o.indices, ::testing::ElementsAre(0, 1, 2, 0, 2, 3, 1, 2, 3));
  // lib3ds groups the faces by material name, one 0x4130 chunk each.
  ASSERT_EQ(o.groupCount, 2);
  std::vector<Model_3DS::IndexArray> byMaterial(2);
  for (const Model_3DS::FaceGroup& g : o.groups) byMaterial.at(static_cast<std::size_t>(g.materialIndex)) = g.indices;
  EXPECT_THAT(byMaterial[0], ::testing::ElementsAre(0, 1, 2, 1, 2, 3));
  EXPECT_THAT(byMaterial[1], ::testing::ElementsAre(0, 2, 3));
  // The upright wall faces -Y in the file's frame, +Z in the scene's.
  EXPECT_THAT(std::vector<float>(o.normals.begin(), o.normals.begin() + 3), ::testing::ElementsAre(0, 0, 1));
}

// --- The real-world models -----------------------------------------------------------

TEST(Model3DSFiles, RealModelsHaveTheCountsOfTheirReadmeAndOfLib3ds) {
  KELTA_REQUIRE_SHARED_MODELS(dir);
  for (const RealModel& r : kRealModels) {
    SCOPED_TRACE(r.file);
    const std::string path = dir + "/" + r.file;
    Model_3DS m;
    ASSERT_EQ(ReadQuietly(m, kelta_test::ReadFileBytes(path)), 1);
    ExpectDrawable(m);
    const MeshCounts ours = CountsOf(m);
    int vertices = 0, faces = 0;
    for (const auto& c : ours) {
      vertices += std::get<1>(c);
      faces += std::get<2>(c);
    }
    EXPECT_EQ(static_cast<int>(ours.size()), r.meshes);
    EXPECT_EQ(vertices, r.vertices);
    EXPECT_EQ(faces, r.faces);
    if (r.materials >= 0) {
      EXPECT_EQ(m.materialCount, r.materials);
    }

    Lib3dsFile* f = lib3ds_file_load(path.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ours, CountsOf(f));
    lib3ds_file_free(f);
  }
}

// A zero-byte file, as the shared folder's empty.3ds is, made here: the
// test needs no real model.
TEST(Model3DSFiles, EmptyFileIsRefused) {
  kelta_test::TempDir dir;
  const std::string path = dir.Write("empty.3ds", std::vector<unsigned char>());
  Model_3DS m;
  std::string out;
  EXPECT_EQ(Load(m, path, &out), 0);
  EXPECT_EQ(out, "3DS Loader: File " + path + " is too short for a 3DS file: 6 bytes expected, 0 found.\n");
  EXPECT_EQ(m.objectCount, 0);
}

TEST_F(Model3DSFilesGL, Test1FindsItsTexturesWhateverTheirCase) {
  KELTA_REQUIRE_SHARED_MODELS(dir);
  Model_3DS m;
  std::string out;
  ASSERT_EQ(Load(m, dir + "/test1.3ds", &out), 1);
  EXPECT_EQ(out, "");  // no image went missing
  std::vector<std::string> maps;
  for (const Model_3DS::Material& mat : m.materials) {
    ASSERT_EQ(mat.maps.size(), 1u);
    maps.push_back(mat.maps[0].substr(dir.size() + 1));
    const kelta_test::TextureLevel t = kelta_test::ReadTexture(mat.texture.id);
    EXPECT_GT(t.width, 2) << mat.maps[0];
    EXPECT_GT(t.height, 2) << mat.maps[0];
  }
  EXPECT_THAT(maps, ::testing::UnorderedElementsAre("IMAGE1.JPG", "CWALL02.JPG", "IMAGE2.JPG"));
}

// Every model colours pixels. The faces of the animation test files are in
// no material group (they have no face-material chunk): they are drawn as
// one more group, untextured in the current colour. The other files list
// every face in a group, so they get no group beyond their file's own.
TEST_F(Model3DSFilesGL, EveryRealModelDrawsIntoTheContext) {
  KELTA_REQUIRE_SHARED_MODELS(dir);
  const unsigned char white[3] = {255, 255, 255};
  for (const RealModel& r : kRealModels) {
    SCOPED_TRACE(r.file);
    const std::string path = dir + "/" + r.file;
    Model_3DS m;
    ASSERT_EQ(Load(m, path), 1);
    const Bytes bytes = kelta_test::ReadFileBytes(path);
    int groupChunks = 0;
    while (kelta_test::Find3DSChunk(bytes, 0x4130, groupChunks) != std::string::npos) ++groupChunks;
    int groups = 0, added = 0;
    for (const Model_3DS::MeshObject& o : m.objects)
      for (const Model_3DS::FaceGroup& g : o.groups) {
        ++groups;
        added += g.materialIndex == m.materialCount;
      }
    if (r.grouped) {
      EXPECT_EQ(groups, groupChunks);
    } else {
      EXPECT_EQ(groupChunks, 0);
      EXPECT_EQ(added, r.meshes);  // one group per object, of all its faces
    }

    Frame(m);
    glColor3f(1, 1, 1);
    m.Draw();
    int drawn = 0, ofWhite = 0;
    CountDrawn(&drawn, &ofWhite, white);
    EXPECT_GT(drawn, kWidth * kHeight / 50);
    if (!r.grouped) {
      EXPECT_EQ(ofWhite, drawn);  // untextured, in the current colour
    }
    kelta_test::ExpectNoGLError(r.file);
  }
}

TEST_F(Model3DSFilesGL, ColourOnlyMaterialShowsItsColour) {
  KELTA_REQUIRE_SHARED_MODELS(dir);
  Model_3DS m;
  ASSERT_EQ(Load(m, dir + "/fels.3ds"), 1);
  ASSERT_EQ(m.materialCount, 1);
  ASSERT_TRUE(m.materials[0].maps.empty());
  const unsigned char* colour = m.materials[0].color;
  EXPECT_EQ(colour[3], 255);  // a colour was read
  Frame(m);
  glColor3f(1, 1, 1);
  m.Draw();
  int drawn = 0, ofColour = 0;
  CountDrawn(&drawn, &ofColour, colour);
  EXPECT_GT(drawn, kWidth * kHeight / 50);
  EXPECT_EQ(ofColour, drawn);
}

// --- Damaged real models ----------------------------------------------------------------

// Every cut of a real model and thousands of copies with bytes changed read
// without reading outside the data (AddressSanitizer watches) and give a
// model that can be drawn.
TEST(Model3DSFiles, RealModelCutOrChangedStaysInBounds) {
  KELTA_REQUIRE_SHARED_MODELS(dir);
  const Bytes good = kelta_test::ReadFileBytes(dir + "/test1.3ds");
  ASSERT_GT(good.size(), 10000u);
  for (std::size_t n = 0; n < good.size(); ++n) {
    Model_3DS m;
    ReadQuietly(m, Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
    ExpectDrawable(m);
    if (HasFatalFailure()) FAIL() << "cut at " << n;
  }
  std::mt19937 random(20240601);
  for (int i = 0; i < 4000; ++i) {
    Bytes changed = good;
    const int bytes = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < bytes; ++k) changed[random() % changed.size()] = static_cast<unsigned char>(random());
    Model_3DS m;
    ReadQuietly(m, changed);
    ExpectDrawable(m);
    if (HasFatalFailure()) FAIL() << "copy " << i;
  }
}

TEST_F(Model3DSFilesGL, ChangedRealModelsDrawWithoutError) {
  KELTA_REQUIRE_SHARED_MODELS(dir);
  const Bytes good = kelta_test::ReadFileBytes(dir + "/test1.3ds");
  std::mt19937 random(7);
  for (int i = 0; i < 300; ++i) {
    Bytes changed = good;
    for (int k = 0; k < 3; ++k) changed[random() % changed.size()] = static_cast<unsigned char>(random());
    Model_3DS m;
    ReadQuietly(m, changed);
    ExpectDrawable(m);
    m.SetShowNormals(i % 2 == 0);
    m.Draw();
    kelta_test::ExpectNoGLError("Draw");
    if (HasFailure()) FAIL() << "copy " << i;
  }
}
