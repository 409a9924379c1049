// kelta_snapshot's pictures, made by the built tool from models the tests
// write and read back with the toolkit's JPEG reader: the framing, colours,
// the eyes' disparity, the interlaced rows, the views and the turns.
#include "Lib3dsFixtures.h"
#include "SnapshotTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using kelta_test::TempDir;
using snapshot_test::Picture;
using snapshot_test::ReadPicture;
using snapshot_test::RunSnapshot;
using snapshot_test::Silhouette;
using snapshot_test::SilhouetteOf;
using snapshot_test::SquareModel;

constexpr double kPi = 3.14159265358979323846;

// Runs the tool and reads its picture; fails the test when it did not run.
Picture Snap(const TempDir& dir, const std::string& input, std::vector<std::string> options) {
  const std::string out = dir.File("out.jpg");
  std::vector<std::string> args = {input, "-o", out};
  args.insert(args.end(), options.begin(), options.end());
  const snapshot_test::Result r = RunSnapshot(args, dir.path());
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(r.err, "");
  Picture p = ReadPicture(out);
  std::remove(out.c_str());
  return p;
}

// --- Framing ----------------------------------------------------------------------------------

// Framed, any model stands where the viewer's liver stands, (0, 100, 0),
// and its bounding sphere spans half the picture's height. A square facing
// the camera, of side a, has a bounding sphere of radius a / sqrt(2): its
// picture is 480 / 2 / sqrt(2) = 169.7 pixels high, whatever its size and
// place in the file. The camera at 550 sees 550 tan 30 = 317.5 units above
// the centre in 240 rows, so the liver's place is 75.6 rows above it.
struct FramingCase {
  const char* name;
  std::string loader;
  std::function<std::string(const TempDir&)> write;
};

TEST(SnapshotFraming, AnySquareStandsWhereTheLiverStandsAtHalfThePictureHeight) {
  const std::vector<FramingCase> cases = {
      {"a unit square at the origin", "builtin",
       [](const TempDir& d) { return d.Write("unit.3ds", SquareModel(-0.5f, -0.5f, 0.5f, 0.5f)); }},
      {"a large square far away", "builtin",
       [](const TempDir& d) { return d.Write("far.3ds", SquareModel(1000, -300, 1500, 200, 40)); }},
      {"lib3ds: a square moved by its keyframe node", "lib3ds",
       [](const TempDir& d) {
         Lib3dsFile* f = lib3ds_file_new();
         lib3ds_test::FilePtr owner(f);
         lib3ds_file_insert_material(f, lib3ds_test::NewMaterial("Grey", 0.9f, 0.9f, 0.9f));
         lib3ds_file_insert_mesh(f, lib3ds_test::NewMesh(lib3ds_test::SceneSquare("Sq", 0, 0, 30, 30, "Grey")));
         lib3ds_file_insert_node(f, lib3ds_test::NewObjectNode("Sq", 0, LIB3DS_NO_PARENT, 400, -20, 250));
         return lib3ds_test::Save(f, d.File("node.3ds"));
       }},
  };
  for (const FramingCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string model = c.write(dir);
    ASSERT_FALSE(model.empty());
    const Picture p = Snap(dir, model, {"--view", "mono", "--loader", c.loader});
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 480);
    const Silhouette s = SilhouetteOf(p);
    const double expectedSide = 480 / 2 / std::sqrt(2.0);
    const double liverRow = 240 - 100 / (550 * std::tan(kPi / 6)) * 240;
    EXPECT_NEAR(s.bottom - s.top + 1, expectedSide, 2.5);
    EXPECT_NEAR(s.right - s.left + 1, expectedSide, 2.5);
    EXPECT_NEAR(s.cy, liverRow, 1.5);
    EXPECT_NEAR(s.cx, 320, 1.5);
  }
}

// Without framing the input's own placement stands: a square at the origin
// of side 100 stays at the picture's centre, at its own size.
TEST(SnapshotFraming, NoFrameKeepsTheInputsOwnPlacement) {
  TempDir dir;
  const std::string model = dir.Write("square.3ds", SquareModel(-50, -50, 50, 50));
  const Silhouette s = SilhouetteOf(Snap(dir, model, {"--view", "mono", "--no-frame"}));
  const double side = 100 / (550 * std::tan(kPi / 6)) * 240;
  EXPECT_NEAR(s.bottom - s.top + 1, side, 2.5);
  EXPECT_NEAR(s.cy, 240, 1.5);
  EXPECT_NEAR(s.cx, 320, 1.5);
}

