// Kelta_C3DSLoader3 and its lib3ds glue on a real OpenGL context: loading,
// the shared texture table, display lists, material state, keyframes, and
// drawing checked by pixels.
#include "AssimpFixtures.h"
#include "Kelta_C3DSLoader.h"
#include "Kelta_C3DSLoader3.h"
#include "Kelta_ModelLoaders.h"
#include "internal/3dsLib-Kelta.h"
#include "KeltaImageFixtures.h"
#include "KeltaTest.h"
#include "Lib3dsFixtures.h"
#include "Test3DSWriter.h"

#include <GL/gl.h>

#include <lib3ds/file.h>
#include <lib3ds/node.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using kelta::ExistTexture;
using kelta::File3DS;
using kelta::LoadTextures;
using kelta::QtdTextures;
using kelta::Textures;
using kelta::UseTexture;
using lib3ds_test::FilePtr;
using lib3ds_test::NewMaterial;
using lib3ds_test::NewMesh;
using lib3ds_test::NewObjectNode;
using lib3ds_test::SceneSquare;
using Pixel = std::vector<unsigned char>;

// The tests compare whole RGBA pixels: background is expected with alpha 0 and a drawn pixel with
// alpha 255, so a face drawn in black would not pass for untouched background.
const Pixel kBlack = {0, 0, 0, 0};
const Pixel kWhite = {255, 255, 255, 255};
const Pixel kRed = {255, 0, 0, 255};
const Pixel kGreen = {0, 255, 0, 255};
const Pixel kBlue = {0, 0, 255, 255};

// Builds the names expected in the texture table, which keeps folder and map name in lower case.
// The cast to unsigned char is needed because std::tolower is undefined for a negative char, which
// a non-ASCII byte in a path can be.
std::string Lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A 4x4 TGA file of one colour.
std::string WriteTga(const kelta_test::TempDir& dir, const std::string& name, const Pixel& rgb) {
  // Drops the alpha of `rgb`, so one constant such as kRed can serve both as the colour of the
  // file and as the opaque pixel read back from the screen.
  return dir.Write(name, kelta_test::TgaBytes(kelta_test::StripedRows(4, 4, {{rgb[0], rgb[1], rgb[2]}})));
}

// A file of squares, each with its own material, one object node per square
// (none when `nodes` is false), saved by lib3ds' writer.
struct Square {
  // An empty mesh.material gives a square without a material; the colour, map and shininess below
  // are then not used. An empty map stands for a material without a texture.
  lib3ds_test::MeshDesc mesh;
  float r, g, b;
  std::string map;
  float shininess = 0;
};

// Node ids count up from 0 in the order of the squares, and each node has no parent. The result
// goes straight into Load as the path of the saved file.
std::string SaveSquares(const std::string& path, const std::vector<Square>& squares, bool nodes = true) {
  FilePtr file(lib3ds_file_new());
  std::uint16_t id = 0;
  for (const Square& s : squares) {
    if (!s.mesh.material.empty())
      lib3ds_file_insert_material(file.get(), NewMaterial(s.mesh.material, s.r, s.g, s.b, s.map, s.shininess));
    lib3ds_file_insert_mesh(file.get(), NewMesh(s.mesh));
    // The node carries the mesh's name because lib3ds ties an object node to its mesh by name; a
    // node of another name would draw nothing of this square.
    if (nodes) lib3ds_file_insert_node(file.get(), NewObjectNode(s.mesh.name, id++, LIB3DS_NO_PARENT));
  }
  return lib3ds_test::Save(file.get(), path);
}

// Shared ground of these tests: models are written into a temporary directory of the test, loaded
// with stdout captured, drawn, and then judged by pixels, OpenGL state or the global texture
// table.
class Lib3dsLoaderTest : public kelta_test::GLTest {
protected:
  // Loads a model, returning the loader; the output goes to *out.
  std::unique_ptr<Kelta_C3DSLoader3> Load(std::string path, std::string* out = nullptr, int expected = 1) {
    // The loader takes a mutable char*, so `path` comes by value and the caller's string stays as
    // it was. The return value is checked inside the lambda because the capture hands back the
    // printed text.
    auto loader = std::make_unique<Kelta_C3DSLoader3>();
    const std::string text = kelta_test::CaptureStdout([&] { EXPECT_EQ(loader->Load(&path[0]), expected) << path; });
    if (out) *out = text;
    return loader;
  }

  std::string RenderOutput(Kelta_C3DSLoader3& loader) {
    return kelta_test::CaptureStdout([&] { loader.Render(); });
  }

  // The pixel at a point of the identity projection.
  Pixel At(float x, float y) {
    // Maps -1..1 to 0..kWidth and 0..kHeight, so x = 0.6 lands at 0.8 of the width. A coordinate
    // of exactly 1 would give an index one past the last pixel; callers stay below it.
    return PixelAt(static_cast<int>((x + 1) / 2 * kWidth), static_cast<int>((y + 1) / 2 * kHeight));
  }

