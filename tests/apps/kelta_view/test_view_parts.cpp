// kelta_view's pieces without a window: the command line, the key table,
// the arcball and the navigation, and the screenshot file's naming.
#include "ViewFrame.h"
#include "ViewKeys.h"
#include "ViewNavigation.h"
#include "ViewOptions.h"
#include "ViewScreenshot.h"

#include <gtest/gtest.h>

#include <GL/freeglut_std.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace view;

// --- The command line ------------------------------------------------------------

bool Parse(std::vector<const char*> args, Options* o, std::string* problem) {
  args.insert(args.begin(), "kelta_view");
  return ParseArguments(static_cast<int>(args.size()), args.data(), o, problem);
}

TEST(ViewOptions, ReadsEveryOptionAndKeepsTheFilesInOrder) {
  Options o;
  std::string problem;
  ASSERT_TRUE(Parse({"a.3ds", "--size", "800x600", "--fullscreen", "--mode", "1024x768", "--stereo", "rows",
                     "--loader", "lib3ds", "--cull-back-faces", "--continuous", "--frames", "30", "b.scene", "--", "--odd-name.3ds"},
                    &o, &problem))
      << problem;
  EXPECT_EQ(o.files, (std::vector<std::string>{"a.3ds", "b.scene", "--odd-name.3ds"}));
  EXPECT_EQ(o.window.width, 800);
  EXPECT_EQ(o.window.height, 600);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_TRUE(o.modeGiven);
  EXPECT_EQ(o.mode.width, 1024);
  EXPECT_EQ(o.mode.height, 768);
  EXPECT_EQ(o.stereo, KELTA_STEREO_ROWS);
  EXPECT_EQ(o.loader, Loader::Lib3ds);
  EXPECT_TRUE(o.cullBackFaces);
  EXPECT_TRUE(o.continuous);
  EXPECT_EQ(o.frames, 30);
}

TEST(ViewOptions, DefaultsAreAMonoWindowOf1024x768) {
  Options o;
  std::string problem;
  ASSERT_TRUE(Parse({"a.3ds"}, &o, &problem));
  EXPECT_EQ(o.window.width, 1024);
  EXPECT_EQ(o.window.height, 768);
  EXPECT_FALSE(o.fullscreen || o.modeGiven || o.continuous || o.cullBackFaces);
  EXPECT_EQ(o.stereo, KELTA_STEREO_MONO);
  EXPECT_EQ(o.loader, Loader::Builtin);
  EXPECT_EQ(o.frames, 0);
}

TEST(ViewOptions, RefusesWithTheFirstProblem) {
  struct Case {
    std::vector<const char*> args;
    std::string problem;
  };
  const Case cases[] = {
      {{}, "no FILE given"},
      {{"--size", "800x600"}, "no FILE given"},
      {{"a.3ds", "--size"}, "option --size needs a value"},
      {{"a.3ds", "--size", "800"}, "bad value '800' for --size: expected WxH, each from 2 to 16384"},
      {{"a.3ds", "--size", "1x600"}, "bad value '1x600' for --size: expected WxH, each from 2 to 16384"},
      {{"a.3ds", "--size", "800x-6"}, "bad value '800x-6' for --size: expected WxH, each from 2 to 16384"},
      {{"a.3ds", "--size", "99999x600"}, "bad value '99999x600' for --size: expected WxH, each from 2 to 16384"},
      {{"a.3ds", "--mode", "800x600x"}, "bad value '800x600x' for --mode: expected WxH, each from 2 to 16384"},
      {{"a.3ds", "--loader", "assimp"}, "bad value 'assimp' for --loader: expected builtin or lib3ds"},
      {{"a.3ds", "--frames", "0"}, "bad value '0' for --frames: expected a number of frames from 1"},
      {{"a.3ds", "--stereo", "sideways"},
       "bad value 'sideways' for --stereo: expected one of " + std::string(Kelta_CStereo::ModeNames())},
      {{"a.3ds", "-x"}, "unknown option '-x'"},
  };
  for (const Case& c : cases) {
    Options o;
    std::string problem;
    EXPECT_FALSE(Parse(c.args, &o, &problem)) << c.problem;
    EXPECT_EQ(problem, c.problem);
  }
  EXPECT_EQ(ErrorLine("folder: cannot read: Is a directory"), "kelta_view: folder: cannot read: Is a directory\n");
  EXPECT_EQ(CommandLineError("no FILE given"), "kelta_view: no FILE given\nusage: " + std::string(Usage()) + "\n");
}

