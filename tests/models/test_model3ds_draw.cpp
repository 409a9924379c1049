// Drawing Model_3DS into a real OpenGL context, making its textures, and the
// Kelta_C3DSLoader file object around it.
#define GL_GLEXT_PROTOTYPES 1  // occlusion queries
#include "GLCallCounter.h"
#include "Kelta_C3DSLoader.h"
#include "KeltaImageFixtures.h"
#include "KeltaTest.h"
#include "Model3DSChecks.h"
#include "Model_3DS.h"
#include "Test3DSWriter.h"
#include "TextureReadback.h"

#include <gmock/gmock.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using kelta_test::SceneQuad;
using kelta_test::Test3DSModel;
using kelta_test::Test3DSObject;
using kelta_test::Write3DS;
using Pixel = std::vector<unsigned char>;

namespace {

const Pixel kBlack = {0, 0, 0, 0};
const Pixel kRed = {255, 0, 0, 255};
const Pixel kGreen = {0, 255, 0, 255};
const Pixel kBlue = {0, 0, 255, 255};

// Reads a model description through the reader and makes its textures.
std::unique_ptr<Model_3DS> Make(const Test3DSModel& description) {
  auto m = std::make_unique<Model_3DS>();
  const std::string out = kelta_test::CaptureStdout([&] {
    EXPECT_EQ(m->LoadFromBytes(Write3DS(description), "fixture.3ds"), 1);
    m->CreateTextures();
  });
  EXPECT_EQ(out, "");
  return m;
}

// Red and green colour materials and a square over the middle of the
// window (identity projection) whose two triangles use one each: the lower
// right one red, the upper left one green.
Test3DSModel TwoGroupSquare() {
  Test3DSModel d;
  d.materials.push_back({"red", {255, 0, 0}, {}, "", ""});
  d.materials.push_back({"green", {0, 255, 0}, {}, "", ""});
  Test3DSObject quad = SceneQuad("Square", -0.5f, -0.5f, 0.5f, 0.5f, "");
  quad.groups = {{"red", {0}}, {"green", {1}}};
  d.objects.push_back(quad);
  return d;
}

int CountPixels(const std::vector<unsigned char>& rgba, const Pixel& colour) {
  int n = 0;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
    if (std::equal(colour.begin(), colour.begin() + 3, rgba.begin() + static_cast<std::ptrdiff_t>(i))) ++n;
  return n;
}

class Model3DSDraw : public kelta_test::GLTest {
protected:
  void SetUp() override {
    GLTest::SetUp();
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    kelta_test::GLCalls().clear();
    kelta_test::DrawCallArrays().clear();
  }

  // Fragments that passed while fn drew.
  GLuint SamplesPassed(const std::function<void()>& fn) {
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_SAMPLES_PASSED, query);
    fn();
    glEndQuery(GL_SAMPLES_PASSED);
    GLuint samples = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
    glDeleteQueries(1, &query);
    return samples;
  }
};

}  // namespace

TEST_F(Model3DSDraw, InvisibleModelMakesNoOpenGLCall) {
  auto m = Make(TwoGroupSquare());
  m->SetShowNormals(true);
  m->SetVisible(false);
  kelta_test::GLCalls().clear();
  m->Draw();
  EXPECT_EQ(kelta_test::GLCallTotal(), 0);
  EXPECT_EQ(CountPixels(ReadPixels(0, 0, kWidth, kHeight), kBlack), kWidth * kHeight);

  m->SetVisible(true);  // the counter does see the calls of a visible model
  m->Draw();
  EXPECT_EQ(kelta_test::GLCalls()["glDrawElements"], 2);
}

TEST_F(Model3DSDraw, EachGroupIsOneIndexedCallAndFullyGroupedFilesDrawAsBefore) {
  // Every face in a group: no group is added, and the picture is the
  // groups' alone.
  auto m = Make(TwoGroupSquare());
  ASSERT_EQ(m->objects[0].groupCount, 2);
  const GLuint samples = SamplesPassed([&] { m->Draw(); });
  EXPECT_EQ(kelta_test::GLCalls()["glDrawElements"], 2);
  // The square covers 320 x 240 pixels once: each triangle drawn once.
  EXPECT_EQ(samples, 320u * 240u);
  const std::vector<unsigned char> picture = ReadPixels(0, 0, kWidth, kHeight);
  EXPECT_EQ(CountPixels(picture, kRed) + CountPixels(picture, kGreen), 320 * 240);
  EXPECT_EQ(PixelAt(440, 160), kRed);
  EXPECT_EQ(PixelAt(200, 320), kGreen);
  EXPECT_EQ(PixelAt(20, 20), kBlack);
  kelta_test::ExpectNoGLError("Draw");
}