  // Lighting that shows a face's diffuse colour: one white light straight
  // at the viewer, no ambient light.
  void LightFromViewer() {
    // The fourth component 0 makes this a direction rather than a position. OpenGL turns it by the
    // modelview matrix current at the glLightfv call, so call this while that matrix is still the
    // identity.
    const GLfloat direction[4] = {0, 0, 1, 0};
    const GLfloat white[4] = {1, 1, 1, 1};
    const GLfloat none[4] = {0, 0, 0, 1};
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_POSITION, direction);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_AMBIENT, none);
    glLightfv(GL_LIGHT0, GL_SPECULAR, none);
    // OpenGL adds a global ambient light of 0.2 by default, apart from GL_LIGHT0's own. Left on,
    // it would tint the faces and break the exact colour comparisons.
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
  }

  // Lives as long as the fixture, so model and map files are still there whenever a test loads or
  // draws within its body.
  kelta_test::TempDir dir_;
};

// --- Loading and the texture table ------------------------------------------------

TEST_F(Lib3dsLoaderTest, LoadsEachMapOnceIntoTheSharedTableUnderTheModelsDirectory) {
  std::filesystem::create_directory(dir_.File("Models"));
  WriteTga(dir_, "Models/wood.tga", kRed);
  const std::string first = SaveSquares(dir_.File("Models/liver.3ds"),
                                        {{SceneSquare("A", -1, -1, 0, 0, "Wood"), 1, 1, 1, "WOOD.TGA"}});
  // The table is global and may hold entries from tests run earlier in the same process, so the
  // checks count from here rather than from zero.
  const int before = QtdTextures;
  std::string out;
  auto a = Load(first, &out);
  EXPECT_EQ(out, "Texture file: WOOD.TGA\n");
  // The folder prefix keeps its case and its closing slash; the table entry checked below holds
  // prefix and map name joined and lower-cased.
  EXPECT_EQ(kelta::path, dir_.File("Models/"));
  ASSERT_EQ(QtdTextures, before + 1);
  ASSERT_EQ(Textures.size(), static_cast<std::size_t>(QtdTextures));
  const GLTexture& entry = Textures.back();
  ASSERT_NE(entry.name, nullptr);
  EXPECT_EQ(std::string(entry.name), Lowered(dir_.File("Models/wood.tga")));
  EXPECT_NE(entry.id, 0u) << "the map's file is found without regard to case";

  // Another model of the folder naming the same map in other cases, twice.
  const std::string second =
      SaveSquares(dir_.File("Models/other.3ds"), {{SceneSquare("B", -1, -1, 0, 0, "Oak"), 1, 1, 1, "Wood.Tga"},
                                                  {SceneSquare("C", 0, 0, 1, 1, "Pine"), 1, 1, 1, "wood.tga"}});
  // "Wood.Tga" and "wood.tga" both become the key that the first model entered, so this load adds
  // no entry and prints no "Texture file" line.
  auto b = Load(second, &out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(QtdTextures, before + 1);

  // A mutable copy is needed because ExistTexture writes into its argument. The folder is in
  // capitals too, which shows that the comparison covers the whole path and not just the file
  // name.
  std::string lookup = dir_.File("MODELS/WOOD.TGA");
  EXPECT_EQ(ExistTexture(&lookup[0]), 1);
  EXPECT_EQ(lookup, Lowered(dir_.File("MODELS/WOOD.TGA"))) << "lower-cased in place";
  std::string other = dir_.File("Models/oak.tga");
  EXPECT_EQ(ExistTexture(&other[0]), 0);
}

TEST_F(Lib3dsLoaderTest, APathWithoutDirectoryLeavesThePrefixEmpty) {
  // With a null buffer getcwd allocates the string itself, hence the std::free at the end. The
  // working directory belongs to the whole process and must be put back for later tests; the
  // checks in between are EXPECTs, which do not leave the test early.
  char* saved = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  SaveSquares("plain.3ds", {{SceneSquare("P", -1, -1, 0, 0, "Plain"), 1, 1, 1, "Plain_Map.TGA"}});
  std::string out;
  auto loader = Load("plain.3ds", &out);
  EXPECT_EQ(out, "Texture file: Plain_Map.TGA\n");
  EXPECT_EQ(kelta::path, "");
  // Without a directory the key is the bare lower-cased map name. No image of that name is written
  // here, so this also shows that a map that cannot be loaded still gets its table entry.
  EXPECT_EQ(std::string(Textures.back().name), "plain_map.tga");
  EXPECT_EQ(chdir(saved), 0);
  std::free(saved);
}

// Check refuses, silently and with a reason, every file that Load refuses.
TEST_F(Lib3dsLoaderTest, FilesThatCannotBeReadAreRefusedWithTheLoadMessageAndByCheck) {
  // The two damaged triangles are stopped at different stages: vertex 7 of a three-point mesh
  // already fails the check of the chunk tree, while one texture pair for three points shows only
  // in the mesh check after reading.
  lib3ds_test::TriangleFile badFace;
  badFace.faces = {0, 1, 7};
  lib3ds_test::TriangleFile fewTexels;
  fewTexels.texels = {0, 0};
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    // False leaves the file unwritten, so the path names nothing; an empty `bytes` with true gives
    // an existing file of 0 bytes, which is a separate case.
    bool write;
  } cases[] = {
      {"missing", {}, false},
      {"empty", {}, true},
      {"not a 3DS file", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, true},
      {"face past its points", badFace.Build(), true},
      {"fewer texture coordinates than points", fewTexels.Build(), true},
      {"cut", kelta_test::Prefix(lib3ds_test::TriangleFile().Build(), 100), true},
  };
  for (const Case& c : cases) {
    const std::string file = c.write ? dir_.Write("bad.3ds", c.bytes) : dir_.File("nothing.3ds");
    std::string why;
    // Check reports through `why` and its return value and prints nothing, while Load below prints
    // one fixed message whatever the reason.
    EXPECT_EQ(kelta_test::CaptureStdout([&] { EXPECT_EQ(Kelta_C3DSLoader3::Check(file.c_str(), &why), 0); }), "")
        << c.name;
    EXPECT_NE(why, "") << c.name;
    std::string out;
    auto loader = Load(file, &out, 0);
    EXPECT_EQ(out, "***ERROR*** Loading 3DS file failed.\n\n") << c.name;
    EXPECT_EQ(loader->file, nullptr) << c.name;
    // A loader whose Load failed holds a null file. Rendering it must do nothing: no output and no
    // OpenGL error.
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(RenderOutput(*loader), "") << c.name;
    kelta_test::ExpectNoGLError(c.name);
  }
  // The undamaged triangle passes, so the refusals above come from the damage and not from the
  // fixture itself.
  const std::string good = dir_.Write("good.3ds", lib3ds_test::TriangleFile().Build());
  std::string why;
  EXPECT_EQ(Kelta_C3DSLoader3::Check(good.c_str(), &why), 1) << why;
}

