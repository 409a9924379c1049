// Physical stereo in numbers: screens in metres, eyes from the head, each
// eye's frustum through the screen's corners, head-coupled perspective, the
// parallax figures, the pose sources and the display description files.
#include "KeltaTest.h"
#include "Kelta_CDisplay.h"
#include "Kelta_CPoseSource.h"
#include "Kelta_CScreen.h"
#include "Kelta_CStereo.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979;
constexpr double kIpd = 0.063;

Kelta_CScreen MakeScreen(XYZ ll, XYZ lr, XYZ ul, int w = 1000, int h = 500) {
  Kelta_CScreen s;
  s.lowerLeft = ll;
  s.lowerRight = lr;
  s.upperLeft = ul;
  s.pixels = Kelta_CPixels{0, 0, w, h};
  return s;
}

// The head at `at` turned by `yawDegrees` about the room's y axis (0: looking down -z).
Kelta_CPose Head(XYZ at, double yawDegrees = 0) {
  Kelta_CPose p;
  p.position = at;
  const double half = yawDegrees * kPi / 360;
  p.orientation[0] = std::cos(half);
  p.orientation[2] = std::sin(half);
  return p;
}

// A point through an eye's matrices into normalised device coordinates.
struct Ndc {
  double x, y;
};

Ndc Through(const Kelta_CEyeView& v, const XYZ& p) {
  double eye[4], clip[4];
  const double in[4] = {p.x, p.y, p.z, 1};
  for (int r = 0; r < 4; ++r) {
    eye[r] = 0;
    for (int c = 0; c < 4; ++c) eye[r] += v.view[c * 4 + r] * in[c];
  }
  for (int r = 0; r < 4; ++r) {
    clip[r] = 0;
    for (int c = 0; c < 4; ++c) clip[r] += v.projection[c * 4 + r] * eye[c];
  }
  return Ndc{clip[0] / clip[3], clip[1] / clip[3]};
}

Kelta_CEyeView ViewOf(const Kelta_CScreen& s, const XYZ& eye) {
  Kelta_CEyeView v{};
  EXPECT_EQ(Kelta_ScreenEyeView(s, eye, 0.05, 100, &v), 1);
  return v;
}

// Metres on the screen from its lower-left corner, as the eye's picture shows a point.
Ndc OnScreenMetres(const Kelta_CScreen& s, const XYZ& eye, const XYZ& p) {
  const Ndc n = Through(ViewOf(s, eye), p);
  return Ndc{(n.x + 1) / 2 * s.Width(), (n.y + 1) / 2 * s.Height()};
}

XYZ At(const Kelta_CScreen& s, double right, double up, double front) {
  const XYZ r = s.Right(), u = s.Up(), n = s.Normal();
  return XYZ{s.lowerLeft.x + r.x * right + u.x * up + n.x * front,
             s.lowerLeft.y + r.y * right + u.y * up + n.y * front,
             s.lowerLeft.z + r.z * right + u.z * up + n.z * front};
}

// The screens of the cases: a desk monitor facing the head, the walls of a
// CAVE 2.4 m wide (front, left one turned 90 degrees, floor) and a screen
// tilted back by 30 degrees.
struct ScreenCase {
  const char* name;
  Kelta_CScreen screen;
  Kelta_CPose head;  // level with the screen: the eyes at one distance from it
};

std::vector<ScreenCase> Screens() {
  const double t = 30 * kPi / 180;
  return {
      {"desk monitor", MakeScreen({-0.3, -0.17, 0}, {0.3, -0.17, 0}, {-0.3, 0.17, 0}), Head({0.05, 0.02, 0.6})},
      {"CAVE front wall", MakeScreen({-1.2, 0, -1.2}, {1.2, 0, -1.2}, {-1.2, 2.4, -1.2}), Head({0.3, 1.6, 0.2})},
      {"CAVE left wall (turned 90 degrees), head facing it",
       MakeScreen({-1.2, 0, 1.2}, {-1.2, 0, -1.2}, {-1.2, 2.4, 1.2}), Head({-0.2, 1.5, 0.4}, 90)},
      {"CAVE floor", MakeScreen({-1.2, 0, 1.2}, {1.2, 0, 1.2}, {-1.2, 0, -1.2}), Head({0, 1.7, 0})},
      {"tilted back 30 degrees",
       MakeScreen({-0.5, 0, 0}, {0.5, 0, 0}, {-0.5, 0.6 * std::cos(t), -0.6 * std::sin(t)}), Head({0, 0.4, 0.8})},
  };
}

