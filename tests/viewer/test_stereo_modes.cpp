// The stereo-mode layer on a real OpenGL context: every mode's frame
// against the composition of the eyes' own pictures by the mode's rule, the
// eye order of the interlaced and split modes with their flags and the
// screen origin, refusals, names, and the OpenGL state put back.
#include "KeltaTest.h"
#include "Kelta_C3DSLoader.h"
#include "Kelta_CStereo.h"
#include "StereoIglasses.h"
#include "internal/StereoCompose.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using kelta_test::GLTest;

// RGB pixels, top row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* At(int x, int y) const {
    return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
  }
  unsigned char* At(int x, int y) {
    return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
  }
};

Picture Blank(int w, int h) {
  Picture p;
  p.width = w;
  p.height = h;
  p.rgb.assign(static_cast<std::size_t>(w) * h * 3, 0);
  return p;
}

// The rectangle (x, y from the top) of a picture.
Picture Crop(const Picture& from, int x0, int y0, int w, int h) {
  Picture p = Blank(w, h);
  for (int y = 0; y < h; ++y)
    std::copy_n(from.At(x0, y0 + y), static_cast<std::size_t>(w) * 3, p.At(0, y));
  return p;
}

// A scene with depth, smooth shading and several colours: a lit sphere at
// the origin, a smaller one nearer the camera to its upper right, and a
// colour-graded wall behind them. The eyes' pictures differ by some tens of
// pixels here, so an eye in the wrong place shows.
int DrawScene(void*) {
  glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT);
  glEnable(GL_DEPTH_TEST);
  glBegin(GL_QUADS);
  glColor3f(0.1f, 0.2f, 0.6f);
  glVertex3f(-900, -700, -400);
  glColor3f(0.7f, 0.2f, 0.1f);
  glVertex3f(900, -700, -400);
  glColor3f(0.2f, 0.8f, 0.3f);
  glVertex3f(900, 700, -400);
  glColor3f(0.9f, 0.9f, 0.2f);
  glVertex3f(-900, 700, -400);
  glEnd();
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_NORMALIZE);
  GLUquadric* q = gluNewQuadric();
  glColor3f(0.9f, 0.5f, 0.4f);
  gluSphere(q, 150, 48, 32);
  glPushMatrix();
  glTranslatef(140, 90, 250);
  glColor3f(0.3f, 0.9f, 0.6f);
  gluSphere(q, 50, 32, 24);
  glPopMatrix();
  gluDeleteQuadric(q);
  glPopAttrib();
  return 0;
}

// Fills the eye's area, drawing through the projection it loaded, with the
// colour of the eye the loaded view belongs to: red when the eye sits left of the camera's centre, green right of it,
// blue in the middle. Tells where each eye's picture lands without relying
// on the eye numbers.
int DrawEyeColour(void*) {
  GLfloat view[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, view);
  // The view moves the world opposite to the eye: an eye at x < 0 makes a
  // translation x > 0.
  const float eyeX = -view[12];
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  if (eyeX < -1e-3f) glColor3f(1, 0, 0);
  else if (eyeX > 1e-3f) glColor3f(0, 1, 0);
  else glColor3f(0, 0, 1);
  // Through the eye's projection, which the half-size eyes adjust: a quad
  // in eye space far wider than the view.
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(0, 0, -100);
  glRectf(-1e4f, -1e4f, 1e4f, 1e4f);
  glPopMatrix();
  glPopAttrib();
  return 0;
}

class StereoModesTest : public GLTest {
protected:
  void SetUp() override {
    GLTest::SetUp();
    CameraHome(kWidth, kHeight);
    glClearColor(0.05f, 0.05f, 0.1f, 1);
  }

  // The eyes the frames are drawn from: the stereo camera `camera`, or
  // (physical_) two eyes physicalSeparation_ units apart, 800 in front of a
  // screen of 800 x 600 units through the scene's origin, the scene's units
  // taken for the room's.
  bool physical_ = false;
  double physicalSeparation_ = 200;

  void Aim(Kelta_CStereo* stereo) const {
    if (!physical_) return;
    Kelta_CScreen screen;
    screen.lowerLeft = XYZ{-400, -300, 0};
    screen.lowerRight = XYZ{400, -300, 0};
    screen.upperLeft = XYZ{-400, 300, 0};
    const double half = physicalSeparation_ / 2;
    stereo->UseScreen(screen, XYZ{-half, 0, 800}, XYZ{half, 0, 800}, 10, 5000);
  }

  // One frame of `mode` at w x h through `stereo`, drawn by `draw`, read
  // back.
  Picture Frame(Kelta_CStereo& stereo, Kelta_StereoMode mode, int w, int h,
                int (*draw)(void*) = DrawScene) {
    Aim(&stereo);
    EXPECT_EQ(stereo.SetMode(mode), 1) << Kelta_CStereo::ModeName(mode);
    stereo.SetFrameSize(w, h);
    stereo.BeginFrame();
    for (int e = 0; e < stereo.EyeCount(); ++e) {
      stereo.BeginEye(e);
      draw(nullptr);
      stereo.EndEye();
    }
    stereo.EndFrame();
    kelta_test::ExpectNoGLError(Kelta_CStereo::ModeName(mode));
    return Read(w, h);
  }

  Picture Frame(Kelta_StereoMode mode, int w, int h, int (*draw)(void*) = DrawScene) {
    Kelta_CStereo stereo;
    return Frame(stereo, mode, w, h, draw);
  }

  // Every mode's frame against its eyes' pictures composed by its rule.
  void ExpectEveryModeComposesItsEyes();