TEST_F(Lib3dsLoaderTest, LoadTexturesWithoutAFileEndsTheProgram) {
  // A null file is fatal here: the process ends with status 1 and this message instead of
  // returning to the caller.
  KELTA_EXPECT_EXIT(LoadTextures(nullptr, const_cast<char*>("model.3ds")), 1,
                    "ERROR: LoadTexture: Invalid 3DS file !\n", kelta_test::Stdin::Closed());
}

TEST_F(Lib3dsLoaderTest, UseTextureReportsAMapOutsideTheTable) {
  // The message quotes the name just as it was passed, without folder prefix or lower-casing, and
  // the call returns normally.
  std::string out = kelta_test::CaptureStdout([] { UseTexture(const_cast<char*>("Nowhere.TGA")); });
  EXPECT_EQ(out, "Undefined texture 'Nowhere.TGA'\n");
}

// --- Material state ------------------------------------------------------------------

std::vector<float> Material(GLenum what) {
  // OpenGL writes four values for a colour but one for GL_SHININESS, so shininess is read from [0]
  // and the other places keep the -1 they were filled with.
  std::vector<float> v(4, -1);
  glGetMaterialfv(GL_FRONT, what, v.data());
  return v;
}

// The expected shininess fits 2 to the power of 10 times the material's value, capped at 128, the
// most OpenGL accepts: 0 gives 1, 0.5 gives 32, and 0.8 would give 256 and is cut to 128.
TEST_F(Lib3dsLoaderTest, MaterialStateOfAFace) {
  struct Case {
    const char* name;
    const char* material;  // "" for none
    float shininess;
    std::vector<float> ambient, diffuse;
    float expectedShininess;
  } cases[] = {
      {"shininess 0", "M", 0.0f, {0.3f, 0.3f, 0.3f, 1}, {0.2f, 0.4f, 1, 1}, 1},
      {"shininess 0.5", "M", 0.5f, {0.3f, 0.3f, 0.3f, 1}, {0.2f, 0.4f, 1, 1}, 32},
      {"shininess 0.8 is limited", "M", 0.8f, {0.3f, 0.3f, 0.3f, 1}, {0.2f, 0.4f, 1, 1}, 128},
      {"shininess 1 is limited", "M", 1.0f, {0.3f, 0.3f, 0.3f, 1}, {0.2f, 0.4f, 1, 1}, 128},
      {"no material", "", 0.0f, {0.2f, 0.2f, 0.2f, 1}, {0.8f, 0.8f, 0.8f, 1}, 77},  // shininess not set
      {"material not in the file", "Missing", 0.0f, {0.2f, 0.2f, 0.2f, 1}, {0.8f, 0.8f, 0.8f, 1}, 77},
  };
  int n = 0;
  // The cases share one context, and the last case with a material leaves a diffuse colour of 0.2,
  // 0.4, 1. The 0.8 expected without a material therefore has to be set anew; it cannot be
  // OpenGL's initial value still standing.
  for (const Case& c : cases) {
    FilePtr file(lib3ds_file_new());
    // For "Missing" no material is inserted, so the face names one that a lookup in the file
    // cannot find; it must then look like a face without a material.
    if (std::string(c.material) == "M") lib3ds_file_insert_material(file.get(), NewMaterial("M", 0.2f, 0.4f, 1, "", c.shininess));
    lib3ds_file_insert_mesh(file.get(), NewMesh(SceneSquare("S", -1, -1, 1, 1, c.material)));
    lib3ds_file_insert_node(file.get(), NewObjectNode("S", 0, LIB3DS_NO_PARENT));
    auto loader = Load(lib3ds_test::Save(file.get(), dir_.File("m" + std::to_string(n++) + ".3ds")));
    // A marker that none of the materials produces, set after loading and before drawing. If 77 is
    // still there after Render, the draw left the shininess alone.
    glMaterialf(GL_FRONT, GL_SHININESS, 77);
    EXPECT_EQ(RenderOutput(*loader), "") << c.name;
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(Material(GL_AMBIENT)[i], c.ambient[i], 1e-6) << c.name;
      EXPECT_NEAR(Material(GL_DIFFUSE)[i], c.diffuse[i], 1e-6) << c.name;
      EXPECT_NEAR(Material(GL_SPECULAR)[i], i == 3 ? 1 : 0, 1e-6) << c.name;
    }
    EXPECT_NEAR(Material(GL_SHININESS)[0], c.expectedShininess, 1e-4) << c.name;
  }
}

