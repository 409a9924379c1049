// kelta_snapshot's pieces: which rows are whose, de-interlacing, and the
// measuring of what a graph draws through OpenGL feedback.
#include "Kelta_CGeometricObject.h"
#include "Kelta_Init.h"
#include "KeltaTest.h"
#include "Snapshot.h"
#include "SnapshotPicture.h"
#include "SnapshotScene.h"
#include "SnapshotTestSupport.h"
#include "TriangleLoader.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using snapshot::EyePicture;
using snapshot::RgbImage;

// A picture one pixel wide whose rows hold the given grey levels.
RgbImage Column(const std::vector<int>& greys) {
  RgbImage image(1, static_cast<int>(greys.size()));
  for (std::size_t y = 0; y < greys.size(); ++y)
    for (int c = 0; c < 3; ++c) image.pixels[3 * y + c] = static_cast<unsigned char>(greys[y]);
  return image;
}

std::vector<int> Greys(const RgbImage& image) {
  std::vector<int> greys;
  for (int y = 0; y < image.height; ++y) greys.push_back(image.Row(y)[0]);
  return greys;
}

TEST(SnapshotPicture, EyePictureKeepsItsRowsAndFillsTheOthersBetweenThem) {
  struct Case {
    const char* name;
    std::vector<int> frame;
    std::vector<bool> eye;
    std::vector<int> expected;
  };
  const std::vector<Case> cases = {
      {"odd rows: the top row copies the first, the others lie halfway",
       {0, 10, 0, 30, 0, 50}, {false, true, false, true, false, true}, {10, 10, 20, 30, 40, 50}},
      {"even rows: the bottom row copies the last",
       {10, 0, 30, 0, 50, 0}, {true, false, true, false, true, false}, {10, 20, 30, 40, 50, 50}},
      {"uneven spacing: the nearer row weighs more",
       {0, 99, 99, 90}, {true, false, false, true}, {0, 30, 60, 90}},
      {"an eye without rows stays black", {7, 8, 9}, {false, false, false}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Greys(EyePicture(Column(c.frame), c.eye)), c.expected);
  }
}

TEST(SnapshotPicture, RightEyeRowsAreTheRowsMostlyMarkedInTheStencil) {
  const int width = 4;
  const std::vector<unsigned char> stencil = {
      1, 1, 1, 1,  // marked
      0, 0, 0, 0,  // not
      1, 1, 1, 0,  // mostly marked
      0, 1, 0, 0,  // mostly not
      0, 0, 1, 1,  // half: not a marked row
      3, 3, 3, 3,  // only the low bit counts
  };
  EXPECT_EQ(snapshot::RightEyeRows(stencil, width, 6),
            (std::vector<bool>{true, false, true, false, false, true}));
}

TEST(SnapshotPicture, FlipRowsReversesTheRowOrder) {
  std::vector<unsigned char> rows = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  snapshot::FlipRows(&rows, 3, 3);
  EXPECT_EQ(rows, (std::vector<unsigned char>{7, 8, 9, 4, 5, 6, 1, 2, 3}));
}

// --- Measuring -----------------------------------------------------------------------------------

class SnapshotMeasure : public kelta_test::GLTest {};

// Draws one triangle with the corners in the callback data.
int DrawTriangle(void* data) {
  const float* v = static_cast<const float*>(data);
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < 3; ++i) glVertex3fv(v + 3 * i);
  glEnd();
  return 0;
}

