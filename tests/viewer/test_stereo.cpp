// Line-interlaced stereo on a real OpenGL context: the stencil row pattern,
// the row selection of each eye, the stereo camera and the eyes' frusta and
// views.
#include "KeltaTest.h"
#include "StereoIglasses.h"

#include <GL/glu.h>

#include <cmath>
#include <vector>

namespace {

using kelta_test::GLTest;

constexpr int kW = GLTest::kWidth;
constexpr int kH = GLTest::kHeight;

class StereoTest : public GLTest {
protected:
  void SetUp() override {
    GLTest::SetUp();
    camera = StereoCamera{};
  }

  // The stencil buffer's rows 0..h-1 (bottom first), one value per pixel.
  std::vector<std::vector<unsigned char>> StencilRows(int w, int h) {
    std::vector<unsigned char> s(static_cast<size_t>(w) * h);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, s.data());
    std::vector<std::vector<unsigned char>> rows;
    for (int y = 0; y < h; ++y) rows.emplace_back(s.begin() + y * w, s.begin() + (y + 1) * w);
    return rows;
  }

  // Fills the window with one colour through the current stencil test.
  static void FillWindow(float r, float g, float b) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(r, g, b);
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
  }
};

// The value a whole row holds, or -1 when the row is not uniform.
int RowValue(const std::vector<unsigned char>& row) {
  for (unsigned char v : row)
    if (v != row[0]) return -1;
  return row[0];
}

// --- The row pattern ----------------------------------------------------------

// A line on the edge below row y fills either row y or row y - 1, as the
// rasteriser decides; so the marked rows are 0, 2, ..., 478 (240 rows) or
// 1, 3, ..., 477 (239 rows, the line at y = 0 falling outside the window and
// none lying on the top edge). Either way every row is whole.
std::vector<int> ExpectedRows(int height, bool lineFillsRowAbove) {
  std::vector<int> rows(height, 0);
  for (int y = 0; y < height; y += 2) {
    const int row = lineFillsRowAbove ? y : y - 1;
    if (row >= 0) rows[row] = 1;
  }
  return rows;
}

TEST_F(StereoTest, StencilMarksEverySecondRowWholeAndNothingElse) {
  InitStereo(kW, kH);
  std::vector<int> values;
  for (const auto& row : StencilRows(kW, kH)) values.push_back(RowValue(row));
  for (int y = 0; y < kH; ++y) ASSERT_NE(values[y], -1) << "row " << y << " holds both eyes";
  EXPECT_EQ(values, ExpectedRows(kH, values[0] == 1));
}

TEST_F(StereoTest, PatternLinesLieOnEveryEvenRowEdge) {
  struct Case {
    int height;
    std::vector<float> ys;
  };
  std::vector<float> all;
  for (int y = 0; y < 480; y += 2) all.push_back(static_cast<float>(y));
  for (const Case& c : {Case{480, all}, Case{5, {0, 2, 4}}, Case{1, {0}}}) {
    SCOPED_TRACE(c.height);
    glViewport(0, 0, kW, c.height);
    std::vector<GLfloat> feedback(4096);
    glFeedbackBuffer(static_cast<GLsizei>(feedback.size()), GL_2D, feedback.data());
    glRenderMode(GL_FEEDBACK);
    DesenhaFundo(kW, c.height);
    const int count = glRenderMode(GL_RENDER);
    ASSERT_GT(count, 0);
    std::vector<float> ys;
    for (int i = 0; i < count;) {
      const auto token = static_cast<GLenum>(feedback[i]);
      ASSERT_TRUE(token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) << token;
      const float x1 = feedback[i + 1], y1 = feedback[i + 2];
      const float x2 = feedback[i + 3], y2 = feedback[i + 4];
      EXPECT_NEAR(x1, 0, 1e-3);
      EXPECT_NEAR(x2, kW, 1e-3);
      EXPECT_NEAR(y1, y2, 1e-3);
      ys.push_back(y1);
      i += 5;
    }
    ASSERT_EQ(ys.size(), c.ys.size());
    for (size_t i = 0; i < ys.size(); ++i) EXPECT_NEAR(ys[i], c.ys[i], 1e-3) << "line " << i;
  }
}