// --- Each eye's frustum through the screen -----------------------------------------------

// What the eye sees of a point is where the line from the eye through it
// meets the screen: for screens at any angle, and for eyes anywhere in
// front of them.
TEST(PhysicalStereo, EachEyeShowsAPointWhereItsLineOfSightCrossesTheScreen) {
  for (const ScreenCase& c : Screens()) {
    SCOPED_TRACE(c.name);
    XYZ eyes[2];
    Kelta_EyePositions(c.head, kIpd, &eyes[0], &eyes[1]);
    for (const XYZ& eye : eyes)
      for (double front : {-2.0, -0.3, 0.1, 0.3})
        for (double across : {0.1, 0.45}) {
          const XYZ p = At(c.screen, across * c.screen.Width(), 0.7 * c.screen.Height(), front);
          if (c.screen.DistanceInFront(eye) - front < 0.06) continue;  // behind the near plane
          double right = 0, up = 0;
          ASSERT_EQ(Kelta_OnScreen(c.screen, eye, p, &right, &up), 1);
          const Ndc m = OnScreenMetres(c.screen, eye, p);
          EXPECT_NEAR(m.x, right, 1e-9);
          EXPECT_NEAR(m.y, up, 1e-9);
        }
  }
}

TEST(PhysicalStereo, APointOnTheScreenHasZeroParallaxAndOneAtInfinityTheIpd) {
  for (const ScreenCase& c : Screens()) {
    SCOPED_TRACE(c.name);
    XYZ left, right;
    Kelta_EyePositions(c.head, kIpd, &left, &right);
    for (double u : {0.0, 0.3, 1.0})
      for (double v : {0.0, 0.5, 1.0}) {
        const XYZ p = At(c.screen, u * c.screen.Width(), v * c.screen.Height(), 0);
        const Ndc l = OnScreenMetres(c.screen, left, p), r = OnScreenMetres(c.screen, right, p);
        EXPECT_NEAR(l.x, r.x, 1e-12);
        EXPECT_NEAR(l.y, r.y, 1e-12);
      }
    // Far behind the screen, straight ahead of the head along the normal:
    // the eyes' images are the IPD apart, horizontally.
    const XYZ n = c.screen.Normal();
    const XYZ far{c.head.position.x - n.x * 1e7, c.head.position.y - n.y * 1e7, c.head.position.z - n.z * 1e7};
    const Ndc l = OnScreenMetres(c.screen, left, far), r = OnScreenMetres(c.screen, right, far);
    EXPECT_NEAR(std::hypot(r.x - l.x, r.y - l.y), kIpd, 1e-6);
    EXPECT_GT(r.x - l.x, 0) << "uncrossed: the right eye's image right of the left one's";
  }
}

// No toe-in: with the eyes level with the screen (at one distance from
// it), no point anywhere shows vertical parallax, on screens facing the
// head and on a CAVE's side wall the head turns to.
TEST(PhysicalStereo, EyesLevelWithAScreenSeeNoVerticalParallax) {
  for (const ScreenCase& c : Screens()) {
    SCOPED_TRACE(c.name);
    XYZ left, right;
    Kelta_EyePositions(c.head, kIpd, &left, &right);
    ASSERT_NEAR(c.screen.DistanceInFront(left), c.screen.DistanceInFront(right), 1e-12);
    double largestHorizontal = 0;
    for (double front : {-3.0, -0.5, 0.2})
      for (double u : {-0.5, 0.2, 0.9, 1.4})
        for (double v : {-0.3, 0.1, 0.8, 1.2}) {
          const XYZ p = At(c.screen, u * c.screen.Width(), v * c.screen.Height(), front);
          const Ndc l = OnScreenMetres(c.screen, left, p), r = OnScreenMetres(c.screen, right, p);
          EXPECT_NEAR(l.y, r.y, 1e-12);
          largestHorizontal = std::max(largestHorizontal, std::fabs(l.x - r.x));
        }
    EXPECT_GT(largestHorizontal, 0.01) << "the eyes do see depth";
  }
}