// --- Drawing ------------------------------------------------------------------------------

TEST_F(Lib3dsLoaderTest, MaplessFacesAfterATexturedFaceShowTheirColour) {
  // One mesh: a textured square, then a square of a green material without
  // a map, compiled into the same list after it.
  WriteTga(dir_, "blue.tga", kBlue);
  lib3ds_test::MeshDesc desc = SceneSquare("Both", -0.9f, -0.5f, -0.1f, 0.5f, "Skin");
  const lib3ds_test::MeshDesc right = SceneSquare("", 0.1f, -0.5f, 0.9f, 0.5f, "");
  desc.points.insert(desc.points.end(), right.points.begin(), right.points.end());
  desc.texels.insert(desc.texels.end(), right.texels.begin(), right.texels.end());
  // The second square's points were appended after the first one's four, so its vertex numbers
  // move up by 4: its corner 0 becomes vertex 4 of the joined mesh.
  for (std::uint16_t v : right.faces) desc.faces.push_back(static_cast<std::uint16_t>(v + 4));
  FilePtr file(lib3ds_file_new());
  lib3ds_file_insert_material(file.get(), NewMaterial("Skin", 1, 1, 1, "blue.tga"));
  lib3ds_file_insert_material(file.get(), NewMaterial("Grass", 0, 1, 0));
  Lib3dsMesh* mesh = NewMesh(desc);
  // A MeshDesc has one material for all its faces, so the mesh is built with "Skin" throughout and
  // the second square's two triangles, faces 2 and 3, are renamed afterwards.
  for (int f : {2, 3}) std::snprintf(mesh->faceL[f].material, sizeof mesh->faceL[f].material, "Grass");
  lib3ds_file_insert_mesh(file.get(), mesh);
  lib3ds_file_insert_node(file.get(), NewObjectNode("Both", 0, LIB3DS_NO_PARENT));
  auto loader = Load(lib3ds_test::Save(file.get(), dir_.File("two.3ds")));

  // With lighting on, a face without a map shows its material's diffuse colour. If the blue
  // texture stayed on for the second square, OpenGL's default modulation of blue with green would
  // give black there instead of green.
  LightFromViewer();
  EXPECT_EQ(RenderOutput(*loader), "");
  kelta_test::ExpectNoGLError("render");
  EXPECT_EQ(At(-0.5f, 0), kBlue);
  EXPECT_EQ(At(0.5f, 0), kGreen);
  EXPECT_EQ(At(0, 0.8f), kBlack);
  // The test does not switch texturing on, yet the first square shows its map, so the draw has to
  // enable it for itself and put it back afterwards.
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "the texturing switch is left as found";
}

