// Kelta_CAssimpLoader on fixtures written in code: the test square in every
// allowed format checked by counts, bounds and pixels; refusals with their
// one line; textures found through backslashes and the wrong case, or
// missing; meshes under transformed nodes; the split of large meshes; the
// crease angle; the drawing contract and the registry entry.
#include "AssimpFixtures.h"
#include "KeltaTest.h"

#include "Kelta_CAssimpLoader.h"
#include "Kelta_ModelLoaders.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using kelta_test::Bytes;
using kelta_test::CaptureStdout;
using kelta_test::TempDir;

namespace {

using Color = std::vector<unsigned char>;
// Expected pixels are four bytes, RGBA, compared for exact equality with what At returns. The
// alpha is 255 in each, as Draw clears to an alpha of 1 and the models drawn here are opaque.
const Color kBlack = {0, 0, 0, 255};
const Color kRed = {255, 0, 0, 255};
const Color kGreen = {0, 255, 0, 255};
const Color kBlue = {0, 0, 255, 255};
// The bytes are 255 times the material's fractions: 51 is 0.2, 153 is 0.6 and 255 is 1.
const Color kSky = {51, 153, 255, 255};
const Color kYellow = {255, 255, 0, 255};
// assimp's default materials: white for STL and PLY, 60 % grey for OFF.
const Color kWhite = {255, 255, 255, 255};
const Color kGrey = {153, 153, 153, 255};

// One fixture to put on disk. The name is relative to the scratch folder and may hold subfolders,
// such as "case1/maps/paint.tga"; Write creates them.
struct File {
  std::string name;
  Bytes bytes;
};

// The bytes are exactly the characters, with no terminating zero, which matters where a message
// quotes the file's size: the OFF fixture of 4 + 22 + 6 characters is expected to be reported as
// 32 bytes. A string literal passed here ends at its first zero byte, so fixtures that contain
// zeros are built as Bytes instead.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A picture of `height` rows whose upper half is `top` and lower half
// `bottom`, rows given top first (for PNG).
kelta_test::Picture HalvesTopFirst(const Color& top, const Color& bottom) {
  // Eight by eight pixels of three channels, filled by appending, so the loop order below is the
  // storage order.
  kelta_test::Picture p{8, 8, 3, {}};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const Color& c = y < 4 ? top : bottom;
      // Only red, green and blue are stored; the fourth byte of a Color is its alpha, for which
      // the picture has no channel.
      p.pixels.insert(p.pixels.end(), c.begin(), c.begin() + 3);
    }
  return p;
}

// The same picture as a TGA, whose rows are stored bottom row first.
Bytes HalvesTga(const Color& top, const Color& bottom) {
  kelta_test::Picture topFirst = HalvesTopFirst(top, bottom);
  // The copy gives the target its full size before the rows are overwritten. A row is 24 bytes and
  // row y lands in row 7 - y, so bytes 0 to 23 move to 168 to 191.
  kelta_test::Picture bottomFirst = topFirst;
  const std::size_t row = 8 * 3;
  for (int y = 0; y < 8; ++y)
    std::copy(topFirst.pixels.begin() + row * y, topFirst.pixels.begin() + row * (y + 1),
              bottomFirst.pixels.begin() + row * (7 - y));
  return kelta_test::TgaBytes(bottomFirst);
}

// Load takes a char*, so it gets the string's own zero-terminated buffer. The pointer holds only
// while the string lives and is not resized.
char* Writable(std::string& s) { return &s[0]; }

// An ASCII PLY of three vertices whose one face record is `face`.
std::string PlyTriangle(const std::string& face) {
  // The face record comes last and brings its own newline or none, so a caller can end the data in
  // the middle of it: "3 0 1" announces three indices, gives two and stops. Valid indices are 0 to
  // 2.
  return "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n" + face;
}

class AssimpLoader : public kelta_test::GLTest {
protected:
  // Writes the files into the scratch folder; the path of the first.
  std::string Write(const std::vector<File>& files) {
    for (const File& f : files) {
      // A fixture's name may lie in a subfolder, which has to exist before the file can be
      // written; create_directories accepts one that is already there.
      std::filesystem::create_directories(std::filesystem::path(dir_.File(f.name)).parent_path());
      dir_.Write(f.name, f.bytes);
    }
    // The model must come first in the list and its materials and pictures after it, because this
    // path is the one the test loads. The list must not be empty.
    return dir_.File(files.front().name);
  }

  // Loads `path` into loader_, returning Load's result and its output.
  std::pair<int, std::string> Load(std::string path) {
    // Minus one is neither of the results the tests expect, so a call that never set the result
    // cannot pass for a success or a refusal.
    int result = -1;
    const std::string out = CaptureStdout([&] { result = loader_->Load(Writable(path)); });
    return {result, out};
  }

  // Draws the loader unlit on black, looking down -z at the square [-4, 4] x [-3, 3]
  // (80 pixels per unit), and returns the pixel at (x, y).
  void Draw() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Eight units across and six up at 80 pixels each match a window of 640 by 480. With these
    // planes, anything with z between -10 and 10 is visible, so the flat fixtures at z = 0 lie
    // well inside.
    glOrtho(-4, 4, -3, 3, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Without lighting a pixel is the material's colour or the picture's, exactly, and can be
    // compared with ==. Culling is off so that the winding of a format's faces does not decide
    // whether they show.
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    loader_->Render();
  }
  Color At(float x, float y) {
    // Model units are counted from the centre of the window, y upwards as OpenGL counts rows. In a
    // 640 by 480 window At(2.4f, 0.4f) reads 192 pixels right of the centre and 32 above it. Call
    // Draw first: this reads what is in the frame.
    return PixelAt(static_cast<int>(kWidth / 2 + 80 * x), static_cast<int>(kHeight / 2 + 80 * y));
  }