  Picture Read(int w, int h) {
    const std::vector<unsigned char> rgba = ReadPixels(0, 0, w, h);
    Picture p = Blank(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        std::copy_n(&rgba[(static_cast<std::size_t>(h - 1 - y) * w + x) * 4], 3, p.At(x, y));
    return p;
  }
};

// --- Each mode's frame against its eyes' pictures ------------------------------------------

// How far the frame is from the expected one: the largest difference of a
// channel, and the share of pixels off by more than `levels`.
struct Difference {
  int largest = 0;
  double shareAbove = 0;
};

Difference Compare(const Picture& got, const Picture& want, int levels) {
  Difference d;
  std::size_t above = 0;
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x) {
      int pixel = 0;
      for (int c = 0; c < 3; ++c) pixel = std::max(pixel, std::abs(got.At(x, y)[c] - want.At(x, y)[c]));
      d.largest = std::max(d.largest, pixel);
      if (pixel > levels) ++above;
    }
  d.shareAbove = static_cast<double>(above) / (static_cast<double>(got.width) * got.height);
  return d;
}

// A squeezed picture's pixel is sampled between two neighbouring pixels of
// the full picture (the centre of a half-width pixel lies on the border of
// two full-width ones), so on smooth surfaces its value lies between theirs
// and at an edge it shows one side or the other. It passes when every
// channel lies within the two full pixels' range widened by `levels`.
double ShareOutsideSqueeze(const Picture& squeezed, const Picture& full, bool horizontal,
                           int levels) {
  std::size_t outside = 0;
  for (int y = 0; y < squeezed.height; ++y)
    for (int x = 0; x < squeezed.width; ++x) {
      const unsigned char* a = horizontal ? full.At(2 * x, y) : full.At(x, 2 * y);
      const unsigned char* b = horizontal ? full.At(2 * x + 1, y) : full.At(x, 2 * y + 1);
      for (int c = 0; c < 3; ++c) {
        const int v = squeezed.At(x, y)[c];
        if (v < std::min(a[c], b[c]) - levels || v > std::max(a[c], b[c]) + levels) {
          ++outside;
          break;
        }
      }
    }
  return static_cast<double>(outside) / (static_cast<double>(squeezed.width) * squeezed.height);
}

// The frame composed from the eyes' full pictures by the rule of an
// interlaced or anaglyph mode.
Picture ComposePixels(const Picture& left, const Picture& right,
                      const std::function<void(int, int, const unsigned char*, const unsigned char*,
                                               unsigned char*)>& rule) {
  Picture p = Blank(left.width, left.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) rule(x, y, left.At(x, y), right.At(x, y), p.At(x, y));
  return p;
}

// The right eye on odd rows, columns or column + row, counted from the
// frame's top-left pixel.
auto Interlace(int (*parity)(int x, int y)) {
  return [parity](int x, int y, const unsigned char* l, const unsigned char* r, unsigned char* o) {
    std::copy_n(parity(x, y) ? r : l, 3, o);
  };
}

auto Channels(bool red, bool green, bool blue) {
  const bool fromRight[3] = {!red, !green, !blue};
  return [=](int, int, const unsigned char* l, const unsigned char* r, unsigned char* o) {
    for (int c = 0; c < 3; ++c) o[c] = fromRight[c] ? r[c] : l[c];
  };
}

void Dubois(int, int, const unsigned char* l, const unsigned char* r, unsigned char* o) {
  static const double kLeft[3][3] = {{0.437, 0.449, 0.164}, {-0.062, -0.062, -0.024},
                                     {-0.048, -0.050, -0.017}};
  static const double kRight[3][3] = {{-0.011, -0.032, -0.007}, {0.377, 0.761, 0.009},
                                      {-0.026, -0.093, 1.234}};
  for (int i = 0; i < 3; ++i) {
    double v = 0;
    for (int k = 0; k < 3; ++k) v += kLeft[i][k] * l[k] / 255.0 + kRight[i][k] * r[k] / 255.0;
    v = std::min(1.0, std::max(0.0, v));
    o[i] = static_cast<unsigned char>(v * 255.0 + 0.5);
  }
}

// From either camera: the stereo camera, and two eyes in front of a
// physical screen (UseScreen); the modes compose whatever eyes they get.
TEST_F(StereoModesTest, EachModesFrameIsItsEyesPicturesComposedByTheModesRule) {
  for (bool physical : {false, true}) {
    SCOPED_TRACE(physical ? "eyes in front of a screen" : "the stereo camera");
    physical_ = physical;
    ExpectEveryModeComposesItsEyes();
  }
}