// A scene file is read through the toolkit's start-up, its models through
// lib3ds; framed, its objects move as one: two squares placed apart by POS
// are centred together.
TEST(SnapshotFraming, SceneFileObjectsAreFramedTogether) {
  TempDir dir;
  dir.Write("a.3ds", SquareModel(0, 0, 40, 40));
  dir.Write("b.3ds", SquareModel(0, 0, 40, 40));
  const std::string scene = dir.Write("two.scene",
                                      "NAME A\nFILE a.3ds\nPOS -200 0 0\nROT 0 0 1 0\nESC 1 1 1\n"
                                      "NAME B\nFILE b.3ds\nPOS 300 0 0\nROT 0 0 1 0\nESC 1 1 1\n");
  const Picture p = Snap(dir, scene, {"--view", "mono"});
  const Silhouette s = SilhouetteOf(p);
  // Two squares 500 apart: their outer edges equally far from the centre
  // column.
  EXPECT_NEAR((s.left + s.right + 1) / 2.0, 320, 1.5);
  EXPECT_GT(s.right - s.left, 200);
  // The gap between the squares is dark.
  EXPECT_FALSE(p.Lit(320, static_cast<int>(s.cy)));
}

// A scene file read from another folder finds the models beside it.
TEST(SnapshotFraming, SceneFileModelsAreFoundBesideTheScene) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("scenes"));
  dir.Write("scenes/a.3ds", SquareModel(0, 0, 40, 40));
  dir.Write("scenes/one.scene", "NAME A\nFILE a.3ds\nPOS 0 0 0\nROT 0 0 1 0\nESC 1 1 1\n");
  EXPECT_GT(SilhouetteOf(Snap(dir, "scenes/one.scene", {"--view", "mono"})).count, 10000);
}

// The input is known by its content: a model named like a scene file is a
// model, a scene file named like a model a scene.
TEST(SnapshotFraming, InputKindComesFromTheContentNotTheName) {
  TempDir dir;
  dir.Write("square.3ds", SquareModel(-1, -1, 1, 1));
  const std::string model = dir.Write("model.scene", SquareModel(-1, -1, 1, 1));
  const std::string scene = dir.Write("scene.3ds", "NAME S\nFILE square.3ds\nPOS 0 0 0\nROT 0 0 1 0\nESC 1 1 1\n");
  for (const std::string& input : {model, scene}) {
    SCOPED_TRACE(input);
    EXPECT_GT(SilhouetteOf(Snap(dir, input, {"--view", "mono"})).count, 10000);
  }
}

// --- Colour ---------------------------------------------------------------------------------

// A material with a colour and no map shows that colour at the centre of
// the picture, lit by the viewer's light: a face turned to the camera gets
// the default light's full diffuse share (0.8) plus a little of the brownish
// ambient light.
TEST(SnapshotColour, ColourOnlyMaterialShowsItsColourAtTheCentre) {
  struct Case {
    unsigned char r, g, b;
  };
  const Case cases[] = {{220, 30, 30}, {40, 200, 60}, {30, 60, 230}, {180, 180, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
    TempDir dir;
    // Tall, so that it covers the centre below the liver's place.
    const std::string model = dir.Write("colour.3ds", SquareModel(-0.2f, -1, 0.2f, 1, 0, c.r, c.g, c.b));
    const Picture p = Snap(dir, model, {"--view", "mono"});
    ASSERT_EQ(p.width, 640);
    const unsigned char* centre = p.At(320, 240);
    const unsigned char material[3] = {c.r, c.g, c.b};
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(centre[i], 0.75 * material[i] - 4) << "channel " << i;
      EXPECT_LE(centre[i], 0.95 * material[i] + 4) << "channel " << i;
    }
  }
}

// --- The eyes ---------------------------------------------------------------------------------

