// The checks that keep damaged 3DS files away from lib3ds: the chunk-tree
// walk on bytes, the mesh checks after reading, and the memory reader that
// combines them. No OpenGL here.
#include "Lib3dsFixtures.h"
#include "internal/ByteReader.h"
#include "internal/Lib3dsFileCheck.h"

#include "KeltaTest.h"

#include <lib3ds/file.h>
#include <lib3ds/mesh.h>

#include <functional>
#include <random>

namespace {

using lib3ds_test::Bytes;
using lib3ds_test::Chunk3DS;
using lib3ds_test::FilePtr;
using lib3ds_test::RawChunk;
using lib3ds_test::TriangleFile;

// The reason without its "at byte N: " prefix.
std::string ReasonText(const std::string& why) {
  const std::size_t colon = why.find(": ");
  return why.rfind("at byte ", 0) == 0 && colon != std::string::npos ? why.substr(colon + 2) : why;
}

std::string Refusal(const Bytes& bytes) {
  std::string why;
  const bool ok = kelta::Check3dsChunkTree(bytes.data(), bytes.size(), &why);
  return ok ? "accepted" : ReasonText(why);
}

TEST(Lib3dsChunkCheck, TriangleFixtureIsAcceptedAndReadThroughMemory) {
  const Bytes bytes = TriangleFile().Build();
  EXPECT_EQ(Refusal(bytes), "accepted");
  std::string why;
  FilePtr file(kelta::Read3dsFile(bytes, &why));
  ASSERT_NE(file, nullptr) << why;
  const Lib3dsMesh* mesh = file->meshes;
  ASSERT_NE(mesh, nullptr);
  EXPECT_STREQ(mesh->name, "Tri");
  EXPECT_EQ(mesh->points, 3u);
  EXPECT_EQ(mesh->texels, 3u);
  ASSERT_EQ(mesh->faces, 1u);
  EXPECT_STREQ(mesh->faceL[0].material, "Red");
  EXPECT_FLOAT_EQ(mesh->pointL[1].pos[0], 1.0f);
  ASSERT_NE(file->materials, nullptr);
  EXPECT_STREQ(file->materials->texture1_map.name, "red.tga");
  ASSERT_NE(file->nodes, nullptr);
  EXPECT_STREQ(file->nodes->name, "Tri");
  EXPECT_EQ(file->nodes->next, nullptr);
}

struct DamageCase {
  const char* name;
  std::function<Bytes()> build;
  const char* reason;  // "accepted", or the refusal without its offset
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

Bytes WithFaces(std::vector<std::uint16_t> faces, std::vector<Bytes> faceChunks = {}) {
  TriangleFile t;
  t.faces = std::move(faces);
  t.faceChunks = std::move(faceChunks);
  return t.Build();
}

Bytes WithMeshChunk(Bytes chunk) {
  TriangleFile t;
  t.meshExtra = {std::move(chunk)};
  return t.Build();
}

Bytes WithMdataChunk(Bytes chunk) {
  TriangleFile t;
  t.mdataExtra = {std::move(chunk)};
  return t.Build();
}

Bytes WithKeyframes(std::vector<Bytes> keyframes) {
  TriangleFile t;
  t.keyframes = std::move(keyframes);
  return t.Build();
}

// An object node whose id chunk and header follow a child of id 0, where
// lib3ds stops reading the node: it keeps the default id (its place, 0) and
// parent id (0), and links the node below itself for ever.
Bytes NodeBehindEndChunk() {
  Chunk3DS node(LIB3DS_OBJECT_NODE_TAG);
  node.Add(Chunk3DS(0).U16(0))
      .Add(Chunk3DS(LIB3DS_NODE_ID).U16(5))
      .Add(Chunk3DS(LIB3DS_NODE_HDR).Str("Tri").U16(0).U16(0).U16(0xFFFF));
  return node.Build();
}

// A second mesh whose faces come first and whose points follow a child of
// id 0: lib3ds reads the faces, no points, and works out face normals from
// the missing point list.
Bytes MeshWithPointsBehindEndChunk() {
  Chunk3DS mesh(LIB3DS_N_TRI_OBJECT);
  mesh.Add(Chunk3DS(LIB3DS_FACE_ARRAY).U16(1).U16(0).U16(1).U16(2).U16(0))
      .Add(Chunk3DS(0))
      .Add(Chunk3DS(LIB3DS_POINT_ARRAY).U16(3).Raw(Bytes(36, 0)));
  return Chunk3DS(LIB3DS_NAMED_OBJECT).Str("Late").Add(mesh).Build();
}

Bytes NodeWithTrack(Bytes track) {
  Chunk3DS node(LIB3DS_OBJECT_NODE_TAG);
  node.Add(Chunk3DS(LIB3DS_NODE_ID).U16(0)).Add(Chunk3DS(LIB3DS_NODE_HDR).Str("Tri").U16(0).U16(0).U16(0xFFFF));
  node.Raw(track);
  return node.Build();
}

const DamageCase kDamageCases[] = {
    {"Empty", [] { return Bytes{}; }, "file of 0 bytes, expected at least the 6-byte chunk header"},
    {"NotA3dsFile", [] { return Chunk3DS(0x1234).U32(0).Build(); },
     "first chunk 0x1234, expected a 3DS file chunk (0x4D4D)"},
    {"ChildSmallerThanHeader", [] { return WithMdataChunk(RawChunk(0x1234, 0, {})); },
     "chunk 0x1234 of 0 bytes, smaller than its 6-byte header"},
    {"ChildRunsPastParent", [] { return WithMeshChunk(RawChunk(LIB3DS_MESH_COLOR, 1000, {7})); },
     "chunk 0x4165 of 1000 bytes runs past its parent 0x4100 (7 bytes left)"},
    {"PartialHeaderAtEndOfParent", [] { return WithMdataChunk({1, 2, 3}); },
     "3 bytes left in chunk 0x3D3D, expected a 6-byte chunk header"},
    {"ObjectNameNotTerminated", [] { return WithMdataChunk(RawChunk(LIB3DS_NAMED_OBJECT, 9, {'a', 'b', 'c'})); },
     "name in chunk 0x4000 not terminated before the chunk ends"},
    {"MaterialNameLongerThanLib3dsKeeps",
     [] {
       TriangleFile t;
       t.materialName = std::string(64, 'm');
       return t.Build();
     },
     "name in chunk 0xA000 longer than 63 bytes"},
    {"MaterialNameOfLongestLength",
     [] {
       TriangleFile t;
       t.materialName = std::string(63, 'm');
       return t.Build();
     },
     "accepted"},
    {"PointListShorterThanItsCount",
     [] { return WithMeshChunk(Chunk3DS(LIB3DS_POINT_ARRAY).U16(4).F32(0).F32(0).F32(0).Build()); },
     "chunk 0x4110 holds 12 bytes, expected 48 for its records"},
    {"TexelListShorterThanItsCount", [] { return WithMeshChunk(Chunk3DS(LIB3DS_TEX_VERTS).U16(2).F32(0).Build()); },
     "chunk 0x4140 holds 4 bytes, expected 16 for its records"},
    {"FaceListShorterThanItsCount",
     [] {
       TriangleFile t;
       t.meshExtra = {Chunk3DS(LIB3DS_FACE_ARRAY).U16(2).U16(0).U16(1).U16(2).U16(0).Build()};
       return t.Build();
     },
     "face list holds 8 bytes, expected 16 for 2 faces"},
    {"FaceNamesVertexBeyondPoints", [] { return WithFaces({0, 1, 3}); }, "face 0 names vertex 3, the mesh has 3 points"},
    {"FacesWithoutPointList",
     [] {
       TriangleFile t;
       t.points.clear();
       t.texels.clear();
       return t.Build();
     },
     "face 0 names vertex 0, the mesh has 0 points"},
    {"SecondSmallerPointListCounts",
     [] { return WithMeshChunk(Chunk3DS(LIB3DS_POINT_ARRAY).U16(2).Raw(Bytes(24, 0)).Build()); },
     "face 0 names vertex 2, the mesh has 2 points"},
    {"MaterialGroupNamesFaceBeyondList", [] { return WithFaces({0, 1, 2}, {lib3ds_test::MaterialGroup("Red", {1})}); },
     "material group names face 1, the face list has 1 faces"},
    {"MaterialGroupShorterThanItsCount",
     [] { return WithFaces({0, 1, 2}, {Chunk3DS(LIB3DS_MSH_MAT_GROUP).Str("Red").U16(3).U16(0).Build()}); },
     "material group holds 2 bytes, expected 6 for 3 face numbers"},
    {"SmoothingShorterThanFaceList", [] { return WithFaces({0, 1, 2, 0, 2, 1}, {lib3ds_test::Smoothing(1)}); },
     "chunk 0x4150 holds 4 bytes, expected 8 for one smoothing mask per face"},
    {"TrackWithMoreKeysThanItHolds",
     [] { return WithKeyframes({NodeWithTrack(lib3ds_test::Track(LIB3DS_POS_TRACK_TAG, 1000, 12, 2))}); },
     "track chunk 0xB020 holds 2 of its 1000 keys"},
    {"MorphKeyAfterItsTension",
     [] {
       Chunk3DS morph(LIB3DS_MORPH_TRACK_TAG);
       // A tension value, then a target name of the longest length lib3ds
       // reads: the name is read after the value.
       morph.U16(0).U32(0).U32(0).U32(1).U32(0).U16(1).Raw({'A', 'B', 'C', 'D'}).Str(std::string(10, 'M'));
       return WithKeyframes({NodeWithTrack(morph.Build())});
     },
     "accepted"},
    {"MorphKeyNameNotTerminated",
     [] {
       Chunk3DS morph(LIB3DS_MORPH_TRACK_TAG);
       morph.U16(0).U32(0).U32(0).U32(1).U32(0).U16(0).U8('T').U8('r');
       return WithKeyframes({NodeWithTrack(morph.Build())});
     },
     "name in chunk 0xB026 not terminated before the chunk ends"},
    {"NodeNamesItselfAsParent", [] { return WithKeyframes({lib3ds_test::ObjectNode(4, "Tri", 4)}); },
     "node 4 names itself as its parent"},
    {"NodeWithoutIdNamesItsPlace",
     [] { return WithKeyframes({lib3ds_test::ObjectNode(7, "Tri", 0xFFFF), lib3ds_test::ObjectNode(-1, "Tri", 1)}); },
     "node 1 names itself as its parent"},
    {"NodeWithoutHeaderIsChildOfNodeZero", [] { return WithKeyframes({lib3ds_test::ObjectNode(0, "", 0, false)}); },
     "node 0 names itself as its parent"},
    // lib3ds reads nothing of a chunk's children after a child of id 0.
    {"NodeIdAndHeaderBehindEndChunk", [] { return WithKeyframes({NodeBehindEndChunk()}); },
     "node 0 names itself as its parent"},
    {"NodesBehindEndChunkDoNotCount",
     [] {
       return WithKeyframes({Chunk3DS(0).Build(), lib3ds_test::ObjectNode(-1, "Tri", 0),
                             lib3ds_test::ObjectNode(-1, "Tri", 0)});
     },
     "accepted"},
    {"PointsBehindEndChunk", [] { return WithMdataChunk(MeshWithPointsBehindEndChunk()); },
     "face 0 names vertex 0, the mesh has 0 points"},
    {"DamageBehindEndChunkIsNotRead",
     [] {
       TriangleFile t;
       t.meshExtra = {Chunk3DS(0).Build(), RawChunk(LIB3DS_POINT_ARRAY, 12, {50, 0})};
       return t.Build();
     },
     "accepted"},
    // Longer loops of parent ids do not trap lib3ds: it links such nodes
    // into a finite tree.
    {"TwoNodesNamingEachOtherAsParents",
     [] { return WithKeyframes({lib3ds_test::ObjectNode(0, "Tri", 1), lib3ds_test::ObjectNode(1, "Tri", 0)}); },
     "accepted"},
    {"KeyframeHeaderNameTooLong",
     [] {
       TriangleFile t;
       Chunk3DS kf(LIB3DS_KFDATA);
       kf.Add(Chunk3DS(LIB3DS_KFHDR).U16(5).Str("A_VERY_LONG_SCENE").U32(100));
       t.keyframes = {};
       t.tail = kf.Build();
       return t.Build();
     },
     "name in chunk 0xB00A longer than 12 bytes"},
    {"GradientWithFourColours",
     [] {
       Chunk3DS g(LIB3DS_V_GRADIENT);
       g.F32(0.5f);
       for (int i = 0; i < 4; ++i) g.Add(Chunk3DS(LIB3DS_COLOR_F).F32(1).F32(1).F32(1));
       return WithMdataChunk(g.Build());
     },
     "gradient with 4 colours and 0 linear colours, expected at most 3 each"},
    // lib3ds skips chunks it does not expect where they stand; so does the
    // check, whatever they hold.
    {"UnknownChunkWithAnyContent", [] { return WithMeshChunk(RawChunk(0x7777, 10, {0xFF, 0xFF, 0xFF, 0xFF})); },
     "accepted"},
    {"PointListOutsideAMeshIsSkipped",
     [] { return WithMdataChunk(Chunk3DS(LIB3DS_POINT_ARRAY).U16(60000).Build()); }, "accepted"},
    {"TrailingBytesAfterTheMainChunk",
     [] {
       Bytes b = TriangleFile().Build();
       b.insert(b.end(), {1, 2, 3});
       return b;
     },
     "accepted"},
};

class Lib3dsChunkDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(Lib3dsChunkDamage, IsRefusedWithItsReason) {
  const DamageCase& c = GetParam();
  const Bytes bytes = c.build();
  EXPECT_EQ(Refusal(bytes), c.reason);
  // The memory reader refuses exactly what the check refuses.
  FilePtr file(kelta::Read3dsFile(bytes));
  EXPECT_EQ(file != nullptr, std::string(c.reason) == "accepted");
}

INSTANTIATE_TEST_SUITE_P(Cases, Lib3dsChunkDamage, ::testing::ValuesIn(kDamageCases),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

TEST(Lib3dsChunkCheck, ReasonNamesTheOffsetAndTheSizes) {
  Bytes bytes = TriangleFile().Build();
  const std::size_t size = bytes.size();
  bytes.pop_back();
  std::string why;
  EXPECT_FALSE(kelta::Check3dsChunkTree(bytes.data(), bytes.size(), &why));
  EXPECT_EQ(why, "at byte 0: chunk 0x4D4D of " + std::to_string(size) + " bytes in a file of " +
                     std::to_string(size - 1) + " bytes");

  // The mesh-data chunk follows the 6-byte main header and the 10-byte
  // version chunk.
  bytes = TriangleFile().Build();
  bytes = kelta_test::PatchU32(bytes, 16 + 2, 3);
  EXPECT_FALSE(kelta::Check3dsChunkTree(bytes.data(), bytes.size(), &why));
  EXPECT_EQ(why, "at byte 16: chunk 0x3D3D of 3 bytes, smaller than its 6-byte header");
}

// --- Mesh checks after reading ----------------------------------------------

FilePtr FileWithMesh(const lib3ds_test::MeshDesc& desc) {
  FilePtr file(lib3ds_file_new());
  lib3ds_file_insert_mesh(file.get(), lib3ds_test::NewMesh(desc));
  return file;
}

TEST(Lib3dsMeshCheck, RefusesFacesAndTexelsThatIndexPastThePoints) {
  const std::vector<float> three = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  struct Case {
    const char* name;
    lib3ds_test::MeshDesc desc;
    const char* reason;
  } cases[] = {
      {"valid", {"M", three, {}, {0, 1, 2}, ""}, ""},
      {"one pair per point", {"M", three, {0, 0, 1, 0, 0, 1}, {0, 1, 2}, ""}, ""},
      {"more pairs than points", {"M", three, {0, 0, 1, 0, 0, 1, 1, 1}, {0, 1, 2}, ""}, ""},
      {"vertex beyond points", {"M", three, {}, {0, 1, 2, 2, 1, 3}, ""}, "mesh 'M': face 1 names vertex 3, the mesh has 3 points"},
      {"fewer pairs than points", {"M", three, {0, 0, 1, 0}, {0, 1, 2}, ""}, "mesh 'M': 2 texture coordinates for 3 points"},
      {"faces without points", {"M", {}, {}, {0, 0, 0}, ""}, "mesh 'M': face 0 names vertex 0, the mesh has 0 points"},
  };
  for (const Case& c : cases) {
    FilePtr file = FileWithMesh(c.desc);
    std::string why;
    EXPECT_EQ(kelta::Check3dsMeshes(file.get(), &why), *c.reason == '\0') << c.name;
    EXPECT_EQ(why, c.reason) << c.name;
  }
}

TEST(Lib3dsMeshCheck, FewerTexelsThanPointsAreRefusedByTheReader) {
  // A file whose chunk tree is sound but whose texture coordinates run out
  // before its points: only the check after reading sees it.
  TriangleFile t;
  t.texels = {0, 0, 1, 0};
  const Bytes bytes = t.Build();
  EXPECT_TRUE(kelta::Check3dsChunkTree(bytes.data(), bytes.size()));
  std::string why;
  EXPECT_EQ(FilePtr(kelta::Read3dsFile(bytes, &why)), nullptr);
  EXPECT_EQ(why, "mesh 'Tri': 2 texture coordinates for 3 points");
}

// --- Files from lib3ds' own writer --------------------------------------------

TEST(Lib3dsChunkCheck, AcceptsWhatLib3dsWritesAndReadsItAsLib3dsDoes) {
  FilePtr written(lib3ds_file_new());
  lib3ds_file_insert_material(written.get(), lib3ds_test::NewMaterial("Blue", 0, 0, 1, "BLUE.TGA", 0.5f));
  lib3ds_file_insert_mesh(written.get(),
                          lib3ds_test::NewMesh({"Quad", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0},
                                                {0, 0, 1, 0, 1, 1, 0, 1}, {0, 1, 2, 0, 2, 3}, "Blue"}));
  lib3ds_file_insert_node(written.get(), lib3ds_test::NewObjectNode("Quad", 0, LIB3DS_NO_PARENT, 5, 0, 0));
  kelta_test::TempDir dir;
  const std::string path = dir.File("quad.3ds");
  ASSERT_TRUE(lib3ds_file_save(written.get(), path.c_str()));

  const Bytes bytes = kelta_test::ReadFileBytes(path);
  std::string why;
  FilePtr mine(kelta::Read3dsFile(bytes, &why));
  ASSERT_NE(mine, nullptr) << why;
  FilePtr theirs(lib3ds_file_load(path.c_str()));
  ASSERT_NE(theirs, nullptr);
  const Lib3dsMesh* a = mine->meshes;
  const Lib3dsMesh* b = theirs->meshes;
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->points, b->points);
  EXPECT_EQ(a->texels, b->texels);
  EXPECT_EQ(a->faces, b->faces);
  EXPECT_EQ(0, std::memcmp(a->pointL, b->pointL, sizeof(Lib3dsPoint) * a->points));
  ASSERT_TRUE(mine->nodes && theirs->nodes);
  EXPECT_STREQ(mine->nodes->name, "Quad");
  EXPECT_STREQ(mine->materials->texture1_map.name, "BLUE.TGA");