TEST_F(Model3DSDraw, FacesNoGroupListsAreDrawnUntexturedInTheCurrentColour) {
  Test3DSModel d = TwoGroupSquare();
  // A face outside every group over the square's lower left half, drawn
  // after the groups; and an object with faces but no group at all.
  d.objects[0].faces.insert(d.objects[0].faces.end(), {0, 1, 3});
  d.objects.push_back(SceneQuad("Loose", -1, -1, -0.6f, -0.6f, ""));
  const Pixel kYellow = {255, 255, 0, 255};
  const Pixel kWhite = {255, 255, 255, 255};

  auto m = Make(d);
  glColor3f(1, 1, 0);
  m->Draw();
  EXPECT_EQ(kelta_test::GLCalls()["glDrawElements"], 4);
  EXPECT_EQ(PixelAt(200, 160), kYellow);  // the square's ungrouped face
  EXPECT_EQ(PixelAt(440, 160), kRed);
  EXPECT_EQ(PixelAt(300, 340), kGreen);
  EXPECT_EQ(PixelAt(20, 20), kYellow);  // the object without groups
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

  // Through the loader object: in its colour, white, whatever the caller's.
  glClear(GL_COLOR_BUFFER_BIT);
  Kelta_C3DSLoader loader;
  ASSERT_EQ(kelta_test::CaptureStdout([&] {
              loader.model.LoadFromBytes(Write3DS(d), "fixture.3ds");
              loader.model.CreateTextures();
            }),
            "");
  glColor3f(0, 0, 1);
  loader.Render();
  EXPECT_EQ(PixelAt(200, 160), kWhite);
  EXPECT_EQ(PixelAt(20, 20), kWhite);
  EXPECT_EQ(PixelAt(440, 160), kRed);
  kelta_test::ExpectNoGLError("Draw");
}

TEST_F(Model3DSDraw, GroupOfAMaterialNotInTheFileIsDrawnUntextured) {
  Test3DSModel d = TwoGroupSquare();
  d.objects[0].groups = {{"red", {0}}, {"nowhere", {1}}};
  auto m = Make(d);
  ASSERT_EQ(m->objects[0].groups[1].materialIndex, m->materialCount);
  glColor3f(1, 1, 0);
  m->Draw();
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_EQ(PixelAt(200, 320), (Pixel{255, 255, 0, 255}));  // the current colour, no texture
  EXPECT_EQ(PixelAt(440, 160), kRed);                       // yellow times the red texture
}

TEST_F(Model3DSDraw, ArraysAtEachDrawCallFollowTheObjectAndTheModel) {
  struct Case {
    const char* name;
    bool fileCoordinates;
    bool lit;
    bool texCoordArray;
    bool normalArray;
  } cases[] = {
      {"textured and lit", true, true, true, true},
      {"untextured and lit", false, true, false, true},
      {"textured, unlit", true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Test3DSModel d = TwoGroupSquare();
    if (!c.fileCoordinates) d.objects[0].texCoords.clear();
    auto m = Make(d);
    m->SetLit(c.lit);
    // As the caller may have left them: arrays on that the model must not
    // read when it has no data of its own for them.
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    kelta_test::DrawCallArrays().clear();
    m->Draw();
    ASSERT_EQ(kelta_test::DrawCallArrays().size(), 2u);
    for (const kelta_test::ArraysAtDraw& at : kelta_test::DrawCallArrays()) {
      EXPECT_TRUE(at.vertices);
      EXPECT_EQ(at.normals, c.normalArray);
      EXPECT_EQ(at.texCoords, c.texCoordArray);
    }
  }
}

// The client-side array state a caller can see: switches, pointers and
// layouts of the three arrays Draw uses.
struct ClientArrays {
  GLboolean enabled[3];
  GLvoid* pointers[3];
  GLint vertexSize, vertexStride, normalStride, texCoordSize, texCoordStride, stackDepth;

  static ClientArrays Current() {
    const GLenum arrays[3] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY};
    const GLenum pointerNames[3] = {GL_VERTEX_ARRAY_POINTER, GL_NORMAL_ARRAY_POINTER,
                                    GL_TEXTURE_COORD_ARRAY_POINTER};
    ClientArrays a{};
    for (int i = 0; i < 3; ++i) {
      a.enabled[i] = glIsEnabled(arrays[i]);
      glGetPointerv(pointerNames[i], &a.pointers[i]);
    }
    glGetIntegerv(GL_VERTEX_ARRAY_SIZE, &a.vertexSize);
    glGetIntegerv(GL_VERTEX_ARRAY_STRIDE, &a.vertexStride);
    glGetIntegerv(GL_NORMAL_ARRAY_STRIDE, &a.normalStride);
    glGetIntegerv(GL_TEXTURE_COORD_ARRAY_SIZE, &a.texCoordSize);
    glGetIntegerv(GL_TEXTURE_COORD_ARRAY_STRIDE, &a.texCoordStride);
    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &a.stackDepth);
    return a;
  }
  bool operator==(const ClientArrays& o) const {
    for (int i = 0; i < 3; ++i)
      if (enabled[i] != o.enabled[i] || pointers[i] != o.pointers[i]) return false;
    return vertexSize == o.vertexSize && vertexStride == o.vertexStride && normalStride == o.normalStride &&
           texCoordSize == o.texCoordSize && texCoordStride == o.texCoordStride && stackDepth == o.stackDepth;
  }
};