// Both 3DS loaders read a map in PNG, as the assimp loader reads its
// pictures: in RGB and with alpha, the name in capitals as Windows writes it.
TEST_F(Lib3dsLoaderTest, BothLoadersDrawAPngMap) {
  struct Case {
    const char* file;
    int channels;
  } cases[] = {{"paint.png", 3}, {"alpha.png", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    kelta_test::Picture picture = kelta_test::StripedRows(4, 4, {{30, 200, 60}});
    // StripedRows delivers three channels, so the 16 pixels of the 4x4 picture are rebuilt with a
    // fourth. Their alpha is 255, which lets both files share one expected pixel.
    if (c.channels == 4) {
      picture.channels = 4;
      picture.pixels.clear();
      for (int i = 0; i < 16; ++i) picture.pixels.insert(picture.pixels.end(), {30, 200, 60, 255});
    }
    dir_.Write(c.file, kelta_test::PngBytes(picture));
    kelta_test::Test3DSModel model;
    kelta_test::Test3DSMaterial paint;
    paint.name = "Paint";
    // White leaves the texture's colour unchanged when the two are multiplied, so the exact colour
    // of the picture can be expected on the screen.
    paint.color24 = {255, 255, 255};
    paint.map = Upper(c.file);
    model.materials.push_back(paint);
    model.objects.push_back(kelta_test::SceneQuad("Square", -0.9f, -0.9f, 0.9f, 0.9f, "Paint"));
    std::string path = dir_.Write("square.3ds", kelta_test::Write3DS(model));

    Kelta_C3DSLoader builtin;
    EXPECT_EQ(kelta_test::CaptureStdout([&] { EXPECT_EQ(builtin.Load(&path[0]), 1); }), "");
    auto lib3ds = Load(path);
    // The casts give both pointers the common base type; a braced list of two different pointer
    // types would not compile in a range-for.
    for (Kelta_CObjFromFile* loader : {static_cast<Kelta_CObjFromFile*>(&builtin),
                                       static_cast<Kelta_CObjFromFile*>(lib3ds.get())}) {
      glClear(GL_COLOR_BUFFER_BIT);
      glEnable(GL_TEXTURE_2D);
      EXPECT_EQ(kelta_test::CaptureStdout([&] { loader->Render(); }), "");
      EXPECT_EQ(At(0, 0), (Pixel{30, 200, 60, 255})) << (loader == &builtin ? "built-in" : "lib3ds");
    }
    // Releases the loader within a capture, so that anything it prints on the way out stays off
    // the test's own output.
    kelta_test::CaptureStdout([&] { lib3ds.reset(); });
  }
}

// Model files come from anywhere: a map name that leads out of the model's
// folder (climbing out, absolute, or a link pointing out) is not opened by
// either 3DS loader unless the application allows it; the face shows its
// material's colour, as the same square without a map does. Names inside
// the folder, a subfolder included, stay as they are.
TEST_F(Lib3dsLoaderTest, MapsOutsideTheModelsFolderAreRefusedUnlessAllowed) {
  std::filesystem::create_directories(dir_.File("model/maps"));
  // The maps are red and the material is white, so the pixel tells directly whether a map was
  // used: red if it was opened, white if it was refused or not found.
  WriteTga(dir_, "secret.tga", kRed);
  WriteTga(dir_, "model/maps/own.tga", kRed);
  // A relative link target is resolved from the link's own folder, so this points from model/ up
  // to secret.tga although the name "link.tga" itself holds nothing suspicious.
  std::filesystem::create_symlink("../secret.tga", dir_.File("model/link.tga"));
  // Both loaders put the model's folder before every map name, so an
  // absolute name is not found even when allowed: refused or not, its face
  // shows the colour.
  struct Case {
    std::string map;
    // `inside` says whether the map is accepted without permission, `foundWhenAllowed` whether
    // folder plus name leads to a real file. "maps/../maps/own.tga" climbs but ends inside;
    // "maps/../../secret.tga" starts inside but ends outside.
    bool inside;
    bool foundWhenAllowed;
  } cases[] = {{"../secret.tga", false, true},         {dir_.File("secret.tga"), false, false},
               {"link.tga", false, true},              {"maps/../../secret.tga", false, true},
               {"maps/own.tga", true, true},           {"maps/../maps/own.tga", true, true}};
  glEnable(GL_TEXTURE_2D);
  auto draw = [&](Kelta_CObjFromFile& loader) {
    glClear(GL_COLOR_BUFFER_BIT);
    kelta_test::CaptureStdout([&] { loader.Render(); });
    return At(0, 0);
  };
  const std::string plain = SaveSquares(dir_.File("model/plain.3ds"), {{SceneSquare("S", -0.9f, -0.9f, 0.9f, 0.9f, "Mat"), 1, 1, 1, ""}});
  auto plainLoader = Load(plain);
  // The same square without a map gives the colour that every refused or missing map has to fall
  // back to.
  const Pixel colour = draw(*plainLoader);
  ASSERT_EQ(colour, kWhite);
  for (const Case& c : cases) {
    // The refusing round comes first, so the shared table cannot already hold this map from an
    // allowed load of the same name. The second round then shows that an earlier refusal does not
    // stick.
    for (int allowed : {0, 1}) {
      SCOPED_TRACE(c.map + (allowed ? " (allowed)" : ""));
      std::string path = SaveSquares(dir_.File("model/square.3ds"),
                                     {{SceneSquare("S", -0.9f, -0.9f, 0.9f, 0.9f, "Mat"), 1, 1, 1, c.map}});
      Kelta_AllowOutsideTextures(allowed);
      std::string lib3dsOut;
      auto lib3ds = Load(path, &lib3dsOut);
      Kelta_C3DSLoader builtin;
      std::string builtinOut = kelta_test::CaptureStdout([&] { EXPECT_EQ(builtin.Load(&path[0]), 1); });
      // The permission is a global setting, so it is withdrawn right after both loads. The draws
      // below still show an allowed map, which means that the decision falls at load time.
      Kelta_AllowOutsideTextures(0);
      const bool refused = !c.inside && !allowed;
      // For the absolute name with permission, `refused` is false but `foundWhenAllowed` is false
      // as well, so the colour is expected and no message about the folder.
      const bool shown = !refused && c.foundWhenAllowed;
      for (const std::string* out : {&lib3dsOut, &builtinOut})
        EXPECT_EQ(out->find("lies outside the model's folder") != std::string::npos, refused) << *out;
      EXPECT_EQ(draw(builtin), shown ? kRed : colour) << "built-in";
      EXPECT_EQ(draw(*lib3ds), shown ? kRed : colour) << "lib3ds";
      kelta_test::CaptureStdout([&] { lib3ds.reset(); });
    }
  }
  kelta_test::CaptureStdout([&] { plainLoader.reset(); });
}

TEST_F(Lib3dsLoaderTest, TwoLoadersInDifferentFoldersDrawTheirOwnModelsAndTextures) {
  // Both models name the same map; each folder holds its own image.
  for (const char* folder : {"left", "right"}) std::filesystem::create_directory(dir_.File(folder));
  WriteTga(dir_, "left/tex.tga", kRed);
  WriteTga(dir_, "right/tex.tga", kBlue);
  auto left = Load(SaveSquares(dir_.File("left/model.3ds"),
                               {{SceneSquare("L", -0.9f, -0.5f, -0.1f, 0.5f, "Mat"), 1, 1, 1, "tex.tga"}}));
  auto right = Load(SaveSquares(dir_.File("right/model.3ds"),
                                {{SceneSquare("R", 0.1f, -0.5f, 0.9f, 0.5f, "Mat"), 1, 1, 1, "tex.tga"}}));
  glEnable(GL_TEXTURE_2D);
  // The first frame compiles the display lists and the second replays them; both must bind the
  // texture from each model's own folder although the map names are equal.
  for (int frame = 0; frame < 2; ++frame) {
    glClear(GL_COLOR_BUFFER_BIT);
    // The model loaded first is drawn first, after the other's load made
    // its own file and folder current.
    EXPECT_EQ(RenderOutput(*left), "");
    EXPECT_EQ(RenderOutput(*right), "");
    EXPECT_EQ(At(-0.5f, 0), kRed) << "frame " << frame;
    EXPECT_EQ(At(0.5f, 0), kBlue) << "frame " << frame;
  }
  // The counterpart of the test with texturing off at the start: here it was on before the draws
  // and has to be on after them.
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D)) << "the texturing switch is left as found";
}

