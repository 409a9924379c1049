// kelta_view end to end, each test on its own private Xvnc: the first
// picture, the mouse, the number keys, the screenshot key, the idle
// process, the ways it ends and its errors. Input goes in through XTEST
// (xdotool); pictures come back through xwd. kelta_view draws only when
// something changes, so every wait is on the screen reaching a picture.
#include "AssimpFixtures.h"
#include "HostileModels.h"
#include "Test3DSWriter.h"
#include "XSession.h"

#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using kelta_x::Child;
using kelta_x::Image;
using kelta_x::XvncServer;

const std::string kModels = KELTA_LIVER_MODELS_DIR;
const std::string kParenchyma = kModels + "/SomenteParenquima.3ds";
const std::string kVeins = kModels + "/SomenteVeiasLight.3ds";
constexpr const char* kModeNames =
    "mono, left, right, rows, columns, checkerboard, anaglyph-red-cyan, anaglyph-green-magenta, "
    "anaglyph-yellow-blue, anaglyph-dubois, side-by-side, side-by-side-half, top-bottom, top-bottom-half, "
    "quad-buffer";

// --- Reading pictures ------------------------------------------------------------

bool Lit(const std::array<std::uint8_t, 3>& p) { return std::max({p[0], p[1], p[2]}) > 8; }
// The veins are blue, the parenchyma reddish brown.
bool Blue(const std::array<std::uint8_t, 3>& p) { return p[2] > 40 && p[2] > 2 * p[0]; }

struct Extent {
  int lit = 0;
  int blue = 0;
  double cx = 0, cy = 0;   // centroid of the lit pixels
  int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
};

Extent Measure(const Image& im) {
  Extent e;
  double sx = 0, sy = 0;
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) {
      const auto& p = im.at(x, y);
      e.blue += Blue(p);
      if (!Lit(p)) continue;
      ++e.lit;
      sx += x;
      sy += y;
      e.minX = std::min(e.minX, x);
      e.maxX = std::max(e.maxX, x);
      e.minY = std::min(e.minY, y);
      e.maxY = std::max(e.maxY, y);
    }
  if (e.lit) e.cx = sx / e.lit, e.cy = sy / e.lit;
  return e;
}

// Share of pixels that differ by more than 2 levels in a channel.
double Difference(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 1;
  size_t differ = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    for (int c = 0; c < 3; ++c)
      if (std::abs(a.pixels[i][c] - b.pixels[i][c]) > 2) {
        ++differ;
        break;
      }
  return static_cast<double>(differ) / a.pixels.size();
}

Image Crop(const Image& im, int x0, int y0, int w, int h) {
  Image out;
  out.width = w;
  out.height = h;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) out.pixels.push_back(im.at(x, y));
  return out;
}

Image ReadPng(const std::string& path) {
  Image im;
  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 3);
  if (!data) return im;
  im.width = w;
  im.height = h;
  for (int i = 0; i < w * h; ++i) im.pixels.push_back({data[3 * i], data[3 * i + 1], data[3 * i + 2]});
  stbi_image_free(data);
  return im;
}

// Processor time (user + system) of a process, in seconds, from /proc.
double ProcessorSeconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Fields after the command's closing parenthesis: state is field 3,
  // utime 14 and stime 15.
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string ViewerAsanOptions() {
  // GLX unloads Mesa's driver before LeakSanitizer's check at exit, which
  // would then report the driver's allocations; the other checks stay on.
  // A SIGSEGV sent by a test ends the viewer by that signal, as in any
  // build (the case its mode guard is for).
  const char* given = std::getenv("ASAN_OPTIONS");
  return std::string("ASAN_OPTIONS=") + (given && *given ? std::string(given) + ":" : "") +
         "detect_leaks=0:handle_segv=0";
}

// --- The fixture: a server, a working folder, kelta_view ----------------------------

class KeltaViewTest : public ::testing::Test {
protected:
  static constexpr int kScreenWidth = 1024;
  static constexpr int kScreenHeight = 768;

  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << server_.error();
    char dir[] = "/tmp/kelta-view-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }

  void TearDown() override {
    if (HasFailure()) {
      std::printf("kelta_view output:\n%s\n", Output().c_str());
      if (last_.width) {
        const std::string keep = "/tmp/kelta-view-failure-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".ppm";
        kelta_x::WritePpm(last_, keep);
        std::printf("last screenshot: %s\n", keep.c_str());
      }
    }
    view_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  const std::string& display() const { return server_.display(); }
  std::string Output() const { return kelta_x::ReadText(dir_ + "/out.txt"); }

  void Start(std::vector<std::string> args) {
    args.insert(args.begin(), KELTA_VIEW);
    view_ = std::make_unique<Child>(args, dir_, display(), dir_ + "/out.txt", std::vector<int>{},
                                    std::vector<std::string>{ViewerAsanOptions()});
  }

  // Starts kelta_view and waits for the model on the screen.
  void StartAndWaitForModel(std::vector<std::string> args) {
    Start(std::move(args));
    ASSERT_TRUE(WaitForPicture([](const Image& im) { return Measure(im).lit > 2000; }))
        << "no model on the screen";
  }

  // Waits for the screen to satisfy `done` and then to settle (two equal
  // pictures in a row), so that the picture returned is a finished frame.
  bool WaitForPicture(const std::function<bool(const Image&)>& done) {
    Image previous;
    return kelta_x::WaitForScreen(
        display(),
        [&](const Image& im) {
          if (!view_->Running()) return true;
          const bool settled = done(im) && Difference(im, previous) == 0;
          previous = im;
          return settled;
        },
        30, &last_) &&
        view_->Running();
  }

  bool WaitForChangeFrom(const Image before) {
    return WaitForPicture([&](const Image& im) { return Difference(im, before) > 0.001; });
  }

  void Run(const std::string& xdotool) {
    int status = 0;
    kelta_x::Run(display(), "xdotool " + xdotool, &status);
    ASSERT_EQ(status, 0) << "xdotool " << xdotool;
  }

  int Ended() {
    const auto status = view_->Wait(30);
    EXPECT_TRUE(status) << "kelta_view did not end";
    return status.value_or(-1);
  }

  XvncServer server_{kScreenWidth, kScreenHeight};
  std::string dir_;
  std::unique_ptr<Child> view_;
  Image last_;
};

// --- The first picture -----------------------------------------------------------------

TEST_F(KeltaViewTest, FirstPictureShowsTheModelFramedInTheMiddleOfTheTitledWindow) {
  StartAndWaitForModel({kParenchyma});
  const std::string info = kelta_x::Run(display(), "xwininfo -name 'kelta_view: SomenteParenquima.3ds'");
  EXPECT_NE(info.find("Width: 1024\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 768\n"), std::string::npos) << info;
  const Extent e = Measure(last_);
  // The middle of the lit pixels' extent: the model's shape puts their
  // centroid off the framed centre, and seen from above and turned to its
  // broad side its extent too, by some 30 pixels.
  EXPECT_NEAR((e.minX + e.maxX) / 2.0, 512, 40) << e.cx;
  EXPECT_NEAR((e.minY + e.maxY) / 2.0, 384, 40) << e.cy;
  // Framed to fill most of the window's height (the parenchyma's bounding
  // sphere fills four fifths of it).
  const int tall = e.maxY - e.minY;
  EXPECT_GT(tall, 768 / 4);
  EXPECT_LT(tall, 768 * 3 / 4);
}

// The home view shows every model: a flat slab lying like a floor and a rod
// pointing at the camera both start seen from their broad side (--turn
// auto, the default); with --turn none the floor, seen from 20 degrees
// above, still shows its top. Seen straight along the horizontal, as the
// files lay them, either would be a few lit pixels in a black window.
TEST_F(KeltaViewTest, TheHomeViewShowsAFlatAndALongModelFromTheirBroadSide) {
  auto box = [&](const std::string& name, int sx, int sy, int sz) {
    std::ofstream obj(dir_ + "/" + name);
    for (int c = 0; c < 8; ++c) obj << "v " << (c & 1) * sx << " " << (c >> 1 & 1) * sy << " " << (c >> 2 & 1) * sz << "\n";
    obj << "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
  };
  box("floor.obj", 200, 4, 200);
  box("rod.obj", 16, 16, 200);
  struct Case {
    std::vector<std::string> args;
    int minLit;     // of the 320 x 240 window's 76,800 pixels
    int minWide;    // the lit extent's width
  };
  const Case cases[] = {
      {{"floor.obj"}, 12000, 120},
      {{"rod.obj"}, 3000, 160},
      {{"--turn", "none", "floor.obj"}, 5000, 120},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& a : c.args) name += a + " ";
    SCOPED_TRACE(name);
    std::vector<std::string> args = {"--size", "320x240"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Start(args);
    ASSERT_TRUE(WaitForPicture([](const Image& im) { return Measure(im).lit > 0; })) << "nothing on the screen";
    const Extent e = Measure(Crop(last_, 0, 0, 320, 240));
    EXPECT_GT(e.lit, c.minLit);
    EXPECT_GT(e.maxX - e.minX, c.minWide);
    Run("mousemove 160 120 key Escape");
    ASSERT_EQ(Ended(), 0);
  }
}

// --- Mouse -----------------------------------------------------------------------------------

TEST_F(KeltaViewTest, ADragTurnsTheModelAndTheOppositeDragTurnsItBack) {
  StartAndWaitForModel({"--size", "640x480", kParenchyma, kVeins});
  const Image start = last_;
  Run("mousemove 220 240 mousedown 1 mousemove 300 250 mousemove 420 260 mouseup 1");
  ASSERT_TRUE(WaitForChangeFrom(start));
  EXPECT_GT(Difference(last_, start), 0.02) << "the drag did not turn the model";
  Run("mousemove 420 260 mousedown 1 mousemove 300 200 mousemove 220 240 mouseup 1");
  EXPECT_TRUE(WaitForPicture([&](const Image& im) { return Difference(im, start) < 0.0005; }))
      << "the opposite drag did not turn it back: " << Difference(last_, start);
}

TEST_F(KeltaViewTest, TheWheelChangesTheModelsSizeAndRGoesBackHome) {
  StartAndWaitForModel({"--size", "640x480", kParenchyma});
  const Image first = last_;
  const int start = Measure(last_).lit;
  Run("mousemove 320 240 click 4");   // towards the model
  ASSERT_TRUE(WaitForChangeFrom(last_));
  const int nearer = Measure(last_).lit;
  EXPECT_GT(nearer, start * 1.15);
  Run("click --repeat 2 5");          // away: one step past the start
  ASSERT_TRUE(WaitForPicture([&](const Image& im) { return Measure(im).lit < start; }));
  EXPECT_GT(Measure(last_).lit, start * 0.7);
  // r goes back home, whatever the wheel, the keys and a pan did.
  Run("key z Left mousemove 300 200 mousedown 2 mousemove 340 260 mouseup 2");
  ASSERT_TRUE(WaitForChangeFrom(last_));
  Run("mousemove 320 240 key r");
  EXPECT_TRUE(WaitForPicture([&](const Image& im) { return Difference(im, first) == 0; }));
}

TEST_F(KeltaViewTest, ASceneFileShowsItsModelsAsTheModelFilesDo) {
  {
    std::ofstream scene(dir_ + "/liver.scene");
    for (const char* name : {"Parenchyma", "Veins"})
      scene << "NAME " << name << "\nFILE " << (name[0] == 'P' ? kParenchyma : kVeins)
            << "\nPOS 0 0 0\nROT 0 0 1 0\nESC 1 1 1\n";
  }
  StartAndWaitForModel({"--size", "320x240", "liver.scene"});
  const Image scene = Crop(last_, 0, 0, 320, 240);
  EXPECT_NE(kelta_x::Run(display(), "xwininfo -name 'kelta_view: liver.scene'").find("Width: 320"),
            std::string::npos);
  Run("mousemove 160 120 key 1");   // the whole scene is the first file's
  ASSERT_TRUE(WaitForPicture([](const Image& im) { return Measure(im).lit == 0; }));
  Run("key Escape");
  ASSERT_EQ(Ended(), 0);

  // Scene files read their models with the readers of the files themselves.
  StartAndWaitForModel({"--size", "320x240", kParenchyma, kVeins});
  EXPECT_LT(Difference(Crop(last_, 0, 0, 320, 240), scene), 0.0005);
  Run("key Escape");
  ASSERT_EQ(Ended(), 0);

  // lib3ds too, which loads them once the window is there.
  StartAndWaitForModel({"--size", "320x240", "--loader", "lib3ds", "liver.scene"});
  const Image lib3dsScene = Crop(last_, 0, 0, 320, 240);
  Run("key Escape");
  ASSERT_EQ(Ended(), 0);
  StartAndWaitForModel({"--size", "320x240", "--loader", "lib3ds", kParenchyma, kVeins});
  EXPECT_LT(Difference(Crop(last_, 0, 0, 320, 240), lib3dsScene), 0.0005);
}

TEST_F(KeltaViewTest, ModelsInTheAssimpLoadersFormatsShowFramedToo) {
  // A cube in OBJ, written here; one face left open, since its insides are
  // drawn as well.
  {
    std::ofstream obj(dir_ + "/cube.obj");
    for (int c = 0; c < 8; ++c) obj << "v " << (c & 1) * 40 << " " << (c >> 1 & 1) * 40 << " " << (c >> 2 & 1) * 40 << "\n";
    obj << "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\n";
  }
  StartAndWaitForModel({"--size", "320x240", "cube.obj"});
  const Extent e = Measure(last_);
  EXPECT_NEAR(e.cx, 160, 20);
  EXPECT_NEAR(e.cy, 120, 20);
  // Turned a quarter to the left, the open side faces the viewer, who sees
  // the insides of the other walls: their back faces. b culls them.
  Run("mousemove 160 120 key --repeat 18 --delay 2 Left");
  ASSERT_TRUE(WaitForChangeFrom(last_));
  const int inside = Measure(last_).lit;
  Run("key b");
  ASSERT_TRUE(WaitForPicture([&](const Image& im) { return Measure(im).lit < inside / 10; }));
  Run("key b");
  EXPECT_TRUE(WaitForPicture([&](const Image& im) { return Measure(im).lit == inside; }));
  Run("key Escape");
  EXPECT_EQ(Ended(), 0);
}

// --- Keys -----------------------------------------------------------------------------------

// A long box fills more than half of a wide window's width; each eye of
// side-by-side, taller than wide, shows it whole, clear of its edges.
TEST_F(KeltaViewTest, TheEyesOfSideBySideShowALongModelWhole) {
  {
    std::ofstream obj(dir_ + "/long.obj");
    for (int c = 0; c < 8; ++c) obj << "v " << (c & 1) * 200 << " " << (c >> 1 & 1) * 16 << " " << (c >> 2 & 1) * 16 << "\n";
    obj << "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
  }
  StartAndWaitForModel({"--size", "320x240", "long.obj"});
  const Extent mono = Measure(Crop(last_, 0, 0, 320, 240));
  EXPECT_GT(mono.maxX - mono.minX, 320 / 2 + 20);
  Run("mousemove 160 120 key Escape");
  ASSERT_EQ(Ended(), 0);

  StartAndWaitForModel({"--size", "320x240", "--stereo", "side-by-side", "long.obj"});
  for (const int left : {0, 160}) {
    SCOPED_TRACE(left == 0 ? "left half" : "right half");
    const Extent eye = Measure(Crop(last_, left, 0, 160, 240));
    EXPECT_GT(eye.lit, 500);
    EXPECT_GT(eye.minX, 5);
    EXPECT_LT(eye.maxX, 160 - 5);
    EXPECT_GT(eye.maxX - eye.minX, 160 / 2);
  }
}

TEST_F(KeltaViewTest, NumberKeysHideAndShowEachFile) {
  StartAndWaitForModel({"--size", "640x480", kParenchyma, kVeins});
  const Image both = last_;
  EXPECT_LT(Measure(both).blue, 50) << "the veins lie inside the parenchyma";

  Run("key 1");   // the parenchyma goes: the veins show
  ASSERT_TRUE(WaitForPicture([](const Image& im) { return Measure(im).blue > 1000; }));
  const Extent veins = Measure(last_);
  EXPECT_LT(veins.lit, Measure(both).lit / 2);

  Run("key 2");   // the veins go too: nothing is left
  ASSERT_TRUE(WaitForPicture([](const Image& im) { return Measure(im).lit == 0; }));

  Run("key 1 key 2");   // both back: the first picture again
  EXPECT_TRUE(WaitForPicture([&](const Image& im) { return Difference(im, both) == 0; }));
  Run("key 9");   // no ninth file: nothing changes, kelta_view runs on
  EXPECT_TRUE(WaitForPicture([&](const Image& im) { return Difference(im, both) == 0; }));
}

TEST_F(KeltaViewTest, HAndTShowTheirOverlaysAndTakeThemAway) {
  StartAndWaitForModel({"--size", "640x480", kParenchyma});
  const Image start = last_;
  // Text in the top-left corner, over the dark band.
  auto overlayRows = [](const Image& im) {
    int rows = 0;
    for (int y = 0; y < 200; ++y) {
      bool text = false;
      for (int x = 0; x < 300 && !text; ++x) text = im.at(x, y)[0] > 200 && im.at(x, y)[1] > 150;
      rows += text;
    }
    return rows;
  };
  EXPECT_EQ(overlayRows(start), 0);
  for (const char* key : {"h", "t"}) {
    SCOPED_TRACE(key);
    Run(std::string("mousemove 320 240 key ") + key);
    ASSERT_TRUE(WaitForPicture([&](const Image& im) { return overlayRows(im) > 10; }));
    Run(std::string("key ") + key);
    EXPECT_TRUE(WaitForPicture([&](const Image& im) { return Difference(im, start) == 0; }));
  }
}

TEST_F(KeltaViewTest, OMakesTheSelectedFileHalfTransparentSoTheVeinsShowThrough) {
  StartAndWaitForModel({"--size", "640x480", kParenchyma, kVeins});
  const Image opaque = last_;
  Run("key o");   // the first file is selected at start
  // The blue veins tint the parenchyma's brown where they lie behind it.
  auto tinted = [](const Image& im) {
    int n = 0;
    for (const auto& p : im.pixels) n += p[2] > p[0] + 10;
    return n;
  };
  EXPECT_LT(tinted(opaque), 50);
  ASSERT_TRUE(WaitForPicture([&](const Image& im) { return tinted(im) > 500; }));
  // The parenchyma still shows around the veins.
  EXPECT_GT(Measure(last_).lit, Measure(opaque).lit * 0.8);
  Run("key o");
  EXPECT_TRUE(WaitForPicture([&](const Image& im) { return Difference(im, opaque) == 0; }));
}

TEST_F(KeltaViewTest, CWritesThePictureOnTheScreenToTheNextFreePng) {
  // A file with the first number is there already: it stays as it is.
  { std::ofstream(dir_ + "/kelta_view-0001.png") << "not mine"; }
  StartAndWaitForModel({"--size", "640x480", kParenchyma, kVeins});
  const Image screen = last_;
  Run("key c");
  ASSERT_TRUE(kelta_x::WaitFor(
      [&] { return Output().find("kelta_view: wrote kelta_view-0002.png\n") != std::string::npos; }, 20))
      << Output();
  EXPECT_EQ(kelta_x::ReadText(dir_ + "/kelta_view-0001.png"), "not mine");
  const Image png = ReadPng(dir_ + "/kelta_view-0002.png");
  ASSERT_EQ(png.width, 640);
  ASSERT_EQ(png.height, 480);
  // The window stands at the screen's top-left corner.
  EXPECT_EQ(Difference(png, Crop(screen, 0, 0, 640, 480)), 0.0);
  // Only the picture is left in the folder: no temporary file.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) files += entry.path().extension() != ".txt";
  EXPECT_EQ(files, 2);
}

// --- Stereo modes ----------------------------------------------------------------------------

// The eyes' pictures of the window (at the screen's top-left corner), and
// how a mode composes them, pixel by pixel, on screen rows and columns.
struct Eyes {
  Image left, right;
};

using Rule = std::function<std::array<std::uint8_t, 3>(const Eyes&, int x, int y)>;

const std::array<std::uint8_t, 3>& EyeAt(const Eyes& e, bool left, int x, int y) {
  return (left ? e.left : e.right).at(x, y);
}

// Whether the window's pixels, their top-left pixel at screen row `top`,
// follow the rule.
bool Follows(const Image& screen, const Eyes& eyes, const Rule& rule, int top = 0) {
  for (int y = 0; y < eyes.left.height; ++y)
    for (int x = 0; x < eyes.left.width; ++x)
      if (screen.at(x, y + top) != rule(eyes, x, y + top)) return false;
  return true;
}

class KeltaViewStereoTest : public KeltaViewTest {
protected:
  static constexpr int kWidth = 320, kHeight = 240;