// Head-coupled perspective on the desk monitor: the head moves 0.1 m to
// the right at 0.6 m. A point on the screen stays on its pixel; one 0.3 m
// behind it moves with the head by 0.1 x 0.3 / 0.9 m; one 0.2 m in front
// of it against the head by 0.1 x 0.2 / 0.4 m.
TEST(PhysicalStereo, MovingTheHeadMovesPointsByTheirDepthAsSeenThroughAWindow) {
  const Kelta_CScreen s = MakeScreen({-0.3, -0.17, 0}, {0.3, -0.17, 0}, {-0.3, 0.17, 0}, 1920, 1080);
  const double pixelsPerMetre = 1920 / 0.6;
  struct Case {
    const char* name;
    double depth;  // in front of the screen, metres
    double shift;  // on the screen, metres, positive with the head
  };
  for (const Case c : {Case{"on the screen", 0, 0}, Case{"0.3 m behind", -0.3, 0.1 * 0.3 / 0.9},
                       Case{"0.2 m in front", 0.2, -0.1 * 0.2 / 0.4}}) {
    SCOPED_TRACE(c.name);
    const XYZ p{0.02, 0.05, c.depth};
    for (double eyeOffset : {-kIpd / 2, 0.0, kIpd / 2}) {
      const Ndc before = OnScreenMetres(s, {eyeOffset, 0, 0.6}, p);
      const Ndc after = OnScreenMetres(s, {eyeOffset + 0.1, 0, 0.6}, p);
      EXPECT_NEAR((after.x - before.x) * pixelsPerMetre, c.shift * pixelsPerMetre, 1e-6);
      EXPECT_NEAR(after.y, before.y, 1e-12);
    }
  }
}

TEST(PhysicalStereo, NoViewForAnEyeBehindTheScreenOrBadPlanes) {
  const Kelta_CScreen s = MakeScreen({-0.3, -0.17, 0}, {0.3, -0.17, 0}, {-0.3, 0.17, 0});
  Kelta_CEyeView v{};
  v.projection[0] = 42;
  EXPECT_EQ(Kelta_ScreenEyeView(s, {0, 0, -0.1}, 0.05, 100, &v), 0);
  EXPECT_EQ(Kelta_ScreenEyeView(s, {0, 0, 0}, 0.05, 100, &v), 0);
  EXPECT_EQ(Kelta_ScreenEyeView(s, {0, 0, 0.6}, 0, 100, &v), 0);
  EXPECT_EQ(Kelta_ScreenEyeView(s, {0, 0, 0.6}, 1, 1, &v), 0);
  EXPECT_EQ(v.projection[0], 42);
}

TEST(PhysicalStereo, EyesSitHalfTheIpdEachSideAlongTheHeadsRightAxis) {
  XYZ l, r;
  Kelta_EyePositions(Head({1, 2, 3}), 0.06, &l, &r);
  EXPECT_NEAR(l.x, 0.97, 1e-12);
  EXPECT_NEAR(r.x, 1.03, 1e-12);
  Kelta_EyePositions(Head({1, 2, 3}, 90), 0.06, &l, &r);  // turned to look down -x: right is -z
  EXPECT_NEAR(l.z, 3.03, 1e-12);
  EXPECT_NEAR(r.z, 2.97, 1e-12);
  EXPECT_NEAR(l.x, 1, 1e-12);
}

// --- Comfort ------------------------------------------------------------------------------