TEST(ViewOptions, HelpNeedsNoFileAndListsEveryKey) {
  Options o;
  std::string problem;
  ASSERT_TRUE(Parse({"--help"}, &o, &problem));
  EXPECT_TRUE(o.help);
  const std::string help = HelpText();
  for (const std::string& line : KeyHelpLines()) EXPECT_NE(help.find(line), std::string::npos) << line;
}

// --- The key table ----------------------------------------------------------------

TEST(ViewKeys, EachKeyHasItsAction) {
  struct Case {
    KeyPress press;
    Action action;
  };
  const Case cases[] = {
      {{27, false}, Action::Quit},         {{'r', false}, Action::Home},
      {{'z', false}, Action::ScaleUp},     {{'Z', false}, Action::ScaleUp},
      {{'x', false}, Action::ScaleDown},   {{'X', false}, Action::ScaleDown},
      {{'a', false}, Action::FocalUp},     {{'s', false}, Action::FocalDown},
      {{'A', false}, Action::None},        {{'S', false}, Action::None},
      {{'m', false}, Action::NextMode},    {{'w', false}, Action::SwapEyes},
      {{'c', false}, Action::Screenshot},  {{'h', false}, Action::Help},
      {{'t', false}, Action::Stats},       {{'o', false}, Action::Transparent},
      {{'b', false}, Action::BackFaces},
      {{'f', false}, Action::FullScreen},  {{'0', false}, Action::None},
      {{'p', false}, Action::None},        {{'v', false}, Action::None},
      {{GLUT_KEY_LEFT, true}, Action::TurnLeft},
      {{GLUT_KEY_RIGHT, true}, Action::TurnRight},
      {{GLUT_KEY_UP, true}, Action::TurnUp},
      {{GLUT_KEY_DOWN, true}, Action::TurnDown},
      {{GLUT_KEY_PAGE_UP, true}, Action::RollLeft},
      {{GLUT_KEY_PAGE_DOWN, true}, Action::RollRight},
      // The character of a special key's code is not that key: 'd' is 100,
      // the left arrow's code; F1 (1) is not the key "1".
      {{'d', false}, Action::None},
      {{GLUT_KEY_F1, true}, Action::None},
  };
  for (const Case& c : cases) {
    int file = -1;
    EXPECT_EQ(ActionOf(c.press, &file), c.action) << c.press.key << (c.press.special ? " special" : "");
  }
  for (int n = 1; n <= 9; ++n) {
    int file = -1;
    EXPECT_EQ(ActionOf({'0' + n, false}, &file), Action::ToggleFile);
    EXPECT_EQ(file, n - 1);
  }
}

// --- Arcball and navigation ---------------------------------------------------------