TEST_F(StereoTest, ShortWindowMarksOnlyTheRowsOfItsLines) {
  // Lines at y = 0, 2, 4 in a window 5 rows high; the rows above it stay
  // unmarked.
  glViewport(0, 0, kW, 5);
  InitStencil(kW, 5);
  std::vector<int> values;
  for (const auto& row : StencilRows(kW, 8)) values.push_back(RowValue(row));
  std::vector<int> expected = ExpectedRows(5, values[0] == 1);
  expected.resize(8, 0);
  EXPECT_EQ(values, expected);
}

TEST_F(StereoTest, PatternIsWrittenWhateverTheDepthTestSays) {
  // Fragments that fail the depth test still write the stencil.
  glClearDepth(0.0);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  InitStencil(kW, kH);
  std::vector<int> values;
  for (const auto& row : StencilRows(kW, kH)) values.push_back(RowValue(row));
  EXPECT_EQ(values, ExpectedRows(kH, values[0] == 1));
}

TEST_F(StereoTest, PatternRedrawReplacesTheOldOne) {
  glClearStencil(1);
  glClear(GL_STENCIL_BUFFER_BIT);
  InitStencil(kW, kH);
  std::vector<int> values;
  for (const auto& row : StencilRows(kW, kH)) values.push_back(RowValue(row));
  EXPECT_EQ(values, ExpectedRows(kH, values[0] == 1));
}

TEST_F(StereoTest, StateAfterThePattern) {
  InitStencil(kW, kH);
  EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
  GLint func = 0, ref = 0, mask = 0, fail = 0, zfail = 0, zpass = 0, mode = 0;
  glGetIntegerv(GL_STENCIL_FUNC, &func);
  glGetIntegerv(GL_STENCIL_REF, &ref);
  glGetIntegerv(GL_STENCIL_VALUE_MASK, &mask);
  glGetIntegerv(GL_STENCIL_FAIL, &fail);
  glGetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &zfail);
  glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &zpass);
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(func, GL_ALWAYS);
  EXPECT_EQ(ref, 1);
  EXPECT_EQ(mask & 1, 1);
  EXPECT_EQ(fail, GL_REPLACE);
  EXPECT_EQ(zfail, GL_REPLACE);
  EXPECT_EQ(zpass, GL_REPLACE);
  EXPECT_EQ(mode, GL_MODELVIEW);

  // The projection is the pixel projection: (640, 480) maps to (1, 1).
  const auto p = MatrixOf(GL_PROJECTION_MATRIX);
  EXPECT_FLOAT_EQ(p[0] * kW + p[12], 1.0f);
  EXPECT_FLOAT_EQ(p[5] * kH + p[13], 1.0f);
  EXPECT_FLOAT_EQ(p[12], -1.0f);
  kelta_test::ExpectNoGLError("InitStencil");
}

// --- Each eye on its own rows ---------------------------------------------------

TEST_F(StereoTest, EachEyeDrawsOnlyOnItsOwnRowsAndLeavesThePattern) {
  InitStereo(kW, kH);
  const auto before = StencilRows(kW, kH);
  HabilitaOlhoDireito();
  FillWindow(1, 0, 0);
  HabilitaOlhoEsquerdo();
  FillWindow(0, 1, 0);
  EXPECT_EQ(StencilRows(kW, kH), before) << "row selection changed the stencil buffer";

  const auto px = ReadPixels(0, 0, kW, kH);
  for (int y = 0; y < kH; ++y) {
    const bool marked = before[y][0] == 1;
    for (int x = 0; x < kW; ++x) {
      const unsigned char* p = &px[(static_cast<size_t>(y) * kW + x) * 4];
      const bool red = p[0] == 255 && p[1] == 0;
      const bool green = p[0] == 0 && p[1] == 255;
      ASSERT_TRUE(marked ? red : green)
          << "pixel (" << x << ", " << y << ") of a " << (marked ? "right" : "left")
          << "-eye row shows rgb " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
    }
  }
}

