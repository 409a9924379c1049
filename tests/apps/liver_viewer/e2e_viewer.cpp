// liver_viewer end to end on a private Xvnc at 1400x1050: start-up and the
// mode switch, the interlaced picture, the keys, the frame-rate lines, the
// ways it ends, and missing model files. Keys go in through XTEST
// (xdotool); pictures come back through xwd. What a key must do is checked
// against the viewer's frame drawn offscreen with the placement it must
// give.
#include "XSession.h"

#include "KeltaOffscreen.h"
#include "Kelta_C3DSLoader.h"
#include "Kelta_CGeometricObject.h"
#include "Kelta_Init.h"
#include "StereoIglasses.h"
#include "ViewerFrame.h"

#include <GL/freeglut.h>  // Required for: glutExit
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using kelta_x::Child;
using kelta_x::Image;
using kelta_x::ScreenSize;
using kelta_x::XvncServer;

constexpr const char* kVeins = "SomenteVeiasLight.3ds";
constexpr const char* kParenchyma = "SomenteParenquima.3ds";
constexpr const char* kBanner =
    "***********************************************\n"
    "*                Kelta Toolkit                *\n"
    "***********************************************\n";

// --- Reading the picture ----------------------------------------------------------

// What a pixel shows. The parenchyma is reddish brown, the veins blue, the
// floor (OpenGL's default material in the brownish global ambient light) a
// very dark brown, the background black.
enum class Kind { Background, Liver, Veins, Floor };

Kind KindOf(const std::array<std::uint8_t, 3>& p) {
  const int r = p[0], g = p[1], b = p[2];
  if (r >= 24 && r > 2 * b && r * 10 > 13 * g) return Kind::Liver;
  if (b >= 60 && b > 2 * r && b * 10 > 15 * g) return Kind::Veins;
  if (r >= 6 && r <= 24 && g >= 4 && g <= 20 && b <= 10 && r >= g && g >= b) return Kind::Floor;
  return Kind::Background;
}

// Counts and the liver's (or the veins') extent over a set of rows.
struct Stats {
  int liver = 0;
  int veins = 0;
  int floor = 0;
  double cx = 0;   // centroid of `of` pixels, in full-picture pixels
  double cy = 0;
  int minX = 1 << 30;
  int maxX = -1;
};

// Rows y with y % step == phase (step 1: every row).
Stats Measure(const Image& im, Kind of, int step = 1, int phase = 0) {
  Stats s;
  double sx = 0, sy = 0;
  int n = 0;
  for (int y = phase; y < im.height; y += step)
    for (int x = 0; x < im.width; ++x) {
      const Kind k = KindOf(im.at(x, y));
      s.liver += k == Kind::Liver;
      s.veins += k == Kind::Veins;
      s.floor += k == Kind::Floor;
      if (k != of) continue;
      sx += x;
      sy += y;
      ++n;
      s.minX = std::min(s.minX, x);
      s.maxX = std::max(s.maxX, x);
    }
  if (n > 0) {
    s.cx = sx / n;
    s.cy = sy / n;
  }
  return s;
}

// Horizontal and vertical offset of the liver between the even-row and the
// odd-row half pictures.
struct Disparity {
  double dx;
  double dy;
};

Disparity LiverDisparity(const Image& im) {
  const Stats even = Measure(im, Kind::Liver, 2, 0);
  const Stats odd = Measure(im, Kind::Liver, 2, 1);
  return {even.cx - odd.cx, even.cy - odd.cy};
}

// Share of pixels whose kind differs between two pictures.
double Difference(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height) return 1;
  size_t differ = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) differ += KindOf(a.pixels[i]) != KindOf(b.pixels[i]);
  return static_cast<double>(differ) / a.pixels.size();
}

// Share of pixels that differ at all between two pictures.
double Changed(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height) return 1;
  size_t differ = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) differ += a.pixels[i] != b.pixels[i];
  return static_cast<double>(differ) / a.pixels.size();
}

// The first column of the liver in row y, or -1.
int LeftEdge(const Image& im, int y) {
  for (int x = 0; x < im.width; ++x)
    if (KindOf(im.at(x, y)) == Kind::Liver) return x;
  return -1;
}