  // Triangles and vertices of the loaded model.
  std::pair<int, int> Counts() const {
    int triangles = 0, vertices = 0;
    for (const Kelta_MeshModel::Mesh& m : loader_->Model()->meshes) {
      vertices += static_cast<int>(m.VertexCount());
      triangles += static_cast<int>(m.indices.size() / 3);
    }
    return {triangles, vertices};
  }

  // Position and normal of every vertex of the loaded model, in the order
  // of their positions.
  std::vector<std::array<float, 6>> VertexNormals() const {
    std::vector<std::array<float, 6>> out;
    for (const Kelta_MeshModel::Mesh& m : loader_->Model()->meshes)
      for (std::size_t v = 0; v < m.VertexCount(); ++v) {
        const float* p = &m.vertices[3 * v];
        const float* n = &m.normals[3 * v];
        out.push_back({p[0], p[1], p[2], n[0], n[1], n[2]});
      }
    std::sort(out.begin(), out.end());
    return out;
  }

  TempDir dir_;
  std::unique_ptr<Kelta_CAssimpLoader> loader_ = std::make_unique<Kelta_CAssimpLoader>();
};

void ExpectPoint(const Kelta_CPoint& p, float x, float y, float z, const char* what) {
  EXPECT_NEAR(p.x, x, 1e-5) << what;
  EXPECT_NEAR(p.y, y, 1e-5) << what;
  EXPECT_NEAR(p.z, z, 1e-5) << what;
}

}  // namespace