// The right eye sits 1 unit right of the camera, the left 1 unit left, and
// both frusta are shifted so that they meet at the focal length f. A point
// at distance Z then lies W (s / 2) (1 / f - 1 / Z) / (ratio tan 30) pixels
// further right for the right eye than for the left: farther than the focal
// plane to the right, nearer to the left, none on it.
double ExpectedDisparity(double f, double Z) {
  const double width = 640, ratio = 640.0 / 480.0, separation = 2;
  return width * (separation / 2) * (1 / f - 1 / Z) / (ratio * std::tan(kPi / 6));
}

TEST(SnapshotEyes, DisparityFollowsTheCamera) {
  struct Case {
    const char* name;
    bool framed;
    float z;        // of the square in the scene; the camera is at 550
    double focal;
  };
  const Case cases[] = {
      {"framed liver place, far beyond the focal plane", true, 0, 40},
      {"near square beyond the focal plane", false, 500, 40},
      {"near square on the focal plane", false, 500, 50},
      {"near square nearer than the focal plane", false, 500, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string model = dir.Write("near.3ds", SquareModel(-10, -10, 10, 10, c.z));
    std::vector<std::string> options = {"--focal", std::to_string(c.focal)};
    if (!c.framed) options.push_back("--no-frame");
    std::vector<std::string> left = options, right = options;
    left.insert(left.end(), {"--view", "left"});
    right.insert(right.end(), {"--view", "right"});
    const Silhouette l = SilhouetteOf(Snap(dir, model, left));
    const Silhouette r = SilhouetteOf(Snap(dir, model, right));
    ASSERT_GT(l.count, 1000);
    ASSERT_GT(r.count, 1000);
    EXPECT_NEAR(r.cx - l.cx, ExpectedDisparity(c.focal, 550 - c.z), 0.5);
    // Each eye has every second row, so its edges may fall a row apart.
    EXPECT_NEAR(r.cy, l.cy, 1.01);
  }
}

// The interlaced picture is the viewer's frame: on alternate rows the
// square's left edge is where one eye sees it and then where the other one
// does.
TEST(SnapshotEyes, InterlacedHoldsTheEyesOnAlternateRows) {
  TempDir dir;
  const std::string model = dir.Write("near.3ds", SquareModel(-10, -10, 10, 10, 500));
  const std::vector<std::string> common = {"--no-frame", "--focal", "100", "--quality", "100"};
  auto snap = [&](const char* view) {
    std::vector<std::string> o = common;
    o.insert(o.end(), {"--view", view});
    return Snap(dir, model, o);
  };
  const Picture interlaced = snap("interlaced");
  const Silhouette left = SilhouetteOf(snap("left"));
  const Silhouette right = SilhouetteOf(snap("right"));
  ASSERT_GT(left.left - right.left, 6);  // nearer than the focal plane: crossed

  auto leftEdge = [&](int y) {
    for (int x = 0; x < interlaced.width; ++x)
      if (interlaced.Lit(x, y)) return x;
    return -1;
  };
  int previousEye = -1;
  int rows = 0;
  for (int y = left.top + 2; y < left.bottom - 2; ++y, ++rows) {
    const int edge = leftEdge(y);
    const bool isLeft = std::abs(edge - left.left) <= 1;
    const bool isRight = std::abs(edge - right.left) <= 1;
    ASSERT_TRUE(isLeft != isRight) << "row " << y << " edge " << edge;
    const int eye = isLeft ? 0 : 1;
    EXPECT_NE(eye, previousEye) << "row " << y << " belongs to the same eye as the row above";
    previousEye = eye;
  }
  EXPECT_GT(rows, 100);
}

// A pair is the left eye's picture beside the right eye's, each the size
// of the frame.
TEST(SnapshotEyes, PairIsLeftBesideRight) {
  TempDir dir;
  const std::string model = dir.Write("square.3ds", SquareModel(-1, -1, 1, 1));
  const Picture pair = Snap(dir, model, {"--view", "pair", "--quality", "100"});
  const Picture left = Snap(dir, model, {"--view", "left", "--quality", "100"});
  const Picture right = Snap(dir, model, {"--view", "right", "--quality", "100"});
  ASSERT_EQ(pair.width, 1280);
  ASSERT_EQ(pair.height, 480);
  auto meanDifference = [&](const Picture& eye, int offset) {
    double sum = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) sum += std::abs(pair.Luminance(x + offset, y) - eye.Luminance(x, y));
    return sum / (640 * 480);
  };
  EXPECT_LT(meanDifference(left, 0), 1.0);
  EXPECT_LT(meanDifference(right, 640), 1.0);
  // The halves differ: the eyes see the square 19 pixels apart.
  EXPECT_GT(meanDifference(right, 0), 5 * meanDifference(left, 0) + 1);
}