// The vertices come back in the root's frame through every placement on
// the way, as exact as floats hold them, for parts tiny and huge, near the
// origin and far out. Hidden objects draw nothing and count for nothing.
TEST_F(SnapshotMeasure, DrawnVerticesAreTheVerticesInTheRootsFrame) {
  struct Case {
    const char* name;
    float corners[9];       // of the triangle, in its own frame
    Kelta_CPoint parentAt;  // where its parent stands
    float scale;            // of the triangle in its parent
    double tolerance;
  };
  static Case cases[] = {
      {"tiny, at the origin", {0, 0, 0, 0.001f, 0, 0, 0, 0.002f, 0.003f}, Kelta_CPoint(0, 0, 0), 1, 1e-8},
      {"small, far out", {0, 0, 0, 1, 0, 0, 0, 1, 1}, Kelta_CPoint(2e6f, -3e5f, 0), 10, 0.25},  // floats step by 0.125 there
      {"huge", {-1, -1, 0, 1, -1, 0, 0, 1, 0}, Kelta_CPoint(0, 0, -100), 4e6f, 2},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("Case ") + c.name;
    Kelta_CGeometricObject* root = KELTA_ROOT_GRAPH ? KELTA_ROOT_GRAPH : Kelta_Init(nullptr);
    auto* parent = new Kelta_CGeometricObject(name.c_str());
    root->AddChild(parent);
    auto* triangle = new Kelta_CGeometricObject((name + " triangle").c_str(), DrawTriangle);
    triangle->SetRenderFunctionData(c.corners);
    parent->AddChild(triangle);
    triangle->ScaleBy(c.scale, c.scale, c.scale);
    parent->TranslateBy(c.parentAt);
    static float unseen[9] = {1e5f, 0, 0, 0, 1e5f, 0, 0, 0, 1e5f};
    auto* hidden = new Kelta_CGeometricObject((name + " hidden").c_str(), DrawTriangle);
    hidden->SetRenderFunctionData(unseen);
    hidden->SetVisibility(0);
    parent->AddChild(hidden);

    const std::vector<snapshot::Point3> v = snapshot::DrawnVertices(root);
    ASSERT_EQ(v.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(v[i].x, c.parentAt.x + c.scale * c.corners[3 * i], c.tolerance) << "corner " << i;
      EXPECT_NEAR(v[i].y, c.parentAt.y + c.scale * c.corners[3 * i + 1], c.tolerance) << "corner " << i;
      EXPECT_NEAR(v[i].z, c.parentAt.z + c.scale * c.corners[3 * i + 2], c.tolerance) << "corner " << i;
    }
    kelta_test::ExpectNoGLError("after measuring");
    // Out of the graph for the next case; the test owns the objects.
    parent->Remove(nullptr);
    delete hidden;
    delete triangle;
    delete parent;
  }
}

TEST(SnapshotBounds, BoundingSphereIsCentredOnTheBoxAndHoldsEveryVertex) {
  const std::vector<snapshot::Point3> points = {{0, 0, 0}, {10, 0, 0}, {0, 4, 0}, {1, 1, 6}};
  snapshot::Point3 centre;
  double radius = 0;
  ASSERT_TRUE(snapshot::BoundingSphere(points, &centre, &radius));
  EXPECT_DOUBLE_EQ(centre.x, 5);
  EXPECT_DOUBLE_EQ(centre.y, 2);
  EXPECT_DOUBLE_EQ(centre.z, 3);
  // The farthest vertex from the box's centre: either end of the long edge.
  EXPECT_DOUBLE_EQ(radius, std::sqrt(25.0 + 4 + 9));
  EXPECT_FALSE(snapshot::BoundingSphere({}, &centre, &radius));
}

// Measuring leaves the state the frame depends on as it found it.
TEST_F(SnapshotMeasure, MeasuringLeavesTheMatricesAndViewportAlone) {
  Kelta_CGeometricObject* root = Kelta_Init(nullptr);
  glViewport(3, 4, 100, 50);
  glEnable(GL_CULL_FACE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(1, 2, 3);
  const std::vector<float> projection = MatrixOf(GL_PROJECTION_MATRIX);
  const std::vector<float> modelview = MatrixOf(GL_MODELVIEW_MATRIX);

  snapshot::DrawnVertices(root);

  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{3, 4, 100, 50}));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  EXPECT_EQ(MatrixOf(GL_PROJECTION_MATRIX), projection);
  EXPECT_EQ(MatrixOf(GL_MODELVIEW_MATRIX), modelview);
  GLint renderMode = 0;
  glGetIntegerv(GL_RENDER_MODE, &renderMode);
  EXPECT_EQ(renderMode, GL_RENDER);
}

// A model of a format that a registered loader reads is drawn through that
// loader, framed like a 3DS model. (kelta_snapshot's own main registers the
// optional loaders; here the test registers its own, in this process.)
TEST(SnapshotInput, AModelOfARegisteredFormatIsDrawnThroughItsLoader) {
  kelta_test::RegisterTriangleLoader();
  kelta_test::TempDir dir;
  const std::string tri = dir.Write("tri.ktri", std::string("KTRI -1 -1 1 -1 -1 1\n"));
  snapshot::Options o;
  o.input = tri;
  o.output = dir.File("tri.jpg");
  o.view = snapshot::View::Mono;
  int status = -1;
  const std::string out = kelta_test::CaptureStdout([&] { status = snapshot::Run(o); });
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(kelta_test::Triangles().loaded, std::vector<std::string>{tri});
  EXPECT_GT(kelta_test::Triangles().renders, 0);
  // A right triangle covers half of its bounding box.
  const snapshot_test::Silhouette s = snapshot_test::SilhouetteOf(snapshot_test::ReadPicture(o.output));
  const double box = double(s.right - s.left + 1) * (s.bottom - s.top + 1);
  EXPECT_GT(s.count, 5000);
  EXPECT_NEAR(s.count / box, 0.5, 0.05);
}

}  // namespace
