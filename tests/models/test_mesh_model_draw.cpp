// Drawing Kelta_MeshModel's closed meshes: back faces culled only where the
// OpenGL state makes culling invisible, the caller's culling state kept.
#define GL_GLEXT_PROTOTYPES 1  // separate stencil, clip control, shaders, framebuffers, queries
#include "KeltaTest.h"
#include "MeshShapes.h"

#include "Kelta_MeshModel.h"
#include "internal/MeshDrawing.h"

#include <GL/gl.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using kelta_test::Shape;

namespace {

// A model of one untextured, unlit mesh of `shape`, marked closed or not.
std::unique_ptr<Kelta_MeshModel> ModelOf(const Shape& shape, bool closed) {
  auto model = std::make_unique<Kelta_MeshModel>();
  Kelta_MeshModel::Mesh mesh;
  mesh.vertices = shape.positions;
  mesh.indices = shape.triangles;
  mesh.closed = closed;
  model->meshes.push_back(std::move(mesh));
  return model;
}

// A trivial program of shaders drawing white, the fixed pipeline's
// transformation in its vertex shader.
GLuint WhiteProgram() {
  const char* vertex = "void main() { gl_Position = ftransform(); }";
  const char* fragment = "void main() { gl_FragColor = vec4(1.0); }";
  const GLuint program = glCreateProgram();
  for (const auto& [kind, text] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    glDeleteShader(shader);
  }
  glLinkProgram(program);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  EXPECT_EQ(linked, GL_TRUE);
  return program;
}

class MeshModelCulling : public kelta_test::GLTest {
protected:
  static constexpr double kTop = 0.4;  // of the frustum at the near plane, 1

  // The camera of the cases: a perspective view from the origin down -z,
  // the model turned round y and `distance` away; depth test as viewers
  // have it; GL_FRONT as the cull face mode found (culling off).
  static void View(double distance) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-kTop * kWidth / kHeight, kTop * kWidth / kHeight, -kTop, kTop, 1, 100);
    glMatrixMode(GL_MODELVIEW);
    Place(distance);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glCullFace(GL_FRONT);
  }

  // The model's centre `distance` before the eye, its side z < 0 toward it.
  static void Place(double distance) {
    glLoadIdentity();
    glTranslated(0, 0, -distance);
    glRotated(180, 0, 1, 0);
  }

  // The same 3 before the eye unturned: the box's opening faces away.
  static void OpeningAway() {
    glLoadIdentity();
    glTranslated(0, 0, -3);
  }

  // Lit pixels in the middle 100 x 100 of the picture.
  int LitInMiddle() {
    const std::vector<unsigned char> px = ReadPixels(kWidth / 2 - 50, kHeight / 2 - 50, 100, 100);
    int lit = 0;
    for (std::size_t i = 0; i < px.size(); i += 4) lit += px[i] > 0 || px[i + 1] > 0 || px[i + 2] > 0;
    return lit;
  }

  // Fragments that passed while fn drew.
  static GLuint SamplesPassed(const std::function<void()>& fn) {
    GLuint query = 0, samples = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_SAMPLES_PASSED, query);
    fn();
    glEndQuery(GL_SAMPLES_PASSED);
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
    glDeleteQueries(1, &query);
    return samples;
  }
};

}  // namespace

// The near plane may cut a surface where the picture does not show it:
// what counts is whether the part of the near plane the picture shows,
// where the view rays' drawn parts begin, lies outside the surface's box.
TEST_F(MeshModelCulling, TheNearPlaneMayCutTheBoxBesideThePicture) {
  const struct {
    const char* name;
    kelta::Bounds box;  // in the eye's frame
    bool hidden;
  } cases[] = {
      {"wholly beyond the near plane", {{-1, -1, -20}, {1, 1, -10}, false}, true},
      {"cut by the near plane beside the picture", {{2, -0.2f, -5}, {50, 0.2f, 5}, false}, true},
      {"cut by the near plane below the picture", {{-1, -9, -5}, {1, -0.5f, 5}, false}, true},
      {"around the near plane's picture part", {{-1, -1, -5}, {1, 1, 5}, false}, false},
      {"cut by the near plane across the picture's edge", {{0.3f, -0.2f, -5}, {50, 0.2f, 5}, false}, false},
      {"nothing", {}, false},
  };
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  View(3);
  glLoadIdentity();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kelta::BackFacesHidden(kelta::ReadCullingState(), c.box), c.hidden);
  }
  glPopAttrib();
}