// The desktop default: a 600 x 340 mm monitor, the head 0.6 m in front of
// its centre, the model 0.17 m across centred on the screen. Parallax of a
// point at distance z from the eyes: IPD (z - 0.6) / z.
TEST(PhysicalStereo, ParallaxFiguresOfTheDesktopDefault) {
  const Kelta_CDisplay d = Kelta_CDisplay::Desktop(0.6, 0.34, 1920, 1080);
  XYZ l, r;
  Kelta_EyePositions(d.FixedHead(), d.ipd, &l, &r);
  const Kelta_CParallax p = Kelta_ScreenParallax(d.screens[0], l, r, d.modelCentre, d.modelSize / 2, 0.05);
  EXPECT_NEAR(p.distance, 0.6, 1e-12);
  EXPECT_NEAR(p.crossedMm, 63 * 0.085 / 0.515, 1e-9);    // 10.4 mm in front
  EXPECT_NEAR(p.uncrossedMm, 63 * 0.085 / 0.685, 1e-9);  // 7.8 mm behind
  EXPECT_NEAR(p.crossedDegrees, std::atan(p.crossedMm / 600) * 180 / kPi, 1e-9);
  EXPECT_NEAR(p.budgetMm, 20, 1e-9);
  EXPECT_NEAR(p.ipdMm, 63, 1e-9);
  EXPECT_TRUE(p.Comfortable());
}

