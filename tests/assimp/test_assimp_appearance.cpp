// How the assimp loader's models look: vertex colours of every format that
// has them, drawn lit and unlit; pictures tinted by the material's colour
// where the format says so; point clouds drawn as points; PLY headers of
// old writers; closed meshes wound inside out turned round, open ones left.
#include "AssimpFixtures.h"
#include "KeltaTest.h"
#include "MeshShapes.h"

#include "Kelta_CAssimpLoader.h"

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using kelta_test::Bytes;
using kelta_test::CaptureStdout;
using kelta_test::TempDir;

namespace {

using Colour = std::array<int, 3>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The test square (corners (-1, -1) to (1, 1), facing +z) as an ASCII PLY
// whose vertices carry `colour` in properties red, green and blue of `type`.
std::string PlyColouredSquare(const std::string& type, const std::string& colour) {
  std::string s = "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
                  "property " + type + " red\nproperty " + type + " green\nproperty " + type + " blue\n"
                  "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
  for (const char* corner : {"-1 -1 0", "1 -1 0", "1 1 0", "-1 1 0"}) s += std::string(corner) + " " + colour + "\n";
  return s + "4 0 1 2 3\n";
}

// The same as an OBJ whose vertices are written "v x y z r g b".
std::string ObjColouredSquare(const std::string& colour) {
  std::string s;
  for (const char* corner : {"-1 -1 0", "1 -1 0", "1 1 0", "-1 1 0"}) s += "v " + std::string(corner) + " " + colour + "\n";
  return s + "f 1 2 3 4\n";
}

class AssimpAppearance : public kelta_test::GLTest {
protected:
  std::string Write(const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(std::filesystem::path(dir_.File(name)).parent_path());
    return dir_.Write(name, bytes);
  }

  // Loads the file; its output (nothing is expected) into *out.
  bool Load(std::string path, std::string* out = nullptr) {
    loader_ = std::make_unique<Kelta_CAssimpLoader>();
    int result = 0;
    const std::string printed = CaptureStdout([&] { result = loader_->Load(&path[0]); });
    if (out) *out = printed;
    return result == 1;
  }

  // Draws the model on black looking down -z at [-4, 4] x [-3, 3] (80
  // pixels per unit): unlit, or lit by OpenGL's default light 0 (white,
  // from +z) with its default material, as the viewers' light is.
  void Draw(bool lit) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-4, 4, -3, 3, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
    if (lit) {
      glEnable(GL_LIGHTING);
      glEnable(GL_LIGHT0);
    } else {
      glDisable(GL_LIGHTING);
    }
    loader_->Render();
    glDisable(GL_LIGHTING);
  }

  Colour At(float x, float y) {
    const std::vector<unsigned char> p =
        PixelAt(static_cast<int>(kWidth / 2 + 80 * x), static_cast<int>(kHeight / 2 + 80 * y));
    return {p[0], p[1], p[2]};
  }

  // Whether a pixel of the 5 x 5 around (x, y) is `colour`.
  bool Near(float x, float y, const Colour& colour) {
    const int cx = static_cast<int>(std::lround(kWidth / 2 + 80 * x)), cy = static_cast<int>(std::lround(kHeight / 2 + 80 * y));
    const std::vector<unsigned char> p = ReadPixels(cx - 2, cy - 2, 5, 5);
    for (std::size_t i = 0; i < p.size(); i += 4)
      if (Colour{p[i], p[i + 1], p[i + 2]} == colour) return true;
    return false;
  }

  TempDir dir_;
  std::unique_ptr<Kelta_CAssimpLoader> loader_;
};

void ExpectColour(const Colour& got, const Colour& want, int tolerance, const char* what) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], tolerance) << what << ", channel " << k;
}

// Lit by the default light and material with the colour as the material's
// ambient and diffuse colour: the colour times 1 (diffuse, facing the
// light) plus 0.2 (the scene's ambient light).
Colour LitColour(const Colour& c) {
  Colour lit;
  for (int k = 0; k < 3; ++k) lit[k] = std::min(255, static_cast<int>(std::lround(c[k] * 1.2)));
  return lit;
}

}  // namespace