  // Starts in `left`, takes the left eye's picture, steps to `right` with m
  // and takes the right eye's.
  void StartWithEyes() {
    StartAndWaitForModel({"--size", "320x240", "--stereo", "left", kParenchyma, kVeins});
    eyes_.left = Crop(last_, 0, 0, kWidth, kHeight);
    Run("mousemove 160 120 key m");
    ASSERT_TRUE(WaitForChangeFrom(last_));
    eyes_.right = Crop(last_, 0, 0, kWidth, kHeight);
    ASSERT_GT(Difference(eyes_.left, eyes_.right), 0.002) << "the eyes see the model alike";
  }

  Eyes eyes_;
};

TEST_F(KeltaViewStereoTest, MAndWChangeThePictureAsTheModeRulesSay) {
  StartWithEyes();
  struct Step {
    const char* keys;
    const char* mode;
    Rule rule;
  };
  const Step steps[] = {
      {"m", "rows", [](const Eyes& e, int x, int y) { return EyeAt(e, y % 2 == 0, x, y); }},
      {"m", "columns", [](const Eyes& e, int x, int y) { return EyeAt(e, x % 2 == 0, x, y); }},
      {"m", "checkerboard", [](const Eyes& e, int x, int y) { return EyeAt(e, (x + y) % 2 == 0, x, y); }},
      {"m", "anaglyph-red-cyan",
       [](const Eyes& e, int x, int y) {
         return std::array<std::uint8_t, 3>{e.left.at(x, y)[0], e.right.at(x, y)[1], e.right.at(x, y)[2]};
       }},
      // w swaps the eyes in every mode.
      {"w", "anaglyph-red-cyan, eyes swapped",
       [](const Eyes& e, int x, int y) {
         return std::array<std::uint8_t, 3>{e.right.at(x, y)[0], e.left.at(x, y)[1], e.left.at(x, y)[2]};
       }},
      {"m", "anaglyph-green-magenta, eyes swapped",
       [](const Eyes& e, int x, int y) {
         return std::array<std::uint8_t, 3>{e.left.at(x, y)[0], e.right.at(x, y)[1], e.left.at(x, y)[2]};
       }},
      {"w", "anaglyph-green-magenta",
       [](const Eyes& e, int x, int y) {
         return std::array<std::uint8_t, 3>{e.right.at(x, y)[0], e.left.at(x, y)[1], e.right.at(x, y)[2]};
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.mode);
    Run(std::string("key ") + step.keys);
    EXPECT_TRUE(WaitForPicture([&](const Image& im) { return Follows(im, eyes_, step.rule); }));
  }
}

// Xvnc offers no stereo visual: m past top-bottom-half passes over
// quad-buffer to mono, and says so, rather than a refusal claiming the
// mode stays.
TEST_F(KeltaViewTest, MPassesOverAModeTheWindowCannotShowAndSaysWhereItWent) {
  StartAndWaitForModel({"--size", "320x240", kParenchyma});
  const Image mono = Crop(last_, 0, 0, 320, 240);
  Run("mousemove 160 120 key Escape");
  ASSERT_EQ(Ended(), 0);

  StartAndWaitForModel({"--size", "320x240", "--stereo", "top-bottom-half", kParenchyma});
  Run("mousemove 160 120 key m");
  EXPECT_TRUE(WaitForPicture([&](const Image& im) { return Difference(Crop(im, 0, 0, 320, 240), mono) == 0; }));
  const std::string passed =
      "kelta_view: m passes over quad-buffer, which needs an OpenGL context with a stereo visual (GL_STEREO), "
      "and this one has none; the mode is now mono\n";
  ASSERT_TRUE(kelta_x::WaitFor([&] { return Output().find(passed) != std::string::npos; }, 20)) << Output();
  EXPECT_EQ(Output().find("the mode stays"), std::string::npos) << Output();
  // Once passed over, the mode is skipped without another line: 13 steps
  // from mono to top-bottom-half again, one more to mono.
  Run("key --repeat 13 --delay 20 m");
  ASSERT_TRUE(WaitForPicture([&](const Image& im) { return Difference(Crop(im, 0, 0, 320, 240), mono) > 0.01; }));
  Run("key m");
  EXPECT_TRUE(WaitForPicture([&](const Image& im) { return Difference(Crop(im, 0, 0, 320, 240), mono) == 0; }));
  Run("key Escape");
  ASSERT_EQ(Ended(), 0);
  EXPECT_EQ(kelta_x::CountLines(Output(), "kelta_view: m passes over"), 1) << Output();
}

TEST_F(KeltaViewStereoTest, MovingTheWindowByOneRowKeepsTheRowsOnTheSameScreenRows) {
  StartWithEyes();
  const Rule rows = [](const Eyes& e, int x, int y) { return EyeAt(e, y % 2 == 0, x, y); };
  // On the screen, the left eye on the even rows: at the window's top-left
  // corner the window's rows and the screen's are the same.
  Run("key m");
  ASSERT_TRUE(WaitForPicture([&](const Image& im) { return Follows(im, eyes_, rows); }));
  Run("search --name 'kelta_view: SomenteParenquima.3ds' windowmove 0 1");
  // One row down, the window's first row lies on an odd screen row: it
  // shows the right eye's first row.
  const Rule moved = [](const Eyes& e, int x, int y) { return EyeAt(e, y % 2 == 0, x, y - 1); };
  EXPECT_TRUE(WaitForPicture([&](const Image& im) { return Follows(im, eyes_, moved, 1); }));
}

// --- Drawing only when something changes --------------------------------------------------

TEST_F(KeltaViewTest, TheIdleViewerUsesNoProcessorTime) {
  StartAndWaitForModel({"--size", "640x480", kParenchyma, kVeins});
  const double before = ProcessorSeconds(view_->pid());
  // Five seconds of nothing happening: the time is the measurement itself.
  kelta_x::WaitFor([] { return false; }, 5.0);
  const double used = ProcessorSeconds(view_->pid()) - before;
  EXPECT_LT(used, 0.02 * 5.0) << used << " s of processor time in 5 s";
  std::printf("idle: %.2f s of processor time in 5 s\n", used);
  EXPECT_TRUE(view_->Running());
}

TEST_F(KeltaViewTest, FramesDrawsItsFramesAndEndsWithoutInput) {
  Start({"--size", "320x240", "--frames", "3", "--stereo", "rows", kParenchyma});
  const int status = Ended();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The start-up benchmark times the line that says the first picture is out.
  const std::string out = Output();
  const std::size_t line = out.find("kelta_view: first picture ");
  ASSERT_NE(line, std::string::npos) << out;
  EXPECT_EQ(out.find("kelta_view: first picture ", line + 1), std::string::npos) << "printed more than once";
  EXPECT_NE(out.find(" ms after start\n", line), std::string::npos) << out;
}

// The figures of the rate lines ("kelta_view: %.2f frames per second"),
// each line's form checked; the first-picture line is not one of them.
std::vector<double> RateFigures(const std::string& output) {
  const std::string prefix = "kelta_view: ", suffix = " frames per second";
  std::istringstream lines(output);
  std::vector<double> rates;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(prefix, 0) != 0 || line.rfind("kelta_view: first picture ", 0) == 0) continue;
    EXPECT_GT(line.size(), prefix.size() + suffix.size()) << line;
    if (line.size() <= prefix.size() + suffix.size()) continue;
    EXPECT_EQ(line.substr(line.size() - suffix.size()), suffix) << line;
    const std::string figure = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
    char* end = nullptr;
    rates.push_back(std::strtod(figure.c_str(), &end));
    EXPECT_EQ(*end, '\0') << line;
    EXPECT_EQ(figure.size() - figure.find('.'), 3u) << "two decimals: " << line;
    EXPECT_GT(rates.back(), 1) << line;
  }
  return rates;
}