TEST(PhysicalStereo, ParallaxBeyondTheLimitsIsFlagged) {
  const Kelta_CDisplay d = Kelta_CDisplay::Desktop(0.6, 0.34, 1920, 1080);
  XYZ l, r;
  Kelta_EyePositions(d.FixedHead(), d.ipd, &l, &r);
  struct Case {
    const char* name;
    XYZ centre;
    double radius;
    bool beyondIpd, beyondBudget;
  };
  const Case cases[] = {
      {"close to the face", {0, 0, 0.35}, 0.05, false, true},    // crossed 63 x 0.3 / 0.3 mm
      {"far behind the screen", {0, 0, -2}, 0.1, false, true},   // uncrossed 63 x 2.1 / 2.7 mm
      {"a small one on the screen", {0, 0, 0}, 0.02, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Kelta_CParallax p = Kelta_ScreenParallax(d.screens[0], l, r, c.centre, c.radius, 0.05);
    EXPECT_EQ(p.uncrossedBeyondIpd, c.beyondIpd);
    EXPECT_EQ(p.beyondBudget, c.beyondBudget);
  }
  // At infinity the uncrossed parallax reaches the IPD: the limit itself,
  // not beyond it.
  const Kelta_CParallax far = Kelta_ScreenParallax(d.screens[0], l, r, {0, 0, -1e6}, 1, 0.05);
  EXPECT_NEAR(far.uncrossedMm, 63, 1e-3);
  EXPECT_FALSE(far.uncrossedBeyondIpd);
}

// Only what a screen shows has parallax there: the head in a CAVE, facing
// its front wall. A model in front of the front wall is seen through it
// alone; on the left wall (x = -1.2 m), which sees the eyes one behind the
// other, the images of a small model lie apart towards it, by what the two
// lines of sight to the wall give. A head 0.1 m from a desk monitor: the
// near plane cuts the model, whose nearest drawn points lie on it.
TEST(PhysicalStereo, ParallaxCountsWhatEachScreenShows) {
  const Kelta_CScreen front = MakeScreen({-1.2, 0, -1.2}, {1.2, 0, -1.2}, {-1.2, 2.4, -1.2});
  const Kelta_CScreen left = MakeScreen({-1.2, 0, 1.2}, {-1.2, 0, -1.2}, {-1.2, 2.4, 1.2});
  const Kelta_CScreen desk = MakeScreen({-0.3, -0.17, 0}, {0.3, -0.17, 0}, {-0.3, 0.17, 0});
  XYZ l, r;
  Kelta_EyePositions(Head({0, 1.7, 0}), kIpd, &l, &r);
  // How far apart the eyes' images of p lie on the plane x = -1.2, mm.
  const auto apartOnLeftWall = [&](const XYZ& p) {
    const auto image = [&](const XYZ& e) {
      const double s = (-1.2 - e.x) / (p.x - e.x);
      return XYZ{-1.2, e.y + s * (p.y - e.y), e.z + s * (p.z - e.z)};
    };
    const XYZ a = image(l), b = image(r);
    return std::hypot(a.y - b.y, a.z - b.z) * 1000;
  };
  const XYZ inFront{-0.6, 1.5, -0.3}, behind{-1.6, 1.9, -0.4};
  struct Case {
    const char* name;
    const Kelta_CScreen* screen;
    XYZ head, centre;
    double radius, crossedMm, uncrossedMm, tolerance;
  };
  const Case cases[] = {
      // Depths 0.8 to 1.2 m from the eyes, the wall at 1.2: 63 x 0.4 / 0.8.
      {"the front wall, a model in front of it", &front, {0, 1.7, 0}, {0, 1.3, -1.0}, 0.2, 31.5, 0, 1e-9},
      {"the left wall, that model beyond it", &left, {0, 1.7, 0}, {0, 1.3, -1.0}, 0.2, 0, 0, 0},
      {"the left wall, a small model in front of it", &left, {0, 1.7, 0}, inFront, 0.0005, apartOnLeftWall(inFront), 0,
       0.01 * apartOnLeftWall(inFront)},
      {"the left wall, a small model behind it", &left, {0, 1.7, 0}, behind, 0.0005, 0, apartOnLeftWall(behind),
       0.01 * apartOnLeftWall(behind)},
      // 63 x (0.1 - 0.05) / 0.05 at the near plane, 0.05 m in front of the
      // eyes; behind, 63 x 0.085 / 0.185 at the far pole.
      {"a desk monitor, the head 0.1 m from it", &desk, {0, 0, 0.1}, {0, 0, 0}, 0.085, 63, 63 * 0.085 / 0.185, 1e-9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kelta_EyePositions(Head(c.head), kIpd, &l, &r);
    const Kelta_CParallax p = Kelta_ScreenParallax(*c.screen, l, r, c.centre, c.radius, 0.05);
    EXPECT_NEAR(p.crossedMm, c.crossedMm, c.tolerance);
    EXPECT_NEAR(p.uncrossedMm, c.uncrossedMm, c.tolerance);
  }
  EXPECT_GT(apartOnLeftWall(inFront), 20);
  EXPECT_GT(apartOnLeftWall(behind), 2);
}

// --- Pose sources -------------------------------------------------------------------------

TEST(PoseSources, TheScriptInterpolatesBetweenSamplesAndHoldsAtTheEnds) {
  Kelta_CScriptedPoses script;
  std::string error;
  ASSERT_EQ(script.Parse("# t x y z qw qx qy qz\n"
                         "1.0  0   1.5 0.6\n"
                         "\n"
                         "3.0  0.2 1.5 0.4   0.7071067811865476 0 0.7071067811865476 0  # turned 90 degrees\n",
                         "walk.txt", &error),
            1)
      << error;
  struct Case {
    double t, x, z, yawDegrees;
  };
  for (const Case c : {Case{0.0, 0, 0.6, 0}, Case{1.0, 0, 0.6, 0}, Case{2.0, 0.1, 0.5, 45},
                       Case{2.5, 0.15, 0.45, 67.5}, Case{3.0, 0.2, 0.4, 90}, Case{10.0, 0.2, 0.4, 90}}) {
    SCOPED_TRACE(c.t);
    Kelta_CTracking tracking;
    ASSERT_EQ(script.Poll(c.t, &tracking), 1);
    EXPECT_NEAR(tracking.head.position.x, c.x, 1e-12);
    EXPECT_NEAR(tracking.head.position.y, 1.5, 1e-12);
    EXPECT_NEAR(tracking.head.position.z, c.z, 1e-12);
    EXPECT_NEAR(tracking.head.orientation[0], std::cos(c.yawDegrees * kPi / 360), 1e-9);
    EXPECT_NEAR(tracking.head.orientation[2], std::sin(c.yawDegrees * kPi / 360), 1e-9);
    EXPECT_EQ(tracking.head.time, c.t);
    EXPECT_EQ(tracking.hands, 0);
  }
}

TEST(PoseSources, ABadScriptNamesTheFileAndLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"0 0 0 0\n0 1 1 1\n", "s.txt:2: times must rise from sample to sample"},
      {"0 0 0\n", "s.txt:1: a sample is: seconds x y z, then optionally qw qx qy qz (3 numbers here)"},
      {"0 0 0 0\n1 0 x 0\n", "s.txt:2: not a number: \"1 0 x 0\""},
      {"1 0 0 0 0 0 0 0\n", "s.txt:1: the orientation (0, 0, 0, 0) is no rotation"},
      {"# nothing\n", "s.txt:1: no samples"},
  };
  for (const Case& c : cases) {
    Kelta_CScriptedPoses script;
    std::string error;
    EXPECT_EQ(script.Parse(c.text, "s.txt", &error), 0);
    EXPECT_EQ(error, c.error);
    Kelta_CTracking tracking;
    EXPECT_EQ(script.Poll(0, &tracking), 0);
  }
}