void StereoModesTest::ExpectEveryModeComposesItsEyes() {
  // An odd width and height: the split modes' halves differ by a pixel.
  constexpr int w = 161, h = 121;
  const Picture left = Frame(KELTA_STEREO_LEFT, w, h);
  const Picture right = Frame(KELTA_STEREO_RIGHT, w, h);
  ASSERT_GT(Compare(left, right, 2).shareAbove, 0.05) << "the eyes' pictures should differ";

  struct PixelCase {
    Kelta_StereoMode mode;
    Picture expected;
    int levels;  // largest difference allowed in any channel
  };
  const PixelCase pixelCases[] = {
      {KELTA_STEREO_ROWS, ComposePixels(left, right, Interlace([](int, int y) { return y & 1; })), 0},
      {KELTA_STEREO_COLUMNS, ComposePixels(left, right, Interlace([](int x, int) { return x & 1; })), 0},
      {KELTA_STEREO_CHECKERBOARD,
       ComposePixels(left, right, Interlace([](int x, int y) { return (x + y) & 1; })), 0},
      {KELTA_STEREO_ANAGLYPH_RED_CYAN, ComposePixels(left, right, Channels(true, false, false)), 0},
      {KELTA_STEREO_ANAGLYPH_GREEN_MAGENTA, ComposePixels(left, right, Channels(false, true, false)), 0},
      {KELTA_STEREO_ANAGLYPH_YELLOW_BLUE, ComposePixels(left, right, Channels(true, true, false)), 0},
      // The program mixes in floating point: rounding may differ a little
      // from the reference's.
      {KELTA_STEREO_ANAGLYPH_DUBOIS, ComposePixels(left, right, Dubois), 2},
  };
  for (const PixelCase& c : pixelCases) {
    SCOPED_TRACE(Kelta_CStereo::ModeName(c.mode));
    const Difference d = Compare(Frame(c.mode, w, h), c.expected, c.levels);
    EXPECT_LE(d.largest, c.levels);
  }

  // Each eye drawn at half size on its own rows' (columns') centres, then
  // interleaved: the same picture but for rounding at half size (texture
  // detail levels, interpolation): 2 levels, and a pixel in a hundred for
  // silhouette pixels. A picture one row off puts several times as many
  // outside.
  for (const PixelCase& c : {pixelCases[0], pixelCases[1]}) {
    SCOPED_TRACE(std::string(Kelta_CStereo::ModeName(c.mode)) + " half-size");
    Kelta_CStereo stereo;
    ASSERT_EQ(stereo.SetHalfSizeEyes(true), 1);
    const Picture frame = Frame(stereo, c.mode, w, h);
    EXPECT_LE(Compare(frame, c.expected, 2).shareAbove, 0.01);
  }

  // The full split modes: each half is the eye drawn at the half's size.
  // No pixel moves; a colour may round one level apart, as the rasteriser
  // interpolates from the viewport's offset in the frame.
  struct Half {
    Kelta_StereoMode eye;
    int x, y, width, height;  // in the frame, from its top left
  };
  struct SplitCase {
    Kelta_StereoMode mode;
    Half halves[2];
  };
  const SplitCase splitCases[] = {
      {KELTA_STEREO_SIDE_BY_SIDE, {{KELTA_STEREO_LEFT, 0, 0, w / 2, h}, {KELTA_STEREO_RIGHT, w / 2, 0, w - w / 2, h}}},
      {KELTA_STEREO_TOP_BOTTOM, {{KELTA_STEREO_LEFT, 0, 0, w, h / 2}, {KELTA_STEREO_RIGHT, 0, h / 2, w, h - h / 2}}},
  };
  for (const SplitCase& c : splitCases) {
    SCOPED_TRACE(Kelta_CStereo::ModeName(c.mode));
    const Picture frame = Frame(c.mode, w, h);
    for (const Half& half : c.halves) {
      SCOPED_TRACE(Kelta_CStereo::ModeName(half.eye));
      const Picture eye = Frame(half.eye, half.width, half.height);
      const Difference d = Compare(Crop(frame, half.x, half.y, half.width, half.height), eye, 1);
      EXPECT_LE(d.largest, 1);
    }
  }

  // The squeezed modes against the eyes' full pictures squeezed; an even
  // frame so that every squeezed pixel has two full ones.
  constexpr int ew = 160, eh = 120;
  const Picture fullLeft = Frame(KELTA_STEREO_LEFT, ew, eh);
  const Picture fullRight = Frame(KELTA_STEREO_RIGHT, ew, eh);
  struct SqueezeCase {
    Kelta_StereoMode mode;
    bool horizontal;
  };
  for (const SqueezeCase& c : {SqueezeCase{KELTA_STEREO_SIDE_BY_SIDE_HALF, true},
                               SqueezeCase{KELTA_STEREO_TOP_BOTTOM_HALF, false}}) {
    SCOPED_TRACE(Kelta_CStereo::ModeName(c.mode));
    const Picture frame = Frame(c.mode, ew, eh);
    const int hw = c.horizontal ? ew / 2 : ew, hh = c.horizontal ? eh : eh / 2;
    const Picture leftHalf = Crop(frame, 0, 0, hw, hh);
    const Picture rightHalf = Crop(frame, c.horizontal ? hw : 0, c.horizontal ? 0 : hh, hw, hh);
    // 2 levels for the lighting's rounding. On a silhouette the squeezed
    // sample lies nearer the rim than the full pixel beside it, where a lit
    // sphere darkens faster than a pixel's step: about 0.5 % of this
    // scene's pixels. The other eye's picture puts over 5 % outside.
    EXPECT_LE(ShareOutsideSqueeze(leftHalf, fullLeft, c.horizontal, 2), 0.01);
    EXPECT_LE(ShareOutsideSqueeze(rightHalf, fullRight, c.horizontal, 2), 0.01);
    EXPECT_GT(ShareOutsideSqueeze(leftHalf, fullRight, c.horizontal, 2), 0.05)
        << "the check cannot tell the eyes apart";
  }

  // mono is one camera midway: the left eye's picture once the eyes have
  // no separation.
  const Picture mono = Frame(KELTA_STEREO_MONO, w, h);
  const double separation = camera.eyeSeparation;
  const double physicalSeparation = physicalSeparation_;
  camera.eyeSeparation = 0;
  physicalSeparation_ = 0;
  EXPECT_EQ(Compare(mono, Frame(KELTA_STEREO_LEFT, w, h), 0).largest, 0);
  camera.eyeSeparation = separation;
  physicalSeparation_ = physicalSeparation;
}

// Real models drawn in rows and columns with half-size eyes against the
// stencil-selected frame: at least 99 % of the pixels within 2 levels.
// test1.3ds is textured, where the half-size pictures pick other
// mipmap levels; the liver is smooth and large.
std::vector<Kelta_C3DSLoader*> gModels;
float gModelScale = 1;