// --continuous draws frame after frame and prints the rate once a second:
// the k-th line comes no sooner than k seconds after the start. Each line
// counts the frames of a window of a second or more, so its figure is at
// most those frames: a run of --frames N prints figures that add up to at
// most N.
TEST_F(KeltaViewTest, ContinuousPrintsTheFrameRateEverySecond) {
  const auto started = std::chrono::steady_clock::now();
  Start({"--size", "320x240", "--continuous", kParenchyma});
  ASSERT_TRUE(kelta_x::WaitFor([&] { return RateFigures(Output()).size() >= 3 || !view_->Running(); }, 30));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Less the milliseconds the tick count rounds off in each window.
  EXPECT_GE(seconds, 2.99) << "three rate lines within " << seconds << " s";
  Run("mousemove 100 100 key Escape");
  const int status = Ended();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::vector<double> rates = RateFigures(Output());
  ASSERT_GE(rates.size(), 3u);

  // As many frames as some five seconds at the fastest rate seen: a few
  // lines, also when the machine turns much faster or slower meanwhile.
  const int frames = static_cast<int>(5 * *std::max_element(rates.begin(), rates.end())) + 1;
  fs::remove(dir_ + "/out.txt");
  Start({"--size", "320x240", "--continuous", "--frames", std::to_string(frames), kParenchyma});
  const auto ended = view_->Wait(60);
  ASSERT_TRUE(ended) << "kelta_view did not end after " << frames << " frames";
  EXPECT_EQ(*ended, 0);
  const std::vector<double> counted = RateFigures(Output());
  ASSERT_FALSE(counted.empty()) << Output();
  // Each figure printed to two decimals, rounded by up to 0.005.
  EXPECT_LE(std::accumulate(counted.begin(), counted.end(), 0.0), frames + 0.005 * counted.size())
      << "rates of " << counted.size() << " lines against " << frames << " frames drawn";
}

// --- The window's size --------------------------------------------------------------------

// "WxH" of the named window, from xwininfo; empty when it is not found.
std::string WindowSize(const std::string& display, const std::string& name) {
  const std::string info = kelta_x::Run(display, "xwininfo -name '" + name + "'");
  const std::size_t w = info.find("Width: "), h = info.find("Height: ");
  if (w == std::string::npos || h == std::string::npos) return "";
  return std::to_string(std::atoi(info.c_str() + w + 7)) + "x" + std::to_string(std::atoi(info.c_str() + h + 8));
}

const std::string kParenchymaWindow = "kelta_view: SomenteParenquima.3ds";

// A resize draws the model framed in the new size: the same picture as a
// viewer started at that size shows (its bounding sphere then fills four
// fifths of the width, the window being taller than wide).
TEST_F(KeltaViewTest, AResizeRedrawsTheModelFramedInTheNewSize) {
  StartAndWaitForModel({"--size", "640x480", kParenchyma});
  const Extent wide = Measure(last_);
  Run("search --name '" + kParenchymaWindow + "' windowsize 400 600");
  ASSERT_TRUE(WaitForPicture([&](const Image& im) { return Measure(im).maxX < 400 && Measure(im).lit > 2000; }))
      << "no picture within the new size";
  EXPECT_EQ(WindowSize(display(), kParenchymaWindow), "400x600");
  const Image resized = Crop(last_, 0, 0, 400, 600);
  const Extent tall = Measure(resized);
  EXPECT_LT(tall.maxX - tall.minX, wide.maxX - wide.minX) << "framed to the narrower width";
  Run("mousemove 100 100 key Escape");
  EXPECT_EQ(Ended(), 0);

  StartAndWaitForModel({"--size", "400x600", kParenchyma});
  EXPECT_LT(Difference(Crop(last_, 0, 0, 400, 600), resized), 0.0005);
}

