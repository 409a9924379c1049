// kelta_snapshot --display: pictures of physical screens read back. A
// straight edge across a CAVE's corner continues from one wall's picture
// into the next; head-coupled perspective moves points by their depth; bad
// display files stop the tool with one line before anything is drawn.
#include "SnapshotTestSupport.h"
#include "StereoIglasses.h"

#include <algorithm>

#include <cmath>
#include <string>
#include <vector>

namespace {

using kelta_test::TempDir;
using snapshot_test::Picture;
using snapshot_test::ReadPicture;
using snapshot_test::RunSnapshot;

// A flat ribbon from p to q, `halfWidth` metres either side along y, in
// room metres (the scene's frame; --no-frame keeps it there), facing +x+z.
std::vector<unsigned char> RibbonModel(const XYZ& p, const XYZ& q, float halfWidth) {
  kelta_test::Test3DSModel m;
  m.materials.push_back(snapshot_test::Paint("Paint", 240, 240, 240));
  kelta_test::Test3DSObject o;
  o.name = "Ribbon";
  const XYZ corners[4] = {{p.x, p.y - halfWidth, p.z}, {q.x, q.y - halfWidth, q.z},
                          {q.x, q.y + halfWidth, q.z}, {p.x, p.y + halfWidth, p.z}};
  for (const XYZ& c : corners)  // scene (x, y, z) is the file's (x, -z, y)
    o.vertices.insert(o.vertices.end(), {static_cast<float>(c.x), static_cast<float>(-c.z), static_cast<float>(c.y)});
  o.faces = {0, 1, 2, 0, 2, 3};
  o.groups.push_back({"Paint", {0, 1}});
  m.objects.push_back(o);
  return kelta_test::Write3DS(m);
}

constexpr const char* kCave = R"({
  "screens": [
    {"name": "front", "lowerLeft": [-1.2, 0, -1.2], "lowerRight": [1.2, 0, -1.2],
     "upperLeft": [-1.2, 2.4, -1.2], "pixels": [400, 400]},
    {"name": "left", "lowerLeft": [-1.2, 0, 1.2], "lowerRight": [-1.2, 0, -1.2],
     "upperLeft": [-1.2, 2.4, 1.2], "pixels": [400, 400]}
  ],
  "head": [0, 1.7, 0]
})";

// The middle (from the top, in pixels) of the lit rows of column x, or -1.
double LitMiddle(const Picture& p, int x) {
  double sum = 0;
  int n = 0;
  for (int y = 0; y < p.height; ++y)
    if (p.Lit(x, y)) {
      sum += y + 0.5;
      ++n;
    }
  return n ? sum / n : -1;
}