// "FPS : %5.2f": the figure right-aligned in at least five characters.
bool IsFpsLine(const std::string& line) {
  const std::string prefix = "FPS : ";
  if (line.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string figure = line.substr(prefix.size());
  if (figure.size() < 5) return false;
  const size_t digits = figure.find_first_not_of(' ');
  if (digits == std::string::npos || figure.size() - digits < 4) return false;
  const size_t point = figure.size() - 3;
  if (figure[point] != '.') return false;
  for (size_t i = digits; i < figure.size(); ++i)
    if (i != point && !std::isdigit(static_cast<unsigned char>(figure[i]))) return false;
  return true;
}

// In a sanitizer build, LeakSanitizer would fail every exit of the viewer:
// GLX unloads Mesa's driver while the program ends, before the leak check,
// which then finds the driver's live allocations in an unknown module. The
// viewer's own objects live, by design, until the end. Address and
// undefined-behaviour checks stay on. A SIGSEGV sent by a test ends the
// viewer by that signal, as in any build (the case its mode guard is for).
std::string ViewerAsanOptions() {
  const char* given = std::getenv("ASAN_OPTIONS");
  return std::string("ASAN_OPTIONS=") + (given && *given ? std::string(given) + ":" : "") +
         "detect_leaks=0:handle_segv=0";
}

// --- The frame a key must give, drawn offscreen ------------------------------------------

// A 4x4 matrix in the order glLoadMatrixf takes: m[column][row].
struct Matrix {
  double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

// a x b in column-vector notation: b acts first, in the frame a sets up.
Matrix operator*(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.m[k][row] * b.m[c][k];
      r.m[c][row] = sum;
    }
  return r;
}

// The matrix with the given rows (as written on paper).
Matrix FromRows(std::initializer_list<std::initializer_list<double>> rows) {
  Matrix r;
  int row = 0;
  for (const auto& values : rows) {
    int c = 0;
    for (double v : values) r.m[c++][row] = v;
    ++row;
  }
  return r;
}

// A turn by `degrees` about the unit axis (x, y, z), counter-clockwise when
// the axis points at the viewer.
Matrix Rotation(double degrees, double x, double y, double z) {
  const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a), t = 1 - c;
  return FromRows({{t * x * x + c, t * x * y - s * z, t * x * z + s * y, 0},
                   {t * x * y + s * z, t * y * y + c, t * y * z - s * x, 0},
                   {t * x * z - s * y, t * y * z + s * x, t * z * z + c, 0},
                   {0, 0, 0, 1}});
}

Matrix Scale(double x, double y, double z) { return FromRows({{x, 0, 0, 0}, {0, y, 0, 0}, {0, 0, z, 0}, {0, 0, 0, 1}}); }

void SetLocal(Kelta_CGeometricObject* object, const Matrix& local) {
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) object->LocalTransformationMatrix[c][row] = static_cast<float>(local.m[c][row]);
}

// The liver group's placement after start-up: raised by 100, turned 180
// degrees about x and then -90 degrees about y.
Matrix LiverHome() { return FromRows({{0, 0, -1, 0}, {0, -1, 0, 100}, {-1, 0, 0, 0}, {0, 0, 0, 1}}); }

int FloorCube(void*) {
  glColor3f(0, 0, 1);
  glutSolidCube(1.0);
  return 0;
}