TEST_F(AssimpLoader, ReadsTheSquareInEveryAllowedFormat) {
  const Bytes png = kelta_test::PngBytes(HalvesTopFirst(kRed, kGreen));
  struct Case {
    const char* name;
    std::vector<File> files;
    Color top, bottom;  // colours at (0, 0.5) and (0, -0.5)
    // What the square's material says its texture is: its picture, or a
    // plain texture of its colour.
    Kelta_MeshModel::TextureKind kind = Kelta_MeshModel::TextureKind::Colour;
  } cases[] = {
      {"OBJ with MTL", {{"square.obj", Text(kelta_test::ObjSquare("square.mtl"))},
                        {"square.mtl", Text(kelta_test::MtlPaint("1 0 0", ""))}}, kRed, kRed},
      {"ASCII STL", {{"square.stl", Text(kelta_test::StlAscii(kelta_test::SquareTriangles()))}}, kWhite, kWhite},
      {"binary STL", {{"square.stl", kelta_test::StlBinary(kelta_test::SquareTriangles())}}, kWhite, kWhite},
      {"ASCII PLY", {{"square.ply", Text(kelta_test::PlyAsciiSquare())}}, kWhite, kWhite},
      {"binary PLY", {{"square.ply", kelta_test::PlyBinarySquare()}}, kWhite, kWhite},
      {"OFF", {{"square.off", Text(kelta_test::OffSquare())}}, kGrey, kGrey},
      {"Collada", {{"square.dae", Text(kelta_test::ColladaSquare())}}, kSky, kSky},
      {"glTF, PNG in a data URI", {{"square.gltf", Text(kelta_test::GltfSquare(png))}}, kRed, kGreen,
       Kelta_MeshModel::TextureKind::Picture},
      {"GLB, PNG in its buffer", {{"square.glb", kelta_test::GlbSquare(png)}}, kRed, kGreen,
       Kelta_MeshModel::TextureKind::Picture},
      // Content decides, not the name: an STL named .model.
      {"STL by its content", {{"square.model", Text(kelta_test::StlAscii(kelta_test::SquareTriangles()))}},
       kWhite, kWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loader_ = std::make_unique<Kelta_CAssimpLoader>();
    const std::string path = Write(c.files);
    EXPECT_EQ(Kelta_CAssimpLoader::Reads(path.c_str()), 1);
    const auto [result, out] = Load(path);
    ASSERT_EQ(result, 1) << out;
    EXPECT_EQ(out, "");
    EXPECT_EQ(Counts(), std::make_pair(2, 4));
    const Kelta_MeshModel& model = *loader_->Model();
    ASSERT_EQ(model.meshes.size(), 1u);
    EXPECT_TRUE(model.materials.at(static_cast<std::size_t>(model.meshes[0].material)).kind == c.kind);
    Kelta_CPoint lo(9, 9, 9), hi(9, 9, 9);
    loader_->GetBoundaries(&lo, &hi);
    ExpectPoint(lo, -1, -1, 0, "min");
    ExpectPoint(hi, 1, 1, 0, "max");
    Draw();
    EXPECT_EQ(At(0, 0.5f), c.top);
    EXPECT_EQ(At(0, -0.5f), c.bottom);
    EXPECT_EQ(At(1.5f, 0), kBlack);
    kelta_test::ExpectNoGLError(c.name);
  }
}

TEST_F(AssimpLoader, RefusesWithOneLineAndDrawsNothing) {
  const std::string formats = "; this loader reads OBJ, STL, PLY, OFF, glTF 2.0 and Collada\n";
  Bytes threeDS = {0x4D, 0x4D, 6, 0, 0, 0};
  Bytes glbVersion1 = kelta_test::GlbSquare(kelta_test::PngBytes(HalvesTopFirst(kRed, kGreen)));
  glbVersion1[4] = 1;
  Bytes shortStl = kelta_test::StlBinary(kelta_test::SquareTriangles());
  shortStl.pop_back();
  struct Case {
    const char* name;
    File file;     // written unless its bytes are empty and its name is "missing.obj"
    std::string message;  // after "Assimp Loader: <path>: "
  } cases[] = {
      {"missing", {"missing.obj", {}}, "cannot open: No such file or directory\n"},
      {"another format", {"model.fbx", Text("Kaydara FBX Binary  ")}, "not a file of the formats read here (FBX)" + formats},
      {"no known format", {"model", Text("hello")}, "a file of no known format" + formats},
      {"3DS", {"model.3ds", threeDS}, "a 3DS file, which the toolkit's own 3DS loaders read\n"},
      {"GLB of glTF 1.0", {"square.glb", glbVersion1}, "named .GLB, but its content is not of that format" + formats},
      {"binary STL one byte short", {"square.stl", shortStl}, "named .STL, but its content is not of that format" + formats},
      {"binary OBJ", {"square.obj", Bytes{'v', 0, 1}}, "named .OBJ, but its content is not of that format" + formats},
      {"OFF counts beyond its size", {"big.off", Text("OFF\n200000000 200000000 0\n0 0 0\n")},
       "a damaged OFF file: its header announces 200000000 vertices and 200000000 faces, more than its 32 bytes "
       "can hold\n"},
      {"PLY counts beyond its size",
       {"big.ply", Text("ply\nformat ascii 1.0\nelement vertex 300000000\nproperty float x\nproperty float y\n"
                        "property float z\nend_header\n0 0 0\n")},
       "a damaged PLY file: its header announces records of at least 1800000000 bytes, more than its 114 bytes\n"},
      {"PLY header without its end", {"cut.ply", Text("ply\nformat ascii 1.0\nelement vertex 4\nend")},
       "a damaged PLY file: its header has no end_header line within its first 65536 bytes\n"},
      {"PLY header line of another grammar",
       {"odd.ply", Text("ply\nformat ascii 1.0\nelement vertex 1 2\nproperty float x\nend_header\n0\n")},
       "a damaged PLY file: line 3 of its header is malformed\n"},
      {"PLY header line of free text running into end_header",
       {"run.ply", Text("ply\nformat ascii 1.0\nmade by me end_header\nelement vertex 1\nproperty float x\nend_header\n0\n")},
       "a damaged PLY file: line 3 of its header is malformed\n"},
      {"GLB longer than its file", {"long.glb", Bytes{'g', 'l', 'T', 'F', 2, 0, 0, 0, 0, 0, 0, 1, 8, 0, 0, 0, 'J', 'S', 'O', 'N'}},
       "a damaged glTF 2.0 binary file: its header announces 16777216 bytes, more than its 20\n"},
      {"PLY of no vertex element, end_header in a comment",
       {"comment.ply", Text("ply\nformat ascii 1.0\ncomment a\nelement face 0\nproperty list uchar int "
                            "vertex_indices\ncomment not the end_header\nend_header\n")},
       "a damaged PLY file: its header has no vertex element\n"},
      {"PLY naming an element twice",
       {"twice.ply", Text("ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nelement vertex 1\n"
                          "property float x\nend_header\n0\n0\n")},
       "a damaged PLY file: its header names the element vertex twice\n"},
      {"PLY face of no vertices", {"empty-face.ply", Text(PlyTriangle("0\n"))},
       "a damaged PLY file: face 0 has no vertices\n"},
      {"PLY face naming a vertex it lacks", {"far-vertex.ply", Text(PlyTriangle("3 0 1 3\n"))},
       "a damaged PLY file: face 0 names vertex 3 of 3\n"},
      {"PLY face naming a vertex beyond every integer", {"huge-vertex.ply", Text(PlyTriangle("3 0 1 8e122\n"))},
       "a damaged PLY file: face 0 names vertex 8e+122 of 3\n"},
      {"PLY cut inside a face", {"cut-face.ply", Text(PlyTriangle("3 0 1"))},
       "a damaged PLY file: the data ends inside record 0 of element 1\n"},
      {"only lines and points", {"lines.obj", Text("v 0 0 0\nv 1 0 0\nv 0 1 0\np 1\nl 1 2\nl 2 3\n")},
       "1 point and 2 lines left out; only triangles are drawn\nAssimp Loader: %: the file holds no triangles\n"},
      {"empty OBJ", {"empty.obj", Text("")}, "OBJ-file is too small.\n"},  // assimp's reason
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loader_ = std::make_unique<Kelta_CAssimpLoader>();
    std::string path = dir_.File(c.file.name);
    if (c.file.name != "missing.obj") Write({c.file});
    std::string expected = "Assimp Loader: " + path + ": " + c.message;
    for (std::size_t at; (at = expected.find('%')) != std::string::npos;) expected.replace(at, 1, path);
    const auto [result, out] = Load(path);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(loader_->Model(), nullptr);
    Kelta_CPoint lo(7, 7, 7), hi(8, 8, 8);
    loader_->GetBoundaries(&lo, &hi);
    ExpectPoint(lo, 7, 7, 7, "min untouched");
    Draw();
    EXPECT_EQ(At(0, 0), kBlack);
  }
}

// assimp's glTF2 reader crashes (in strcmp) when a drawn material's
// texture is a picture in a buffer view whose media type holds no '/'. The
// GLB square (red over green, in its BIN chunk) patched in place, lengths
// kept: what is refused, and what still loads with its picture.
TEST_F(AssimpLoader, RefusesGlbPicturesWhoseMediaTypeCrashesAssimp) {
  const Bytes valid = kelta_test::GlbSquare(kelta_test::PngBytes(HalvesTopFirst(kRed, kGreen)));
  // Replaces the first occurrence of `from` by a text of the same length. The GLB header and its
  // chunks store their lengths in bytes, so a replacement of another length would damage the file
  // in a second way and be refused for the wrong reason. The string is built from iterators, which
  // keeps the zero bytes of the binary part.
  auto patched = [&valid](const std::string& from, const std::string& to) {
    EXPECT_EQ(from.size(), to.size());
    const std::string glb(valid.begin(), valid.end());
    const std::size_t at = glb.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return Text(glb.substr(0, at) + to + glb.substr(at + from.size()));
  };
  const std::string refused = "a damaged glTF 2.0 binary file: image 0 (the picture of texture 0 of material 0) has "
                              "the media type ";
  const std::string expected = "; expected a type/subtype such as \"image/png\"\n";
  struct Case {
    const char* name;
    Bytes glb;
    std::string message;  // after "Assimp Loader: <path>: "; "" for a load drawing the picture
  } cases[] = {
      {"valid", valid, ""},
      {"no slash", patched("\"image/png\"", "\"image?png\""), refused + "\"image?png\"" + expected},
      {"subtype alone", patched("\"image/png\"", "\"png\"      "), refused + "\"png\"" + expected},
      {"escapes decoded", patched("\"image/png\"", "\"\\u0070ng\" "), refused + "\"png\"" + expected},
      {"slash escaped", patched("\"image/png\"", "\"\\u002fpng\""), ""},
      {"slash last", patched("\"image/png\"", "\"png/\"     "), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loader_ = std::make_unique<Kelta_CAssimpLoader>();
    const std::string path = Write({{"square.glb", c.glb}});
    // The empty message selects all four expectations below: result 1 with red over green, or
    // result 0 with a black frame.
    const auto [result, out] = Load(path);
    EXPECT_EQ(out, c.message.empty() ? "" : "Assimp Loader: " + path + ": " + c.message);
    EXPECT_EQ(result, c.message.empty() ? 1 : 0);
    Draw();
    EXPECT_EQ(At(0, 0.5f), c.message.empty() ? kRed : kBlack);
    EXPECT_EQ(At(0, -0.5f), c.message.empty() ? kGreen : kBlack);
  }
  // The same picture type unharmed when no drawn material shows it: read.
  loader_ = std::make_unique<Kelta_CAssimpLoader>();
  // Besides the media type, this overwrites the primitive's reference to its material. Both texts
  // are 13 characters, so the chunk lengths stay right. Mode 4 means triangles, glTF's default, so
  // the geometry is read as before but no longer uses the material, and the picture with the bad
  // type is not needed.
  const Bytes undrawn = [&] {
    Bytes b = patched("\"image/png\"", "\"png\"      ");
    const std::string s(b.begin(), b.end());
    const std::size_t at = s.find("\"material\": 0");
    EXPECT_NE(at, std::string::npos);
    const std::string mode = "\"mode\": 4    ";
    std::copy(mode.begin(), mode.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  }();
  const auto [result, out] = Load(Write({{"undrawn.glb", undrawn}}));
  EXPECT_EQ(result, 1) << out;
}

// The wording after the prefix is assimp's own and is not compared. What is fixed is the shape:
// the loader's prefix, some reason, and a single line.
TEST_F(AssimpLoader, GivesAssimpsReasonInOneLine) {
  struct Case {
    const char* name;
    File file;
  } cases[] = {
      {"glTF cut short", {"cut.gltf", Text("{\"asset\": {\"version\": \"2.0\"}, \"meshes\": [")}},
      {"Collada cut short", {"cut.dae", Text("<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\"><library_geometries>")}},
      {"PLY of a bad format line", {"bad.ply", Text("ply\nformat nonsense 1.0\nend_header\n")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write({c.file});
    const std::string prefix = "Assimp Loader: " + path + ": ";
    const auto [result, out] = Load(path);
    EXPECT_EQ(result, 0);
    // Demands at least one character of reason between the prefix and the final newline.
    ASSERT_GT(out.size(), prefix.size() + 1) << out;
    EXPECT_EQ(out.substr(0, prefix.size()), prefix);
    // If the first newline is also the last character, there is exactly one line.
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;  // one line
  }
}

TEST_F(AssimpLoader, LeavesOutPointsAndLinesWithOneLine) {
  // One face, one "p" statement naming two vertices and one line segment, which is why the message
  // below says "2 points and 1 line", each with its own plural.
  const std::string path = Write({{"mixed.obj", Text("v -1 -1 0\nv 1 -1 0\nv 0 1 0\nf 1 2 3\np 1 2\nl 1 3\n")}});
  const auto [result, out] = Load(path);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(out, "Assimp Loader: " + path + ": 2 points and 1 line left out; only triangles are drawn\n");
  // Only the triangle's three corners count; the vertices of the points and the line add nothing
  // to the model.
  EXPECT_EQ(Counts(), std::make_pair(1, 3));
}

TEST_F(AssimpLoader, FindsTexturesThroughBackslashesAndAnyCase) {
  const Bytes tga = HalvesTga(kBlue, kYellow);
  struct Case {
    const char* name;
    std::string map;       // as written in the MTL file
    std::string onDisk;    // where the picture lies; "" for nowhere
    Color top, bottom;
    std::string message;   // "" for none
  } cases[] = {  // Kd white with a picture (it tints the picture), red without
      {"as written", "paint.tga", "paint.tga", kBlue, kYellow, ""},
      {"Windows separators", ".\\maps\\paint.tga", "maps/paint.tga", kBlue, kYellow, ""},
      {"named in the wrong case", "PAINT.TGA", "Paint.tga", kBlue, kYellow, ""},
      {"missing: the colour stays", "gone.tga", "", kRed, kRed,
       "texture gone.tga: not found; drawn in its material's colour\n"},
      {"not a picture: the colour stays", "paint.tga", "", kRed, kRed,
       "texture paint.tga: unknown image type; drawn in its material's colour\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loader_ = std::make_unique<Kelta_CAssimpLoader>();
    const std::string sub = "case" + std::to_string(n++) + "/";
    std::vector<File> files = {{sub + "square.obj", Text(kelta_test::ObjSquare("square.mtl"))},
                               {sub + "square.mtl", Text(kelta_test::MtlPaint(c.onDisk.empty() ? "1 0 0" : "1 1 1", c.map))}};
    if (!c.onDisk.empty()) files.push_back({sub + c.onDisk, tga});
    if (c.name == std::string("not a picture: the colour stays")) files.push_back({sub + "paint.tga", Text("no picture")});
    const std::string path = Write(files);
    const auto [result, out] = Load(path);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(out, c.message.empty() ? "" : "Assimp Loader: " + path + ": " + c.message);
    Draw();
    EXPECT_EQ(At(0, 0.5f), c.top);
    EXPECT_EQ(At(0, -0.5f), c.bottom);
  }
}

TEST_F(AssimpLoader, PlacesMeshesByTheirNodes) {
  const std::string path = Write({{"nodes.gltf", Text(kelta_test::GltfTwoNodes())}});
  const auto [result, out] = Load(path);
  ASSERT_EQ(result, 1) << out;
  EXPECT_EQ(Counts(), std::make_pair(4, 8));
  Kelta_CPoint lo, hi;
  loader_->GetBoundaries(&lo, &hi);
  ExpectPoint(lo, -3, -1, 0, "min");
  ExpectPoint(hi, 2.5f, 1, 0, "max");
  for (const Kelta_MeshModel::Mesh& m : loader_->Model()->meshes)
    for (std::size_t v = 0; v < m.VertexCount(); ++v) {
      EXPECT_NEAR(m.normals[3 * v + 2], 1.0f, 1e-5) << "scaled and turned, the normals stay unit +z";
    }
  Draw();
  EXPECT_EQ(At(2, 0), kRed);
  EXPECT_EQ(At(2.4f, 0.4f), kRed);
  EXPECT_EQ(At(1.2f, 0), kBlack);  // the red square is half size
  EXPECT_EQ(At(-2, 0), kGreen);
  EXPECT_EQ(At(-2.9f, 0.9f), kGreen);
  EXPECT_EQ(At(0, 0), kBlack);
}

TEST_F(AssimpLoader, AMeshBeyondSixteenBitVertexNumbersStaysOneAndDrawsWhole) {
  // Triangles that share no corner: 3 x 25,000 vertices, more than 16-bit
  // vertex numbers reach.
  std::vector<kelta_test::Triangle> triangles;
  for (int i = 0; i < 25000; ++i) {
    const float x = static_cast<float>(i % 250) * 0.01f, y = static_cast<float>(i / 250) * 0.01f;
    triangles.push_back({{x, y, 0, x + 0.004f, y, 0, x, y + 0.004f, 0}});
  }
  const std::string path = Write({{"many.stl", kelta_test::StlBinary(triangles)}});
  const auto [result, out] = Load(path);
  ASSERT_EQ(result, 1) << out;
  const Kelta_MeshModel& model = *loader_->Model();
  ASSERT_EQ(model.meshes.size(), 1u);
  EXPECT_EQ(Counts(), std::make_pair(25000, 75000));
  const Kelta_MeshModel::Mesh& mesh = model.meshes[0];
  EXPECT_EQ(*std::max_element(mesh.indices.begin(), mesh.indices.end()), 74999u);
  // The last triangle, at the top right of the grid, is drawn: its vertex
  // numbers are beyond 65,535.
  const float last[2] = {2.49f + 0.001f, 0.99f + 0.001f};
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(last[0] - 0.0005, last[0] + 0.0005, last[1] - 0.0005, last[1] + 0.0005, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  loader_->Render();
  EXPECT_EQ(PixelAt(kWidth / 2, kHeight / 2), kWhite);
}

TEST_F(AssimpLoader, KeepsEdgesSharperThanTheCreaseAngle) {
  // Two triangles folded along their shared edge (x = 0) by `fold` degrees.
  struct Case {
    double fold;
    int vertices;  // 4 when the edge's vertices are shared (smooth), 6 when split
  } cases[] = {{10, 4}, {30, 4}, {35, 4}, {45, 6}, {50, 6}, {90, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fold);
    loader_ = std::make_unique<Kelta_CAssimpLoader>();
    const double a = c.fold * M_PI / 180;
    std::ostringstream off;
    off << "OFF\n4 2 0\n0 -1 0\n0 1 0\n-1 0 0\n" << std::cos(a) << " 0 " << std::sin(a) << "\n3 0 1 2\n3 1 0 3\n";
    const std::string path = Write({{"fold" + std::to_string(static_cast<int>(c.fold)) + ".off", Text(off.str())}});
    const auto [result, out] = Load(path);
    ASSERT_EQ(result, 1) << out;
    EXPECT_EQ(Counts(), std::make_pair(2, c.vertices));
  }
  // A cube of shared corners keeps its 90-degree edges: 24 vertices whose
  // normals are the faces'.
  loader_ = std::make_unique<Kelta_CAssimpLoader>();
  const std::string cube = Write({{"cube.off", Text("OFF\n8 6 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 0 1\n1 0 1\n1 1 1\n0 1 1\n"
                                                    "4 0 3 2 1\n4 4 5 6 7\n4 0 1 5 4\n4 2 3 7 6\n4 1 2 6 5\n4 0 4 7 3\n")}});
  ASSERT_EQ(Load(cube).first, 1);
  EXPECT_EQ(Counts(), std::make_pair(12, 24));
  for (const Kelta_MeshModel::Mesh& m : loader_->Model()->meshes)
    for (std::size_t v = 0; v < m.VertexCount(); ++v) {
      const float* n = &m.normals[3 * v];
      EXPECT_NEAR(std::fabs(n[0]) + std::fabs(n[1]) + std::fabs(n[2]), 1.0f, 1e-5) << "vertex " << v;
    }
}

// A model ends with the normals of its faces as placed, whatever normals
// its file holds: each is compared with the same placed faces read from
// OFF. Under a node scaled (1, 4, 1), a face whose normal is (0, 1, 1) /
// sqrt(2) turns by the inverse transpose of the node's matrix, to
// (0, 1, 4) / sqrt(17), not along the scale. Normals the file gives turn
// the same way: under a node that also turns the face (90 degrees about
// z), which tells the inverse transpose from the inverse as a scale alone
// does not. STL facet normals, zero or pointing inwards, give way to the
// corners' own.
TEST_F(AssimpLoader, EndsWithTheNormalsOfTheFacesAsPlaced) {
  using kelta_test::Triangle;
  const std::vector<Triangle> tilted = {{{0, 0, 0, 0, -1, 1, 1, 0, 0}}};
  const std::vector<Triangle> tiltedPlaced = {{{0, 0, 0, 0, -4, 1, 1, 0, 0}}};
  // Normal (-1, 1, 1), given in the file: scaled (1, 4, 1), then (x, y, z)
  // to (-y, x, z).
  const float third = static_cast<float>(1 / std::sqrt(3.0));
  const std::vector<Triangle> skew = {{{0, 0, 0, 0, -1, 1, 1, 1, 0}, {-third, third, third}}};
  const std::vector<Triangle> skewPlaced = {{{0, 0, 0, 4, 0, 1, -4, 1, 0}}};
  const float halfTurn = static_cast<float>(std::sqrt(0.5));   // sin 45 = cos 45: a quarter turn's quaternion
  // Two triangles folded by 20 degrees along x = 0, smooth across the
  // edge, with the facet normals given.
  const float c = static_cast<float>(std::cos(20 * M_PI / 180)), s = static_cast<float>(std::sin(20 * M_PI / 180));
  auto fold = [&](float facing) {
    return std::vector<Triangle>{{{0, -1, 0, 0, 1, 0, -1, 0, 0}, {0, 0, facing}},
                                 {{0, 1, 0, 0, -1, 0, c, 0, s}, {-s * facing, 0, c * facing}}};
  };
  struct Case {
    const char* what;
    File file;
    std::vector<Triangle> placed;
  } cases[] = {
      {"glTF node scaled (1, 4, 1)", {"tilted.gltf", Text(kelta_test::GltfScaledMesh(tilted, {1, 4, 1}))},
       tiltedPlaced},
      {"glTF normals under a node scaled (1, 4, 1) and turned 90 degrees about z",
       {"skew.gltf", Text(kelta_test::GltfScaledMesh(skew, {1, 4, 1}, {0, 0, halfTurn, halfTurn}, true))}, skewPlaced},
      {"binary STL with zero facet normals", {"zero.stl", kelta_test::StlBinary(fold(0))}, fold(1)},
      {"ASCII STL with inverted facet normals", {"inverted.stl", Text(kelta_test::StlAscii(fold(-1)))}, fold(1)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    loader_ = std::make_unique<Kelta_CAssimpLoader>();
    const auto [offResult, offOut] = Load(Write({{"placed.off", Text(kelta_test::OffTriangles(k.placed))}}));
    ASSERT_EQ(offResult, 1) << offOut;
    const auto expected = VertexNormals();
    loader_ = std::make_unique<Kelta_CAssimpLoader>();
    const auto [result, out] = Load(Write({k.file}));
    ASSERT_EQ(result, 1) << out;
    const auto got = VertexNormals();
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t v = 0; v < got.size(); ++v) {
      const float* n = &expected[v][3];
      EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1, 1e-5) << "the reference's normal " << v;
      for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[v][i], expected[v][i], 1e-4) << "vertex " << v << ", value " << i;
    }
  }
}

TEST_F(AssimpLoader, RenderLeavesColourTexturingAndArraysAsFound) {
  const std::string path = Write({{"square.obj", Text(kelta_test::ObjSquare("square.mtl"))},
                                  {"square.mtl", Text(kelta_test::MtlPaint("1 1 1", "paint.tga"))},
                                  {"paint.tga", HalvesTga(kBlue, kYellow)}});
  ASSERT_EQ(Load(path).first, 1);
  static const float colours[4] = {1, 1, 1, 1};
  for (bool texturing : {false, true}) {
    SCOPED_TRACE(texturing);
    glColor4f(0.2f, 0.4f, 0.6f, 0.5f);
    if (texturing) glEnable(GL_TEXTURE_2D); else glDisable(GL_TEXTURE_2D);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, colours);
    glDisableClientState(GL_VERTEX_ARRAY);
    loader_->Render();
    GLfloat c[4];
    glGetFloatv(GL_CURRENT_COLOR, c);
    EXPECT_FLOAT_EQ(c[0], 0.2f);
    EXPECT_FLOAT_EQ(c[1], 0.4f);
    EXPECT_FLOAT_EQ(c[2], 0.6f);
    EXPECT_FLOAT_EQ(c[3], 1.0f);
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), texturing ? GL_TRUE : GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_COLOR_ARRAY), GL_TRUE);
    EXPECT_EQ(glIsEnabled(GL_VERTEX_ARRAY), GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_NORMAL_ARRAY), GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_COORD_ARRAY), GL_FALSE);
    void* pointer = nullptr;
    glGetPointerv(GL_COLOR_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, colours);
    glDisableClientState(GL_COLOR_ARRAY);
  }
  kelta_test::ExpectNoGLError("render");
}