// f makes the window cover the screen, with the picture a viewer started at
// the screen's size shows, and, pressed again, gives the window its size
// and its picture back.
TEST_F(KeltaViewTest, FTogglesFullScreen) {
  StartAndWaitForModel({"--size", "640x480", kParenchyma});
  const Image windowed = last_;
  Run("mousemove 100 100 key f");
  ASSERT_TRUE(kelta_x::WaitFor([&] { return WindowSize(display(), kParenchymaWindow) == "1024x768"; }, 20))
      << WindowSize(display(), kParenchymaWindow);
  ASSERT_TRUE(WaitForPicture([&](const Image& im) { return Measure(im).maxY >= 480; })) << "no full-screen picture";
  const Image full = last_;
  Run("mousemove 100 100 key f");
  ASSERT_TRUE(kelta_x::WaitFor([&] { return WindowSize(display(), kParenchymaWindow) == "640x480"; }, 20))
      << WindowSize(display(), kParenchymaWindow);
  EXPECT_TRUE(WaitForPicture([&](const Image& im) { return Difference(im, windowed) == 0; }))
      << "back in its window, the picture is not the first one";
  Run("mousemove 100 100 key Escape");
  EXPECT_EQ(Ended(), 0);

  StartAndWaitForModel({"--size", "1024x768", kParenchyma});
  EXPECT_LT(Difference(last_, full), 0.0005);
}

// --- Ending ----------------------------------------------------------------------------------

// Escape and SIGTERM end kelta_view, which puts the mode back itself; after
// SIGKILL or a crash (SIGSEGV, whose default action it keeps) its mode guard
// does, once the process is gone.
TEST_F(KeltaViewTest, EveryEndPutsBackTheSwitchedScreenMode) {
  struct Case {
    const char* name;
    int signal;  // 0 for the Escape key
  };
  for (const Case& c : {Case{"Escape", 0}, Case{"SIGTERM", SIGTERM}, Case{"SIGQUIT", SIGQUIT},
                        Case{"SIGKILL", SIGKILL}, Case{"SIGSEGV", SIGSEGV}}) {
    SCOPED_TRACE(c.name);
    StartAndWaitForModel({"--mode", "800x600", "--fullscreen", kParenchyma});
    EXPECT_EQ(kelta_x::ScreenSize(display()), "800x600");
    // Full screen: the window covers the switched screen.
    ASSERT_TRUE(kelta_x::WaitFor(
        [&] {
          const std::string info = kelta_x::Run(display(), "xwininfo -name 'kelta_view: SomenteParenquima.3ds'");
          return info.find("Width: 800\n") != std::string::npos && info.find("Height: 600\n") != std::string::npos;
        },
        20));
    if (c.signal == 0)
      Run("key Escape");
    else
      view_->Signal(c.signal);
    const int status = Ended();
    if (c.signal == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    }
    // The guard restores after the process ended, so the mode may come back a moment later.
    EXPECT_TRUE(kelta_x::WaitFor([&] { return kelta_x::ScreenSize(display()) == "1024x768"; }, 20))
        << kelta_x::ScreenSize(display());
  }
}