double Distance(const Vec3& a, const Vec3& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

TEST(ViewNavigation, ArcballPointsLieOnTheBallAndItsRim) {
  const Vec3 middle = ArcballPoint(320, 240, 640, 480);
  EXPECT_NEAR(Distance(middle, {0, 0, 1}), 0, 1e-12);
  // Screen y runs down, the ball's up.
  const Vec3 high = ArcballPoint(320, 120, 640, 480);
  EXPECT_NEAR(high.y, 0.5, 1e-12);
  EXPECT_NEAR(Distance(high, {}), 1, 1e-12);
  const Vec3 outside = ArcballPoint(639, 240, 640, 480);
  EXPECT_NEAR(Distance(outside, {1, 0, 0}), 0, 1e-12);
}

TEST(ViewNavigation, ADragTurnsTheBallPointUnderTheMouseAlongAndTheOppositeDragUndoesIt) {
  Navigation nav;
  nav.Turn(30, {0, 0, 1});   // a turn the drags start from
  const Quat start = nav.TurnQuat();
  nav.BeginDrag(Drag::Turn, 300, 250, 640, 480);
  nav.DragTo(350, 260);      // an intermediate point does not count
  nav.DragTo(420, 180);
  nav.EndDrag();
  const Quat turned = nav.TurnQuat();
  EXPECT_GT(std::fabs(turned.w - start.w) + std::fabs(turned.z - start.z), 0.01);
  // The arcball turns by twice the angle on the ball: a drag to the halfway
  // point carries the ball's point under the first position to the last.
  const Vec3 from = ArcballPoint(300, 250, 640, 480), to = ArcballPoint(420, 180, 640, 480);
  Vec3 half{from.x + to.x, from.y + to.y, from.z + to.z};
  const double n = Distance(half, {});
  half = {half.x / n, half.y / n, half.z / n};
  EXPECT_NEAR(Distance(Rotate(ArcballTurn(from, half), from), to), 0, 1e-12);

  nav.BeginDrag(Drag::Turn, 420, 180, 640, 480);
  nav.DragTo(390, 300);
  nav.DragTo(300, 250);
  nav.EndDrag();
  const Quat& end = nav.TurnQuat();
  EXPECT_NEAR(end.w, start.w, 1e-12);
  EXPECT_NEAR(end.x, start.x, 1e-12);
  EXPECT_NEAR(end.y, start.y, 1e-12);
  EXPECT_NEAR(end.z, start.z, 1e-12);
}

// The model's point that the home view turns towards the camera.
Vec3 HomeFront() {
  const Quat home = Navigation::HomeTurn();
  return Rotate({home.w, -home.x, -home.y, -home.z}, {0, 0, 1});
}

// Home looks down on the model from 20 degrees above: its top tips towards
// the camera, so a model lying flat is never seen edge-on; r comes back to it.
TEST(ViewNavigation, HomeLooksDownOnTheModelFromTwentyDegreesAbove) {
  Navigation nav;
  const double up = 20 * 3.14159265358979323846 / 180;
  EXPECT_NEAR(Distance(Rotate(nav.TurnQuat(), {0, 1, 0}), {0, std::cos(up), std::sin(up)}), 0, 1e-12);
  EXPECT_NEAR(Distance(Rotate(nav.TurnQuat(), {1, 0, 0}), {1, 0, 0}), 0, 1e-12);
  nav.Turn(40, {0, 1, 0});
  nav.Home();
  EXPECT_NEAR(Distance(Rotate(nav.TurnQuat(), {0, 1, 0}), {0, std::cos(up), std::sin(up)}), 0, 1e-12);
}

TEST(ViewNavigation, WheelAndRightDragMoveTheCameraAndTheDepthFollows) {
  Navigation nav;
  const CameraSettings home = nav.Camera();
  EXPECT_DOUBLE_EQ(home.position.z, Navigation::kHomeDistance);
  EXPECT_DOUBLE_EQ(home.focalLength, Navigation::kHomeDistance);   // zero parallax at the centre
  EXPECT_DOUBLE_EQ(home.eyeSeparation, Navigation::kHomeDistance / 20);

  nav.Wheel(1);
  EXPECT_DOUBLE_EQ(nav.Camera().position.z, Navigation::kHomeDistance * 0.9);
  nav.Wheel(-1);
  EXPECT_NEAR(nav.Camera().position.z, Navigation::kHomeDistance, 1e-9);

  // Half the window's height down doubles the distance; back up restores it.
  nav.BeginDrag(Drag::Distance, 100, 100, 640, 480);
  nav.DragTo(100, 340);
  EXPECT_NEAR(nav.Camera().position.z, 2 * Navigation::kHomeDistance, 1e-9);
  EXPECT_NEAR(nav.Camera().focalLength, 2 * Navigation::kHomeDistance, 1e-9);
  nav.DragTo(100, 100);
  EXPECT_NEAR(nav.Camera().position.z, Navigation::kHomeDistance, 1e-9);
  nav.EndDrag();

  // The wheel never takes the camera through the centre nor past the far plane.
  nav.Wheel(1000);
  EXPECT_GT(nav.Camera().position.z, 0);
  nav.Wheel(-2000);
  EXPECT_LT(nav.Camera().position.z + 200, 10000);

  nav.Home();
  nav.ScaleFocalLength(1.1);
  nav.SwapEyes();
  EXPECT_NEAR(nav.Camera().focalLength, 1.1 * Navigation::kHomeDistance, 1e-9);
  EXPECT_DOUBLE_EQ(nav.Camera().eyeSeparation, -home.eyeSeparation);
  nav.Home();   // keeps the swap: it belongs to the display, not the view
  EXPECT_DOUBLE_EQ(nav.Camera().focalLength, home.focalLength);
  EXPECT_TRUE(nav.Swapped());
}

// However often `a` is pressed, the near plane (a fifth of the focal
// length) stays in front of the framed sphere, also after the model grew or
// the camera came nearer; `s` brings the focal length back down at once.
TEST(ViewNavigation, TheFocalKeyKeepsTheNearPlaneInFrontOfTheFramedSphere) {
  constexpr double kRadius = 250;
  struct Case {
    const char* name;
    int wheelSteps;
    double scale;
  };
  for (const Case c : {Case{"at home", 0, 1}, Case{"nearer", 3, 1}, Case{"model grown", 0, 1.5}}) {
    SCOPED_TRACE(c.name);
    Navigation nav;
    nav.SetFramedRadius(kRadius);
    nav.Wheel(c.wheelSteps);
    nav.Scale(c.scale);
    const double before = nav.Camera().focalLength;
    for (int i = 0; i < 40; ++i) nav.ScaleFocalLength(1.1);
    const CameraSettings cam = nav.Camera();
    const double sphereFront = nav.Distance() - kRadius * nav.ScaleFactor();
    EXPECT_LT(cam.focalLength / 5, sphereFront);
    EXPECT_GT(cam.focalLength / 5, 0.9 * sphereFront) << "the bound is not far short of the sphere";
    EXPECT_GT(cam.focalLength, before);
    nav.ScaleFocalLength(1 / 1.1);
    EXPECT_NEAR(nav.Camera().focalLength, cam.focalLength / 1.1, 1e-9);
  }
  // Growing the model after the keys pulls the focal length in with it.
  Navigation nav;
  nav.SetFramedRadius(kRadius);
  for (int i = 0; i < 40; ++i) nav.ScaleFocalLength(1.1);
  nav.Scale(1.8);
  EXPECT_LT(nav.Camera().focalLength / 5, nav.Distance() - kRadius * 1.8);
}

TEST(ViewNavigation, APanMovesTheModelWithTheMouse) {
  Navigation nav;
  nav.BeginDrag(Drag::Pan, 320, 240, 640, 480);
  nav.DragTo(420, 190);   // 100 pixels right, 50 up
  const CameraSettings c = nav.Camera();
  // The camera moves the other way, by a pixel's worth at the centre's depth.
  const double perPixel = 2 * Navigation::kHomeDistance * std::tan(M_PI / 6) / 480;
  EXPECT_NEAR(c.position.x, -100 * perPixel, 1e-9);
  EXPECT_NEAR(c.position.y, -50 * perPixel, 1e-9);
  EXPECT_DOUBLE_EQ(c.position.z, Navigation::kHomeDistance);
}

// On physical screens the navigation moves the framed scene in the room,
// along the axes of the screen it faces (here a CAVE's left wall: right is
// -z, up y, towards the viewer +x): home puts the scene's origin at the
// model's centre, one scene unit 2 mm; a step of the wheel brings it
// towards the viewer by what it takes off the camera's distance, a pan
// carries it across the wall with the mouse.
TEST(ViewNavigation, OnPhysicalScreensTheNavigationMovesTheModelInTheRoom) {
  Kelta_CScreen wall;
  wall.lowerLeft = XYZ{-1.2, 0, 1.2};
  wall.lowerRight = XYZ{-1.2, 0, -1.2};
  wall.upperLeft = XYZ{-1.2, 2.4, 1.2};
  const XYZ centre{-0.5, 1.4, 0.2};
  constexpr double kMetresPerUnit = 0.002;
  const double perPixel = 2 * Navigation::kHomeDistance * std::tan(M_PI / 6) / 480;
  struct Case {
    const char* name;
    void (*move)(Navigation*);
    showing::Vec3 origin;  // where the scene's origin lands, metres
  };
  const Case cases[] = {
      {"home", [](Navigation*) {}, {-0.5, 1.4, 0.2}},
      {"a step of the wheel nearer", [](Navigation* n) { n->Wheel(1); },
       {-0.5 + 0.1 * Navigation::kHomeDistance * kMetresPerUnit, 1.4, 0.2}},
      {"a pan 100 pixels right and 50 up",
       [](Navigation* n) {
         n->BeginDrag(Drag::Pan, 320, 240, 640, 480);
         n->DragTo(420, 190);
       },
       {-0.5, 1.4 + 50 * perPixel * kMetresPerUnit, 0.2 - 100 * perPixel * kMetresPerUnit}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Navigation nav;
    c.move(&nav);
    const showing::Matrix4 m = RoomFromScene(nav, wall, centre, kMetresPerUnit);
    const showing::Vec3 o = m.Apply({0, 0, 0});
    EXPECT_NEAR(o.x, c.origin.x, 1e-12);
    EXPECT_NEAR(o.y, c.origin.y, 1e-12);
    EXPECT_NEAR(o.z, c.origin.z, 1e-12);
    // The scene's x axis runs along the wall's right, 2 mm a unit.
    const showing::Vec3 x = m.Apply({1, 0, 0}) - o;
    EXPECT_NEAR(x.z, -kMetresPerUnit, 1e-15);
    EXPECT_NEAR(std::hypot(x.x, x.y), 0, 1e-15);
  }
}

// --- Keys on the navigation --------------------------------------------------------

// The programs' own matrix (its product is tested with the framing); the
// rotations below are the test's own reference.
using Matrix = showing::Matrix4;

// The turn by `degrees` about a unit axis, counter-clockwise when the axis
// points at the viewer.
Matrix Rotation(double degrees, double x, double y, double z) {
  const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a), t = 1 - c;
  Matrix r;
  const double rows[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                             {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                             {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) r.m[4 * col + row] = rows[row][col];
  return r;
}

Matrix Scaling(double f) {
  Matrix r;
  r.m[0] = r.m[5] = r.m[10] = f;
  return r;
}

void ExpectMatrix(const Navigation& nav, const Matrix& expected, const char* what) {
  const Matrix model = nav.ModelMatrix();
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(model.m[i], expected.m[i], 1e-12) << what << ", value " << i;
}

// What one press of a key does to the view, through the key table: from a
// view already turned 30 degrees about the viewing axis, scaled by 2 and
// with the focal length raised once, each key's step on the whole model
// matrix (the turns about the screen's fixed axes, so after the turn
// before) and on the whole camera.
TEST(ViewNavigation, EachKeyMovesTheViewByItsStep) {
  const double home = Navigation::kHomeDistance;
  const Matrix homeTurn = Rotation(20, 1, 0, 0);   // looking down from 20 degrees above
  ExpectMatrix(Navigation(), homeTurn, "home");
  const Matrix start = Rotation(30, 0, 0, 1) * homeTurn * Scaling(2);
  struct Case {
    const char* what;
    KeyPress press;
    Matrix model;
    double focal;          // the camera's focal length after the press
    bool swapped;
  };
  const Case cases[] = {
      {"z", {'z', false}, start * Scaling(1.1), 1.1 * home, false},
      {"Z", {'Z', false}, start * Scaling(1.1), 1.1 * home, false},
      {"x", {'x', false}, start * Scaling(0.9), 1.1 * home, false},
      {"X", {'X', false}, start * Scaling(0.9), 1.1 * home, false},
      {"a", {'a', false}, start, 1.1 * 1.1 * home, false},
      {"s", {'s', false}, start, home, false},
      {"left", {GLUT_KEY_LEFT, true}, Rotation(-5, 0, 1, 0) * start, 1.1 * home, false},
      {"right", {GLUT_KEY_RIGHT, true}, Rotation(5, 0, 1, 0) * start, 1.1 * home, false},
      {"up", {GLUT_KEY_UP, true}, Rotation(-5, 1, 0, 0) * start, 1.1 * home, false},
      {"down", {GLUT_KEY_DOWN, true}, Rotation(5, 1, 0, 0) * start, 1.1 * home, false},
      {"page up", {GLUT_KEY_PAGE_UP, true}, Rotation(5, 0, 0, 1) * start, 1.1 * home, false},
      {"page down", {GLUT_KEY_PAGE_DOWN, true}, Rotation(-5, 0, 0, 1) * start, 1.1 * home, false},
      {"w", {'w', false}, start, 1.1 * home, true},
      {"r", {'r', false}, homeTurn, home, false},
  };
  for (const Case& c : cases) {
    Navigation nav;
    nav.Turn(30, {0, 0, 1});
    nav.Scale(2);
    nav.ScaleFocalLength(1.1);
    int file = -1;
    EXPECT_TRUE(Navigate(ActionOf(c.press, &file), &nav)) << c.what;
    ExpectMatrix(nav, c.model, c.what);
    const CameraSettings camera = nav.Camera();
    EXPECT_DOUBLE_EQ(camera.position.x, 0) << c.what;
    EXPECT_DOUBLE_EQ(camera.position.y, 0) << c.what;
    EXPECT_DOUBLE_EQ(camera.position.z, home) << c.what;
    EXPECT_NEAR(camera.focalLength, c.focal, 1e-9) << c.what;
    EXPECT_DOUBLE_EQ(camera.eyeSeparation, (c.swapped ? -home : home) / 20) << c.what;
  }
  // The keys that are not the navigation's leave it as it was.
  for (KeyPress press : {KeyPress{'m', false}, KeyPress{'h', false}, KeyPress{'f', false}, KeyPress{'1', false}}) {
    Navigation nav;
    int file = -1;
    EXPECT_FALSE(Navigate(ActionOf(press, &file), &nav)) << press.key;
    ExpectMatrix(nav, homeTurn, "an other key");
    EXPECT_DOUBLE_EQ(nav.Camera().focalLength, home);
  }
}

// 72 presses of the left arrow make a full turn, 18 a quarter turn that
// carries the model's front to the left.
TEST(ViewNavigation, SeventyTwoLeftArrowsMakeAFullTurn) {
  Navigation nav;
  const Matrix homeTurn = Rotation(20, 1, 0, 0);
  int file = -1;
  const Action left = ActionOf({GLUT_KEY_LEFT, true}, &file);
  for (int i = 0; i < 18; ++i) Navigate(left, &nav);
  ExpectMatrix(nav, Rotation(-90, 0, 1, 0) * homeTurn, "a quarter turn");
  EXPECT_NEAR(Distance(Rotate(nav.TurnQuat(), HomeFront()), {-1, 0, 0}), 0, 1e-12);
  for (int i = 18; i < 72; ++i) Navigate(left, &nav);
  ExpectMatrix(nav, homeTurn, "a full turn");
}

TEST(ViewNavigation, TheModelMatrixIsTheTurnTimesTheScale) {
  Navigation nav;
  nav.Turn(90, {0, 0, 1});
  nav.Scale(2);
  // After the home view's tilt: x goes to 2 y, y to -2 x, z to 2 z; nothing
  // moves the centre.
  Matrix turnAndScale;
  const double m[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  std::copy(m, m + 16, turnAndScale.m);
  ExpectMatrix(nav, turnAndScale * Rotation(20, 1, 0, 0), "turn and scale");
}

// --- Screenshots ----------------------------------------------------------------------

TEST(ViewScreenshot, TakesTheNextFreeNumberAndNeverReplacesAFile) {
  const fs::path dir = fs::temp_directory_path() / ("kelta-view-shots-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  { std::ofstream(dir / "kelta_view-0002.png") << "kept"; }
  const std::vector<unsigned char> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
  std::string written, problem;
  for (const char* expected : {"kelta_view-0001.png", "kelta_view-0003.png"}) {
    ASSERT_TRUE(WriteScreenshot(rgb, 2, 2, dir.string(), &written, &problem)) << problem;
    EXPECT_EQ(fs::path(written).filename(), expected);
  }
  std::ifstream kept(dir / "kelta_view-0002.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), "kept");
  // A PNG, and nothing else left behind.
  std::ifstream png(dir / "kelta_view-0001.png", std::ios::binary);
  char head[8] = {};
  png.read(head, 8);
  EXPECT_EQ(std::string(head, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);

  EXPECT_FALSE(WriteScreenshot(rgb, 2, 2, (dir / "missing").string(), &written, &problem));
  EXPECT_NE(problem.find("No such file or directory"), std::string::npos) << problem;
  fs::remove_all(dir);
}

}  // namespace
