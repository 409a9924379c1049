// kelta_view's drawing of the loaders' models: which models count as
// closed, when their back faces cannot show, and that the display list,
// the culling and the unfiltered colour textures leave the picture as the
// loader draws it.
#define GL_GLEXT_PROTOTYPES 1
#include "ViewFrame.h"
#include "ViewModel.h"

#include "Kelta_C3DSLoader.h"
#include "Kelta_Init.h"
#include "KeltaTest.h"
#include "Test3DSWriter.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using namespace view;

// --- Closed or not, from the records ---------------------------------------------

using Triangle = std::array<unsigned short, 3>;

struct Mesh {
  std::vector<float> vertices;  // x, y, z per vertex
  std::vector<Triangle> faces;
};

Model_3DS::MeshObject Object(const Mesh& mesh) {
  Model_3DS::MeshObject o;
  o.vertices.assign(mesh.vertices.begin(), mesh.vertices.end());
  o.vertexCount = static_cast<int>(mesh.vertices.size() / 3);
  Model_3DS::FaceGroup g;
  for (const Triangle& t : mesh.faces) g.indices.insert(g.indices.end(), t.begin(), t.end());
  g.indexCount = static_cast<int>(g.indices.size());
  o.groups.push_back(g);
  o.groupCount = 1;
  return o;
}

void Add(Model_3DS* model, const Mesh& mesh) {
  model->objects.push_back(Object(mesh));
  model->objectCount = static_cast<int>(model->objects.size());
}

// The cube from (x, y, z) to (x + size, ...): 8 corners, 12 faces turned
// outwards (counter-clockwise seen from outside).
Mesh Cube(float x = 0, float y = 0, float z = 0, float size = 2) {
  Mesh m;
  for (int i = 0; i < 8; ++i) {
    m.vertices.push_back(x + ((i & 1) ? size : 0));
    m.vertices.push_back(y + ((i & 2) ? size : 0));
    m.vertices.push_back(z + ((i & 4) ? size : 0));
  }
  m.faces = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
             {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  return m;
}

Mesh Reversed(Mesh m) {
  for (Triangle& t : m.faces) std::swap(t[1], t[2]);
  return m;
}

// Every face with corners of its own, as exporters split them at hard edges.
Mesh Unshared(const Mesh& m) {
  Mesh out;
  for (const Triangle& t : m.faces) {
    Triangle own{};
    for (int k = 0; k < 3; ++k) {
      own[k] = static_cast<unsigned short>(out.vertices.size() / 3);
      for (int c = 0; c < 3; ++c) out.vertices.push_back(m.vertices[t[k] * 3u + c]);
    }
    out.faces.push_back(own);
  }
  return out;
}

TEST(ViewModelSolid, ClosedOnlyWhenEveryEdgeIsCrossedBothWaysAndEveryPieceFacesOut) {
  struct Case {
    const char* name;
    std::vector<Mesh> objects;
    bool closed;
  };
  Mesh missingFace = Cube();
  missingFace.faces.pop_back();
  Mesh flippedFace = Cube();
  std::swap(flippedFace.faces[3][1], flippedFace.faces[3][2]);
  Mesh nearlyJoined = Unshared(Cube());
  nearlyJoined.vertices[0] += 2e-7f;  // a corner computed twice, a ten-millionth of the size apart
  Mesh apart = Unshared(Cube());
  apart.vertices[0] += 2e-3f;  // a real gap
  Mesh withDegenerate = Cube();
  withDegenerate.faces.push_back({0, 0, 7});
  Mesh lower = Cube(), upper = Cube();
  lower.faces.resize(6);  // the first six faces in one object, the rest in the other
  upper.faces.erase(upper.faces.begin(), upper.faces.begin() + 6);
  Mesh sheet;  // a square and the same square turned over: closed edges, no volume
  sheet.vertices = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  sheet.faces = {{0, 1, 2}, {0, 2, 3}, {0, 2, 1}, {0, 3, 2}};

  const std::vector<Case> cases = {
      {"a cube", {Cube()}, true},
      {"a cube with its faces turned inwards", {Reversed(Cube())}, false},
      {"a cube without one face", {missingFace}, false},
      {"a cube with one face turned against the others", {flippedFace}, false},
      {"a cube whose faces share no vertex", {Unshared(Cube())}, true},
      {"a cube with a corner a ten-millionth off", {nearlyJoined}, true},
      {"a cube with a corner a thousandth off", {apart}, false},
      {"a cube with a face joined into a line", {withDegenerate}, true},
      {"a cube in two objects", {lower, upper}, true},
      {"two cubes apart", {Cube(), Cube(5, 0, 0, 1)}, true},
      {"a large cube and, apart, a small one turned inwards", {Cube(), Reversed(Cube(5, 0, 0, 1))}, false},
      {"a sheet drawn from both sides", {sheet}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model_3DS model;
    for (const Mesh& m : c.objects) Add(&model, m);
    EXPECT_EQ(AnalyseSolid(model).closed, c.closed);
  }
}

// The box is that of the vertices the faces reach; a hidden model draws
// nothing, so it is neither closed nor boxed.
TEST(ViewModelSolid, BoxOfTheDrawnVerticesAndNothingForAHiddenModel) {
  Model_3DS model;
  Mesh cube = Cube(1, 2, 3, 2);
  for (float v : {100.0f, 100.0f, 100.0f}) cube.vertices.push_back(v);  // a vertex no face reaches
  Add(&model, cube);
  const Solid solid = AnalyseSolid(model);
  EXPECT_TRUE(solid.closed);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(solid.low[k], 1 + k);
    EXPECT_EQ(solid.high[k], 3 + k);
  }
  model.visible = false;
  const Solid hidden = AnalyseSolid(model);
  EXPECT_FALSE(hidden.closed);
  EXPECT_GT(hidden.low[0], hidden.high[0]);
}

// --- When back faces cannot show -------------------------------------------------

class ViewModelGL : public kelta_test::GLTest {};

void WaitUntilFound(ViewModel* model) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!model->Found() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
}