int DrawModels(void*) {
  glPushAttrib(GL_ENABLE_BIT);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_NORMALIZE);
  glPushMatrix();
  glTranslatef(0, 100, 0);
  glRotatef(180, 1, 0, 0);
  glRotatef(-90, 0, 1, 0);
  glScalef(gModelScale, gModelScale, gModelScale);
  for (Kelta_C3DSLoader* model : gModels) model->Render();
  glPopMatrix();
  glPopAttrib();
  return 0;
}

TEST_F(StereoModesTest, HalfSizeEyesMatchTheStencilFrameOnRealModels) {
  struct Model {
    std::string name;
    std::vector<std::string> files;
    float scale;
  };
  std::vector<Model> models = {
      {"liver",
       {std::string(KELTA_LIVER_MODELS_DIR) + "/SomenteParenquima.3ds",
        std::string(KELTA_LIVER_MODELS_DIR) + "/SomenteVeiasLight.3ds"},
       1}};
  const std::string shared = kelta_test::SharedModelsDir();
  if (shared.empty())
    std::printf("test1.3ds left out: real-world models not found (../shared/models/3ds is absent)\n");
  else
    models.push_back({"test1.3ds", {shared + "/test1.3ds"}, 15});
  for (const Model& m : models) {
    SCOPED_TRACE(m.name);
    gModels.clear();
    std::vector<std::unique_ptr<Kelta_C3DSLoader>> loaders;
    for (const std::string& file : m.files) {
      loaders.push_back(std::make_unique<Kelta_C3DSLoader>());
      std::vector<char> name(file.begin(), file.end());
      name.push_back('\0');
      ASSERT_EQ(loaders.back()->Load(name.data()), 1) << file;
      gModels.push_back(loaders.back().get());
    }
    gModelScale = m.scale;
    for (Kelta_StereoMode mode : {KELTA_STEREO_ROWS, KELTA_STEREO_COLUMNS}) {
      SCOPED_TRACE(Kelta_CStereo::ModeName(mode));
      Kelta_CStereo stereo;
      const Picture stencil = Frame(stereo, mode, kWidth, kHeight, DrawModels);
      ASSERT_EQ(stereo.SetHalfSizeEyes(true), 1);
      const Picture half = Frame(stereo, mode, kWidth, kHeight, DrawModels);
      const Difference d = Compare(half, stencil, 2);
      EXPECT_LE(d.shareAbove, 0.01);
      std::printf("%s %s: %.3f %% of the pixels more than 2 levels apart, largest %d\n", m.name.c_str(),
                  Kelta_CStereo::ModeName(mode), 100 * d.shareAbove, d.largest);
    }
  }
}

// --- Eye order ----------------------------------------------------------------------------

enum Colour { kLeft, kRight };

Colour ColourAt(const Picture& p, int x, int y) {
  const unsigned char* c = p.At(x, y);
  if (c[0] == 255 && c[1] == 0 && c[2] == 0) return kLeft;
  if (c[0] == 0 && c[1] == 255 && c[2] == 0) return kRight;
  ADD_FAILURE() << "pixel (" << x << ", " << y << ") is neither eye's: " << int(c[0]) << ","
                << int(c[1]) << "," << int(c[2]);
  return kLeft;
}

TEST_F(StereoModesTest, EyesLandOnThePinnedParityAndTheFlagsAndScreenOriginInvertIt) {
  constexpr int w = 64, h = 48;
  struct Case {
    Kelta_StereoMode mode;
    bool swap, crossed;
    int originX, originY;
    int (*rightEyeAt)(int x, int y);  // 1 where the right eye's picture belongs
    bool halfSize = false;            // the eyes drawn at half size and interleaved
  };
  auto oddRow = [](int, int y) { return y & 1; };
  auto evenRow = [](int, int y) { return 1 - (y & 1); };
  auto oddColumn = [](int x, int) { return x & 1; };
  auto evenColumn = [](int x, int) { return 1 - (x & 1); };
  auto oddSum = [](int x, int y) { return (x + y) & 1; };
  auto evenSum = [](int x, int y) { return 1 - ((x + y) & 1); };
  auto rightHalf = [](int x, int) { return x >= w / 2 ? 1 : 0; };
  auto leftHalf = [](int x, int) { return x < w / 2 ? 1 : 0; };
  auto bottomHalf = [](int, int y) { return y >= h / 2 ? 1 : 0; };
  // One layer for all cases, in this order: each change of the flags and
  // of the origin's parity must mark the pattern anew.
  const Case cases[] = {
      {KELTA_STEREO_ROWS, false, false, 0, 0, oddRow},
      {KELTA_STEREO_ROWS, true, false, 0, 0, evenRow},
      {KELTA_STEREO_ROWS, false, false, 0, 0, oddRow},
      {KELTA_STEREO_ROWS, false, false, 7, 1, evenRow},   // an odd row origin
      {KELTA_STEREO_ROWS, false, false, 7, 2, oddRow},    // an even one
      {KELTA_STEREO_ROWS, true, false, 0, 3, oddRow},     // odd origin and swap
      {KELTA_STEREO_COLUMNS, false, false, 0, 0, oddColumn},
      {KELTA_STEREO_COLUMNS, true, false, 0, 0, evenColumn},
      {KELTA_STEREO_COLUMNS, false, false, 5, 0, evenColumn},
      {KELTA_STEREO_COLUMNS, false, false, 4, 9, oddColumn},
      {KELTA_STEREO_CHECKERBOARD, false, false, 0, 0, oddSum},
      {KELTA_STEREO_CHECKERBOARD, true, false, 0, 0, evenSum},
      {KELTA_STEREO_CHECKERBOARD, false, false, 1, 0, evenSum},
      {KELTA_STEREO_CHECKERBOARD, false, false, 1, 1, oddSum},
      {KELTA_STEREO_SIDE_BY_SIDE, false, false, 0, 0, rightHalf},
      {KELTA_STEREO_SIDE_BY_SIDE, false, true, 0, 0, leftHalf},
      {KELTA_STEREO_SIDE_BY_SIDE_HALF, false, false, 0, 0, rightHalf},
      {KELTA_STEREO_SIDE_BY_SIDE_HALF, false, true, 0, 0, leftHalf},
      {KELTA_STEREO_TOP_BOTTOM, false, true, 0, 0, bottomHalf},  // crossed does not apply
      {KELTA_STEREO_TOP_BOTTOM_HALF, false, false, 0, 0, bottomHalf},
      {KELTA_STEREO_ROWS, false, true, 0, 0, oddRow},  // nor to rows
      {KELTA_STEREO_ROWS, false, false, 0, 0, oddRow, true},
      {KELTA_STEREO_ROWS, true, false, 0, 0, evenRow, true},
      {KELTA_STEREO_ROWS, false, false, 3, 1, evenRow, true},
      {KELTA_STEREO_ROWS, true, false, 0, 3, oddRow, true},
      {KELTA_STEREO_COLUMNS, false, false, 0, 0, oddColumn, true},
      {KELTA_STEREO_COLUMNS, false, false, 5, 2, evenColumn, true},
      {KELTA_STEREO_COLUMNS, true, false, 1, 0, oddColumn, true},
      {KELTA_STEREO_CHECKERBOARD, false, false, 1, 0, evenSum, true},  // keeps its stencil
  };
  Kelta_CStereo stereo;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Kelta_CStereo::ModeName(c.mode)) + (c.swap ? " swap" : "") +
                 (c.crossed ? " cross-eyed" : "") + (c.halfSize ? " half-size" : "") + " origin (" +
                 std::to_string(c.originX) +
                 ", " + std::to_string(c.originY) + ")");
    stereo.SetSwap(c.swap);
    stereo.SetCrossEyed(c.crossed);
    stereo.SetScreenOrigin(c.originX, c.originY);
    ASSERT_EQ(stereo.SetHalfSizeEyes(c.halfSize), 1);
    const Picture p = Frame(stereo, c.mode, w, h, DrawEyeColour);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(ColourAt(p, x, y), c.rightEyeAt(x, y) ? kRight : kLeft) << "at (" << x << ", " << y << ")";
  }
}