TEST_F(Lib3dsLoaderTest, KeyframesAreEvaluatedBeforeTheFirstDraw) {
  // A square at the origin whose node moves it to x = 0.6, and a child node
  // placed 0.5 up from its parent at x = -0.5: evaluated matrices include
  // the parents'.
  FilePtr file(lib3ds_file_new());
  lib3ds_file_insert_mesh(file.get(), NewMesh(SceneSquare("Moved", -0.1f, -0.1f, 0.1f, 0.1f, "")));
  lib3ds_file_insert_mesh(file.get(), NewMesh(SceneSquare("Parent", -0.1f, -0.1f, 0.1f, 0.1f, "")));
  lib3ds_file_insert_mesh(file.get(), NewMesh(SceneSquare("Child", -0.1f, -0.1f, 0.1f, 0.1f, "")));
  lib3ds_file_insert_node(file.get(), NewObjectNode("Moved", 0, LIB3DS_NO_PARENT, 0.6f, 0, 0));
  lib3ds_file_insert_node(file.get(), NewObjectNode("Parent", 1, LIB3DS_NO_PARENT, -0.5f, 0, 0));
  // Id 2 with parent id 1, and an offset of 0.5 along z. The loader turns the model so that z
  // points up on the screen, which is why the square is looked for at y = 0.5.
  lib3ds_file_insert_node(file.get(), NewObjectNode("Child", 2, 1, 0, 0, 0.5f));
  auto loader = Load(lib3ds_test::Save(file.get(), dir_.File("moved.3ds")));
  ASSERT_NE(loader->file, nullptr);
  ASSERT_NE(lib3ds_file_node_by_name(loader->file, "Child", LIB3DS_OBJECT_NODE), nullptr);
  EXPECT_NE(lib3ds_file_node_by_name(loader->file, "Child", LIB3DS_OBJECT_NODE)->parent, nullptr);

  EXPECT_EQ(RenderOutput(*loader), "");
  EXPECT_EQ(At(0.6f, 0), kWhite);
  // The mesh points of "Moved" lie around the origin, so a white pixel here would mean that the
  // node's matrix was not evaluated and the square was drawn where it was modelled.
  EXPECT_EQ(At(0, 0), kBlack);
  EXPECT_EQ(At(-0.5f, 0), kWhite);
  // The parent's x = -0.5 and the child's own 0.5 upwards add up to this point; with its own
  // offset alone the child would appear at x = 0.
  EXPECT_EQ(At(-0.5f, 0.5f), kWhite);
}

TEST_F(Lib3dsLoaderTest, DummyNodesDrawOnlyTheirChildren) {
  FilePtr file(lib3ds_file_new());
  // The dummy gets a real mesh of its own name, so the dark left half shows that the node is
  // passed over because of its name and not for want of something to draw.
  lib3ds_file_insert_mesh(file.get(), NewMesh(SceneSquare("$$$DUMMY", -0.9f, -0.5f, -0.1f, 0.5f, "")));
  lib3ds_file_insert_mesh(file.get(), NewMesh(SceneSquare("Inside", 0.1f, -0.5f, 0.9f, 0.5f, "")));
  lib3ds_file_insert_node(file.get(), NewObjectNode("$$$DUMMY", 0, LIB3DS_NO_PARENT));
  lib3ds_file_insert_node(file.get(), NewObjectNode("Inside", 1, 0));
  auto loader = Load(lib3ds_test::Save(file.get(), dir_.File("dummy.3ds")));
  EXPECT_EQ(RenderOutput(*loader), "");
  EXPECT_EQ(At(-0.5f, 0), kBlack);
  EXPECT_EQ(At(0.5f, 0), kWhite);
  Lib3dsNode* dummy = lib3ds_file_node_by_name(loader->file, "$$$DUMMY", LIB3DS_OBJECT_NODE);
  ASSERT_NE(dummy, nullptr);
  EXPECT_EQ(dummy->user.d, 0u) << "no display list for a dummy";
}

TEST_F(Lib3dsLoaderTest, ListsAreCompiledOnceAndReleasedWithTheLoader) {
  WriteTga(dir_, "kept.tga", kGreen);
  auto loader = Load(SaveSquares(dir_.File("once.3ds"), {{SceneSquare("Q", -1, -1, 1, 1, "Kept"), 1, 1, 1, "kept.tga"}}));
  Lib3dsNode* node = loader->file->nodes;
  ASSERT_NE(node, nullptr);
  // user.d holds the name of the node's display list. It is 0 after loading, as lists are compiled
  // at the first Render and not in Load.
  EXPECT_EQ(node->user.d, 0u);
  EXPECT_EQ(RenderOutput(*loader), "");
  // Copied out of the node, because the node belongs to the loader's file and must not be read
  // after the loader is released below.
  const GLuint list = node->user.d;
  ASSERT_NE(list, 0u);
  EXPECT_TRUE(glIsList(list));
  EXPECT_EQ(RenderOutput(*loader), "");
  EXPECT_EQ(node->user.d, list) << "the second draw compiles nothing";

  const GLuint texture = Textures.back().id;
  ASSERT_TRUE(glIsTexture(texture));
  // File3DS is a global pointer to the file loaded here, not a copy, so the loader has to clear it
  // when it goes.
  EXPECT_EQ(File3DS, loader->file);
  kelta_test::CaptureStdout([&] { loader.reset(); });
  EXPECT_FALSE(glIsList(list));
  EXPECT_EQ(File3DS, nullptr) << "no dangling current file";
  EXPECT_TRUE(glIsTexture(texture)) << "shared textures stay";
  EXPECT_EQ(std::string(Textures.back().name), Lowered(dir_.File("kept.tga")));
}