TEST_F(AssimpLoader, ASecondLoadReplacesTheModelAndAFailedOneEmptiesIt) {
  const std::string stl = Write({{"square.stl", kelta_test::StlBinary(kelta_test::SquareTriangles())}});
  const std::string gltf = Write({{"nodes.gltf", Text(kelta_test::GltfTwoNodes())}});
  ASSERT_EQ(Load(stl).first, 1);
  ASSERT_EQ(Load(gltf).first, 1);
  // Two squares only. Had the second load added to the first, there would be 6 triangles and 12
  // vertices.
  EXPECT_EQ(Counts(), std::make_pair(4, 8));
  EXPECT_EQ(Load(dir_.File("missing.stl")).first, 0);
  EXPECT_EQ(loader_->Model(), nullptr);
  Draw();
  // This point was inside the red square of the model loaded before, so black shows that nothing
  // of it is left to draw.
  EXPECT_EQ(At(2, 0), kBlack);
}

// Read is Load without OpenGL: the model and its bounds, but no texture
// made and nothing drawn until CreateTextures, after which the picture is
// Load's (an embedded picture too: assimp's scene is kept for it).
TEST_F(AssimpLoader, ReadLeavesTheTexturesToCreateTexturesAndThenDrawsAsLoad) {
  const Bytes png = kelta_test::PngBytes(HalvesTopFirst(kRed, kGreen));
  struct Case {
    const char* name;
    std::vector<File> files;
    Color top, bottom;
  } cases[] = {
      {"GLB, PNG in its buffer", {{"square.glb", kelta_test::GlbSquare(png)}}, kRed, kGreen},
      {"OBJ, TGA beside it", {{"square.obj", Text(kelta_test::ObjSquare("square.mtl"))},
                              {"square.mtl", Text(kelta_test::MtlPaint("1 1 1", "paint.tga"))},
                              {"paint.tga", HalvesTga(kBlue, kYellow)}}, kBlue, kYellow},
  };
  auto textureIds = [this] {
    std::vector<unsigned> ids;
    for (const Kelta_MeshModel::Material& m : loader_->Model()->materials) ids.push_back(m.texture.id);
    return ids;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.files);
    loader_ = std::make_unique<Kelta_CAssimpLoader>();
    EXPECT_EQ(CaptureStdout([&] { EXPECT_EQ(loader_->Read(path.c_str()), 1); }), "");
    ASSERT_NE(loader_->Model(), nullptr);
    EXPECT_EQ(Counts(), std::make_pair(2, 4));
    Kelta_CPoint lo, hi;
    loader_->GetBoundaries(&lo, &hi);
    ExpectPoint(lo, -1, -1, 0, "min");
    ExpectPoint(hi, 1, 1, 0, "max");
    for (unsigned id : textureIds()) EXPECT_EQ(id, 0u) << "a texture made by Read";
    Draw();
    EXPECT_EQ(At(0, 0.5f), kBlack) << "drawn before its textures";

    EXPECT_EQ(CaptureStdout([&] { loader_->CreateTextures(); }), "");
    Draw();
    const std::vector<unsigned char> read = ReadPixels(0, 0, kWidth, kHeight);
    EXPECT_EQ(At(0, 0.5f), c.top);
    EXPECT_EQ(At(0, -0.5f), c.bottom);
    const std::vector<unsigned> ids = textureIds();
    loader_->CreateTextures();  // nothing waits: nothing changes
    EXPECT_EQ(textureIds(), ids);

    loader_ = std::make_unique<Kelta_CAssimpLoader>();
    ASSERT_EQ(Load(path).first, 1);
    Draw();
    EXPECT_TRUE(ReadPixels(0, 0, kWidth, kHeight) == read) << "Read + CreateTextures draws otherwise than Load";
    kelta_test::ExpectNoGLError(c.name);
  }
}