TEST_F(ViewModelGL, BackFacesHiddenOnlyWithTheNearPlaneOutsideAndNoMirror) {
  Model_3DS model;
  Add(&model, Cube(-1, -1, -1, 2));
  const Solid cube = AnalyseSolid(model);
  ASSERT_TRUE(cube.closed);
  Solid open = cube;
  open.closed = false;

  struct Case {
    const char* name;
    const Solid* solid;
    double nearPlane;
    bool orthographic;
    float distance;  // from the eye to the cube's centre
    float mirror;    // -1 mirrors x
    bool hidden;
  };
  const Case cases[] = {
      {"seen from outside", &cube, 1, false, 10, 1, true},
      {"an open model seen from outside", &open, 1, false, 10, 1, false},
      {"the eye inside", &cube, 0.1, false, 0.5f, 1, false},
      {"the eye outside, the near plane inside", &cube, 9.5, false, 10, 1, false},
      {"the near plane halfway to the box", &cube, 5, false, 10, 1, true},
      {"a mirroring modelview", &cube, 1, false, 10, -1, false},
      {"an orthographic projection", &cube, 1, true, 10, 1, true},
      {"an orthographic projection, the near plane inside", &cube, 9.5, true, 10, 1, false},
  };
  glEnable(GL_DEPTH_TEST);  // as the viewer draws
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (c.orthographic)
      glOrtho(-3, 3, -3, 3, c.nearPlane, 100);
    else
      glFrustum(-0.1 * c.nearPlane, 0.1 * c.nearPlane, -0.1 * c.nearPlane, 0.1 * c.nearPlane, c.nearPlane, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -c.distance);
    glRotatef(30, 1, 1, 0);
    glScalef(c.mirror, 1, 1);
    EXPECT_EQ(BackFacesHidden(*c.solid), c.hidden);
  }
  glDisable(GL_DEPTH_TEST);
}

// --- The picture ----------------------------------------------------------------------

// The largest difference of a colour channel between two RGBA pictures.
int MostDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  int most = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (i % 4 != 3) most = std::max(most, std::abs(a[i] - b[i]));
  return most;
}