// The viewer's graph and frame drawn offscreen at the window's 640x480: the
// same models, the floor and the parenchyma placed by their matrices, the
// liver group at any placement and the camera at any focal length. The
// floor is GLUT's cube, which needs GLUT initialised: on the test's X
// server, though no window is made, and ended again before the server
// stops (Xlib ends the program on a lost connection).
class LiverReference {
public:
  // Null with *error set when there is no context or a model does not load.
  static std::unique_ptr<LiverReference> Open(const std::string& display, std::string* error) {
    std::unique_ptr<LiverReference> reference(new LiverReference(display));
    reference->context_ = KeltaOffscreenContext::Create(kWidth, kHeight, error);
    if (!reference->context_) return nullptr;
    Kelta_CGeometricObject* root = KELTA_ROOT_GRAPH ? KELTA_ROOT_GRAPH : Kelta_Init(nullptr);
    init();
    reference->Add(root, "Figado", nullptr, Matrix());
    reference->figado_ = reference->objects_.back().get();
    for (const char* file : {kVeins, kParenchyma}) {
      auto loader = std::make_unique<Kelta_C3DSLoader>();
      std::string path = std::string(KELTA_LIVER_MODELS_DIR) + "/" + file;
      if (!loader->Load(path.data())) {
        *error = "cannot load " + path;
        return nullptr;
      }
      const bool parenchyma = std::strcmp(file, kParenchyma) == 0;
      reference->Add(reference->figado_, file, loader.get(), parenchyma ? Scale(1.1, 1.1, 1.1) : Matrix());
      reference->loaders_.push_back(std::move(loader));
    }
    reference->objects_.push_back(std::make_unique<Kelta_CGeometricObject>("Piso", FloorCube));
    SetLocal(reference->objects_.back().get(),
             FromRows({{1500, 0, 0, 0}, {0, 10, 0, -300}, {0, 0, 1500, 0}, {0, 0, 0, 1}}));
    root->AddChild(reference->objects_.back().get());
    return reference;
  }

  ~LiverReference() {
    if (context_) {
      context_->MakeCurrent();
      for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) (*it)->Remove(nullptr);
    }
    glutExit();
  }
  LiverReference(const LiverReference&) = delete;
  LiverReference& operator=(const LiverReference&) = delete;

  // The picture, top row first, with the liver group at `figado` and the
  // camera's focal length at `focal`.
  Image Draw(const Matrix& figado, double focal) {
    context_->MakeCurrent();
    SetUpStereoWindow(kWidth, kHeight);
    camera.focalLength = focal;
    SetLocal(figado_, figado);
    DrawStereoFrame(KELTA_ROOT_GRAPH);
    glFinish();
    std::vector<std::uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    Image im;
    im.width = kWidth;
    im.height = kHeight;
    im.pixels.resize(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const std::uint8_t* p = &rgb[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 3];
        im.pixels[static_cast<size_t>(y) * kWidth + x] = {p[0], p[1], p[2]};
      }
    return im;
  }

private:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  explicit LiverReference(const std::string& display) {
    std::string name = "viewer_e2e", flag = "-display", where = display;
    char* argv[] = {name.data(), flag.data(), where.data(), nullptr};
    int argc = 3;
    glutInit(&argc, argv);
    kelta_x::KeepGLDriversLoaded();
  }

  void Add(Kelta_CGeometricObject* parent, const char* name, Kelta_CObjFromFile* model, const Matrix& local) {
    objects_.push_back(model ? std::make_unique<Kelta_CGeometricObject>(name, model)
                             : std::make_unique<Kelta_CGeometricObject>(name));
    SetLocal(objects_.back().get(), local);
    parent->AddChild(objects_.back().get());
  }

  std::unique_ptr<KeltaOffscreenContext> context_;
  std::vector<std::unique_ptr<Kelta_C3DSLoader>> loaders_;
  std::vector<std::unique_ptr<Kelta_CGeometricObject>> objects_;   // parents first
  Kelta_CGeometricObject* figado_ = nullptr;
};

// --- The fixture: an X server, a folder with the models, the viewer ---------------

class ViewerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << server_.error();
    ASSERT_EQ(ScreenSize(display()), "1400x1050");
    char dir[] = "/tmp/kelta-viewer-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }

  void TearDown() override {
    if (HasFailure()) {
      std::printf("viewer output:\n%s\n", Output().c_str());
      if (last_.width) {
        const std::string keep = "/tmp/kelta-viewer-failure-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".ppm";
        kelta_x::WritePpm(last_, keep);
        std::printf("last screenshot: %s\n", keep.c_str());
      }
    }
    viewer_.reset();
    reference_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  const std::string& display() const { return server_.display(); }
  std::string Output() const { return kelta_x::ReadText(dir_ + "/out.txt"); }

  // Starts the viewer in a folder holding the named models.
  void StartViewer(std::initializer_list<const char*> models = {kVeins, kParenchyma}) {
    for (const char* m : models)
      fs::copy_file(fs::path(KELTA_LIVER_MODELS_DIR) / m, fs::path(dir_) / m,
                    fs::copy_options::overwrite_existing);
    viewer_ = std::make_unique<Child>(std::vector<std::string>{KELTA_LIVER_VIEWER}, dir_,
                                      display(), dir_ + "/out.txt", std::vector<int>{},
                                      std::vector<std::string>{ViewerAsanOptions()});
  }

  // Starts the viewer with both models and waits for the liver on screen.
  void StartAndWaitForLiver() {
    StartViewer();
    WaitForLiver();
  }

  // Waits for the switch to 640x480 (a screenshot taken while the screen
  // changes size fails), then for the liver.
  void WaitForLiver() {
    ASSERT_TRUE(kelta_x::WaitFor(
        [&] { return !viewer_->Running() || ScreenSize(display()) == "640x480"; }, kPatience));
    ASSERT_TRUE(kelta_x::WaitForScreen(
        display(),
        [&](const Image& im) { return viewer_->Running() && Measure(im, Kind::Liver).liver > 20000; },
        kPatience, &last_))
        << "no liver on the screen";
  }

  Image Shot() {
    std::string why;
    last_ = kelta_x::Screenshot(display(), &why);
    EXPECT_GT(last_.width, 0) << why;
    return last_;
  }

  // Sends keys (xdotool key names) through XTEST.
  void Send(const std::string& keys, int repeat = 1) {
    int status = 0;
    kelta_x::Run(display(), "xdotool key --delay 4 --repeat " + std::to_string(repeat) + " " +
                                keys, &status);
    ASSERT_EQ(status, 0) << "xdotool failed";
  }

  // Sends keys and waits until the picture reflects every one of them. The
  // viewer handles all pending input before each frame and prints a
  // frame-rate line every 51 frames; once xdotool has returned, its keys are
  // with the X server, so by the second line printed after that they have
  // been handled and some 50 frames drawn since.
  void Keys(const std::string& keys, int repeat = 1) {
    Send(keys, repeat);
    ASSERT_TRUE(kelta_x::WaitForNewLines(dir_ + "/out.txt", "FPS : ", 2, kPatience))
        << "the viewer drew no frames after the keys " << keys;
  }

  // Waits for the viewer to end; its wait status.
  int Ended() {
    const auto status = viewer_->Wait(kPatience);
    EXPECT_TRUE(status) << "the viewer did not end";
    return status.value_or(-1);
  }

  // How long anything the viewer does may take on a slow, busy machine.
  static constexpr double kPatience = 60;
  // Largest share of pixels that may differ between the screen and the
  // offscreen frame of the same placement: both are drawn by llvmpipe,
  // which gives the same pixels on either path.
  static constexpr double kSamePicture = 0.0002;

  XvncServer server_{1400, 1050};
  std::string dir_;
  std::unique_ptr<Child> viewer_;
  std::unique_ptr<LiverReference> reference_;   // before the server stops
  Image last_;
};

// --- 1. Start-up ---------------------------------------------------------------------

TEST_F(ViewerTest, StartUpSwitchesTo640x480AndCoversTheScreen) {
  StartAndWaitForLiver();
  EXPECT_EQ(Output().rfind(std::string("The settings change was successful\n"
                                       "Resolution successfully changed!\n") + kBanner, 0), 0u)
      << Output();
  EXPECT_EQ(ScreenSize(display()), "640x480");
  const std::string info = kelta_x::Run(display(), "xwininfo -name Liver");
  EXPECT_NE(info.find("Absolute upper-left X:  0\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Absolute upper-left Y:  0\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Width: 640\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 480\n"), std::string::npos) << info;
}

// --- 2. The interlaced picture -----------------------------------------------------------