// The loader reads through the toolkit's one file reader: a FIFO or a folder
// is refused at once, with the same reason as every other reader gives.
TEST_F(AssimpLoader, RefusesWhatIsNoRegularFileAtOnce) {
  const std::string fifo = dir_.File("model.obj");
  ASSERT_TRUE(kelta_test::MakeFifo(fifo));
  std::filesystem::create_directory(dir_.File("folder.obj"));
  const struct {
    std::string path;
    std::string why;
  } cases[] = {{fifo, "a FIFO, not a regular file"}, {dir_.File("folder.obj"), "a directory, not a regular file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    kelta_test::ReadWithoutWaiting(fifo, [&] {
      EXPECT_EQ(Kelta_CAssimpLoader::Reads(c.path.c_str()), 0);
      std::string why;
      EXPECT_EQ(loader_->Read(c.path.c_str(), &why), 0);
      EXPECT_EQ(why, c.why);
    });
  }
}

// Read refuses as Load does; given a string, it takes the reason in place
// of the line (the left-out points and lines are still told).
TEST_F(AssimpLoader, ReadGivesItsRefusalToTheCallerOrPrintsIt) {
  struct Case {
    const char* name;
    File file;
    std::string reason;
    std::string told;  // printed even when the reason is taken
  } cases[] = {
      {"missing", {"missing.obj", {}}, "cannot open: No such file or directory", ""},
      {"refused by assimp", {"empty.obj", Text("")}, "OBJ-file is too small.", ""},
      {"no triangles", {"lines.obj", Text("v 0 0 0\nv 1 0 0\nl 1 2\n")}, "the file holds no triangles",
       "1 line left out; only triangles are drawn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.File(c.file.name);
    if (c.file.name != "missing.obj") Write({c.file});
    const std::string told = c.told.empty() ? "" : "Assimp Loader: " + path + ": " + c.told + "\n";
    std::string why;
    EXPECT_EQ(CaptureStdout([&] { EXPECT_EQ(loader_->Read(path.c_str(), &why), 0); }), told);
    EXPECT_EQ(why, c.reason);
    EXPECT_EQ(loader_->Model(), nullptr);
    EXPECT_EQ(CaptureStdout([&] { EXPECT_EQ(loader_->Read(path.c_str()), 0); }),
              told + "Assimp Loader: " + path + ": " + c.reason + "\n");
  }
  const std::string square = Write({{"square.stl", kelta_test::StlBinary(kelta_test::SquareTriangles())}});
  ASSERT_EQ(loader_->Read(square.c_str()), 1);
  std::string why;
  EXPECT_EQ(loader_->Read(dir_.File("missing.obj").c_str(), &why), 0);
  EXPECT_EQ(loader_->Model(), nullptr) << "a failed Read empties the object";
}

TEST_F(AssimpLoader, RegistersItselfForTheFormatsItReads) {
  const std::string obj = Write({{"square.obj", Text(kelta_test::ObjSquare(""))}});
  const std::string threeDS = Write({{"model.3ds", Bytes{0x4D, 0x4D, 6, 0, 0, 0}}});
  // The registry outlasts a single test, so this holds only while nothing run earlier in the same
  // process has registered the loader.
  EXPECT_EQ(Kelta_FindModelLoader(obj.c_str()), nullptr) << "nothing is registered before the application asks";
  EXPECT_EQ(Kelta_RegisterAssimpLoader(), 1);
  EXPECT_EQ(Kelta_RegisterAssimpLoader(), 1) << "a second call keeps the one entry";
  const Kelta_ModelLoader* found = Kelta_FindModelLoader(obj.c_str());
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->name, "assimp");
  // Create returns an object that the caller owns, here held by a unique_ptr to the base class.
  std::unique_ptr<Kelta_CObjFromFile> object(found->Create());
  EXPECT_NE(dynamic_cast<Kelta_CAssimpLoader*>(object.get()), nullptr);
  // 3DS files stay unclaimed even now that the loader is registered; scene building gives those to
  // Kelta_C3DSLoader3.
  EXPECT_EQ(Kelta_FindModelLoader(threeDS.c_str()), nullptr);
  EXPECT_EQ(Kelta_FindModelLoader(dir_.File("missing.obj").c_str()), nullptr);
  // Destroys the object inside the capture, so that anything its destructor prints stays out of
  // the test's output.
  CaptureStdout([&] { object.reset(); });
}