// A 3DS file cut short is shown as far as it could be read, with the
// reader's line saying it is damaged: a viewer shows what there is. (Only
// a file of which nothing can be drawn ends kelta_view before its window.)
TEST_F(KeltaViewTest, AThreeDSFileCutShortShowsWhatCouldBeReadWithTheDamageLine) {
  StartAndWaitForModel({"--size", "320x240", kParenchyma});
  const int whole = Measure(last_).lit;
  Run("mousemove 160 120 key Escape");
  ASSERT_EQ(Ended(), 0);

  {
    std::ifstream in(kParenchyma, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(dir_ + "/cut.3ds", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  fs::remove(dir_ + "/out.txt");
  Start({"--size", "320x240", "cut.3ds"});
  ASSERT_TRUE(WaitForPicture([](const Image& im) { return Measure(im).lit > 500; })) << "no fragment on the screen";
  EXPECT_NE(Measure(last_).lit, whole);
  EXPECT_NE(Output().find("3DS Loader: File cut.3ds is damaged: "), std::string::npos) << Output();
  Run("mousemove 160 120 key Escape");
  EXPECT_EQ(Ended(), 0);
}

// --- Errors ------------------------------------------------------------------------------------

TEST_F(KeltaViewTest, EveryErrorExitsWithStatusTwoBeforeAnyWindowOrModeChange) {
  { std::ofstream(dir_ + "/empty.3ds"); }
  { std::ofstream(dir_ + "/junk.bin", std::ios::binary) << std::string("\x89PNG\r\n\x1a\n\0\0", 10); }
  { std::ofstream(dir_ + "/short.3ds", std::ios::binary) << std::string("MM\x06\0\0\0", 6); }
  fs::create_directory(dir_ + "/folder");
  { std::ofstream(dir_ + "/bad.scene") << "NAME Liver\nFILE " << kParenchyma << "\nPOX 1 2 3\n"; }
  { std::ofstream(dir_ + "/gone.scene") << "NAME Liver\nFILE gone.3ds\nPOS 0 0 0\nROT 0 0 1 0\nESC 1 1 1\n"; }
  // Files that pass the assimp loader's own format checks but that assimp
  // refuses: an OBJ too short for its reader.
  { std::ofstream(dir_ + "/broken.obj") << "v 1 2\nf 1 2 99\n"; }
  // A name that would print a line of its own, and one with a terminal escape.
  const std::string forged = "x.gltf\nkelta_view: wrote kelta_view-0001.png\ny";
  { std::ofstream(dir_ + "/" + forged) << "junk"; }
  { std::ofstream(dir_ + "/\x1b[2Jclear.obj") << "v 1 2\nf 1 2 99\n"; }
  // Scene files naming a model that cannot be read, and a scene file.
  { std::ofstream(dir_ + "/broken-model.scene") << "NAME a\nFILE broken.obj\nPOS 0 0 0\nROT 0 0 1 0\nESC 1 1 1\n"; }
  { std::ofstream(dir_ + "/scene-in-scene.scene") << "NAME a\nFILE bad.scene\nPOS 0 0 0\nROT 0 0 1 0\nESC 1 1 1\n"; }
  { std::ofstream(dir_ + "/faerie.md2", std::ios::binary) << std::string("IDP2\x08\0\0\0", 8); }
  { std::ofstream(dir_ + "/notes.txt") << "Parenchyma and veins, exported 2024-03-01\n"; }
  // A 3DS main chunk whose one child claims 100 bytes of the 16 left.
  {
    std::ofstream(dir_ + "/overrun.3ds", std::ios::binary)
        << std::string("MM\x16\0\0\0=\x3d\x64\0\0\0", 12) << std::string(10, '\0');
  }
  struct Case {
    std::vector<std::string> args;
    std::string line;   // the whole output, one line
  };
  const std::string usage = "usage: kelta_view [--size WxH] [--fullscreen] [--mode WxH] [--stereo MODE] "
                            "[--loader builtin|lib3ds] [--turn auto|none] [--cull-back-faces] [--allow-outside-textures] "
                            "[--reader-memory MB] [--reader-seconds S] [--continuous] [--frames N] [--xr] "
                            "[--display FILE|desktop:WxHmm [--head X,Y,Z] [--track script:FILE|mouse]] FILE...\n";
  const Case cases[] = {
      {{"missing.3ds"}, "kelta_view: missing.3ds: cannot open: No such file or directory\n"},
      {{"--head", "0,0,1", "missing.3ds"}, "kelta_view: --head needs --display\n" + usage},
      {{"--display", "desktop:600x340", "missing.3ds"},
       "kelta_view: bad value 'desktop:600x340' for --display: expected desktop:WIDTHxHEIGHTmm (e.g. desktop:600x340mm)\n"},
      {{"--display", "desktop:600x340mm", "--head", "0,0,-1", "missing.3ds"},
       "kelta_view: the head at 0,0,-1 is not in front of the screen \"desktop\"\n"},
      {{"--display", "desktop:600x340mm", "--track", "script:nowhere.txt", "missing.3ds"},
       "kelta_view: --track: nowhere.txt:0: cannot be read\n"},
      {{kParenchyma, "folder"}, "kelta_view: folder: a directory, not a regular file\n"},
      {{"empty.3ds"}, "kelta_view: empty.3ds: an empty file\n"},
      {{"junk.bin"}, "kelta_view: junk.bin: not a model or scene file Kelta reads\n"},
      {{kParenchyma, "faerie.md2"}, "kelta_view: faerie.md2: not a model format Kelta reads (MD2)\n"},
      {{"notes.txt"}, "kelta_view: notes.txt: not a model or scene file Kelta reads\n"},
      {{"short.3ds"}, "kelta_view: short.3ds: a 3DS model without triangles: nothing to draw\n"},
      {{"broken.obj"}, "kelta_view: broken.obj: the assimp loader cannot read it: OBJ-file is too small.\n"},
      {{forged},
       "kelta_view: x.gltf\\nkelta_view: wrote kelta_view-0001.png\\ny: not a model or scene file Kelta reads\n"},
      {{"\x1b[2Jclear.obj"}, "kelta_view: \\x1b[2Jclear.obj: the assimp loader cannot read it: OBJ-file is too small.\n"},
      {{"--loader", "lib3ds", "overrun.3ds"},
       "kelta_view: overrun.3ds: lib3ds cannot read it: at byte 6: chunk 0x3D3D of 100 bytes runs past its parent "
       "0x4D4D (16 bytes left)\n"},
      {{}, "kelta_view: no FILE given\n" + usage},
      {{"--size", "10", kParenchyma}, "kelta_view: bad value '10' for --size: expected WxH, each from 2 to 16384\n" + usage},
      {{"--frobnicate", kParenchyma}, "kelta_view: unknown option '--frobnicate'\n" + usage},
      {{"--mode", "123x45", kParenchyma}, "kelta_view: --mode 123x45: the screen has no such mode\n"},
      {{"bad.scene"}, "kelta_view: bad.scene: read as a scene file: line 3: Position Expected !\n"},
      {{"gone.scene"}, "kelta_view: gone.scene: line 1: cannot read the model 'gone.3ds'\n"},
      // Read before the screen mode changes, as the files themselves are.
      {{"--mode", "800x600", "broken-model.scene"},
       "kelta_view: broken-model.scene: line 1: broken.obj: the assimp loader cannot read it: OBJ-file is too small.\n"},
      {{"scene-in-scene.scene"},
       "kelta_view: scene-in-scene.scene: line 1: bad.scene: not a 3DS model or a model format read here\n"},
      {{"--stereo", "sideways", kParenchyma},
       "kelta_view: bad value 'sideways' for --stereo: expected one of " + std::string(kModeNames) + "\n" + usage},
      // Xvnc offers no stereo visual.
      {{"--stereo", "quad-buffer", kParenchyma}, "kelta_view: --stereo quad-buffer: the display has no stereo visual\n"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& a : c.args) name += a + " ";
    SCOPED_TRACE(name);
    fs::remove(dir_ + "/out.txt");
    Start(c.args);
    const int status = Ended();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_EQ(Output(), c.line);
    EXPECT_EQ(kelta_x::Run(display(), "xwininfo -root -tree").find("kelta_view"), std::string::npos);
    EXPECT_EQ(kelta_x::ScreenSize(display()), "1024x768");
  }
}

// Every hostile model file: refused with its one line and status 2 before any
// window opens.
TEST_F(KeltaViewTest, HostileModelFilesAreRefusedBeforeAnyWindow) {
  for (const kelta_test::HostileModel& m : kelta_test::HostileModels()) {
    SCOPED_TRACE(m.name);
    {
      std::ofstream out(dir_ + "/" + m.name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(m.bytes.data()), static_cast<std::streamsize>(m.bytes.size()));
    }
    fs::remove(dir_ + "/out.txt");
    Start({m.name});
    const int status = Ended();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_EQ(Output(), "kelta_view: " + m.name + ": the assimp loader cannot read it: " + m.reason + "\n");
    EXPECT_EQ(kelta_x::Run(display(), "xwininfo -root -tree").find("kelta_view"), std::string::npos);
  }
}

// kelta_view reads the assimp formats in its reader process: a reader that
// crashes, hangs or runs out of memory ends the viewer with the reader's
// line and status 2 before any window or mode change.
TEST_F(KeltaViewTest, AReaderThatFailsEndsItWithOneLineBeforeAnyWindow) {
  {
    std::ofstream obj(dir_ + "/grid.obj");
    const int n = 300;  // 180000 triangles: a reader stays busy a while, and needs over 64 MB
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) obj << "v " << i << ' ' << j << " 0\n";
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const int a = j * (n + 1) + i + 1, c = a + n + 1;
        obj << "f " << a << ' ' << a + 1 << ' ' << c + 1 << ' ' << c << '\n';
      }
  }
  { std::ofstream(dir_ + "/grid.scene") << "NAME grid\nFILE grid.obj\nPOS 0 0 0\nROT 0 0 1 0\nESC 1 1 1\n"; }
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int signal;  // sent to the reader once it runs; 0 for none
    std::string line;
  };
  const Case cases[] = {
      {"a crash", {"grid.obj"}, SIGSEGV, "kelta_view: grid.obj: the reader failed (signal 11)\n"},
      {"stopped", {"--reader-seconds", "1", "grid.obj"}, SIGSTOP,
       "kelta_view: grid.obj: the reader failed (no answer in 1 s)\n"},
      {"over its memory limit", {"--reader-memory", "64", "grid.obj"}, 0,
       "kelta_view: grid.obj: the reader failed (over its memory limit of 64 MB)\n"},
      {"a scene file's model, a crash", {"grid.scene"}, SIGSEGV,
       "kelta_view: grid.scene: line 1: grid.obj: the reader failed (signal 11)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
#if defined(__SANITIZE_ADDRESS__)
    if (c.signal == 0) continue;  // no address-space limit under AddressSanitizer
#endif
    fs::remove(dir_ + "/out.txt");
    std::vector<std::string> args = {"--mode", "800x600"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Start(args);
    if (c.signal) {
      const std::string children =
          "/proc/" + std::to_string(view_->pid()) + "/task/" + std::to_string(view_->pid()) + "/children";
      pid_t reader = 0;
      ASSERT_TRUE(kelta_x::WaitFor(
          [&] {
            std::ifstream in(children);
            for (pid_t pid = 0; in >> pid;) {
              std::error_code error;
              if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).filename() == "kelta_model_reader")
                reader = pid;
            }
            return reader > 0;
          },
          20))
          << "no reader seen";
      ::kill(reader, c.signal);
    }
    const int status = Ended();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_EQ(Output(), c.line);
    EXPECT_EQ(kelta_x::Run(display(), "xwininfo -root -tree").find("kelta_view"), std::string::npos);
    EXPECT_EQ(kelta_x::ScreenSize(display()), "1024x768");
  }
}


// --- Physical screens ------------------------------------------------------------------

// A CAVE's front and left walls, 300 x 300 pixels each, the model where
// both show part of it.
constexpr const char* kCaveCorner = R"({
  "screens": [
    {"name": "front", "lowerLeft": [-1.2, 0, -1.2], "lowerRight": [1.2, 0, -1.2],
     "upperLeft": [-1.2, 2.4, -1.2], "pixels": [300, 300]},
    {"name": "left", "lowerLeft": [-1.2, 0, 1.2], "lowerRight": [-1.2, 0, -1.2],
     "upperLeft": [-1.2, 2.4, 1.2], "pixels": [300, 300]}
  ],
  "head": [0, 1.7, 0],
  "model": {"centre": [-0.7, 1.5, -0.7], "size": 0.5}
})";