TEST_F(ViewerTest, EachRowHalfShowsLiverAndFloorWithHorizontalDisparityOnly) {
  StartAndWaitForLiver();
  const Image im = Shot();
  ASSERT_EQ(im.width, 640);
  ASSERT_EQ(im.height, 480);
  for (int phase : {0, 1}) {
    SCOPED_TRACE(phase ? "odd rows" : "even rows");
    const Stats half = Measure(im, Kind::Liver, 2, phase);
    EXPECT_GT(half.liver, 15000) << "the liver should fill a good part of the picture";
    EXPECT_GT(half.floor, 10000);
    EXPECT_LT(half.veins, 50) << "the veins lie inside the parenchyma";
    // Upright above the floor, roughly in the middle.
    EXPECT_GT(half.cx, 200);
    EXPECT_LT(half.cx, 440);
    EXPECT_LT(half.cy, 300);
  }
  // An anatomical front view: the big right lobe on the picture's left, the
  // left lobe tapering to a thin edge on the right.
  const Stats all = Measure(im, Kind::Liver);
  auto columnHeight = [&](int x) {
    int rows = 0;
    for (int y = 0; y < im.height; ++y) rows += KindOf(im.at(x, y)) == Kind::Liver;
    return rows;
  };
  const int width = all.maxX - all.minX;
  EXPECT_GT(columnHeight(all.minX + width / 4), 3 * columnHeight(all.minX + width * 9 / 10));

  // The liver lies far beyond the plane of zero parallax: its two pictures
  // are offset horizontally by some 19 pixels, and not vertically.
  const Disparity d = LiverDisparity(im);
  EXPECT_GT(std::fabs(d.dx), 12);
  EXPECT_LT(std::fabs(d.dx), 28);
  EXPECT_LT(std::fabs(d.dy), 1.0);
}

TEST_F(ViewerTest, NoRowMixesTheTwoEyes) {
  // Along the liver's steep left outline, each row's edge lies on its own
  // eye's outline: next to the same-eye rows two above and below, and a
  // disparity away from the other eye's rows just above and below.
  StartAndWaitForLiver();
  const Image im = Shot();
  int checked = 0;
  for (int y = 4; y < im.height - 4; ++y) {
    const int e[5] = {LeftEdge(im, y - 2), LeftEdge(im, y - 1), LeftEdge(im, y),
                      LeftEdge(im, y + 1), LeftEdge(im, y + 2)};
    if (*std::min_element(e, e + 5) < 0) continue;
    const double sameEye = std::abs(e[2] - (e[0] + e[4]) / 2.0);
    const double otherEye = std::abs(e[2] - (e[1] + e[3]) / 2.0);
    if (std::abs(e[0] - e[4]) > 4) continue;   // outline too slanted here to tell
    ++checked;
    EXPECT_LE(sameEye, 2) << "row " << y;
    EXPECT_GE(otherEye, 8) << "row " << y;
  }
  EXPECT_GT(checked, 30) << "too few rows along a steep outline";
}

// --- 3. Keys -------------------------------------------------------------------------------

TEST_F(ViewerTest, PAndVShowAndHideTheParts) {
  StartAndWaitForLiver();
  const Stats both = Measure(Shot(), Kind::Liver);
  EXPECT_LT(both.veins, 50);

  Keys("p");   // the parenchyma goes, the veins inside it appear
  const Stats veinsOnly = Measure(Shot(), Kind::Veins);
  EXPECT_LT(veinsOnly.liver, 50);
  EXPECT_GT(veinsOnly.veins, 3000);
  EXPECT_GT(veinsOnly.floor, 20000);

  Keys("v");   // the veins go too: only the floor is left
  const Stats floorOnly = Measure(Shot(), Kind::Veins);
  EXPECT_LT(floorOnly.veins, 50);
  EXPECT_LT(floorOnly.liver, 50);
  EXPECT_GT(floorOnly.floor, 20000);

  Keys("V");
  EXPECT_NEAR(Measure(Shot(), Kind::Veins).veins, veinsOnly.veins, 20);
  Keys("P");
  EXPECT_NEAR(Measure(Shot(), Kind::Liver).liver, both.liver, 20);
}