TEST_F(StereoModesTest, OneEyeModesDrawThatEyeOrTheMiddleOnTheWholeFrame) {
  struct Case {
    Kelta_StereoMode mode;
    unsigned char red, green, blue;
  };
  for (const Case& c : {Case{KELTA_STEREO_LEFT, 255, 0, 0}, Case{KELTA_STEREO_RIGHT, 0, 255, 0},
                        Case{KELTA_STEREO_MONO, 0, 0, 255}}) {
    SCOPED_TRACE(Kelta_CStereo::ModeName(c.mode));
    Kelta_CStereo stereo;
    const Picture p = Frame(stereo, c.mode, 32, 24, DrawEyeColour);
    EXPECT_EQ(stereo.EyeCount(), 1);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        ASSERT_EQ(std::vector<unsigned char>(p.At(x, y), p.At(x, y) + 3),
                  (std::vector<unsigned char>{c.red, c.green, c.blue}));
  }
}

// --- Refusals and names -------------------------------------------------------------------

TEST_F(StereoModesTest, QuadBufferIsRefusedWithoutAStereoVisual) {
  GLboolean stereoVisual = GL_TRUE;
  glGetBooleanv(GL_STEREO, &stereoVisual);
  ASSERT_FALSE(stereoVisual) << "this offscreen context unexpectedly has a stereo visual";
  Kelta_CStereo stereo;
  ASSERT_EQ(stereo.SetMode(KELTA_STEREO_ROWS), 1);
  int result = -1;
  const std::string out =
      kelta_test::CaptureStdout([&] { result = stereo.SetMode(KELTA_STEREO_QUAD_BUFFER); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out,
            "SetMode: quad-buffer needs an OpenGL context with a stereo visual (GL_STEREO), "
            "and this one has none; the mode stays rows.\n");
  EXPECT_EQ(stereo.GetMode(), KELTA_STEREO_ROWS);
  EXPECT_EQ(stereo.EyeCount(), 2);
}

TEST_F(StereoModesTest, ModeNamesRoundTripAndUnknownNamesAreRefused) {
  const char* names[] = {"mono", "left", "right", "rows", "columns", "checkerboard",
                         "anaglyph-red-cyan", "anaglyph-green-magenta", "anaglyph-yellow-blue",
                         "anaglyph-dubois", "side-by-side", "side-by-side-half", "top-bottom",
                         "top-bottom-half", "quad-buffer"};
  std::string all;
  for (const char* name : names) {
    Kelta_StereoMode mode = KELTA_STEREO_MONO;
    ASSERT_EQ(Kelta_CStereo::ModeFromName(name, &mode), 1) << name;
    EXPECT_STREQ(Kelta_CStereo::ModeName(mode), name);
    all += (all.empty() ? "" : ", ") + std::string(name);
  }
  EXPECT_EQ(Kelta_CStereo::ModeNames(), all);
  for (const char* bad : {"Rows", "", "row", "anaglyph", "rows "}) {
    Kelta_StereoMode mode = KELTA_STEREO_TOP_BOTTOM;
    EXPECT_EQ(Kelta_CStereo::ModeFromName(bad, &mode), 0) << "'" << bad << "'";
    EXPECT_EQ(mode, KELTA_STEREO_TOP_BOTTOM);
  }
  Kelta_StereoMode mode = KELTA_STEREO_TOP_BOTTOM;
  EXPECT_EQ(Kelta_CStereo::ModeFromName(nullptr, &mode), 0);
  EXPECT_STREQ(Kelta_CStereo::ModeName(static_cast<Kelta_StereoMode>(99)), "unknown");
}

// --- OpenGL state ---------------------------------------------------------------------------

// The state an application may have set that the layer changes on the way.
struct AppState {
  GLint viewport[4], scissor[4], stencilFunc, stencilRef, drawBuffer, readBuffer, program,
      texture, activeTexture, unpackAlignment;
  GLboolean colourMask[4], depthMask, scissorTest, stencilTest, depthTest, blend, cull;
  GLfloat lodBias;

  static AppState Read() {
    AppState s{};
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    glGetIntegerv(GL_SCISSOR_BOX, s.scissor);
    glGetIntegerv(GL_STENCIL_FUNC, &s.stencilFunc);
    glGetIntegerv(GL_STENCIL_REF, &s.stencilRef);
    glGetIntegerv(GL_DRAW_BUFFER, &s.drawBuffer);
    glGetIntegerv(GL_READ_BUFFER, &s.readBuffer);
    glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &s.unpackAlignment);
    glGetBooleanv(GL_COLOR_WRITEMASK, s.colourMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
    s.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
    s.stencilTest = glIsEnabled(GL_STENCIL_TEST);
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    s.blend = glIsEnabled(GL_BLEND);
    s.cull = glIsEnabled(GL_CULL_FACE);
    glGetTexEnvfv(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, &s.lodBias);
    return s;
  }
  bool operator==(const AppState& o) const {
    return std::equal(viewport, viewport + 4, o.viewport) &&
           std::equal(scissor, scissor + 4, o.scissor) && stencilFunc == o.stencilFunc &&
           stencilRef == o.stencilRef && drawBuffer == o.drawBuffer && readBuffer == o.readBuffer &&
           program == o.program && texture == o.texture && activeTexture == o.activeTexture &&
           unpackAlignment == o.unpackAlignment && std::equal(colourMask, colourMask + 4, o.colourMask) &&
           depthMask == o.depthMask && scissorTest == o.scissorTest && stencilTest == o.stencilTest &&
           depthTest == o.depthTest && blend == o.blend && cull == o.cull && lodBias == o.lodBias;
  }
};

// Every mode an offscreen context shows (all but quad-buffer), then each
// of them with half-size eyes.
struct ModeCase {
  Kelta_StereoMode mode;
  bool halfSize;
  std::string Name() const { return std::string(Kelta_CStereo::ModeName(mode)) + (halfSize ? " half-size" : ""); }
  bool Set(Kelta_CStereo* stereo, int w, int h) const {
    stereo->SetFrameSize(w, h);
    return stereo->SetMode(mode) == 1 && stereo->SetHalfSizeEyes(halfSize) == 1;
  }
};

std::vector<ModeCase> EveryModeAndHalfSize() {
  std::vector<ModeCase> cases;
  for (bool halfSize : {false, true})
    for (int m = KELTA_STEREO_MONO; m < KELTA_STEREO_QUAD_BUFFER; ++m)
      cases.push_back({static_cast<Kelta_StereoMode>(m), halfSize});
  return cases;
}

TEST_F(StereoModesTest, EveryModeLeavesTheApplicationsStateAsItFoundIt) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glViewport(3, 4, 50, 60);
  glScissor(1, 2, 30, 40);
  glEnable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  glDepthMask(GL_FALSE);
  glStencilFunc(GL_LESS, 3, 0xff);
  glEnable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  glActiveTexture(GL_TEXTURE1);
  glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, 0.25f);
  const AppState before = AppState::Read();
  for (const ModeCase& c : EveryModeAndHalfSize()) {
    SCOPED_TRACE(c.Name());
    Kelta_CStereo stereo;
    ASSERT_TRUE(c.Set(&stereo, 40, 30));
    stereo.BeginFrame();
    EXPECT_TRUE(AppState::Read() == before) << "after BeginFrame";
    for (int e = 0; e < stereo.EyeCount(); ++e) {
      stereo.BeginEye(e);
      stereo.EndEye();
      EXPECT_TRUE(AppState::Read() == before) << "after eye " << e;
    }
    stereo.EndFrame();
    EXPECT_TRUE(AppState::Read() == before) << "after EndFrame";
    kelta_test::ExpectNoGLError(c.Name().c_str());
  }
  glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, 0);
  glActiveTexture(GL_TEXTURE0);
  glDeleteTextures(1, &texture);
}