TEST_F(Lib3dsLoaderTest, MeshesWithoutTextureCoordinatesSendNone) {
  for (bool texels : {false, true}) {
    auto loader = Load(SaveSquares(dir_.File(texels ? "with.3ds" : "without.3ds"),
                                   {{SceneSquare("T", -1, -1, 1, 1, "", texels), 1, 1, 1, ""}}));
    // Sets a recognisable current texture coordinate before the draw. A glTexCoord call in the
    // display list would overwrite it, so finding 0.25, 0.75 afterwards means that the list sent
    // none.
    glTexCoord2f(0.25f, 0.75f);
    RenderOutput(*loader);
    float current[4] = {};
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, current);
    if (texels) {
      EXPECT_FALSE(current[0] == 0.25f && current[1] == 0.75f) << "the list sets texture coordinates";
    } else {
      EXPECT_EQ(current[0], 0.25f);
      EXPECT_EQ(current[1], 0.75f);
    }
  }
}

TEST_F(Lib3dsLoaderTest, FilesWithoutKeyframeNodesDrawEveryMesh) {
  // The tests' own writer writes meshes only, as many exporters do.
  WriteTga(dir_, "red.tga", kRed);
  kelta_test::Test3DSModel model;
  model.materials.push_back({"Red", {}, {}, "RED.TGA", ""});
  model.objects.push_back(kelta_test::SceneQuad("Left", -0.9f, -0.5f, -0.1f, 0.5f, "Red"));
  model.objects.push_back(kelta_test::SceneQuad("Right", 0.1f, -0.5f, 0.9f, 0.5f, ""));
  std::string out;
  auto loader = Load(dir_.Write("meshes.3ds", kelta_test::Write3DS(model)), &out);
  EXPECT_EQ(out, "Texture file: RED.TGA\n");
  std::vector<std::string> names;
  // The file holds no nodes, so these were made by the loader: one per mesh, of object type, side
  // by side without children.
  for (Lib3dsNode* node = loader->file->nodes; node; node = node->next) {
    EXPECT_EQ(node->type, LIB3DS_OBJECT_NODE);
    EXPECT_EQ(node->childs, nullptr);
    names.emplace_back(node->name);
  }
  // Sorted because the test does not depend on the order in which the nodes are linked.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Left", "Right"}));

  EXPECT_EQ(RenderOutput(*loader), "");
  EXPECT_EQ(At(-0.5f, 0), kRed);
  EXPECT_EQ(At(0.5f, 0), kWhite);
  EXPECT_EQ(At(0, 0.8f), kBlack);
}

TEST_F(Lib3dsLoaderTest, TheTableGrowsPastAHundredAndTakesLongNames) {
  // 120 materials with maps of their own, in a folder whose name alone is
  // longer than the 219 characters a composed name once held.
  const std::string folder = dir_.File(std::string(230, 'D'));
  std::filesystem::create_directory(folder);
  FilePtr file(lib3ds_file_new());
  lib3ds_test::MeshDesc mesh;
  mesh.name = "Many";
  for (int i = 0; i < 120; ++i) {
    const std::string material = "M" + std::to_string(i);
    lib3ds_file_insert_material(file.get(), NewMaterial(material, 1, 1, 1, "map" + std::to_string(i) + ".tga"));
    const float x = -1 + i / 60.0f;
    // Each triangle brings three points of its own, so triangle i starts at vertex 3i; the last
    // starts at 357, well within 16 bits.
    const auto base = static_cast<std::uint16_t>(mesh.points.size() / 3);
    mesh.points.insert(mesh.points.end(), {x, 0, -1, x + 0.01f, 0, -1, x, 0, 1});
    mesh.faces.insert(mesh.faces.end(), {base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2)});
  }
  Lib3dsMesh* m = NewMesh(mesh);
  // Face i gets material "Mi", so each of the 120 materials is used by exactly one triangle and
  // drawing has to look up every map in the table.
  for (int i = 0; i < 120; ++i) std::snprintf(m->faceL[i].material, sizeof m->faceL[i].material, "M%d", i);
  lib3ds_file_insert_mesh(file.get(), m);
  lib3ds_file_insert_node(file.get(), NewObjectNode("Many", 0, LIB3DS_NO_PARENT));

  const int before = QtdTextures;
  std::string out;
  auto loader = Load(lib3ds_test::Save(file.get(), folder + "/many.3ds"), &out);
  // The folder belongs to this test, so none of the 120 names can be in the table yet. No image
  // files exist for them; the entries are made all the same.
  EXPECT_EQ(QtdTextures, before + 120);
  EXPECT_EQ(Textures.size(), static_cast<std::size_t>(QtdTextures));
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 120);
  // The first line has 23 characters with its line break, and the three after it show that the
  // next message follows directly.
  EXPECT_EQ(out.substr(0, 26), "Texture file: map0.tga\nTex");
  const std::string last = Textures.back().name;
  EXPECT_EQ(last, Lowered(folder) + "/map119.tga");
  EXPECT_GT(last.size(), 220u);
  EXPECT_EQ(RenderOutput(*loader), "");
  kelta_test::ExpectNoGLError("render");
}