TEST_F(AssimpAppearance, DrawsVertexColoursLitAndUnlit) {
  struct Case {
    const char* name;
    std::string file;
    Bytes bytes;
    Colour colour;
  } cases[] = {
      {"PLY, colours in bytes", "bytes.ply", Text(PlyColouredSquare("uchar", "0 64 200")), {0, 64, 200}},
      {"PLY, colours in floats", "floats.ply", Text(PlyColouredSquare("float", "0.8 0.2 0")), {204, 51, 0}},
      {"OBJ, v x y z r g b", "coloured.obj", Text(ObjColouredSquare("0 0.6 0.2")), {0, 153, 51}},
      {"glTF COLOR_0 times the base colour factor", "coloured.gltf",
       Text(kelta_test::GltfVertexColouredSquare({0.8f, 0.4f, 1, 1}, {1, 0.5f, 0.25f, 1})), {204, 51, 64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    ASSERT_TRUE(Load(Write(c.file, c.bytes), &out)) << out;
    EXPECT_EQ(out, "");
    Draw(false);
    ExpectColour(At(0, 0), c.colour, 2, "unlit");
    ExpectColour(At(0.9f, -0.9f), c.colour, 2, "unlit, near a corner");
    Draw(true);
    ExpectColour(At(0, 0), LitColour(c.colour), 3, "lit");
    // kelta_view draws plain colours through the lit material.
    loader_->Model()->SetPlainColoursAsMaterial(true);
    Draw(true);
    ExpectColour(At(0, 0), LitColour(c.colour), 3, "lit, plain colours as material");
    // What follows the model is drawn in the colour it found, not in the
    // last vertex colour.
    glColor3f(1, 1, 1);
    loader_->Render();
    GLfloat current[4];
    glGetFloatv(GL_CURRENT_COLOR, current);
    EXPECT_EQ(current[0], 1.0f);
    EXPECT_EQ(current[2], 1.0f);
    EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
  }
}

// glTF's base colour factor and OBJ's Kd multiply the picture. An MTL file
// that gives no Kd shows the picture as it is (assimp reports its own grey
// for it); Collada's diffuse is either a picture or a colour.
TEST_F(AssimpAppearance, TintsThePictureByTheMaterialsColour) {
  const Bytes png = kelta_test::PngBytes(kelta_test::StripedRows(4, 4, {{200, 200, 200}}));
  const Colour tinted = {200, 100, 50};
  const Colour plain = {200, 200, 200};
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, Bytes>> files;  // the model first
    Colour colour;
  } cases[] = {
      {"glTF, base colour factor", {{"tinted.gltf", Text(kelta_test::GltfTintedSquare(png, {1, 0.5f, 0.25f, 1}))}}, tinted},
      {"glTF, no factor", {{"plain.gltf", Text(kelta_test::GltfSquare(png))}}, plain},
      {"OBJ, Kd and map_Kd",
       {{"obj1/square.obj", Text(kelta_test::ObjSquare("square.mtl"))},
        {"obj1/square.mtl", Text(kelta_test::MtlPaint("1 0.5 0.25", "paint.png"))},
        {"obj1/paint.png", png}},
       tinted},
      {"OBJ, map_Kd without Kd",
       {{"obj2/square.obj", Text(kelta_test::ObjSquare("square.mtl"))},
        {"obj2/square.mtl", Text("newmtl paint\nmap_Kd paint.png\n")},
        {"obj2/paint.png", png}},
       plain},
      {"Collada, diffuse picture",
       {{"dae/square.dae", Text(kelta_test::ColladaTexturedSquare("paint.png"))}, {"dae/paint.png", png}}, plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& f : c.files) Write(f.first, f.second);
    std::string out;
    ASSERT_TRUE(Load(dir_.File(c.files.front().first), &out)) << out;
    EXPECT_EQ(out, "");
    Draw(false);
    ExpectColour(At(0, 0), c.colour, 2, "unlit");
    // kelta_view draws plain colours through the lit material; the picture
    // is the same picture there.
    loader_->Model()->SetPlainColoursAsMaterial(true);
    Draw(false);
    ExpectColour(At(0, 0), c.colour, 2, "plain colours as material");
  }
}

TEST_F(AssimpAppearance, DrawsAPointCloudAsPointsInItsColours) {
  const std::string ply =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
      "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n"
      "-2 -1 0 255 0 0\n2 -1 0 0 255 0\n0 2 0 0 0 255\n";
  const std::string obj = "v -2 -1 0 1 0 0\nv 2 -1 0 0 1 0\nv 0 2 0 0 0 1\n";
  const std::string plainObj = "v -2 -1 0\nv 2 -1 0\nv 0 2 0\n";
  struct Case {
    const char* name;
    std::string file, text;
    Colour first, second, third;
  } cases[] = {
      {"PLY", "cloud.ply", ply, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
      {"OBJ, v x y z r g b", "cloud.obj", obj, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
      // assimp's default material for an OBJ without one is 60 % grey.
      {"OBJ without colours", "grey.obj", plainObj, {153, 153, 153}, {153, 153, 153}, {153, 153, 153}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    ASSERT_TRUE(Load(Write(c.file, Text(c.text)), &out)) << out;
    EXPECT_EQ(out, "") << "no line about points left out";
    const Kelta_MeshModel& model = *loader_->Model();
    ASSERT_EQ(model.meshes.size(), 1u);
    EXPECT_EQ(model.meshes[0].primitive, Kelta_MeshModel::Primitive::Points);
    EXPECT_EQ(model.meshes[0].indices.size(), 3u);
    Kelta_CPoint lo, hi;
    loader_->GetBoundaries(&lo, &hi);
    EXPECT_EQ(lo.x, -2);
    EXPECT_EQ(lo.y, -1);
    EXPECT_EQ(hi.x, 2);
    EXPECT_EQ(hi.y, 2);
    for (bool lit : {false, true}) {
      SCOPED_TRACE(lit ? "lit" : "unlit");
      Draw(lit);
      EXPECT_TRUE(Near(-2, -1, c.first));
      EXPECT_TRUE(Near(2, -1, c.second));
      EXPECT_TRUE(Near(0, 2, c.third));
      EXPECT_EQ(At(0, 0), (Colour{0, 0, 0})) << "nothing between the points";
    }
  }
}

// Old writers (Blender 2.47) put a line of free text into the header
// without the comment keyword; it is read as a comment, as assimp reads it.
TEST_F(AssimpAppearance, ReadsPlyHeaderLinesOfFreeTextAsComments) {
  std::string ply = kelta_test::PlyAsciiSquare();
  ply.insert(ply.find("element"), "Created by Blender3D 247 - www.blender3d.org\n");
  std::string out;
  ASSERT_TRUE(Load(Write("old.ply", Text(ply)), &out)) << out;
  EXPECT_EQ(out, "");
  std::size_t triangles = 0;
  for (const Kelta_MeshModel::Mesh& m : loader_->Model()->meshes) triangles += m.indices.size() / 3;
  EXPECT_EQ(triangles, 2u);
  Draw(false);
  EXPECT_EQ(At(0, 0), (Colour{255, 255, 255}));
}

// Six times the signed volume the triangles enclose (positive when they
// wind counter-clockwise seen from outside).
double SignedVolume(const float* positions, const std::vector<std::uint32_t>& triangles) {
  double sum = 0;
  for (std::size_t i = 0; i + 2 < triangles.size(); i += 3) {
    const float* a = positions + 3 * triangles[i];
    const float* b = positions + 3 * triangles[i + 1];
    const float* c = positions + 3 * triangles[i + 2];
    sum += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
  }
  return sum;
}

// An OFF file wound clockwise throughout (a real animal model was): the
// closed mesh is turned round, so that its normals point out and the light
// falls on its outside; an open one keeps the file's winding.
TEST_F(AssimpAppearance, TurnsClosedMeshesWoundInsideOutAndLeavesOpenOnes) {
  struct Case {
    const char* name;
    kelta_test::Shape shape;
    bool turned;
  } cases[] = {
      {"closed sphere, inside out", kelta_test::InsideOut(kelta_test::Sphere(32, 16)), true},
      {"closed sphere, outside out", kelta_test::Sphere(32, 16), false},
      {"open sphere, inside out", kelta_test::Opened(kelta_test::InsideOut(kelta_test::Sphere(32, 16)), 6), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    ASSERT_TRUE(Load(Write("shape.off", Text(kelta_test::OffTriangles(kelta_test::Triangles(c.shape)))), &out)) << out;
    const double before = SignedVolume(c.shape.positions.data(), c.shape.triangles);
    double after = 0;
    for (const Kelta_MeshModel::Mesh& m : loader_->Model()->meshes) after += SignedVolume(m.vertices.data(), m.indices);
    EXPECT_NEAR(std::abs(after), std::abs(before), 1e-3 * std::abs(before));
    EXPECT_EQ(after > 0, c.turned ? before < 0 : before > 0);
    // Lit from +z, the sphere's front is bright at its centre: the normals
    // there point at the light.
    // (assimp's grey of OFF, 153, times the default material's 0.8; the
    // inside alone would get the ambient light, a few levels.)
    if (std::string(c.name).find("closed") != std::string::npos) {
      Draw(true);
      EXPECT_GT(At(0, 0)[0], 100) << "lit from outside";
    }
  }
}