// A frame placed elsewhere in the drawable (one screen of several in one
// window) is the same frame, and nothing outside it changes: in every mode,
// with and without half-size eyes. The rasteriser rounds the shifted
// viewport's interpolation a little differently, so a level of difference
// is allowed on a few pixels; a frame composed or patterned from the wrong
// place differs everywhere.
TEST_F(StereoModesTest, AFrameAtAnOriginIsTheSameFrameThereAndLeavesTheRestAlone) {
  constexpr int w = 61, h = 41, x0 = 23, y0 = 17;
  // Dithering, where a driver does it, follows the window's pixels, not the frame's.
  glDisable(GL_DITHER);
  // A plain state, whatever an earlier test in this process left.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  for (const ModeCase& c : EveryModeAndHalfSize()) {
    SCOPED_TRACE(c.Name());
    Kelta_CStereo stereo;
    ASSERT_TRUE(c.Set(&stereo, w, h));
    const Picture atZero = Frame(stereo, c.mode, w, h);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.2f, 0.6f, 0.4f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(0.05f, 0.05f, 0.1f, 1);
    stereo.SetFrameOrigin(x0, y0);
    Frame(stereo, c.mode, w, h);
    const Picture all = Read(x0 + w + 5, y0 + h + 5);  // top row first: the frame starts 5 rows down
    const Difference d = Compare(Crop(all, x0, 5, w, h), atZero, 1);
    EXPECT_LE(d.largest, 2);
    EXPECT_LE(d.shareAbove, 0.01);
    for (const auto& p : {std::pair<int, int>{x0 - 1, 10}, {x0 + w, 10}, {x0 + 5, 4}, {x0 + 5, 5 + h}})
      EXPECT_EQ(int(all.At(p.first, p.second)[1]), 153) << "outside the frame at " << p.first << ", " << p.second;
  }
  glEnable(GL_DITHER);
}