  // The same file with a face pointing past its points is refused.
  Bytes damaged = bytes;
  const std::size_t faces = kelta_test::Find3DSChunk(damaged, LIB3DS_FACE_ARRAY);
  ASSERT_NE(faces, std::string::npos);
  damaged = kelta_test::PatchU16(damaged, faces + 6 + 2 + 2, 4);  // second corner of the first face
  EXPECT_EQ(FilePtr(kelta::Read3dsFile(damaged, &why)), nullptr);
  EXPECT_EQ(ReasonText(why), "face 0 names vertex 4, the mesh has 4 points");
}

// --- The real-world models ----------------------------------------------------

struct RealModel {
  const char* file;
  unsigned meshes, points, faces;
};

// The counts lib3ds itself reports for these files.
const RealModel kRealModels[] = {
    {"test1.3ds", 9, 288, 108},
    {"cubes_with_alpha.3DS", 5, 130, 60},
    {"cube_with_diffuse_texture.3DS", 1, 32, 12},
    {"cube_with_specular_texture.3DS", 1, 32, 12},
    {"fels.3ds", 1, 386, 768},
    {"testFormatDetection", 1, 762, 1368},
    {"RotatingCube.3DS", 1, 26, 12},
    {"CameraRollAnim.3ds", 1, 26, 12},
    {"TargetCameraAnim.3ds", 1, 26, 12},
    {"CameraRollAnimWithChildObject.3ds", 2, 52, 24},
};

TEST(Lib3dsChunkCheck, AcceptsEveryRealModel) {
  KELTA_REQUIRE_SHARED_MODELS(dir);
  for (const RealModel& m : kRealModels) {
    const Bytes bytes = kelta_test::ReadFileBytes(dir + "/" + m.file);
    std::string why;
    FilePtr file(kelta::Read3dsFile(bytes, &why));
    ASSERT_NE(file, nullptr) << m.file << ": " << why;
    unsigned meshes = 0, points = 0, faces = 0;
    for (const Lib3dsMesh* mesh = file->meshes; mesh; mesh = mesh->next) {
      ++meshes;
      points += mesh->points;
      faces += mesh->faces;
    }
    EXPECT_EQ(meshes, m.meshes) << m.file;
    EXPECT_EQ(points, m.points) << m.file;
    EXPECT_EQ(faces, m.faces) << m.file;
  }
  const Bytes empty = kelta_test::ReadFileBytes(dir + "/empty.3ds");
  EXPECT_EQ(Refusal(empty), "file of 0 bytes, expected at least the 6-byte chunk header");
}

// What the loader does with a file once lib3ds has read it: evaluate the
// keyframes, work out corner normals, release it.
void UseLikeTheLoader(Lib3dsFile* file) {
  ASSERT_TRUE(kelta::Check3dsMeshes(file));
  lib3ds_file_eval(file, 0);
  for (Lib3dsMesh* mesh = file->meshes; mesh; mesh = mesh->next) {
    std::vector<Lib3dsVector> normals(3 * std::size_t{mesh->faces} + 1);
    lib3ds_mesh_calculate_normals(mesh, normals.data());
  }
}

// Bare lib3ds crashes on some cuts of this file and on about one in
// fourteen byte changes of the models; through the checks each copy is
// either refused or read, evaluated and released safely.
TEST(Lib3dsChunkCheck, EveryCutOfARealModelIsRefusedOrReadSafely) {
  KELTA_REQUIRE_SHARED_MODELS(dir);
  const Bytes whole = kelta_test::ReadFileBytes(dir + "/CameraRollAnimWithChildObject.3ds");
  int read = 0;
  for (std::size_t n = 0; n < whole.size(); ++n) {
    const Bytes cut = kelta_test::Prefix(whole, n);
    // The main chunk announces the whole size, so a plain cut never passes.
    EXPECT_EQ(FilePtr(kelta::Read3dsFile(cut)), nullptr) << n;
    // With the main chunk's size mended to the cut, the damage lies inside.
    if (n < 6) continue;
    FilePtr file(kelta::Read3dsFile(kelta_test::PatchU32(cut, 2, static_cast<std::uint32_t>(n))));
    if (!file) continue;
    ++read;
    UseLikeTheLoader(file.get());
  }
  // Cuts between top-level chunks leave readable files.
  EXPECT_GT(read, 0);
}

TEST(Lib3dsChunkCheck, ByteChangedRealModelsAreRefusedOrReadSafely) {
  KELTA_REQUIRE_SHARED_MODELS(dir);
  std::mt19937 random(20240611);
  int refused = 0, read = 0;
  for (const RealModel& m : kRealModels) {
    const Bytes whole = kelta_test::ReadFileBytes(dir + "/" + m.file);
    for (int copy = 0; copy < 400; ++copy) {
      Bytes changed = whole;
      const int count = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < count; ++i) changed[random() % changed.size()] = static_cast<unsigned char>(random());
      FilePtr file(kelta::Read3dsFile(changed));
      if (!file) {
        ++refused;
        continue;
      }
      ++read;
      UseLikeTheLoader(file.get());
    }
  }
  // Both outcomes occur: changes in coordinates and colours leave files
  // readable, changes in sizes and counts are refused.
  EXPECT_GT(read, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