TEST_F(Model3DSDraw, DrawLeavesTheClientArraysAsFound) {
  // A textured and an untextured object, so Draw switches the coordinate
  // array both ways; lit and unlit, so it switches the normal array too.
  Test3DSModel d = TwoGroupSquare();
  Test3DSObject plain = SceneQuad("Plain", -1, -1, -0.6f, -0.6f, "red");
  plain.texCoords.clear();
  d.objects.push_back(plain);
  const std::vector<float> own(64, 0.25f);  // the caller's own arrays
  struct Case {
    const char* name;
    bool callerArraysOn;
    bool lit;
  } cases[] = {
      {"all arrays off, lit model", false, true},
      {"the caller's arrays on, lit model", true, true},
      {"the caller's arrays on, unlit model", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    glVertexPointer(2, GL_FLOAT, 8, own.data());
    glNormalPointer(GL_FLOAT, 12, own.data() + 4);
    glTexCoordPointer(3, GL_FLOAT, 16, own.data() + 8);
    for (GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY})
      c.callerArraysOn ? glEnableClientState(array) : glDisableClientState(array);
    const ClientArrays before = ClientArrays::Current();

    auto m = Make(d);
    m->SetLit(c.lit);
    m->Draw();
    EXPECT_EQ(kelta_test::DrawCallArrays().size(), 3u) << "the model was drawn";
    EXPECT_TRUE(ClientArrays::Current() == before);
    m.reset();  // nothing points into the model's freed arrays
    EXPECT_TRUE(ClientArrays::Current() == before);
    kelta_test::DrawCallArrays().clear();
    kelta_test::ExpectNoGLError("Draw");
  }
}

TEST_F(Model3DSDraw, ShownNormalsAreBlueLinesOfLengthOne) {
  for (bool lit : {true, false}) {
    SCOPED_TRACE(lit ? "lit" : "unlit");
    glClear(GL_COLOR_BUFFER_BIT);
    Test3DSModel d = TwoGroupSquare();
    d.objects[0] = SceneQuad("Square", -0.5f, -0.497f, 0.5f, 0.497f, "red");
    auto m = Make(d);
    m->SetShowNormals(true);
    m->SetLit(lit);
    // 160 pixels per unit; seen from the side, the square's +Z normals run
    // along the window's x axis from its edge at x = 320.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2, 2, -1.5, 1.5, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(90, 0, 1, 0);
    if (lit) glEnable(GL_LIGHTING);
    m->Draw();

    const std::vector<unsigned char> row = ReadPixels(0, 160, kWidth, 1);
    EXPECT_NEAR(CountPixels(row, kBlue), 160, 1);
    EXPECT_EQ(std::vector<unsigned char>(row.begin() + 400 * 4, row.begin() + 401 * 4), kBlue);
    EXPECT_EQ(CountPixels(ReadPixels(0, 319, kWidth, 1), kBlue), CountPixels(row, kBlue));
    EXPECT_EQ(CountPixels(ReadPixels(0, 0, kWidth, kHeight), kBlue), 2 * CountPixels(row, kBlue));
    // Afterwards: white, texturing off, lighting back on for a lit model.
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_THAT(colour, ::testing::ElementsAre(1, 1, 1, 1));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glIsEnabled(GL_LIGHTING), lit);
    glDisable(GL_LIGHTING);
  }
}