// The pixels of an RGBA picture that are not black.
int Lit(const std::vector<unsigned char>& rgba) {
  int lit = 0;
  for (std::size_t i = 0; i + 2 < rgba.size(); i += 4) lit += rgba[i] + rgba[i + 1] + rgba[i + 2] > 0;
  return lit;
}

// A closed box of two colours in a 3DS file, read by the built-in reader.
std::vector<unsigned char> BoxFile() {
  kelta_test::Test3DSModel file;
  file.materials = {{"Red", {200, 40, 40}, {}, "", ""}, {"Blue", {40, 60, 220}, {}, "", ""}};
  kelta_test::Test3DSObject box;
  box.name = "Box";
  const Mesh cube = Cube(-1, -1, -1, 2);
  box.vertices = cube.vertices;
  kelta_test::Test3DSGroup red{"Red", {}}, blue{"Blue", {}};
  for (std::size_t f = 0; f < cube.faces.size(); ++f) {
    box.faces.insert(box.faces.end(), cube.faces[f].begin(), cube.faces[f].end());
    (f < 6 ? red : blue).faces.push_back(static_cast<std::uint16_t>(f));
  }
  box.groups = {red, blue};
  file.objects = {box};
  return kelta_test::Write3DS(file);
}

// The loader's model, the model through a ViewModel, both in the view's
// frame state, looked at by the view's kind of camera.
class ViewModelPicture : public kelta_test::GLTest {
protected:
  void SetUp() override {
    GLTest::SetUp();
    loader_.model.LoadFromBytes(BoxFile(), "box.3ds");
    ASSERT_EQ(loader_.model.objectCount, 1);
    loader_.model.CreateTextures();
    InitFrameState();
    glEnable(GL_NORMALIZE);
  }

  void Look(float distance) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.075, 0.075, -0.05, 0.05, 0.1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat light[] = {0, 0.3f, 1, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glTranslatef(0, 0, -distance);
    glRotatef(35, 1, 0, 0);
    glRotatef(-50, 0, 1, 0);
  }

  // The samples a draw lets through the depth test.
  GLuint Samples(Kelta_CObjFromFile* model) {
    GLuint query = 0, samples = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_SAMPLES_PASSED, query);
    model->Render();
    glEndQuery(GL_SAMPLES_PASSED);
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
    glDeleteQueries(1, &query);
    return samples;
  }

  // Waits for the finding out, with a timeout.
  static bool Closed(ViewModel* model) {
    WaitUntilFound(model);
    return model->KnownClosed();
  }

  Kelta_C3DSLoader loader_;
};

TEST_F(ViewModelPicture, SamePictureAsTheLoaderWithTheBackFacesLeftOutFromOutside) {
  Kelta_Init(nullptr);
  auto* node = new Kelta_CGeometricObject("Box node", &loader_);
  auto* drawn = new ViewModel(&loader_, &loader_.model);
  drawn->Attach(node);
  EXPECT_EQ(node->ObjFromFile, drawn);
  ASSERT_TRUE(Closed(drawn));

  struct Case {
    const char* name;
    float distance;
    bool culled;
  };
  // Straight from the arrays, then from the display list.
  for (const bool listed : {false, true}) {
    if (listed) drawn->RecordList();
    for (const Case& c : {Case{"outside", 6, true}, Case{"inside", 0.3f, false}}) {
      SCOPED_TRACE(std::string(c.name) + (listed ? ", from the display list" : ", from the arrays"));
      // With the depth test, the pictures are the loader's own, to within a
      // level: the plain colours come through the material, not a texture.
      Look(c.distance);
      loader_.Render();
      const std::vector<unsigned char> expected = ReadPixels(0, 0, kWidth, kHeight);
      Look(c.distance);
      drawn->Render();
      const std::vector<unsigned char> got = ReadPixels(0, 0, kWidth, kHeight);
      EXPECT_LE(MostDifference(got, expected), 1);
      EXPECT_EQ(Lit(got), Lit(expected));
      EXPECT_GT(Lit(got), kWidth * kHeight / 50);
      EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));

      // The fragments that pass the depth test into a cleared picture:
      // fewer from outside, where the back faces drawn before the front
      // faces over them are left out, the same number from inside.
      Look(c.distance);
      const GLuint both = Samples(&loader_);
      Look(c.distance);
      const GLuint viewed = Samples(drawn);
      ASSERT_GT(both, 0u);
      if (c.culled)
        EXPECT_LT(viewed, both);
      else
        EXPECT_EQ(viewed, both);
    }
  }

  // The caller's culling holds: with front faces culled, the back faces draw.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_FRONT);
  Look(6);
  EXPECT_EQ(Samples(drawn), Samples(&loader_));
  glDisable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  kelta_test::ExpectNoGLError("after drawing");
  node->ObjFromFile = nullptr;  // the test owns the models
  delete node;
  delete drawn;
}