// The real-world models of ../shared/models/other, with the triangle counts
// of its README; spider.obj's 1,368 are its file's (the README counts after
// assimp's removal of 28 degenerate ones, which draw nothing anyway).
TEST_F(AssimpLoader, ReadsTheRealWorldModels) {
  const std::string dir = kelta_test::SharedModelsDir("other");
  if (dir.empty())
    GTEST_SKIP() << "real-world models not found (" << kelta_test::SharedModelsWanted("other")
                 << " is absent); set KELTA_SHARED_DIR to the folder holding models/other";
  struct Case {
    const char* file;
    int triangles;
  } cases[] = {
      {"spider.obj", 1368},       {"box.obj", 12},        {"Spider_binary.stl", 1368},
      {"triangle_with_two_solids.stl", 2}, {"cube_uv.ply", 12}, {"cube_binary.ply", 12},
      {"Cube.off", 12},           {"BoxTextured.gltf", 12}, {"BoxTextured.glb", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    loader_ = std::make_unique<Kelta_CAssimpLoader>();
    const auto [result, out] = Load(dir + "/" + c.file);
    ASSERT_EQ(result, 1) << out;
    EXPECT_EQ(out, "") << "every texture is found";
    // Only triangles are compared, because the number of vertices depends on how many corners
    // could be joined.
    EXPECT_EQ(Counts().first, c.triangles);
    // Framed in the view, the model covers the centre.
    Kelta_CPoint lo, hi;
    loader_->GetBoundaries(&lo, &hi);
    const float size = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    // A model without extent would make the scale below divide by zero.
    ASSERT_GT(size, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The translation is issued last but acts on the vertices first: it brings the middle of the
    // box to the origin, and the scale then makes the longest side 1.8 of the view's 2 units. For
    // a box from x = 0 to 4, the vertex at 4 moves to 2 and is scaled by 0.45 to 0.9, just inside
    // the edge.
    glScalef(1.8f / size, 1.8f / size, 1.8f / size);
    glTranslatef(-(lo.x + hi.x) / 2, -(lo.y + hi.y) / 2, -(lo.z + hi.z) / 2);
    glDisable(GL_CULL_FACE);
    loader_->Render();
    int lit = 0;
    const std::vector<unsigned char> pixels = ReadPixels(0, 0, kWidth, kHeight);
    // Steps through four bytes a pixel and counts those whose red, green and blue are not all
    // zero; the comparison yields 0 or 1, which is what gets added.
    for (std::size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 0;
    // At least a fiftieth of the window must be lit, 6144 pixels at 640 by 480. The bound is low
    // because a model may be thin or have gaps in this view.
    EXPECT_GT(lit, kWidth * kHeight / 50) << "drawn pixels";
  }
}