// --- Textures ----------------------------------------------------------------

TEST_F(Model3DSDraw, MaterialsGetTheirMapOrAColourTextureAndLoseThemWithTheModel) {
  kelta_test::TempDir dir;
  const kelta_test::Picture first = kelta_test::PatternPicture(2, 2);
  const kelta_test::Picture second = kelta_test::PatternPicture(4, 1);
  dir.Write("first.tga", kelta_test::TgaBytes(first));
  dir.Write("second.tga", kelta_test::TgaBytes(second));
  Test3DSModel d;
  d.materials.push_back({"colour", {10, 200, 30}, {}, "", ""});
  d.materials.push_back({"missing", {10, 200, 30}, {}, "absent.tga", ""});
  d.materials.push_back({"two maps", {}, {}, "second.tga", "first.tga"});  // 0xA030 first
  const std::string path = dir.Write("model.3ds", Write3DS(d));

  auto m = std::make_unique<Model_3DS>();
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  GLuint before = 0, after = 0;
  glGenTextures(1, &before);
  EXPECT_EQ(kelta_test::CaptureStdout([&] { EXPECT_EQ(m->Load(name.data()), 1); }), "");
  glGenTextures(1, &after);
  // Two textures stay: the colour texture and the last map's; the first
  // map's texture was deleted when the second replaced it.
  int live = 0;
  for (GLuint id = before + 1; id < after; ++id) live += glIsTexture(id) == GL_TRUE;
  EXPECT_EQ(live, 2);
  EXPECT_EQ(m->directory, dir.path() + "/");

  const kelta_test::TextureLevel colour = kelta_test::ReadTexture(m->materials[0].texture.id);
  EXPECT_EQ(colour.width, 2);
  EXPECT_EQ(colour.height, 2);
  EXPECT_EQ(CountPixels(colour.rgba, {10, 200, 30}), 4);
  // A map that cannot be read still counts: no colour texture for it.
  EXPECT_TRUE(m->materials[1].textured);
  EXPECT_EQ(m->materials[1].texture.id, 0u);
  // The last map chunk wins.
  EXPECT_TRUE(m->materials[2].textured);
  EXPECT_EQ(m->materials[2].texture.width, 4);
  EXPECT_EQ(kelta_test::ReadTexture(m->materials[2].texture.id).rgba.size(), 4u * 4u);

  std::vector<GLuint> ids = {m->materials[0].texture.id, m->materials[2].texture.id};
  EXPECT_EQ(glIsTexture(ids[0]), GL_TRUE);
  m.reset();
  for (GLuint id : ids) EXPECT_EQ(glIsTexture(id), GL_FALSE) << id;
}

// An octahedron (smooth normals, so the light shades it from face to face)
// with a colour material on its upper half and a mapped one on its lower.
Test3DSModel ShadedOctahedron(const std::string& map) {
  Test3DSModel d;
  d.materials.push_back({"plain", {200, 120, 40}, {}, "", ""});
  d.materials.push_back({"mapped", {}, {}, map, ""});
  Test3DSObject o;
  o.name = "Octahedron";
  o.vertices = {0.6f, 0, 0, -0.6f, 0, 0, 0, 0.6f, 0, 0, -0.6f, 0, 0, 0, 0.6f, 0, 0, -0.6f};
  o.faces = {0, 4, 2, 2, 4, 1, 1, 4, 3, 3, 4, 0, 2, 5, 0, 1, 5, 2, 3, 5, 1, 0, 5, 3};
  o.groups = {{"plain", {0, 1, 2, 3}}, {"mapped", {4, 5, 6, 7}}};
  d.objects.push_back(o);
  return d;
}