// A ribbon from near the left wall to near the front wall crosses the
// line of sight of the corner between them: its picture on the front wall
// reaches the front picture's left edge, its picture on the left wall the
// left picture's right edge, and there both lie at the same height, for a
// head in the middle of the CAVE and off to one side.
TEST(SnapshotDisplay, AStraightEdgeRunsOnAcrossTheCornerOfACave) {
  TempDir dir;
  const std::string model = dir.Write("ribbon.3ds", RibbonModel({-1.1, 1.2, 0.5}, {0.5, 2.0, -1.1}, 0.03f));
  const std::string display = dir.Write("cave.json", std::string(kCave));
  for (const char* head : {"0,1.7,0", "-0.4,1.5,0.3", "0.5,1.9,-0.3"}) {
    SCOPED_TRACE(std::string("head ") + head);
    const auto r = RunSnapshot({model, "-o", "cave.png", "--no-frame", "--display", display, "--head", head}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const Picture front = ReadPicture(dir.File("cave-front.png"));
    const Picture left = ReadPicture(dir.File("cave-left.png"));
    ASSERT_EQ(front.width, 400);
    ASSERT_EQ(left.width, 400);
    const double onFront = LitMiddle(front, 0), onLeft = LitMiddle(left, 399);
    ASSERT_GT(onFront, 0) << "the ribbon reaches the front wall's left edge";
    ASSERT_GT(onLeft, 0) << "the ribbon reaches the left wall's right edge";
    EXPECT_NEAR(onFront, onLeft, 1.0);
    // And it runs on straight: its slope near the corner, on each wall,
    // carries it to the same height one step past the edge.
    const double frontSlope = (LitMiddle(front, 20) - onFront) / 20;
    const double leftSlope = (onLeft - LitMiddle(left, 379)) / 20;
    EXPECT_GT(std::fabs(frontSlope) + std::fabs(leftSlope), 0.05) << "the ribbon is not level on both";
    EXPECT_NE(r.out.find("wrote cave-front.png (400x400, mono, screen front)"), std::string::npos) << r.out;
  }
}

// A desk monitor 0.4 x 0.3 m shown at 800 x 600 pixels (2000 pixels a
// metre), the head 0.6 m in front: moving the head 0.1 m to the right
// leaves a square on the screen's plane on its pixels, moves one 0.3 m
// behind it with the head by 0.1 x 0.3 / 0.9 m (66.7 px) and one 0.2 m in
// front against the head by 0.1 x 0.2 / 0.4 m (100 px).
TEST(SnapshotDisplay, MovingTheHeadMovesEachDepthByTheGeometrysAmount) {
  TempDir dir;
  struct Case {
    const char* name;
    float z;
    double shiftPx;
  };
  for (const Case c : {Case{"on the screen", 0, 0}, Case{"0.3 m behind", -0.3f, 2000 * 0.1 * 0.3 / 0.9},
                       Case{"0.2 m in front", 0.2f, -2000 * 0.1 * 0.2 / 0.4}}) {
    SCOPED_TRACE(c.name);
    const std::string model = dir.Write("square.3ds", snapshot_test::SquareModel(-0.02f, -0.02f, 0.02f, 0.02f, c.z));
    double cx[2];
    for (int i = 0; i < 2; ++i) {
      const auto r = RunSnapshot({model, "-o", "desk.png", "--no-frame", "--display", "desktop:400x300mm", "--size",
                                  "800x600", "--head", i == 0 ? "0,0,0.6" : "0.1,0,0.6"},
                                 dir.path());
      ASSERT_EQ(r.status, 0) << r.err;
      const snapshot_test::Silhouette s = snapshot_test::SilhouetteOf(ReadPicture(dir.File("desk.png")));
      ASSERT_GT(s.count, 100);
      cx[i] = s.cx;
    }
    EXPECT_NEAR(cx[1] - cx[0], c.shiftPx, 1.0);
  }
}

// The desktop view's parallax figures on standard output; a view beyond
// the limits gets the warning line.
TEST(SnapshotDisplay, PrintsTheParallaxFiguresAndWarnsBeyondTheLimits) {
  TempDir dir;
  const std::string model = dir.Write("square.3ds", snapshot_test::SquareModel(-1, -1, 1, 1));
  auto r = RunSnapshot({model, "-o", "d.png", "--display", "desktop:600x340mm"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("parallax on desktop: crossed "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("limits 20.0 mm, IPD 63 mm\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
  r = RunSnapshot({model, "-o", "d.png", "--display", "desktop:600x340mm", "--head", "0,0,0.1"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("beyond the limits\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("kelta_snapshot: warning: the parallax on desktop is beyond the comfortable limits"),
            std::string::npos)
      << r.out;
}

// One line on standard error naming the file, the line and the field,
// status 2, no picture, before any drawing (no banner on standard output).
TEST(SnapshotDisplay, ABadDisplayFileStopsWithOneLineNamingFileLineAndField) {
  TempDir dir;
  const std::string model = dir.Write("square.3ds", snapshot_test::SquareModel(-1, -1, 1, 1));
  struct Case {
    const char* name;
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"missing field", "{\"screens\": [\n  {\"lowerLeft\": [0, 0, 0], \"lowerRight\": [1, 0, 0]}]}",
       "room.json:2: screens[0].upperLeft: missing"},
      {"collinear corners",
       "{\"screens\": [\n\n  {\"lowerLeft\": [0, 0, 0], \"lowerRight\": [1, 0, 0], \"upperLeft\": [3, 0, 0]}]}",
       "room.json:3: screens[0]: lowerLeft, lowerRight and upperLeft lie on one line: they span no screen"},
      {"negative ipd", "{\n \"ipd\": -0.06,\n \"screens\": []}", "room.json:2: ipd: must not be negative"},
      {"unknown key", "{\n \"ipd\": 0.06,\n \"eyes\": 2}", "room.json:3: eyes: unknown key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("room.json", std::string(c.text));
    const auto r = RunSnapshot({model, "-o", "p.png", "--display", "room.json"}, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(std::string("kelta_snapshot: ") + c.error, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out.find("Kelta Toolkit"), std::string::npos) << "nothing was started";
    EXPECT_TRUE(kelta_test::ReadFileBytes(dir.File("p.png")).empty());
  }
}

TEST(SnapshotDisplay, OptionsThatDoNotGoWithADisplayAreRefused) {
  TempDir dir;
  const std::string model = dir.Write("square.3ds", snapshot_test::SquareModel(-1, -1, 1, 1));
  dir.Write("room.json", std::string(kCave));
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {{"--head", "0,0,1"}, "kelta_snapshot: --head needs --display"},
      {{"--display", "desktop:600x340"}, "kelta_snapshot: bad value 'desktop:600x340' for --display"},
      {{"--display", "desktop:600x340mm", "--head", "0,0"}, "kelta_snapshot: bad value '0,0' for --head"},
      {{"--display", "desktop:600x340mm", "--view", "left"}, "kelta_snapshot: --view and --display cannot"},
      {{"--display", "room.json", "--size", "100x100"}, "kelta_snapshot: --size and a display file cannot"},
      {{"--display", "desktop:600x340mm", "--head", "0,0,-0.5"},
       "kelta_snapshot: the head at 0,0,-0.5 is not in front of the screen \"desktop\""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {model, "-o", "p.png"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunSnapshot(args, dir.path());
    EXPECT_EQ(r.status, 2) << c.error;
    EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << r.err;
  }
}

}  // namespace