// The unit box without its face toward the camera, marked closed: drawn
// from outside, all that shows through the opening is the inside of the
// far faces, which are back faces. They show exactly when no culling took
// place, so each case shows whether the state let the drawing cull. Where
// the state turns the facing round in window space, the box is turned
// with its opening away from the eye instead: culling would take away the
// wall toward the eye, and the middle would go dark.
TEST_F(MeshModelCulling, CullsOnlyWhereTheStateHidesEveryBackFace) {
  const Shape openBox = kelta_test::Opened(kelta_test::Box(-0.5f, 1));  // the face z = -0.5 removed
  GLuint framebuffer = 0, colour = 0, program = 0;
  GLint planes = 1;
  glGetIntegerv(GL_MAX_CLIP_PLANES, &planes);
  const auto nothing = [] {};
  struct Case {
    const char* name;
    std::function<void()> set;  // after View(3)
    bool dark;  // nothing lit in the middle
    bool closed = true;
    std::function<void()> undo = [] {};  // for state glPopAttrib does not put back
  } cases[] = {
      {"every condition holds", nothing, true},
      {"not marked closed", nothing, false, false},
      {"the caller culls front faces itself", [] { glEnable(GL_CULL_FACE); }, false},
      {"clockwise front faces",
       [] {
         OpeningAway();
         glFrontFace(GL_CW);
       },
       false},
      {"no depth test", [] { glDisable(GL_DEPTH_TEST); }, false},
      {"depth test GL_LESS", [] { glDepthFunc(GL_LESS); }, true},
      {"depth test GL_ALWAYS", [] { glDepthFunc(GL_ALWAYS); }, false},
      {"no depth writes", [] { glDepthMask(GL_FALSE); }, false},
      {"depth range reversed", [] { glDepthRange(1, 0); }, false},
      {"depth clamped", [] { glEnable(GL_DEPTH_CLAMP); }, false},
      {"blending", [] { glEnable(GL_BLEND); glBlendFunc(GL_ONE, GL_ZERO); }, false},
      {"a logic op", [] { glEnable(GL_COLOR_LOGIC_OP); glLogicOp(GL_COPY); }, false},
      {"alpha test", [] { glEnable(GL_ALPHA_TEST); glAlphaFunc(GL_ALWAYS, 0); }, false},
      {"alpha to coverage", [] { glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE); }, false},
      {"polygon stipple",
       [] {
         static GLubyte full[128];
         std::fill(std::begin(full), std::end(full), 0xFF);
         glPolygonStipple(full);
         glEnable(GL_POLYGON_STIPPLE);
       },
       false},
      {"polygon offset",
       [] {
         glEnable(GL_POLYGON_OFFSET_FILL);
         glPolygonOffset(1, 1);
       },
       false},
      {"front faces as lines", [] { glPolygonMode(GL_FRONT, GL_LINE); }, false},
      {"back faces as lines", [] { glPolygonMode(GL_BACK, GL_LINE); }, false},
      {"the last user clip plane",
       [planes] {
         const GLdouble everything[4] = {0, 0, 0, 1};
         glClipPlane(GL_CLIP_PLANE0 + static_cast<GLenum>(planes - 1), everything);
         glEnable(GL_CLIP_PLANE0 + static_cast<GLenum>(planes - 1));
       },
       false},
      {"stencil test keeping", [] { glEnable(GL_STENCIL_TEST); }, true},
      {"stencil counting faces",
       [] {
         glEnable(GL_STENCIL_TEST);
         glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
       },
       false},
      {"stencil counting back faces only",
       [] {
         glEnable(GL_STENCIL_TEST);
         glStencilOpSeparate(GL_BACK, GL_KEEP, GL_INCR, GL_KEEP);
       },
       false},
      {"a mirror in the modelview",
       [] {
         OpeningAway();
         glScaled(-1, 1, 1);
       },
       false},
      // An upper-left origin turns the picture upside down but keeps the
      // facing: culled, and rightly so.
      {"clip origin upper left", [] { glClipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE); }, true, true,
       [] { glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE); }},
      {"clip origin upper left, opening away",
       [] {
         OpeningAway();
         glClipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
       },
       false, true, [] { glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE); }},
      {"orthographic projection",
       [] {
         glMatrixMode(GL_PROJECTION);
         glLoadIdentity();
         glOrtho(-2.0 * kWidth / kHeight, 2.0 * kWidth / kHeight, -2, 2, 1, 100);
         glMatrixMode(GL_MODELVIEW);
       },
       true},
      {"the eye inside the box",
       [] {
         Place(0);
         glScaled(4, 4, 4);
       },
       false},
      {"the near plane cutting the box", [] { Place(1.2); }, false},  // the box from 0.7 to 1.7 before the eye
      // With depths of 0 to 1 in clip space, the near plane of this
      // frustum lies 1.98 before the eye.
      {"nearer than 1.98 in usual depths", [] { Place(2.3); }, true},
      {"nearer than 1.98 in depths of 0 to 1",
       [] {
         Place(2.3);
         glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
       },
       false, true, [] { glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE); }},
      {"a framebuffer without depth",
       [&] {
         glGenFramebuffers(1, &framebuffer);
         glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
         glGenRenderbuffers(1, &colour);
         glBindRenderbuffer(GL_RENDERBUFFER, colour);
         glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
         glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
         ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
       },
       false, true,
       [&] {
         glBindFramebuffer(GL_FRAMEBUFFER, 0);
         glDeleteFramebuffers(1, &framebuffer);
         glDeleteRenderbuffers(1, &colour);
       }},
      {"a program of shaders", [&] { glUseProgram(program = WhiteProgram()); }, false, true,
       [&] {
         glUseProgram(0);
         glDeleteProgram(program);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto model = ModelOf(openBox, c.closed);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    View(3);
    c.set();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    const GLboolean cullingFound = glIsEnabled(GL_CULL_FACE);
    model->Draw();
    const int lit = LitInMiddle();
    if (c.dark)
      EXPECT_EQ(lit, 0) << "back faces culled";
    else
      EXPECT_GT(lit, 0) << "drawn as found";
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE), cullingFound);
    GLint mode = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &mode);
    EXPECT_EQ(mode, GL_FRONT) << "the cull face mode found";
    c.undo();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    kelta_test::ExpectNoGLError(c.name);
  }
}