// One press of each key that turns, scales or refocuses, each compared
// with the viewer's frame drawn offscreen at the placement and focal length
// the keys so far must give: the amount and the direction of every key.
// Each key also changes the reference well beyond the tolerance, so a step
// of the wrong size or sign cannot pass.
TEST_F(ViewerTest, EachTurnScaleAndFocusKeyGivesItsPlacement) {
  StartAndWaitForLiver();
  std::string why;
  reference_ = LiverReference::Open(display(), &why);
  ASSERT_NE(reference_, nullptr) << why;

  struct Step {
    const char* key;
    Matrix change;        // in the liver's own frame
    double focalChange;
  };
  const Step steps[] = {
      {"Left", Rotation(5, 0, 1, 0), 0},   {"Right", Rotation(-5, 0, 1, 0), 0},
      {"Up", Rotation(5, 0, 0, 1), 0},     {"Down", Rotation(-5, 0, 0, 1), 0},
      {"Prior", Rotation(-5, 1, 0, 0), 0}, {"Next", Rotation(5, 1, 0, 0), 0},
      {"z", Scale(1.1, 1.1, 1.1), 0},      {"x", Scale(0.9, 0.9, 0.9), 0},
      {"Z", Scale(1.1, 1.1, 1.1), 0},      {"X", Scale(0.9, 0.9, 0.9), 0},
      {"a", Matrix(), 1},                  {"s", Matrix(), -1},
  };
  Matrix placement = LiverHome();
  double focal = 40;
  Image expected = reference_->Draw(placement, focal);
  ASSERT_LE(Changed(Shot(), expected), kSamePicture) << "the start differs from its reference";
  for (const Step& step : steps) {
    SCOPED_TRACE(step.key);
    placement = placement * step.change;
    focal += step.focalChange;
    const Image before = expected;
    expected = reference_->Draw(placement, focal);
    Keys(step.key);
    const double off = Changed(Shot(), expected);
    EXPECT_LE(off, kSamePicture);
    EXPECT_GT(Changed(before, expected), 10 * kSamePicture) << "the step is too small to check";
  }
}

TEST_F(ViewerTest, AAndSChangeTheDisparityAndOtherCapitalsDoNothing) {
  StartAndWaitForLiver();
  const Image start = Shot();
  const double d0 = LiverDisparity(start).dx;

  Keys("a", 3);   // focal length 43: zero parallax moves towards the liver
  const double d3 = LiverDisparity(Shot()).dx;
  EXPECT_LT(std::fabs(d3), std::fabs(d0) - 0.7);
  EXPECT_GT(std::fabs(d3), std::fabs(d0) - 2.5);

  Keys("s", 3);   // back to 40
  EXPECT_LT(Difference(Shot(), start), 0.0005);
  EXPECT_NEAR(LiverDisparity(last_).dx, d0, 0.2);

  Keys("s", 6);
  EXPECT_GT(std::fabs(LiverDisparity(Shot()).dx), std::fabs(d0) + 1.0);
  Keys("a", 6);

  Keys("A S F");   // upper case: nothing
  EXPECT_EQ(Difference(Shot(), start), 0.0);
}

// f makes the window full screen again once something else has sized it
// (GLUT alone would still take it for full screen and do nothing).
TEST_F(ViewerTest, FMakesTheWindowFullScreenAgain) {
  StartAndWaitForLiver();
  const Image start = Shot();
  auto size = [&] {
    const std::string info = kelta_x::Run(display(), "xwininfo -name Liver");
    const size_t w = info.find("Width: "), h = info.find("Height: ");
    return w == std::string::npos || h == std::string::npos
               ? std::string()
               : std::to_string(std::atoi(info.c_str() + w + 7)) + "x" + std::to_string(std::atoi(info.c_str() + h + 8));
  };
  kelta_x::Run(display(), "xdotool search --name '^Liver$' windowsize 320 240");
  ASSERT_TRUE(kelta_x::WaitFor([&] { return size() == "320x240"; }, kPatience)) << size();
  kelta_x::Run(display(), "xdotool mousemove 10 10");   // the keys go to the window under the pointer
  Keys("f");
  ASSERT_TRUE(kelta_x::WaitFor([&] { return size() == "640x480"; }, kPatience)) << size();
  Keys("Left Right");   // two frames' worth of time for the redraw; the placement stays
  EXPECT_LE(Changed(Shot(), start), kSamePicture);
}