TEST(PoseSources, TheMovedHeadMovesInItsOwnFrameWithinItsReach) {
  Kelta_CMovedHead head(Head({0, 1.5, 0.6}, 90), 0.3);  // looking down -x: its right is -z
  head.MoveBy(0.1, 0.05, 0);
  Kelta_CTracking t;
  ASSERT_EQ(head.Poll(4, &t), 1);
  EXPECT_NEAR(t.head.position.z, 0.5, 1e-12);
  EXPECT_NEAR(t.head.position.y, 1.55, 1e-12);
  EXPECT_EQ(t.head.time, 4);
  for (int i = 0; i < 20; ++i) head.MoveBy(0, 0, -0.1);  // forwards, towards -x
  EXPECT_NEAR(head.Head().position.x, -0.3, 1e-12);
  head.Home();
  EXPECT_NEAR(head.Head().position.x, 0, 1e-12);
}

// --- Display description files -------------------------------------------------------------

constexpr const char* kCave = R"({
  "ipd": 0.06,
  "head": [0, 1.6, 0],
  "model": {"centre": [0, 1.2, -0.3], "size": 0.8},
  "screens": [
    {"name": "front", "lowerLeft": [-1.2, 0, -1.2], "lowerRight": [1.2, 0, -1.2],
     "upperLeft": [-1.2, 2.4, -1.2], "pixels": [800, 800]},
    {"name": "left", "lowerLeft": [-1.2, 0, 1.2], "lowerRight": [-1.2, 0, -1.2],
     "upperLeft": [-1.2, 2.4, 1.2]}
  ]
}
)";

TEST(DisplayFiles, ReadsScreensIpdHeadAndModel) {
  Kelta_CDisplay d;
  std::string error;
  ASSERT_EQ(Kelta_CDisplay::Parse(kCave, "cave.json", &d, &error), 1) << error;
  ASSERT_EQ(d.screens.size(), 2u);
  EXPECT_EQ(d.screens[0].name, "front");
  EXPECT_EQ(d.screens[1].name, "left");
  EXPECT_EQ(d.screens[0].pixels.width, 800);
  EXPECT_EQ(d.screens[1].pixels.width, 720);  // a square wall: 720 rows at its aspect
  EXPECT_EQ(d.screens[1].pixels.height, 720);
  EXPECT_EQ(d.ipd, 0.06);
  EXPECT_EQ(d.head.y, 1.6);
  EXPECT_EQ(d.modelCentre.z, -0.3);
  EXPECT_EQ(d.modelSize, 0.8);
  EXPECT_EQ(d.layout, Kelta_CDisplay::WINDOWS);
  const XYZ n = d.screens[1].Normal();
  EXPECT_NEAR(n.x, 1, 1e-12);  // the left wall faces the room
}

TEST(DisplayFiles, DefaultsPutTheHeadAndModelAtTheFirstScreen) {
  Kelta_CDisplay d;
  std::string error;
  ASSERT_EQ(Kelta_CDisplay::Parse(R"({"screens": [{"lowerLeft": [0, 1, 0], "lowerRight": [0.6, 1, 0],
                                       "upperLeft": [0, 1.4, 0]}]})",
                                  "one.json", &d, &error),
            1)
      << error;
  EXPECT_EQ(d.ipd, 0.063);
  EXPECT_NEAR(d.head.x, 0.3, 1e-12);
  EXPECT_NEAR(d.head.y, 1.2, 1e-12);
  EXPECT_NEAR(d.head.z, 0.6, 1e-12);
  EXPECT_NEAR(d.modelCentre.z, 0, 1e-12);
  EXPECT_NEAR(d.modelSize, 0.2, 1e-12);
  EXPECT_EQ(d.screens[0].name, "screen 1");
  EXPECT_EQ(d.screens[0].pixels.width, 1080);
}