// A real closed surface seen from outside looks the same culled or not,
// lit, in perspective and from an angle; culling did take place (fewer
// fragments passed), and a mesh that is not closed drawn after a closed
// one is drawn uncull.
TEST_F(MeshModelCulling, AClosedSurfaceLooksTheSameCulled) {
  Shape sphere = kelta_test::Sphere(48, 24);
  View(4);
  glRotated(35, 1, 0, 0);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  struct Drawn {
    std::vector<unsigned char> picture;
    GLuint samples;
  };
  const auto draw = [&](bool closed) {
    auto model = ModelOf(sphere, closed);
    model->meshes[0].normals = sphere.positions;  // the unit sphere's normals are its points
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const GLuint samples = SamplesPassed([&] { model->Draw(); });
    return Drawn{ReadPixels(0, 0, kWidth, kHeight), samples};
  };
  const Drawn culled = draw(true), drawn = draw(false);
  EXPECT_TRUE(culled.picture == drawn.picture) << "the same pixels";
  EXPECT_LT(culled.samples, drawn.samples) << "back faces were culled";
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  kelta_test::ExpectNoGLError("sphere");
}

TEST_F(MeshModelCulling, AnOpenMeshAfterAClosedOneIsDrawnUnculled) {
  // The open box's inside shows through its opening although a closed
  // mesh before it (a small box off to the side) was culled.
  auto model = ModelOf(kelta_test::Box(1.0f, 0.2f), true);
  Kelta_MeshModel::Mesh open;
  const Shape openBox = kelta_test::Opened(kelta_test::Box(-0.5f, 1));
  open.vertices = openBox.positions;
  open.indices = openBox.triangles;
  model->meshes.push_back(std::move(open));
  View(3);
  model->Draw();
  EXPECT_GT(LitInMiddle(), 0);
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

// A draw recorded into a display list is played back later, in a state
// not known while recording: it is recorded as drawn without culling, and
// shows the inside where the near plane cuts the box at playback.
TEST_F(MeshModelCulling, ADrawRecordedInADisplayListCullsNothing) {
  const auto model = ModelOf(kelta_test::Opened(kelta_test::Box(-0.5f, 1)), true);
  View(3);  // a state that culls when drawn at once
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  model->Draw();
  glEndList();
  Place(1.2);
  glCallList(list);
  glDeleteLists(list, 1);
  EXPECT_GT(LitInMiddle(), 0);
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  kelta_test::ExpectNoGLError("display list");
}

// The records are public: vertices moved in place between two draws count
// at the second, here a closed box grown round the eye.
TEST_F(MeshModelCulling, VerticesMovedInPlaceCountAtTheNextDraw) {
  const auto model = ModelOf(kelta_test::Opened(kelta_test::Box(-0.5f, 1)), true);
  View(3);
  model->Draw();
  EXPECT_EQ(LitInMiddle(), 0) << "culled";
  for (float& v : model->meshes[0].vertices) v *= 8;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  model->Draw();
  EXPECT_GT(LitInMiddle(), 0) << "the eye is inside: nothing culled";
}

// The box of the vertices, walked four at a time with the rest one by one:
// every vertex counts, wherever it stands, and a NaN after the first is
// passed over.
TEST(MeshBounds, EveryVertexCounts) {
  EXPECT_TRUE(kelta::BoundsOf(nullptr, 0).empty);
  for (std::size_t count = 1; count <= 9; ++count)
    for (std::size_t at = 0; at < count; ++at) {
      SCOPED_TRACE(testing::Message() << count << " vertices, the far one at " << at);
      std::vector<float> xyz(3 * count, 0.5f);
      xyz[3 * at] = 1, xyz[3 * at + 1] = -2, xyz[3 * at + 2] = 3;
      if (at + 1 < count) xyz[3 * (at + 1)] = std::nanf("");
      const kelta::Bounds box = kelta::BoundsOf(xyz.data(), count);
      float low[3] = {1, -2, 3}, high[3] = {1, -2, 3};
      for (std::size_t i = 0; i < xyz.size(); ++i)
        if (!std::isnan(xyz[i]))
          low[i % 3] = std::fmin(low[i % 3], xyz[i]), high[i % 3] = std::fmax(high[i % 3], xyz[i]);
      EXPECT_FALSE(box.empty);
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(box.min[k], low[k]) << k;
        EXPECT_EQ(box.max[k], high[k]) << k;
      }
    }
}
