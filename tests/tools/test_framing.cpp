// Framing: the measuring of what a graph draws through OpenGL feedback, the
// bounding sphere, and the group placed and scaled where the caller asks.
#include "Framing.h"
#include "Kelta_CGeometricObject.h"
#include "Kelta_Init.h"
#include "KeltaTest.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// --- Measuring -----------------------------------------------------------------------------------

class FramingMeasure : public kelta_test::GLTest {};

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
TEST_F(FramingMeasure, DrawnVerticesAreTheVerticesInTheRootsFrame) {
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

    const std::vector<framing::Point3> v = framing::DrawnVertices(root);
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

TEST(FramingBounds, BoundingSphereIsCentredOnTheBoxAndHoldsEveryVertex) {
  const std::vector<framing::Point3> points = {{0, 0, 0}, {10, 0, 0}, {0, 4, 0}, {1, 1, 6}};
  framing::Point3 centre;
  double radius = 0;
  ASSERT_TRUE(framing::BoundingSphere(points, &centre, &radius));
  EXPECT_DOUBLE_EQ(centre.x, 5);
  EXPECT_DOUBLE_EQ(centre.y, 2);
  EXPECT_DOUBLE_EQ(centre.z, 3);
  // The farthest vertex from the box's centre: either end of the long edge.
  EXPECT_DOUBLE_EQ(radius, std::sqrt(25.0 + 4 + 9));
  EXPECT_FALSE(framing::BoundingSphere({}, &centre, &radius));
}

// Measuring leaves the state the frame depends on as it found it.
TEST_F(FramingMeasure, MeasuringLeavesTheMatricesAndViewportAlone) {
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

  framing::DrawnVertices(root);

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

// --- Placing -------------------------------------------------------------------------------------

// Framed, whatever the input and wherever it stood, its bounding sphere
// is where the placement puts it, at the placement's radius; the children
// keep their order below the group.
TEST_F(FramingMeasure, FramedSphereStandsWhereThePlacementPutsIt) {
  static float near[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  static float far[9] = {4000, -20, 7, 4100, -20, 7, 4000, 80, 30};
  struct Case {
    const char* name;
    std::vector<float*> triangles;  // each a top-level object
    Kelta_CPoint centre;
    double radius;
  };
  const std::vector<Case> cases = {
      {"one small triangle at the middle", {near}, Kelta_CPoint(0, 0, 0), 1},
      {"one far triangle at the liver's place", {far}, Kelta_CPoint(0, 100, 0), 158.77},
      {"two triangles apart, elsewhere", {near, far}, Kelta_CPoint(-5, 3, 2), 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kelta_CGeometricObject* root = KELTA_ROOT_GRAPH ? KELTA_ROOT_GRAPH : Kelta_Init(nullptr);
    std::vector<Kelta_CGeometricObject*> made;
    for (std::size_t i = 0; i < c.triangles.size(); ++i) {
      auto* t = new Kelta_CGeometricObject((std::string(c.name) + " " + std::to_string(i)).c_str(), DrawTriangle);
      t->SetRenderFunctionData(c.triangles[i]);
      root->AddChild(t);
      made.insert(made.begin(), t);  // AddChild puts each first
    }
    auto* group = new Kelta_CGeometricObject((std::string(c.name) + " group").c_str());
    const std::vector<Kelta_CGeometricObject*> inputs = framing::GroupChildren(root, group);
    EXPECT_EQ(inputs, made);
    EXPECT_EQ(root->GetFirstChild(), group);
    EXPECT_EQ(group->GetBrother(), nullptr);

    framing::Placement placement;
    placement.centre = c.centre;
    placement.radius = c.radius;
    ASSERT_TRUE(framing::FrameGroup(root, group, inputs, placement));
    EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
    framing::Point3 centre;
    double radius = 0;
    ASSERT_TRUE(framing::BoundingSphere(framing::DrawnVertices(root), &centre, &radius));
    const double tolerance = 1e-4 * c.radius;
    EXPECT_NEAR(centre.x, c.centre.x, tolerance);
    EXPECT_NEAR(centre.y, c.centre.y, tolerance);
    EXPECT_NEAR(centre.z, c.centre.z, tolerance);
    EXPECT_NEAR(radius, c.radius, tolerance);
    // Out of the graph for the next case; the test owns the objects.
    group->Remove(nullptr);
    for (Kelta_CGeometricObject* t : inputs) delete t;
    delete group;
    glDisable(GL_NORMALIZE);
  }
}

// A graph that draws nothing is not framed, and the group stays as it was.
TEST_F(FramingMeasure, NothingDrawnIsNotFramed) {
  Kelta_CGeometricObject* root = Kelta_Init(nullptr);
  auto* group = new Kelta_CGeometricObject("Empty group");
  const std::vector<Kelta_CGeometricObject*> inputs = framing::GroupChildren(root, group);
  EXPECT_TRUE(inputs.empty());
  float before[4][4], after[4][4];
  group->GetLocalTransformationMatrix(before);
  EXPECT_FALSE(framing::FrameGroup(root, group, inputs, framing::Placement()));
  group->GetLocalTransformationMatrix(after);
  EXPECT_EQ(std::vector<float>(&before[0][0], &before[0][0] + 16), std::vector<float>(&after[0][0], &after[0][0] + 16));
  EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
  group->Remove(nullptr);
  delete group;
}

// A sphere filling a fraction of the picture: at 90 degrees the camera sees
// as far above its axis as the distance; the snapshot's liver gets a
// quarter of 550 tan 30.
TEST(FramingBounds, RadiusFillingTheFractionOfThePicture) {
  EXPECT_DOUBLE_EQ(framing::RadiusFilling(1, 10, 90), 10);
  EXPECT_DOUBLE_EQ(framing::RadiusFilling(0.5, 550, 60), 0.5 * 550 * std::tan(M_PI / 6));
}

// --- Turning -------------------------------------------------------------------------------------

// Draws a closed box from the origin to the edges in the callback data.
int DrawBox(void* data) {
  const float* e = static_cast<const float*>(data);
  glBegin(GL_QUADS);
  for (int axis = 0; axis < 3; ++axis)
    for (float side : {0.0f, 1.0f})
      for (int corner = 0; corner < 4; ++corner) {
        float p[3];
        p[axis] = side * e[axis];
        p[(axis + 1) % 3] = (corner == 1 || corner == 2) ? e[(axis + 1) % 3] : 0;
        p[(axis + 2) % 3] = corner >= 2 ? e[(axis + 2) % 3] : 0;
        glVertex3fv(p);
      }
  glEnd();
  return 0;
}

std::vector<double> Edges(const std::vector<framing::Point3>& v) {
  framing::Point3 low = v.front(), high = v.front();
  for (const framing::Point3& p : v) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  return {high.x - low.x, high.y - low.y, high.z - low.z};
}

// However a box lies in its file, turned it lies with its longest edge
// across (x), its shortest towards the camera (z); a box already lying so,
// and one whose edges are all equal, is not turned at all.
TEST_F(FramingMeasure, LongestEdgeAcrossShortestTowardsTheCamera) {
  static float boxes[][3] = {{5, 2, 1}, {5, 1, 2}, {2, 5, 1}, {1, 5, 2}, {2, 1, 5}, {1, 2, 5},
                             {3, 3, 1}, {1, 3, 3}, {4, 4, 4}};
  for (float* e : boxes) {
    SCOPED_TRACE(std::to_string(e[0]) + " " + std::to_string(e[1]) + " " + std::to_string(e[2]));
    Kelta_CGeometricObject* root = KELTA_ROOT_GRAPH ? KELTA_ROOT_GRAPH : Kelta_Init(nullptr);
    auto* box = new Kelta_CGeometricObject("Box", DrawBox);
    box->SetRenderFunctionData(e);
    root->AddChild(box);
    auto* group = new Kelta_CGeometricObject("Group");
    framing::GroupChildren(root, group);

    const framing::Rotation turn = framing::LongestAcross(framing::DrawnVertices(root));
    framing::TurnGroup(group, turn);
    std::vector<float> sorted(e, e + 3);
    std::sort(sorted.rbegin(), sorted.rend());
    const std::vector<double> turned = Edges(framing::DrawnVertices(root));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(turned[i], sorted[i], 1e-4) << "edge " << i;
    const bool lyingSo = e[0] >= e[1] && e[1] >= e[2];
    const double trace = turn.m[0][0] + turn.m[1][1] + turn.m[2][2];
    EXPECT_EQ(trace == 3, lyingSo);
    group->Remove(nullptr);
    delete box;
    delete group;
  }
  EXPECT_EQ(framing::LongestAcross({}).m[0][0], 1);  // nothing: no turn
}

// The angle and axis give back the turn through glRotate, for the turns
// whose axis the formula finds differently: none, a quarter turn, a third
// of a turn about a diagonal, and half turns about an axis and a diagonal.
TEST_F(FramingMeasure, AngleAndAxisAreTheTurnAsGlRotateTakesIt) {
  struct Case {
    const char* name;
    double degrees, x, y, z;
  };
  const Case cases[] = {{"none", 0, 0, 0, 1},           {"quarter about y", -90, 0, 1, 0},
                        {"third about (1,1,1)", 120, 1, 1, 1}, {"half about x", 180, 1, 0, 0},
                        {"half about (1,-1,0)", 180, 1, -1, 0}, {"half about (0,1,1)", 180, 0, 1, 1},
                        {"any", 37, 0.3, -0.5, 0.8}};
  auto matrixOf = [](double degrees, double x, double y, double z) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotated(degrees, x, y, z);
    double gl[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, gl);
    framing::Rotation r;
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) r.m[row][col] = gl[col * 4 + row];  // OpenGL's are by column
    return r;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const framing::Rotation turn = matrixOf(c.degrees, c.x, c.y, c.z);
    double degrees = -1;
    framing::Point3 axis;
    framing::AngleAxis(turn, &degrees, &axis);
    EXPECT_NEAR(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z, 1, 1e-9);
    const framing::Rotation back = matrixOf(degrees, axis.x, axis.y, axis.z);
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col)  // OpenGL turns in float
        EXPECT_NEAR(back.m[row][col], turn.m[row][col], 1e-6) << row << col;
  }
}

}  // namespace