// Each bad file gives one line: file, the line of the field (of the
// object that lacks it, for a missing one), the field, what is wrong.
TEST(DisplayFiles, ABadFileNamesTheFileTheLineAndTheField) {
  struct Case {
    const char* name;
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"missing corner",
       "{\n  \"screens\": [\n    {\"lowerLeft\": [0, 0, 0],\n     \"lowerRight\": [1, 0, 0]}\n  ]\n}\n",
       "d.json:3: screens[0].upperLeft: missing"},
      {"missing screens", "{\n  \"ipd\": 0.06\n}\n", "d.json:1: screens: missing"},
      {"collinear corners",
       "{\"screens\": [\n {\"lowerLeft\": [0, 0, 0], \"lowerRight\": [1, 0, 0], \"upperLeft\": [0, 0, 0]},\n"
       " {\"lowerLeft\": [0, 0, 0], \"lowerRight\": [1, 0, 0],\n  \"upperLeft\": [2, 0, 0]}]}\n",
       "d.json:2: screens[0]: lowerLeft, lowerRight and upperLeft lie on one line: they span no screen"},
      {"not square",
       "{\"screens\": [{\"lowerLeft\": [0, 0, 0], \"lowerRight\": [1, 0, 0], \"upperLeft\": [0.1, 1, 0]}]}",
       "d.json:1: screens[0]: the edges from lowerLeft to lowerRight and to upperLeft meet at 84.3 degrees, not 90"},
      {"negative ipd", "{\n\n  \"ipd\": -0.063,\n  \"screens\": []\n}",
       "d.json:3: ipd: must not be negative (metres between the eyes, e.g. 0.063)"},
      {"ipd in millimetres", "{\"ipd\": 63}", "d.json:1: ipd: looks like millimetres: the file gives metres (e.g. 0.063)"},
      {"unknown key",
       "{\n \"screens\": [\n  {\"lowerLeft\": [0, 0, 0], \"lowerRight\": [1, 0, 0], \"upperLeft\": [0, 1, 0],\n"
       "   \"upperRight\": [1, 1, 0]}]}",
       "d.json:4: screens[0].upperRight: unknown key (known here: name, lowerLeft, lowerRight, upperLeft, pixels, "
       "viewport, rank, host)"},
      {"unknown top-level key", "{\n\"screen\": []}",
       "d.json:2: screen: unknown key (known here: ipd, head, model, layout, window, screens)"},
      {"corner not a point",
       "{\"screens\": [{\"lowerLeft\": [0, 0], \"lowerRight\": [1, 0, 0], \"upperLeft\": [0, 1, 0]}]}",
       "d.json:1: screens[0].lowerLeft: must be a point [x, y, z] in metres, each within 10 km of the room's origin"},
      {"corner out of the room",
       "{\"screens\": [{\"lowerLeft\": [0, 0, 0], \"lowerRight\": [1e300, 0, 0], \"upperLeft\": [0, 1, 0]}]}",
       "d.json:1: screens[0].lowerRight: must be a point [x, y, z] in metres, each within 10 km of the room's origin"},
      {"head behind a screen",
       "{\"head\": [0, 0, -1],\n \"screens\": [{\"lowerLeft\": [0, 0, 0], \"lowerRight\": [1, 0, 0], "
       "\"upperLeft\": [0, 1, 0]}]}",
       "d.json:1: head: is not in front of screen \"screen 1\": its eyes cannot see it"},
      {"viewport outside the window",
       "{\"layout\": \"viewports\", \"window\": [100, 100],\n \"screens\": [{\"lowerLeft\": [0, 0, 0], "
       "\"lowerRight\": [1, 0, 0],\n \"upperLeft\": [0, 1, 0], \"viewport\": [50, 0, 60, 100]}]}",
       "d.json:3: screens[0].viewport: reaches outside the window"},
      {"syntax error", "{\n  \"ipd\": 0.06,\n  \"screens\": [}\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kelta_CDisplay d;
    d.ipd = 0.05;
    std::string error;
    EXPECT_EQ(Kelta_CDisplay::Parse(c.text, "d.json", &d, &error), 0);
    if (c.error) {
      EXPECT_EQ(error, c.error);
    } else {
      EXPECT_EQ(error.rfind("d.json:3: (syntax): ", 0), 0u) << error;
    }
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(d.ipd, 0.05) << "the display is left as it was";
  }
}