TEST_F(StereoModesTest, BeginFrameClearsTheWholeFrameWhateverTheScissorAndMasks) {
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0.2f, 0.4f, 0.6f, 1);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 1, 1);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  Kelta_CStereo stereo;
  stereo.SetFrameSize(20, 10);
  stereo.BeginFrame();
  stereo.EndFrame();
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  const Picture p = Read(21, 11);
  EXPECT_EQ(int(p.At(0, 1)[1]), 102);    // inside the frame (from the top: row 1)
  EXPECT_EQ(int(p.At(19, 10)[2]), 153);  // its bottom-right pixel
  EXPECT_EQ(int(p.At(20, 10)[0]), 0);    // right of it, untouched
  EXPECT_EQ(int(p.At(0, 0)[0]), 0);      // above it, untouched
}

TEST_F(StereoModesTest, OutOfOrderCallsDoNothing) {
  Kelta_CStereo stereo;
  ASSERT_EQ(stereo.SetMode(KELTA_STEREO_SIDE_BY_SIDE), 1);
  stereo.SetFrameSize(40, 30);
  stereo.BeginFrame();
  glViewport(1, 2, 3, 4);
  stereo.EndEye();        // no eye open
  stereo.BeginEye(2);     // no such eye
  stereo.BeginEye(-1);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{1, 2, 3, 4}));
  stereo.BeginEye(0);
  stereo.BeginEye(1);     // eye 0 still open
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 20, 30}));
  stereo.EndEye();
  stereo.EndEye();
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{1, 2, 3, 4}));
  stereo.EndFrame();
  GLint depth = 0;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 0);
}

// Without BeginFrame no mode opens an eye or composes anything: the
// viewport stays, nothing is drawn, and OpenGL reports no error (the
// composing modes would copy into textures they have not made yet).
TEST_F(StereoModesTest, EyesAndFramesOutsideBeginFrameDoNothingInEveryMode) {
  for (const ModeCase& c : EveryModeAndHalfSize()) {
    SCOPED_TRACE(c.Name());
    Kelta_CStereo stereo;
    ASSERT_TRUE(c.Set(&stereo, 40, 30));
    glViewport(1, 2, 3, 4);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    for (int round = 0; round < 2; ++round) {  // never begun, then after a finished frame
      for (int e = 0; e < stereo.EyeCount(); ++e) {
        stereo.BeginEye(e);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{1, 2, 3, 4}));
        stereo.EndEye();
      }
      stereo.EndFrame();
      kelta_test::ExpectNoGLError("outside a frame");
      if (round == 0) {
        stereo.BeginFrame();
        stereo.EndFrame();
        glViewport(1, 2, 3, 4);
        glClear(GL_COLOR_BUFFER_BIT);
      }
    }
    EXPECT_EQ(int(PixelAt(20, 15)[0]), 0) << "nothing composed over the frame";
    GLint depth = 0;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 0);
  }
}

// The composing passes (anaglyph-dubois, the half-size eyes) bind their
// textures on units 0 and 1 and copy on the active unit: whichever unit is
// active, every unit's binding is the application's again afterwards.
TEST_F(StereoModesTest, ComposingKeepsTheTextureBoundOnEveryUnit) {
  constexpr int kUnits = 4;
  GLuint textures[kUnits];
  glGenTextures(kUnits, textures);
  for (int u = 0; u < kUnits; ++u) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(u));
    glBindTexture(GL_TEXTURE_2D, textures[u]);
  }
  struct Case {
    Kelta_StereoMode mode;
    bool halfSize;
  };
  for (const Case c : {Case{KELTA_STEREO_ANAGLYPH_DUBOIS, false}, Case{KELTA_STEREO_ROWS, true},
                       Case{KELTA_STEREO_COLUMNS, true}}) {
    for (int active = 0; active < kUnits; ++active) {
      SCOPED_TRACE(std::string(Kelta_CStereo::ModeName(c.mode)) + ", active unit " + std::to_string(active));
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(active));
      Kelta_CStereo stereo;
      ASSERT_EQ(stereo.SetHalfSizeEyes(c.halfSize), 1);
      Frame(stereo, c.mode, 40, 30, DrawEyeColour);
      GLint now = 0;
      glGetIntegerv(GL_ACTIVE_TEXTURE, &now);
      EXPECT_EQ(now, static_cast<GLint>(GL_TEXTURE0 + active));
      for (int u = 0; u < kUnits; ++u) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(u));
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(bound, static_cast<GLint>(textures[u])) << "unit " << u;
      }
    }
  }
  glActiveTexture(GL_TEXTURE0);
  glDeleteTextures(kUnits, textures);
}

// The scene drawn with the application's logic op and polygon stipple off,
// both on around the frame: the composed frame is the one drawn without
// them, and both are still on afterwards.
int DrawSceneWithoutLogicOpAndStipple(void*) {
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_COLOR_LOGIC_OP);
  glDisable(GL_POLYGON_STIPPLE);
  DrawScene(nullptr);
  glPopAttrib();
  return 0;
}