// Plain colours given to the lit material draw the picture their colour
// textures give, to within a level, and never sample those textures; maps,
// unlit models and the caller's material are left as they are.
TEST_F(Model3DSDraw, PlainColoursAsMaterialGiveTheColourTexturesPicture) {
  kelta_test::TempDir dir;
  dir.Write("map.tga", kelta_test::TgaBytes(kelta_test::PatternPicture(4, 4)));
  const std::string path = dir.Write("octahedron.3ds", Write3DS(ShadedOctahedron("map.tga")));
  Model_3DS m;
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  ASSERT_EQ(kelta_test::CaptureStdout([&] { EXPECT_EQ(m.Load(name.data()), 1); }), "");
  ASSERT_TRUE(m.materials[0].maps.empty());
  ASSERT_NE(m.materials[0].texture.id, 0u);

  struct Case {
    const char* name;
    bool ownMaterial;      // the caller's material instead of OpenGL's default
    bool separateSpecular;
  } cases[] = {{"default material", false, false},
               {"the caller's material, specular with the rest", true, false},
               {"the caller's material, specular kept apart", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const GLfloat light[] = {0.3f, 0.5f, 1, 0}, ambient[] = {0.25f, 0.2f, 0.1f, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, c.separateSpecular ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
    if (c.ownMaterial) {
      const GLfloat a[] = {0.3f, 0.25f, 0.2f, 1}, d[] = {0.5f, 0.6f, 0.55f, 0.8f}, e[] = {0.05f, 0.1f, 0, 1},
                    sp[] = {0.3f, 0.3f, 0.3f, 1};
      glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, a);
      glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, d);
      glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, e);
      glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, sp);
      glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 2);
    }
    glMatrixMode(GL_MODELVIEW);
    glRotatef(-12, 1, 0, 0);
    glRotatef(25, 0, 1, 0);
    auto draw = [&](bool plain) {
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      m.SetPlainColoursAsMaterial(plain);
      m.Draw();
      return ReadPixels(0, 0, kWidth, kHeight);
    };
    const std::vector<unsigned char> textured = draw(false);
    GLfloat before[4];
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, before);
    const std::vector<unsigned char> plain = draw(true);
    int lit = 0, most = 0;
    for (std::size_t i = 0; i < plain.size(); i += 4) {
      lit += textured[i] + textured[i + 1] + textured[i + 2] > 0;
      for (int k = 0; k < 3; ++k) most = std::max(most, std::abs(plain[i + k] - textured[i + k]));
    }
    EXPECT_GT(lit, kWidth * kHeight / 10);
    EXPECT_LE(most, 1);
    GLfloat after[4];
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, after);
    EXPECT_THAT(after, ::testing::ElementsAreArray(before));
    glPopAttrib();
  }

  // The plain colour's texture is not sampled: painted over, it changes the
  // textured picture only. The mapped half, and an unlit model, keep their
  // textures.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glMatrixMode(GL_MODELVIEW);
  glRotatef(-12, 1, 0, 0);
  glRotatef(25, 0, 1, 0);
  auto picture = [&](bool plain, bool lit) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m.SetPlainColoursAsMaterial(plain);
    m.SetLit(lit);
    m.Draw();
    return ReadPixels(0, 0, kWidth, kHeight);
  };
  const std::vector<unsigned char> plainBefore = picture(true, true), unlitBefore = picture(false, false);
  const unsigned char blue[] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255};
  glBindTexture(GL_TEXTURE_2D, m.materials[0].texture.id);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_RGB, GL_UNSIGNED_BYTE, blue);
  EXPECT_EQ(picture(true, true), plainBefore);
  EXPECT_NE(picture(false, true), plainBefore);
  EXPECT_NE(picture(true, false), unlitBefore);  // unlit: through the texture
  EXPECT_EQ(picture(true, false), picture(false, false));
  glPopAttrib();
}

TEST_F(Model3DSDraw, LoadOpensAQuotedNameAndFindsMapsBesideTheModel) {
  kelta_test::TempDir dir;
  std::filesystem::create_directory(dir.path() + "/Sub Dir");
  dir.Write("Sub Dir/wall.tga", kelta_test::TgaBytes(kelta_test::PatternPicture(3, 2)));
  Test3DSModel d;
  d.materials.push_back({"wall", {}, {}, "WALL.TGA", ""});
  d.objects.push_back(SceneQuad("Square", -0.5f, -0.5f, 0.5f, 0.5f, "wall"));
  const std::string path = dir.Write("Sub Dir/m.3ds", Write3DS(d));

  const std::string quoted = "\"" + path + "\"";
  std::vector<char> name(quoted.begin(), quoted.end());
  name.push_back('\0');
  Model_3DS m;
  EXPECT_EQ(kelta_test::CaptureStdout([&] { EXPECT_EQ(m.Load(name.data()), 1); }), "");
  EXPECT_STREQ(name.data(), path.c_str());  // cut in place
  EXPECT_EQ(m.directory, dir.path() + "/Sub Dir/");
  EXPECT_EQ(m.materials[0].texture.width, 3);
  EXPECT_EQ(m.materials[0].texture.height, 2);
  m.Draw();
  EXPECT_NE(PixelAt(320, 240), kBlack);
}