TEST_F(StereoTest, RowSelectionSettings) {
  struct Case {
    const char* name;
    void (*select)();
    GLint func;
  };
  for (const Case& c : {Case{"right", HabilitaOlhoDireito, GL_EQUAL},
                        Case{"left", HabilitaOlhoEsquerdo, GL_NOTEQUAL}}) {
    SCOPED_TRACE(c.name);
    glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
    c.select();
    GLint func = 0, ref = 0, fail = 0, zfail = 0, zpass = 0;
    glGetIntegerv(GL_STENCIL_FUNC, &func);
    glGetIntegerv(GL_STENCIL_REF, &ref);
    glGetIntegerv(GL_STENCIL_FAIL, &fail);
    glGetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &zfail);
    glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &zpass);
    EXPECT_EQ(func, c.func);
    EXPECT_EQ(ref, 1);
    EXPECT_EQ(fail, GL_KEEP);
    EXPECT_EQ(zfail, GL_KEEP);
    EXPECT_EQ(zpass, GL_KEEP);
  }
}

// --- Camera ---------------------------------------------------------------------

TEST_F(StereoTest, CameraHomeSetsEveryField) {
  camera.focalLength = 77;
  camera.viewPos = XYZ{5, 6, 7};
  camera.viewUp = XYZ{1, 0, 0};
  InitStereo(800, 600);
  EXPECT_EQ(camera.fieldOfView, 60.0);
  EXPECT_EQ(camera.focalLength, 40.0);
  EXPECT_EQ(camera.eyeSeparation, 2.0);
  EXPECT_EQ(camera.viewPos.x, 0.0);
  EXPECT_EQ(camera.viewPos.y, 0.0);
  EXPECT_EQ(camera.viewPos.z, 550.0);
  EXPECT_EQ(camera.viewDir.x, 0.0);
  EXPECT_EQ(camera.viewDir.y, 0.0);
  EXPECT_EQ(camera.viewDir.z, -1.0);
  EXPECT_EQ(camera.viewUp.x, 0.0);
  EXPECT_EQ(camera.viewUp.y, 1.0);
  EXPECT_EQ(camera.viewUp.z, 0.0);
  EXPECT_EQ(camera.screenWidth, 800);
  EXPECT_EQ(camera.screenHeight, 600);
}

TEST(StereoNormalise, UnitLengthAndZero) {
  struct Case {
    XYZ in;
    XYZ out;
  };
  const double third = 1.0 / std::sqrt(3.0);
  for (const Case& c : {Case{{0, 0, 0}, {0, 0, 0}}, Case{{3, 0, 4}, {0.6, 0, 0.8}},
                        Case{{0, -2, 0}, {0, -1, 0}},
                        Case{{-5, -5, -5}, {-third, -third, -third}}}) {
    XYZ v = c.in;
    Normalise(&v);
    EXPECT_NEAR(v.x, c.out.x, 1e-12);
    EXPECT_NEAR(v.y, c.out.y, 1e-12);
    EXPECT_NEAR(v.z, c.out.z, 1e-12);
  }
}

// --- The eyes' projections and views ----------------------------------------------

// The projection glFrustum makes of the given planes.
std::vector<float> FrustumMatrix(double l, double r, double b, double t, double n, double f) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glFrustum(l, r, b, t, n, f);
  std::vector<float> m(16);
  glGetFloatv(GL_PROJECTION_MATRIX, m.data());
  glPopMatrix();
  return m;
}

void ExpectMatrixNear(const std::vector<float>& actual, const std::vector<float>& expected,
                      float tolerance) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