TEST_F(StereoModesTest, ComposingIsNotChangedByTheApplicationsLogicOpOrStipple) {
  GLubyte stipple[128];
  for (int i = 0; i < 128; ++i) stipple[i] = (i / 4) % 2 ? 0xAA : 0x55;
  glPolygonStipple(stipple);
  glLogicOp(GL_XOR);
  struct Case {
    Kelta_StereoMode mode;
    bool halfSize;
  };
  for (const Case c : {Case{KELTA_STEREO_ANAGLYPH_DUBOIS, false}, Case{KELTA_STEREO_ROWS, true},
                       Case{KELTA_STEREO_COLUMNS, true}}) {
    SCOPED_TRACE(Kelta_CStereo::ModeName(c.mode));
    Kelta_CStereo stereo;
    ASSERT_EQ(stereo.SetHalfSizeEyes(c.halfSize), 1);
    const Picture plain = Frame(stereo, c.mode, 81, 61, DrawSceneWithoutLogicOpAndStipple);
    glEnable(GL_COLOR_LOGIC_OP);
    glEnable(GL_POLYGON_STIPPLE);
    const Picture withBoth = Frame(stereo, c.mode, 81, 61, DrawSceneWithoutLogicOpAndStipple);
    EXPECT_TRUE(glIsEnabled(GL_COLOR_LOGIC_OP));
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_STIPPLE));
    glDisable(GL_COLOR_LOGIC_OP);
    glDisable(GL_POLYGON_STIPPLE);
    EXPECT_EQ(Compare(withBoth, plain, 0).largest, 0);
  }
}

// A driver that refuses a shader without saying why still gets a message
// that says so, rather than "...which failed: ;".
TEST(StereoComposeMessages, AFailureWithoutAnInfoLogSaysThereIsNone) {
  EXPECT_EQ(kelta::DescribeInfoLog("0:3(1): error: syntax error\n"), "0:3(1): error: syntax error");
  for (const char* empty : {static_cast<const char*>(""), "\n", static_cast<const char*>(nullptr)})
    EXPECT_EQ(kelta::DescribeInfoLog(empty), "the driver gave no reason (empty info log)");
}

// --- The camera's up vector -------------------------------------------------------------

// Where a room point lands in the window through the matrices loaded now.
void Project(const XYZ& p, double* x, double* y) {
  GLdouble model[16], projection[16];
  GLint viewport[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  double z = 0;
  gluProject(p.x, p.y, p.z, model, projection, viewport, x, y, &z);
}

XYZ Along(const XYZ& from, const XYZ& d, double s) { return {from.x + d.x * s, from.y + d.y * s, from.z + d.z * s}; }

// The layer's eyes look with the camera's up vector: rolled or looking
// straight down, a point off the zero-parallax plane shifts only across
// the picture between the eyes, never up or down. The head-mounted
// display's own PosicOlho* functions keep (0, 1, 0), so a rolled camera
// gives them vertical disparity.
TEST_F(StereoModesTest, EyesFollowTheCamerasUpVectorSoNoVerticalDisparityAppears) {
  constexpr double kPi = 3.14159265358979;
  struct Case {
    const char* name;
    XYZ dir, up;
  };
  const double r30 = 30 * kPi / 180;
  const Case cases[] = {
      {"level", {0, 0, -1}, {0, 1, 0}},
      {"rolled 30 degrees", {0, 0, -1}, {-std::sin(r30), std::cos(r30), 0}},
      {"rolled 90 degrees", {0, 0, -1}, {-1, 0, 0}},
      {"looking straight down", {0, -1, 0}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CameraHome(kWidth, kHeight);
    camera.viewDir = c.dir;
    camera.viewUp = c.up;
    // 200 units ahead (zero parallax at 40), a little up and to the right
    // in the camera's own frame.
    const XYZ right{c.dir.y * c.up.z - c.dir.z * c.up.y, c.dir.z * c.up.x - c.dir.x * c.up.z,
                    c.dir.x * c.up.y - c.dir.y * c.up.x};
    const XYZ point = Along(Along(Along(camera.viewPos, c.dir, 200), c.up, 30), right, 20);
    Kelta_CStereo stereo;
    ASSERT_EQ(stereo.SetMode(KELTA_STEREO_SIDE_BY_SIDE), 1);
    stereo.SetFrameSize(kWidth, kHeight);
    stereo.BeginFrame();
    double x[2], y[2];
    for (int e = 0; e < 2; ++e) {
      stereo.BeginEye(e);
      glViewport(0, 0, 1, 1);  // both halves' pixels measured from their own corner
      Project(point, &x[e], &y[e]);
      stereo.EndEye();
    }
    stereo.EndFrame();
    EXPECT_GT(std::fabs(x[1] - x[0]), 1e-3) << "the eyes see the point apart";
    EXPECT_NEAR(y[0], y[1], 1e-9);
    EXPECT_GT(y[0], 0.5) << "up in the camera is up in the picture";

    camera.screenWidth = kWidth;
    camera.screenHeight = kHeight;
    glViewport(0, 0, kWidth, kHeight);
    PosicOlhoEsquerdo(3.5f);
    Project(point, &x[0], &y[0]);
    PosicOlhoDireito(3.5f);
    Project(point, &x[1], &y[1]);
    if (c.up.y == 1) {
      EXPECT_NEAR(y[0], y[1], 1e-6) << "PosicOlho*, level";
    } else if (c.dir.y == 0) {
      EXPECT_GT(std::fabs(y[0] - y[1]), 1.0) << "PosicOlho* keep (0, 1, 0)";
    }
  }
}

}  // namespace