void WriteText(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

// One window per screen, titled by the screen, side by side; the model
// runs from the front wall's left edge on to the left wall's right edge,
// and the scripted head moving away to the right carries the picture with it.
TEST_F(KeltaViewTest, ADisplayFileOpensAWindowPerScreenAndTheScriptMovesTheHead) {
  WriteText(dir_ + "/cave.json", kCaveCorner);
  WriteText(dir_ + "/walk.txt", "0 0 1.7 0\n1.5 0 1.7 0\n2.5 0.6 1.7 0\n");
  StartAndWaitForModel({"--display", dir_ + "/cave.json", "--track", "script:" + dir_ + "/walk.txt", kParenchyma});
  const Image first = last_;
  for (const char* title : {"kelta_view: front: SomenteParenquima.3ds", "kelta_view: left: SomenteParenquima.3ds"}) {
    const std::string info = kelta_x::Run(display(), std::string("xwininfo -name '") + title + "'");
    EXPECT_NE(info.find("Width: 300\n"), std::string::npos) << info;
  }
  const Extent front = Measure(Crop(first, 0, 0, 300, 300));
  const Extent left = Measure(Crop(first, 300, 0, 300, 300));
  EXPECT_GT(front.lit, 200);
  EXPECT_GT(left.lit, 200);
  EXPECT_LE(front.minX, 1) << "the model reaches the front wall's left edge";
  EXPECT_GE(left.maxX, 298) << "and the left wall's right edge";
  // The head walks 0.6 m to the right after 1.5 s and holds there: the
  // model stands in front of the front wall, so its picture there moves
  // against the head, to the left, most of it off the front wall's picture.
  ASSERT_TRUE(WaitForPicture([&](const Image& im) { return Measure(Crop(im, 0, 0, 300, 300)).lit < front.lit / 2; }))
      << "the picture did not follow the head";
}

// The same corner as viewports of one 600 x 300 window, the left wall in
// the left half and the front wall in the right: one window, and the model
// runs on from one viewport into the other at the same height, in rows
// stereo (each viewport interlaced on the screen's own rows).
TEST_F(KeltaViewTest, AViewportDisplayDrawsEveryScreenInOneWindowAndTheEdgeRunsOn) {
  WriteText(dir_ + "/corner.json", R"({
    "layout": "viewports", "window": [600, 300],
    "screens": [
      {"name": "left", "lowerLeft": [-1.2, 0, 1.2], "lowerRight": [-1.2, 0, -1.2],
       "upperLeft": [-1.2, 2.4, 1.2], "viewport": [0, 0, 300, 300]},
      {"name": "front", "lowerLeft": [-1.2, 0, -1.2], "lowerRight": [1.2, 0, -1.2],
       "upperLeft": [-1.2, 2.4, -1.2], "viewport": [300, 0, 300, 300]}
    ],
    "head": [0, 1.7, 0],
    "model": {"centre": [-0.7, 1.5, -0.7], "size": 0.5}
  })");
  StartAndWaitForModel({"--display", dir_ + "/corner.json", "--stereo", "rows", kParenchyma});
  const std::string info = kelta_x::Run(display(), "xwininfo -name 'kelta_view: SomenteParenquima.3ds'");
  EXPECT_NE(info.find("Width: 600\n"), std::string::npos) << info;
  // The lit rows either side of the seam overlap.
  int top[2] = {-1, -1}, bottom[2] = {-1, -1};
  for (int side = 0; side < 2; ++side)
    for (int y = 0; y < 300; ++y)
      if (Lit(last_.at(side ? 300 : 299, y))) {
        if (top[side] < 0) top[side] = y;
        bottom[side] = y;
      }
  ASSERT_GE(top[0], 0) << "the model reaches the seam on the left wall";
  ASSERT_GE(top[1], 0) << "and on the front wall";
  EXPECT_NEAR(top[0], top[1], 3);
  EXPECT_NEAR(bottom[0], bottom[1], 3);
  EXPECT_GT(bottom[0] - top[0], 20);
}

// Bad display files end kelta_view before any window opens: one line on
// standard error naming the file, the line and the field, status 2.
TEST_F(KeltaViewTest, ABadDisplayFileEndsItBeforeAnyWindowWithOneLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"{\"screens\": [\n {\"lowerLeft\": [0, 0, 0], \"lowerRight\": [1, 0, 0]}]}", ":2: screens[0].upperLeft: missing"},
      {"{\"screens\": [{\"lowerLeft\": [0, 0, 0], \"lowerRight\": [1, 0, 0],\n \"upperLeft\": [2, 0, 0]}]}",
       ":1: screens[0]: lowerLeft, lowerRight and upperLeft lie on one line"},
      {"{\n\n\"ipd\": -1}", ":3: ipd: must not be negative"},
      {"{\"screens\": [], \"screen\": 1}", ":1: screen: unknown key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    WriteText(dir_ + "/bad.json", c.text);
    fs::remove(dir_ + "/out.txt");
    Start({"--display", dir_ + "/bad.json", kParenchyma});
    const int status = Ended();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    const std::string out = Output();
    EXPECT_EQ(out.rfind("kelta_view: " + dir_ + "/bad.json" + c.error, 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(kelta_x::Run(display(), "xwininfo -root -children").find("kelta_view"), std::string::npos);
  }
}

// t adds the head and each screen's parallax figures to the statistics
// (three lines): five lines on a desktop, the last the longest (the
// figures run past 700 pixels). The default desktop view is within the
// limits and prints no warning; a head 0.1 m from the screen makes the
// model's crossed parallax far too large, and kelta_view says so as it
// starts.
TEST_F(KeltaViewTest, TShowsTheParallaxFiguresAndAStartUpViewBeyondTheLimitsWarns) {
  StartAndWaitForModel({"--display", "desktop:600x340mm", "--size", "900x510", kParenchyma});
  EXPECT_EQ(Output().find("warning"), std::string::npos) << Output();
  ASSERT_EQ(kelta_x::OverlayLinesAt(last_, 900), 0);
  Run("mousemove 450 255 key t");
  ASSERT_TRUE(WaitForPicture([&](const Image& im) { return kelta_x::OverlayLinesAt(im, 900) == 5; }))
      << kelta_x::OverlayLinesAt(last_, 900) << " overlay lines";
  EXPECT_EQ(kelta_x::OverlayLinesAt(Crop(last_, 0, 64, 900, 40), 900, 700), 1) << "the figures' line is the fifth and longest";
  EXPECT_EQ(kelta_x::OverlayLinesAt(last_, 900, 700), 0) << "no other line runs that far";
  Run("key Escape");
  Ended();

  fs::remove(dir_ + "/out.txt");
  StartAndWaitForModel({"--display", "desktop:600x340mm", "--size", "900x510", "--head", "0,0,0.1", kParenchyma});
  EXPECT_NE(Output().find("kelta_view: warning: the parallax on desktop is beyond the comfortable limits"),
            std::string::npos)
      << Output();
}

// --track mouse: the pointer across the window moves the head across the
// screen, 0.6 m from edge to edge. A desk monitor of 0.4 x 0.3 m in an
// 800 x 600 window (2000 pixels a metre), the head 0.6 m in front and the
// model 0.3 m behind the screen: the pointer from a quarter to three
// quarters of the width moves the head 0.3 m to the right, and the model's
// picture with it by 0.3 x 0.3 / 0.9 m, 200 pixels; its height stays.
TEST_F(KeltaViewTest, TrackMouseMovesTheHeadAndThePictureByTheGeometrysAmount) {
  WriteText(dir_ + "/desk.json", R"({
    "screens": [{"name": "desk", "lowerLeft": [-0.2, -0.15, 0], "lowerRight": [0.2, -0.15, 0],
                 "upperLeft": [-0.2, 0.15, 0], "pixels": [800, 600]}],
    "head": [0, 0, 0.6],
    "model": {"centre": [0, 0, -0.3], "size": 0.1}
  })");
  StartAndWaitForModel({"--display", dir_ + "/desk.json", "--track", "mouse", kParenchyma});
  Run("mousemove 200 300");
  ASSERT_TRUE(WaitForPicture([&](const Image& im) { return Measure(im).cx < 400; }));
  const Extent left = Measure(last_);
  Run("mousemove 600 300");
  ASSERT_TRUE(WaitForPicture([&](const Image& im) { return Measure(im).cx > 400; }));
  const Extent right = Measure(last_);
  // The model's points lie from 0.25 to 0.35 m behind the screen, which
  // move by 176 to 221 pixels; its outline, which the lit pixels' centroid
  // follows, lies about the middle depth.
  EXPECT_NEAR(right.cx - left.cx, 200, 5) << left.cx << " to " << right.cx;
  EXPECT_NEAR(right.cy, left.cy, 2);
}