// --- Turning ----------------------------------------------------------------------------------

// An L-shaped slab turned by half a turn shows its silhouette mirrored: the
// yaw about the model's own vertical axis mirrors it left to right about
// the centre column (framed: it turns about its centre, which stands on
// that column), the pitch about the horizontal axis top to bottom (placed
// as it is, centred on the origin, which lies on the centre row).
TEST(SnapshotTurns, HalfTurnsMirrorTheSilhouette) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool mirrorColumns;  // else rows
  };
  const Case cases[] = {
      {"yaw", {"--yaw", "180"}, true},
      {"pitch", {"--pitch", "180", "--no-frame"}, false},
  };
  TempDir dir;
  kelta_test::Test3DSModel m;
  m.materials.push_back(snapshot_test::Paint("Paint", 230, 230, 230));
  m.objects.push_back(snapshot_test::SceneBox("Long", -75, -75, -10, 75, -25, 10, "Paint"));
  m.objects.push_back(snapshot_test::SceneBox("Up", -75, -25, -10, -25, 75, 10, "Paint"));
  const std::string model = dir.Write("ell.3ds", kelta_test::Write3DS(m));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> plain = {"--view", "mono"};
    if (!c.mirrorColumns) plain.push_back("--no-frame");
    std::vector<std::string> turnedOptions = c.options;
    turnedOptions.insert(turnedOptions.end(), {"--view", "mono"});
    const Picture front = Snap(dir, model, plain);
    const Picture turned = Snap(dir, model, turnedOptions);

    auto mismatches = [&](bool mirrored) {
      long differ = 0;
      for (int y = 0; y < front.height; ++y)
        for (int x = 0; x < front.width; ++x) {
          const int tx = mirrored && c.mirrorColumns ? front.width - 1 - x : x;
          const int ty = mirrored && !c.mirrorColumns ? front.height - 1 - y : y;
          differ += front.Lit(x, y) != turned.Lit(tx, ty);
        }
      return differ;
    };
    const long area = SilhouetteOf(front).count;
    ASSERT_GT(area, 5000);
    EXPECT_LT(mismatches(true), area / 50);
    // The shape is not symmetric itself: unmirrored, the pictures differ.
    EXPECT_GT(mismatches(false), area / 4);
  }
}

// --turn auto: a bar of edges 10, 2 and 1 is seen from its broad side,
// 5 times as wide as high, however its file lays it; without it, a bar
// lying along the camera's axis is seen end-on (its end face, and the side
// the camera looks at from below the liver's place). --yaw and --pitch turn the
// bar from the view the automatic turn chose: a pitch about the picture's
// horizontal axis keeps the bar across.
TEST(SnapshotTurns, AutoTurnShowsTheBroadSide) {
  struct Case {
    const char* name;
    float x, y, z;  // the bar's edges in the file
    std::vector<std::string> options;
    double lowRatio, highRatio;  // of the silhouette's width to its height
  };
  const std::vector<Case> cases = {
      {"across", 10, 2, 1, {"--turn", "auto"}, 4.3, 5.7},
      {"across, on its edge", 10, 1, 2, {"--turn", "auto"}, 4.3, 5.7},
      {"upright", 2, 10, 1, {"--turn", "auto"}, 4.3, 5.7},
      {"upright, on its edge", 1, 10, 2, {"--turn", "auto"}, 4.3, 5.7},
      {"towards the camera", 2, 1, 10, {"--turn", "auto"}, 4.3, 5.7},
      {"towards the camera, on its edge", 1, 2, 10, {"--turn", "auto"}, 4.3, 5.7},
      {"towards the camera, not turned", 2, 1, 10, {}, 0.5, 2.5},
      {"towards the camera, turned and pitched", 1, 2, 10, {"--turn", "auto", "--pitch", "90"}, 7, 14},
      {"towards the camera, turned and yawed", 1, 2, 10, {"--turn", "auto", "--yaw", "90"}, 0.2, 0.8},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kelta_test::Test3DSModel m;
    m.materials.push_back(snapshot_test::Paint("Paint", 230, 230, 230));
    m.objects.push_back(snapshot_test::SceneBox("Bar", 0, 0, 0, c.x, c.y, c.z, "Paint"));
    const std::string model = dir.Write("bar.3ds", kelta_test::Write3DS(m));
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--view", "mono"});
    const Silhouette s = SilhouetteOf(Snap(dir, model, options), 10);
    ASSERT_GT(s.count, 500);
    const double ratio = double(s.right - s.left + 1) / (s.bottom - s.top + 1);
    EXPECT_GT(ratio, c.lowRatio);
    EXPECT_LT(ratio, c.highRatio);
  }
}

