// liver_viewer end to end on a private Xvnc at 1400x1050: start-up and the
// mode switch, the interlaced picture, the keys, the frame-rate lines, the
// ways it ends, and missing model files. Keys go in through XTEST
// (xdotool); pictures come back through xwd.
#include "XSession.h"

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
// undefined-behaviour checks stay on.
std::string ViewerAsanOptions() {
  const char* given = std::getenv("ASAN_OPTIONS");
  return std::string("ASAN_OPTIONS=") + (given && *given ? std::string(given) + ":" : "") +
         "detect_leaks=0";
}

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
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  const std::string& display() const { return server_.display(); }
  std::string Output() const { return kelta_x::ReadText(dir_ + "/out.txt"); }

  // Starts the viewer in a folder holding the named models.
  void StartViewer(std::initializer_list<const char*> models = {kVeins, kParenchyma}) {
    for (const char* m : models)
      fs::copy_file(fs::path(KELTA_LIVER_MODELS_DIR) / m, fs::path(dir_) / m);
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

  XvncServer server_{1400, 1050};
  std::string dir_;
  std::unique_ptr<Child> viewer_;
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

TEST_F(ViewerTest, ZAndXScaleTheLiverAndArrowsTurnIt) {
  StartAndWaitForLiver();
  const Image start = Shot();
  const Stats s0 = Measure(start, Kind::Liver);
  const double width0 = s0.maxX - s0.minX;

  Keys("z");
  const Stats s1 = Measure(Shot(), Kind::Liver);
  EXPECT_GT(s1.liver, s0.liver * 1.1);
  EXPECT_NEAR((s1.maxX - s1.minX) / width0, 1.1, 0.04);

  Keys("x");   // 1.1 * 0.9 = 0.99 of the first size
  const Stats s2 = Measure(Shot(), Kind::Liver);
  EXPECT_LT(s2.liver, s0.liver);
  EXPECT_GT(s2.liver, s0.liver * 0.96);

  Keys("Z X");   // back to 0.99 * 0.99 of it, shape unchanged
  const Image scaled = Shot();

  Keys("Left");
  const Image turned = Shot();
  EXPECT_GT(Difference(turned, scaled), 0.003) << "the left arrow did not turn the liver";
  Keys("Left", 71);   // 72 turns of 5 degrees: a full turn
  EXPECT_LT(Difference(Shot(), scaled), 0.0005);

  for (const char* key : {"Up", "Right", "Down", "Prior", "Next"}) {
    SCOPED_TRACE(key);
    const Image before = Shot();
    Keys(key);
    EXPECT_GT(Difference(Shot(), before), 0.001);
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

TEST_F(ViewerTest, EscapeEndsWithStatusZeroAndPutsTheModeBack) {
  StartAndWaitForLiver();
  EXPECT_EQ(ScreenSize(display()), "640x480");
  Send("Escape");
  const int status = Ended();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ScreenSize(display()), "1400x1050");
}

TEST_F(ViewerTest, SigtermPutsTheModeBack) {
  StartAndWaitForLiver();
  EXPECT_EQ(ScreenSize(display()), "640x480");
  viewer_->Signal(SIGTERM);
  const int status = Ended();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(ScreenSize(display()), "1400x1050");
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