TEST_F(ViewerTest, FocalLengthAtZeroBlanksTheLiverUntilRaisedAgain) {
  // At focal length 0 both eyes' projections are refused and stay the
  // identity, which shows nothing of the scene.
  StartAndWaitForLiver();
  Keys("s", 40);
  const Stats blank = Measure(Shot(), Kind::Liver);
  EXPECT_LT(blank.liver, 50);
  EXPECT_LT(blank.floor, 50);
  EXPECT_TRUE(viewer_->Running());
  Keys("a", 40);
  EXPECT_GT(Measure(Shot(), Kind::Liver).liver, 20000);
}

// --- 4. Frame rate ---------------------------------------------------------------------

TEST_F(ViewerTest, PrintsFrameRateLines) {
  StartAndWaitForLiver();
  ASSERT_TRUE(kelta_x::WaitFor(
      [&] {
        const std::string out = Output();
        return std::count(out.begin(), out.end(), '\n') >= 8;
      },
      kPatience));
  Send("Escape");
  EXPECT_EQ(Ended(), 0);
  const std::string out = Output();
  const size_t after = out.find(kBanner);
  ASSERT_NE(after, std::string::npos) << out;
  std::istringstream lines(out.substr(after + std::strlen(kBanner)));
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(IsFpsLine(line)) << '"' << line << '"';
    ++count;
  }
  EXPECT_GE(count, 3);
}

// --- 5. Ending -------------------------------------------------------------------------

// Escape ends with status 0; the signals that end a program from a
// terminal or a session end it by that signal, and the viewer puts the mode
// back itself (SIGQUIT too); SIGKILL and a crash (SIGSEGV) leave that to its
// mode guard, a moment after the viewer is gone. Every way puts the screen
// mode back.
TEST_F(ViewerTest, EscapeAndEachEndingSignalPutTheModeBack) {
  struct Case {
    const char* name;
    int signal;   // 0: the Escape key
  };
  for (const Case& c : {Case{"Escape", 0}, Case{"SIGTERM", SIGTERM}, Case{"SIGINT", SIGINT},
                        Case{"SIGHUP", SIGHUP}, Case{"SIGQUIT", SIGQUIT}, Case{"SIGKILL", SIGKILL},
                        Case{"SIGSEGV", SIGSEGV}}) {
    SCOPED_TRACE(c.name);
    StartAndWaitForLiver();
    EXPECT_EQ(ScreenSize(display()), "640x480");
    if (c.signal)
      viewer_->Signal(c.signal);
    else
      Send("Escape");
    const int status = Ended();
    if (c.signal) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_TRUE(kelta_x::WaitFor([&] { return ScreenSize(display()) == "1400x1050"; }, 20)) << ScreenSize(display());
  }
}

// --- 6. Missing models -------------------------------------------------------------------

TEST_F(ViewerTest, WithoutTheVeinsItRunsAndTheirKeyDoesNothing) {
  StartViewer({kParenchyma});
  WaitForLiver();
  EXPECT_NE(Output().find("3DS Loader: File SomenteVeiasLight.3ds not found !\n"),
            std::string::npos);
  const Image start = Shot();
  Keys("v V v");
  EXPECT_TRUE(viewer_->Running());
  EXPECT_EQ(Difference(Shot(), start), 0.0);
  Keys("p");   // no veins inside: only the floor is left
  const Stats s = Measure(Shot(), Kind::Veins);
  EXPECT_LT(s.veins + s.liver, 50);
  EXPECT_GT(s.floor, 20000);
  Send("Escape");
  EXPECT_EQ(Ended(), 0);
}

TEST_F(ViewerTest, WithoutTheParenchymaItEndsWithTheNullObjectLines) {
  StartViewer({kVeins});
  const int status = Ended();
  ASSERT_TRUE(WIFEXITED(status)) << Output();
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string out = Output();
  EXPECT_NE(out.find(std::string(kBanner) +
                     "3DS Loader: File SomenteParenquima.3ds not found !\n"
                     "NULL object being manipulated.\n"
                     "Press ENTER to finish.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(ScreenSize(display()), "1400x1050");
}

}  // namespace