TEST_F(StereoTest, EyeFrustaAndViewsForThe640x480HomeCamera) {
  struct Case {
    const char* name;
    void (*position)(float);
    double focal;
    double shift;   // of the frustum, at the near plane
    float eyeX;
  };
  // Near = focal / 5, wd2 = near tan 30, ratio 4/3; the shift stays 0.2 for
  // any focal length, towards the middle for each eye.
  for (const Case& c : {Case{"left", PosicOlhoEsquerdo, 40, 0.2, -1},
                        Case{"right", PosicOlhoDireito, 40, -0.2, 1},
                        Case{"left f41", PosicOlhoEsquerdo, 41, 0.2, -1},
                        Case{"right f41", PosicOlhoDireito, 41, -0.2, 1}}) {
    SCOPED_TRACE(c.name);
    InitStereo(kW, kH);
    camera.focalLength = c.focal;
    c.position(3.5f);
    const auto projection = MatrixOf(GL_PROJECTION_MATRIX);
    const auto view = MatrixOf(GL_MODELVIEW_MATRIX);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);

    const double nearPlane = c.focal / 5;
    const double wd2 = nearPlane * std::tan(30.0 * 3.14159265358979 / 180);
    const double ratio = 4.0 / 3.0;
    ExpectMatrixNear(projection,
                     FrustumMatrix(-ratio * wd2 + c.shift, ratio * wd2 + c.shift, -wd2, wd2,
                                   nearPlane, 10000),
                     1e-5f);
    // The eye at (eyeX, 0, 550) looking down -z: a pure translation by
    // minus the eye position.
    const std::vector<float> expected{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -c.eyeX, 0, -550, 1};
    ExpectMatrixNear(view, expected, 1e-4f);
  }
}

TEST_F(StereoTest, EyeArgumentIsIgnored) {
  InitStereo(kW, kH);
  PosicOlhoEsquerdo(0.0f);
  const auto p0 = MatrixOf(GL_PROJECTION_MATRIX);
  const auto v0 = MatrixOf(GL_MODELVIEW_MATRIX);
  PosicOlhoEsquerdo(3.5f);
  EXPECT_EQ(MatrixOf(GL_PROJECTION_MATRIX), p0);
  EXPECT_EQ(MatrixOf(GL_MODELVIEW_MATRIX), v0);
}

TEST_F(StereoTest, NonPositiveFocalLengthLeavesTheIdentityProjection) {
  for (double focal : {0.0, -3.0}) {
    SCOPED_TRACE(focal);
    InitStereo(kW, kH);
    camera.focalLength = focal;
    PosicOlhoDireito(3.5f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_VALUE));
    ExpectMatrixNear(MatrixOf(GL_PROJECTION_MATRIX),
                     {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0);
  }
}

TEST_F(StereoTest, ViewDirectionAlongUpPutsBothEyesAtTheCameraPosition) {
  InitStereo(kW, kH);
  camera.viewDir = XYZ{0, 0, -1};
  camera.viewUp = XYZ{0, 0, 2};
  PosicOlhoEsquerdo(3.5f);
  const auto left = MatrixOf(GL_MODELVIEW_MATRIX);
  PosicOlhoDireito(3.5f);
  const auto right = MatrixOf(GL_MODELVIEW_MATRIX);
  EXPECT_EQ(left, right);
  EXPECT_NEAR(left[12], 0, 1e-5);
  EXPECT_NEAR(left[14], -550, 1e-3);
}

TEST_F(StereoTest, ZeroParallaxAtTheFocalLength) {
  // A point on the axis at focalLength in front of the eyes lands on the
  // same pixel for both eyes; a point beyond it lands further right for the
  // right eye.
  InitStereo(kW, kH);
  auto project = [&](void (*position)(float), double z) {
    position(3.5f);
    GLdouble mv[16], pr[16];
    GLint vp[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, vp);
    GLdouble wx, wy, wz;
    gluProject(0, 0, z, mv, pr, vp, &wx, &wy, &wz);
    return wx;
  };
  const double focalPlane = 550 - camera.focalLength;
  EXPECT_NEAR(project(PosicOlhoDireito, focalPlane), project(PosicOlhoEsquerdo, focalPlane), 1e-4);
  EXPECT_GT(project(PosicOlhoDireito, 0) - project(PosicOlhoEsquerdo, 0), 10.0);
}

}  // namespace