// OpenGL texture names alive in the context.
int LiveTextures() {
  GLuint next = 0;
  glGenTextures(1, &next);
  glDeleteTextures(1, &next);
  int live = 0;
  for (GLuint id = 1; id < next + 64; ++id) live += glIsTexture(id) == GL_TRUE;
  return live;
}

// Loads a file by its path; the result, with the output captured.
int LoadPath(Model_3DS& m, const std::string& path, std::string* out = nullptr) {
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  int result = -1;
  const std::string text = kelta_test::CaptureStdout([&] { result = m.Load(name.data()); });
  if (out) *out = text;
  return result;
}

TEST_F(Model3DSDraw, LoadAgainGivesExactlyTheNewFilesModel) {
  kelta_test::TempDir dir;
  std::filesystem::create_directory(dir.File("two"));
  std::filesystem::create_directory(dir.File("one"));
  // Two objects and three textures (two colours, one map) in the middle of
  // the window; one object and one colour texture in a corner.
  dir.Write("two/map.tga", kelta_test::TgaBytes(kelta_test::PatternPicture(2, 2)));
  Test3DSModel two = TwoGroupSquare();
  two.materials.push_back({"map", {}, {}, "map.tga", ""});
  two.objects.push_back(SceneQuad("Mapped", -0.2f, -0.2f, 0.2f, 0.2f, "map", 0.5f));
  Test3DSModel one;
  one.materials.push_back({"blue", {0, 0, 255}, {}, "", ""});
  one.objects.push_back(SceneQuad("Corner", -1, -1, -0.8f, -0.8f, "blue"));
  const std::string twoPath = dir.Write("two/two.3ds", Write3DS(two));
  const std::string onePath = dir.Write("one/one.3ds", Write3DS(one));
  const std::string notA3ds = dir.Write("one/text.3ds", std::string("not a model"));

  struct Case {
    const char* name;
    std::string second;
  } cases[] = {
      {"another file in another folder", onePath},
      {"the same file again", twoPath},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = LiveTextures();
    Model_3DS m;
    m.SetLit(false);
    ASSERT_EQ(LoadPath(m, twoPath), 1);
    ASSERT_EQ(LiveTextures() - before, 3);
    ASSERT_EQ(LoadPath(m, c.second), 1);

    Model_3DS fresh;
    ASSERT_EQ(LoadPath(fresh, c.second), 1);
    const int textures = LiveTextures() - before;
    kelta_test::ExpectSameModel(m, fresh);
    EXPECT_EQ(textures % 2, 0);  // the first file's textures are gone: each model holds its file's
    EXPECT_EQ(textures / 2, fresh.materialCount);
    EXPECT_FALSE(m.lit);  // the switches stay
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    m.Draw();
    EXPECT_EQ(PixelAt(320, 240) == kBlack, c.second == onePath);
    EXPECT_EQ(PixelAt(10, 10) == kBlue, c.second == onePath);
  }

  // A Load that fails keeps the model it had; the directory follows the
  // name given, as it does for every Load.
  struct Failure {
    const char* name;
    std::string path;
    std::string message;
  } failures[] = {
      {"missing file", dir.File("one/none.3ds"), "3DS Loader: File " + dir.File("one/none.3ds") + " not found !\n"},
      {"not a 3DS file", notA3ds,
       "3DS Loader: File " + notA3ds + " is not a 3DS file: chunk 0x4D4D expected at its start, 0x6F6E found.\n"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    Model_3DS m, fresh;
    ASSERT_EQ(LoadPath(m, twoPath), 1);
    ASSERT_EQ(LoadPath(fresh, twoPath), 1);
    std::string out;
    EXPECT_EQ(LoadPath(m, f.path, &out), 0);
    EXPECT_EQ(out, f.message);
    EXPECT_EQ(m.directory, dir.File("one/"));
    m.directory = fresh.directory;
    kelta_test::ExpectSameModel(m, fresh);
    for (const Model_3DS::Material& material : m.materials) EXPECT_EQ(glIsTexture(material.texture.id), GL_TRUE);
  }
}

TEST(Model3DSReload, LoadFromBytesAgainGivesExactlyTheNewModel) {
  // Without OpenGL: the counts and arrays of a second read are the new
  // file's alone (a two-object file read twice has two objects, not four).
  Test3DSModel twoModel = TwoGroupSquare();
  twoModel.objects.push_back(SceneQuad("Corner", -1, -1, -0.8f, -0.8f, "green"));
  Test3DSModel oneModel;
  oneModel.objects.push_back(SceneQuad("Alone", -1, -1, -0.8f, -0.8f, ""));
  const std::vector<unsigned char> two = Write3DS(twoModel);
  const struct {
    const char* name;
    std::vector<unsigned char> second;
    int objects;
  } cases[] = {{"the same file again", two, 2}, {"another file", Write3DS(oneModel), 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Model_3DS m, fresh;
    m.directory = fresh.directory = "maps/";
    ASSERT_EQ(m.LoadFromBytes(two, "two.3ds"), 1);
    ASSERT_EQ(m.LoadFromBytes(c.second, "second.3ds"), 1);
    ASSERT_EQ(fresh.LoadFromBytes(c.second, "second.3ds"), 1);
    EXPECT_EQ(m.objectCount, c.objects);
    kelta_test::ExpectSameModel(m, fresh);
  }
}

// --- The loader object -----------------------------------------------------------

TEST_F(Model3DSDraw, LoaderRenderRestoresColourAndTexturing) {
  struct Case {
    const char* name;
    bool texturingBefore;
    std::vector<float> colourBefore;
    const char* secondGroupMaterial;  // the last group drawn
  } cases[] = {
      {"texturing off stays off", false, {0.2f, 0.4f, 0.6f, 0.5f}, "green"},
      {"texturing on stays on after an untextured group", true, {1, 0, 0, 0.25f}, "nowhere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    glClear(GL_COLOR_BUFFER_BIT);
    Test3DSModel d = TwoGroupSquare();
    d.objects[0].groups[1].material = c.secondGroupMaterial;
    Kelta_C3DSLoader loader;
    const std::string out = kelta_test::CaptureStdout([&] {
      loader.model.LoadFromBytes(Write3DS(d), "fixture.3ds");
      loader.model.CreateTextures();
    });
    ASSERT_EQ(out, "");
    if (c.texturingBefore)
      glEnable(GL_TEXTURE_2D);
    else
      glDisable(GL_TEXTURE_2D);
    glColor4fv(c.colourBefore.data());
    loader.Render();

    EXPECT_EQ(PixelAt(440, 160), kRed);  // drawn in white: the texture's own colour
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), c.texturingBefore);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_THAT(colour, ::testing::ElementsAre(c.colourBefore[0], c.colourBefore[1], c.colourBefore[2], 1));
  }
}

TEST_F(Model3DSDraw, LoaderForwardsLoadAndEndsWithTheBaseLine) {
  kelta_test::TempDir dir;
  const std::string path = dir.Write("m.3ds", Write3DS(TwoGroupSquare()));
  auto loader = std::make_unique<Kelta_C3DSLoader>();
  char missing[] = "nowhere.3ds";
  EXPECT_EQ(kelta_test::CaptureStdout([&] { EXPECT_EQ(loader->Load(missing), 0); }),
            "3DS Loader: File nowhere.3ds not found !\n");
  EXPECT_EQ(loader->model.objectCount, 0);

  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  EXPECT_EQ(loader->Load(name.data()), 1);
  EXPECT_EQ(loader->model.objectCount, 1);

  Kelta_CPoint lo(1, 2, 3), hi(4, 5, 6);
  EXPECT_EQ(kelta_test::CaptureStdout([&] { loader->GetBoundaries(&lo, &hi); }),
            "'GetBoundaries' from base (virtual) class.\n");
  EXPECT_EQ(lo.y, 2);
  const GLuint texture = loader->model.materials[0].texture.id;
  Kelta_CObjFromFile* base = loader.release();
  EXPECT_EQ(kelta_test::CaptureStdout([&] { delete base; }), "'Destructor' from base (virtual) class.\n");
  EXPECT_EQ(glIsTexture(texture), GL_FALSE);
}