// --- Textures, whichever loader read them ----------------------------------------------

// The texture of the textured fixtures: four quadrants of four colours that
// neither light nor filtering turns into one another.
enum Hue { kRed, kGreen, kBlue, kYellow, kHues };

kelta_test::Picture Quadrants() {
  const unsigned char colours[kHues][3] = {{220, 30, 30}, {30, 200, 30}, {40, 60, 230}, {230, 220, 30}};
  kelta_test::Picture p;
  p.width = p.height = 64;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const unsigned char* c = colours[(y < 32 ? 0 : 2) + (x < 32 ? 0 : 1)];
      p.pixels.insert(p.pixels.end(), c, c + 3);
    }
  return p;
}

// The hue of a pixel, or kHues for a dark, grey or white one.
int HueOf(const std::array<std::uint8_t, 3>& p) {
  const int r = p[0], g = p[1], b = p[2], most = std::max({r, g, b});
  if (most < 40) return kHues;
  const auto low = [most](int c) { return 2 * c < most; };
  const auto high = [most](int c) { return 10 * c > 7 * most; };
  if (high(r) && high(g) && low(b)) return kYellow;
  if (r == most && low(g) && low(b)) return kRed;
  if (g == most && low(r) && low(b)) return kGreen;
  if (b == most && low(r) && low(g)) return kBlue;
  return kHues;
}

// Of a picture's lit pixels: the share in each of the texture's hues, and
// the share in any of them.
struct Hues {
  double share[kHues] = {};
  double coloured = 0;
};

Hues HuesOf(const Image& im) {
  long counts[kHues + 1] = {};
  long lit = 0;
  for (const auto& p : im.pixels) {
    if (!Lit(p)) continue;
    ++lit;
    ++counts[HueOf(p)];
  }
  Hues h;
  const long coloured = lit - counts[kHues];
  if (lit) h.coloured = static_cast<double>(coloured) / lit;
  for (int k = 0; k < kHues && coloured; ++k) h.share[k] = static_cast<double>(counts[k]) / coloured;
  return h;
}

// One textured model: its files, written into the test's folder, the one
// to open and the loader option both programs get.
struct TexturedCase {
  const char* name;
  std::vector<std::pair<std::string, kelta_test::Bytes>> files;
  std::string model;
  std::vector<std::string> loader;
};

// Test names and failure messages show the case by its name.
void PrintTo(const TexturedCase& c, std::ostream* out) { *out << c.name; }

kelta_test::Bytes TextBytes(const std::string& s) { return kelta_test::Bytes(s.begin(), s.end()); }

kelta_test::Bytes TexturedSquare3DS(const std::string& map) {
  kelta_test::Test3DSModel m;
  kelta_test::Test3DSMaterial paint;
  paint.name = "Paint";
  paint.color24 = {255, 255, 255};
  paint.map = map;
  m.materials.push_back(paint);
  m.objects.push_back(kelta_test::SceneQuad("Square", -40, -40, 40, 40, "Paint"));
  return kelta_test::Write3DS(m);
}

std::vector<TexturedCase> TexturedCases() {
  const kelta_test::Picture picture = Quadrants();
  const kelta_test::Bytes png = kelta_test::PngBytes(picture);
  const kelta_test::Bytes tga = kelta_test::TgaBytes(picture);
  const kelta_test::Bytes jpg = kelta_test::JpegBytes(picture);
  return {
      {"BuiltIn3DS", {{"square.3ds", TexturedSquare3DS("PAINT.TGA")}, {"paint.tga", tga}}, "square.3ds", {}},
      {"Lib3ds", {{"square.3ds", TexturedSquare3DS("paint.jpg")}, {"paint.jpg", jpg}}, "square.3ds",
       {"--loader", "lib3ds"}},
      {"ObjWithJpegMap",
       {{"square.obj", TextBytes(kelta_test::ObjSquare("square.mtl"))},
        {"square.mtl", TextBytes(kelta_test::MtlPaint("1 1 1", "paint.jpg"))},
        {"paint.jpg", jpg}},
       "square.obj",
       {}},
      {"GltfWithEmbeddedPng", {{"square.gltf", TextBytes(kelta_test::GltfSquare(png))}}, "square.gltf", {}},
      {"GlbWithPngInItsBinaryChunk", {{"square.glb", kelta_test::GlbSquare(png)}}, "square.glb", {}},
      {"GltfWithPngFile",
       {{"square.gltf", TextBytes(kelta_test::GltfSquareWithImageFile("paint.png"))}, {"paint.png", png}},
       "square.gltf",
       {}},
      {"ColladaWithTgaFile",
       {{"square.dae", TextBytes(kelta_test::ColladaTexturedSquare("paint.tga"))}, {"paint.tga", tga}},
       "square.dae",
       {}},
  };
}

class KeltaViewTextureTest : public KeltaViewTest, public ::testing::WithParamInterface<TexturedCase> {};

// kelta_view's first picture of a textured model shows its texture as
// kelta_snapshot's picture of the same file shows it: the same colours in
// the same shares (the two programs frame and light the model differently,
// so the pixels themselves differ).
TEST_P(KeltaViewTextureTest, FirstPictureShowsTheTextureAsKeltaSnapshotDoes) {
  const TexturedCase& c = GetParam();
  for (const auto& [name, bytes] : c.files) {
    std::ofstream f(dir_ + "/" + name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<std::string> snapArgs = {KELTA_SNAPSHOT, c.model, "--view", "mono", "--size", "320x240",
                                       "-o", "snapshot.png"};
  snapArgs.insert(snapArgs.end(), c.loader.begin(), c.loader.end());
  Child snapshot(snapArgs, dir_, display(), dir_ + "/snapshot.txt", {}, {ViewerAsanOptions()});
  const auto status = snapshot.Wait(60);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << kelta_x::ReadText(dir_ + "/snapshot.txt");
  const Image snap = ReadPng(dir_ + "/snapshot.png");
  ASSERT_EQ(snap.width, 320);

  std::vector<std::string> viewArgs = {"--size", "320x240"};
  viewArgs.insert(viewArgs.end(), c.loader.begin(), c.loader.end());
  viewArgs.push_back(c.model);
  StartAndWaitForModel(viewArgs);
  const Image view = Crop(last_, 0, 0, 320, 240);

  const Hues s = HuesOf(snap), v = HuesOf(view);
  EXPECT_GT(s.coloured, 0.8) << "kelta_snapshot does not show the texture";
  EXPECT_GT(v.coloured, 0.8) << "kelta_view does not show the texture";
  const char* names[kHues] = {"red", "green", "blue", "yellow"};
  for (int k = 0; k < kHues; ++k) {
    SCOPED_TRACE(names[k]);
    EXPECT_GT(s.share[k], 0.15);
    EXPECT_NEAR(v.share[k], s.share[k], 0.05);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryLoader, KeltaViewTextureTest, ::testing::ValuesIn(TexturedCases()),
                         [](const ::testing::TestParamInfo<TexturedCase>& info) { return info.param.name; });

}  // namespace