// --- The real-world models ---------------------------------------------------------

struct RealModel {
  const char* file;
  const char* output;  // what loading prints; "@" stands for the lower-cased models folder
};

// Maps are loaded from the first texture slot only; a missing map keeps a
// table entry after the texture loader's messages.
const RealModel kRealModels[] = {
    {"test1.3ds", "Texture file: IMAGE1.JPG\nTexture file: CWALL02.JPG\nTexture file: IMAGE2.JPG\n"},
    {"cubes_with_alpha.3DS",
     "JPEG :\nCan't open @/beretta_.jpg\nUnable to open file '@/beretta_.jpg'\nTexture file: BERETTA_.JPG\n"},
    {"cube_with_diffuse_texture.3DS", "Texture file: TEST.PNG\n"},
    {"cube_with_specular_texture.3DS", ""},
    {"fels.3ds", ""},
    {"testFormatDetection", ""},
    {"RotatingCube.3DS", ""},
    {"CameraRollAnim.3ds", ""},
    {"TargetCameraAnim.3ds", ""},
    {"CameraRollAnimWithChildObject.3ds", ""},
};

std::string WithFolder(std::string text, const std::string& folder) {
  // Each search starts again at the front of the text, so `folder` must not contain '@' itself or
  // the loop would not end.
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, folder);
  return text;
}

// Counts object nodes and the display lists they hold, below `node`.
void CountNodes(Lib3dsNode* node, int* objects, int* lists, int* others, int* othersWithLists) {
  // Walks the siblings in a loop and descends into their children; a null node ends the walk. The
  // counters are added to and not reset, so the caller starts them at 0.
  for (; node; node = node->next) {
    CountNodes(node->childs, objects, lists, others, othersWithLists);
    if (node->type == LIB3DS_OBJECT_NODE) {
      ++*objects;
      *lists += node->user.d != 0;
    } else {
      ++*others;
      *othersWithLists += node->user.d != 0;
    }
  }
}

TEST_F(Lib3dsLoaderTest, RealModelsLoadAndDraw) {
  KELTA_REQUIRE_SHARED_MODELS(models);
  for (const RealModel& m : kRealModels) {
    std::string out;
    auto loader = Load(models + "/" + m.file, &out);
    ASSERT_NE(loader->file, nullptr) << m.file;
    EXPECT_EQ(out, WithFolder(m.output, Lowered(models))) << m.file;

    // A view that holds the whole model, turned as the loader turns it.
    float extent = 0;
    for (Lib3dsMesh* mesh = loader->file->meshes; mesh; mesh = mesh->next)
      for (Lib3dsDword i = 0; i < mesh->points; ++i)
        for (float c : mesh->pointL[i].pos) extent = std::max(extent, std::fabs(c));
    glMatrixMode(GL_PROJECTION);
    // glOrtho multiplies onto the current matrix, so without this reset each model's view would be
    // scaled by those of the models before it.
    glLoadIdentity();
    glOrtho(-2 * extent, 2 * extent, -2 * extent, 2 * extent, -8 * extent, 8 * extent);
    glMatrixMode(GL_MODELVIEW);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    EXPECT_EQ(RenderOutput(*loader), "") << m.file;
    kelta_test::ExpectNoGLError(m.file);

    int objects = 0, lists = 0, others = 0, othersWithLists = 0;
    CountNodes(loader->file->nodes, &objects, &lists, &others, &othersWithLists);
    EXPECT_GT(lists, 0) << m.file;
    EXPECT_EQ(othersWithLists, 0) << m.file << ": cameras, targets and lights draw nothing";
    const std::vector<unsigned char> px = ReadPixels(0, 0, kWidth, kHeight);
    int drawn = 0;
    // Counts each pixel with any colour once and ignores alpha. The low bound of 100 proves that
    // something visible was drawn without tying the test to an exact picture.
    for (std::size_t i = 0; i < px.size(); i += 4) drawn += px[i] || px[i + 1] || px[i + 2];
    EXPECT_GT(drawn, 100) << m.file;
  }
}

TEST_F(Lib3dsLoaderTest, HierarchyAndCameraModelsKeepTheirNodes) {
  KELTA_REQUIRE_SHARED_MODELS(models);
  auto loader = Load(models + "/CameraRollAnimWithChildObject.3ds");
  Lib3dsNode* child = lib3ds_file_node_by_name(loader->file, "Box02", LIB3DS_OBJECT_NODE);
  ASSERT_NE(child, nullptr);
  ASSERT_NE(child->parent, nullptr);
  EXPECT_EQ(child->parent->type, LIB3DS_CAMERA_NODE);
  // Lists appear only on drawing, so user.d is read after this call. The camera itself draws
  // nothing, yet the walk has to go on through it to reach Box02.
  RenderOutput(*loader);
  EXPECT_NE(child->user.d, 0u) << "an object below a camera is drawn";
  EXPECT_NE(lib3ds_file_node_by_name(loader->file, "Box01", LIB3DS_OBJECT_NODE)->user.d, 0u);
}

}  // namespace