TEST(DisplayFiles, AMissingFileSaysSo) {
  Kelta_CDisplay d;
  std::string error;
  EXPECT_EQ(Kelta_CDisplay::Load("/nonexistent/room.json", &d, &error), 0);
  EXPECT_EQ(error, "/nonexistent/room.json:0: (file): cannot be read");
}

TEST(DisplayFiles, TheDesktopShortcut) {
  struct Case {
    const char* text;
    int ok;
    double w, h;
  };
  for (const Case c : {Case{"desktop:600x340mm", 1, 0.6, 0.34}, Case{"desktop:597.9x336.3mm", 1, 0.5979, 0.3363},
                       Case{"desktop:600x340", 0, 0, 0}, Case{"desktop:600x340cm", 0, 0, 0},
                       Case{"desktop:0x340mm", 0, 0, 0}, Case{"desktop:600x340mmx", 0, 0, 0},
                       Case{"room.json", 0, 0, 0}}) {
    SCOPED_TRACE(c.text);
    double w = 0, h = 0;
    EXPECT_EQ(Kelta_CDisplay::ParseDesktop(c.text, &w, &h), c.ok);
    EXPECT_NEAR(w, c.w, 1e-12);
    EXPECT_NEAR(h, c.h, 1e-12);
  }
}

// --- The stereo layer on a physical screen -------------------------------------------------

class PhysicalStereoGL : public kelta_test::GLTest {};

// BeginEye loads the screen's view of each eye, the middle one in mono;
// an eye behind the screen draws nothing; UseCamera goes back to `camera`.
TEST_F(PhysicalStereoGL, TheLayerLoadsEachEyesScreenView) {
  const Kelta_CScreen s = MakeScreen({-0.3, -0.17, 0}, {0.3, -0.17, 0}, {-0.3, 0.17, 0});
  const XYZ left{-0.03, 0.01, 0.6}, right{0.03, 0.01, 0.6}, middle{0, 0.01, 0.6};
  struct Case {
    Kelta_StereoMode mode;
    int eye;
    XYZ at;
  };
  for (const Case c : {Case{KELTA_STEREO_ROWS, 0, left}, Case{KELTA_STEREO_ROWS, 1, right},
                       Case{KELTA_STEREO_MONO, 0, middle}, Case{KELTA_STEREO_RIGHT, 0, right}}) {
    SCOPED_TRACE(std::string(Kelta_CStereo::ModeName(c.mode)) + " eye " + std::to_string(c.eye));
    Kelta_CStereo stereo;
    ASSERT_EQ(stereo.SetMode(c.mode), 1);
    stereo.UseScreen(s, left, right, 0.05, 100);
    stereo.SetFrameSize(64, 48);
    stereo.BeginFrame();
    for (int e = 0; e <= c.eye; ++e) {
      stereo.BeginEye(e);
      if (e < c.eye) stereo.EndEye();
    }
    const std::vector<float> projection = MatrixOf(GL_PROJECTION_MATRIX);
    const std::vector<float> view = MatrixOf(GL_MODELVIEW_MATRIX);
    stereo.EndFrame();
    const Kelta_CEyeView want = ViewOf(s, c.at);
    for (int i = 0; i < 16; ++i) {
      EXPECT_NEAR(projection[i], want.projection[i], 1e-5) << i;
      EXPECT_NEAR(view[i], want.view[i], 1e-5) << i;
    }
  }

  // An eye behind the screen: a quad filling the screen stays unseen.
  Kelta_CStereo stereo;
  stereo.UseScreen(s, {0, 0, -0.5}, {0, 0, -0.5}, 0.05, 100);
  stereo.SetFrameSize(64, 48);
  glClearColor(0, 0, 0, 1);
  stereo.BeginFrame();
  stereo.BeginEye(0);
  glColor3f(1, 1, 1);
  glRectf(-0.3f, -0.17f, 0.3f, 0.17f);
  stereo.EndEye();
  stereo.EndFrame();
  EXPECT_EQ(int(PixelAt(32, 24)[0]), 0);
  EXPECT_TRUE(stereo.UsesScreen());
  stereo.UseCamera();
  EXPECT_FALSE(stereo.UsesScreen());
  kelta_test::ExpectNoGLError("physical eyes");
}

}  // namespace