// The real-world models look the same through the view's drawing from six
// sides (to within a level: their plain colours come through the material),
// the closed ones seen from outside without their back faces, but for the
// odd pixel at a corner.
TEST(ViewModelRealModels, LookAsTheLoaderDrawsThem) {
  KELTA_REQUIRE_SHARED_MODELS(models);
  ASSERT_TRUE(kelta_test::MakeContextCurrent());
  InitFrameState();
  glEnable(GL_NORMALIZE);
  int closed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(models)) {
    const std::string path = entry.path().string();
    const std::string extension = entry.path().extension().string();
    if (extension != ".3ds" && extension != ".3DS") continue;
    SCOPED_TRACE(path);
    Kelta_C3DSLoader loader;
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    kelta_test::CaptureStdout([&] { loader.Load(name.data()); });
    if (loader.model.objectCount == 0) continue;  // nothing to draw (the empty file)
    ViewModel drawn(&loader, &loader.model);
    WaitUntilFound(&drawn);
    ASSERT_TRUE(drawn.Found());
    const Solid solid = AnalyseSolid(loader.model);
    if (solid.low[0] > solid.high[0]) continue;
    closed += solid.closed;
    double centre[3], radius = 0;
    for (int k = 0; k < 3; ++k) {
      centre[k] = (solid.low[k] + solid.high[k]) / 2;
      radius += (solid.high[k] - solid.low[k]) * (solid.high[k] - solid.low[k]) / 4;
    }
    radius = std::sqrt(radius);
    const float turns[6][3] = {{0, 0, 0}, {90, 0, 1}, {180, 0, 1}, {270, 0, 1}, {90, 1, 0}, {-90, 1, 0}};
    for (const auto& turn : turns) {
      auto look = [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-0.3 * radius, 0.3 * radius, -0.225 * radius, 0.225 * radius, 0.5 * radius, 10 * radius);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslated(0, 0, -3 * radius);
        glRotatef(turn[0], turn[1], turn[2], 0);
        glRotatef(20, 1, 1, 0);
        glTranslated(-centre[0], -centre[1], -centre[2]);
      };
      look();
      loader.Render();
      std::vector<unsigned char> expected(kelta_test::GLTest::kWidth * kelta_test::GLTest::kHeight * 4);
      glReadPixels(0, 0, kelta_test::GLTest::kWidth, kelta_test::GLTest::kHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                   expected.data());
      look();
      drawn.Render();
      std::vector<unsigned char> got(expected.size());
      glReadPixels(0, 0, kelta_test::GLTest::kWidth, kelta_test::GLTest::kHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                   got.data());
      int differing = 0, most = 0, lit = 0;
      for (std::size_t i = 0; i < got.size(); i += 4) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(got[i + c] - expected[i + c]));
        differing += d > 1;  // a level is rounding: the colour comes through the material
        most = std::max(most, d);
        lit += expected[i] + expected[i + 1] + expected[i + 2] > 0;
      }
      // At a corner, a face turned away can tie in depth with one turned
      // towards the eye, and the depth test (less or equal) lets the later
      // one win: drawn from both sides such a pixel shows the far side's
      // darker face. The odd pixel of the kind may differ, no more.
      EXPECT_LE(differing * 5000, lit) << "turned " << turn[0] << " about (" << turn[1] << ", " << turn[2] << ", 0): " << differing << " differ, most " << most << " of " << lit << " lit, closed " << solid.closed;
    }
  }
  EXPECT_GT(closed, 0) << "no closed model among them: the culling went untested";
}

}  // namespace