// --- Size and quality -------------------------------------------------------------------------

TEST(SnapshotOutput, PictureSizeFollowsSizeAndView) {
  struct Case {
    const char* view;
    const char* size;
    int width, height;
  };
  const Case cases[] = {{"interlaced", "320x240", 320, 240}, {"pair", "320x240", 640, 240},
                        {"left", "101x77", 101, 77},         {"right", "2x2", 2, 2},
                        {"mono", "800x200", 800, 200}};
  TempDir dir;
  const std::string model = dir.Write("square.3ds", SquareModel(-1, -1, 1, 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.view) + " " + c.size);
    const Picture p = Snap(dir, model, {"--view", c.view, "--size", c.size});
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
  }
}

// The extension names the format, in any case; the PNG holds the picture
// the JPEG holds, without JPEG's losses.
TEST(SnapshotOutput, FormatFollowsTheExtension) {
  TempDir dir;
  const std::string model = dir.Write("square.3ds", SquareModel(-1, -1, 1, 1));
  struct Case {
    const char* name;
    bool png;
  };
  const Case cases[] = {{"shot.png", true}, {"shot.PNG", true}, {"shot.jpg", false}, {"shot.JPEG", false}};
  Picture jpeg, png;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const snapshot_test::Result r =
        RunSnapshot({model, "-o", c.name, "--view", "interlaced", "--quality", "100"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<unsigned char> bytes = kelta_test::ReadFileBytes(dir.File(c.name));
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(kelta_test::IsPngFile(dir.File(c.name)), c.png);
    if (!c.png) {
      EXPECT_TRUE(bytes[0] == 0xFF && bytes[1] == 0xD8) << "not a JPEG";
    }
    (c.png ? png : jpeg) = ReadPicture(dir.File(c.name));
  }
  ASSERT_EQ(png.width, 640);
  ASSERT_EQ(png.height, 480);
  ASSERT_EQ(jpeg.rgb.size(), png.rgb.size());
  long difference = 0;
  for (std::size_t i = 0; i < png.rgb.size(); ++i) difference += std::abs(png.rgb[i] - jpeg.rgb[i]);
  EXPECT_LT(static_cast<double>(difference) / png.rgb.size(), 2.0);
  EXPECT_GT(SilhouetteOf(png).count, 10000);
}

// The default quality is 90; a lower one makes a smaller file.
TEST(SnapshotOutput, QualityDefaultsTo90) {
  TempDir dir;
  const std::string model = dir.Write("square.3ds", SquareModel(-1, -1, 1, 1));
  auto bytes = [&](std::vector<std::string> options) {
    std::vector<std::string> args = {model, "-o", dir.File("q.jpg")};
    args.insert(args.end(), options.begin(), options.end());
    EXPECT_EQ(RunSnapshot(args, dir.path()).status, 0);
    return kelta_test::ReadFileBytes(dir.File("q.jpg"));
  };
  const auto byDefault = bytes({});
  EXPECT_EQ(byDefault, bytes({"--quality", "90"}));
  EXPECT_LT(bytes({"--quality", "20"}).size(), byDefault.size());
}

}  // namespace
