// kelta_view: any 3DS model, scene file or model of the assimp loader's
// formats, framed in the middle of a window, in every stereo mode, turned
// by the mouse, drawn only when something changes.
//
// Start-up, in this order so that no window opens and no screen mode
// changes for a command line or a file that cannot be used (exit status 2;
// the problem and the usage line for a bad command line, one line naming
// the problem otherwise): the arguments, with --xr the headset's runtime,
// the files (read without OpenGL as far as they can be), GLUT, the screen mode (--mode), the window,
// the toolkit, the files' textures and the models that need the context.
//
// The GLUT callbacks stay thin: the key table (ViewKeys), the navigation
// (ViewNavigation), the files (ViewScene) and the frame (ViewFrame) do the
// work.
#include "DisplayModes.h"
#include "Framing.h"
#include "Kelta_CDisplay.h"
#include "Kelta_CPoseSource.h"
#include "Kelta_CStereo.h"
#include "Kelta_Init.h"
#include "KeltaPlatform.h"
#include "OptionValues.h"
#include "PhysicalView.h"
#include "ToolkitGeometry.h"
#include "ViewFrame.h"
#include "ViewKeys.h"
#include "ViewNavigation.h"
#include "ViewOptions.h"
#include "ViewScene.h"
#include "ViewScreenshot.h"
#include "ViewWall.h"

#if KELTA_VIEW_WITH_ASSIMP
#include "Kelta_CAssimpLoader.h"
#endif
#if KELTA_VIEW_WITH_OPENXR
#include "Kelta_CXRGrab.h"
#include "Kelta_CXRSession.h"
#include "ViewXR.h"
#endif

#include <GL/freeglut.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace view;

constexpr int kExitFailure = 2;
// The files' bounding sphere fills four fifths of the window's height at the
// camera's home distance (of the width, where the picture is taller than
// wide), as other viewers frame a model.
constexpr double kFramedHeight = 0.8;
// While the statistics overlay is shown, it is brought up to date this often.
constexpr int kStatsUpdateMs = 500;

[[noreturn]] void Fail(const std::string& problem);

// --- The program's state ----------------------------------------------------------

struct FrameClock {
  std::uint32_t windowStart = 0;
  int framesInWindow = 0;
  float fps = 0;
  double lastFrameMs = 0;
};

// Physical screens: each screen's picture, with a stereo layer of its own,
// fills a window or a viewport of the one window (all windows share one
// OpenGL context, so every texture and display list serves them all).
struct ScreenView {
  int screen = 0;                   // in the display
  Kelta_CStereo* stereo = nullptr;
  Kelta_CPixels pixels;             // in the window, from its top-left
};

struct ScreenWindow {
  int id = 0;  // GLUT's window
  int width = 1, height = 1;
  bool viewports = false;  // its views are the viewports of a "viewports" display's window
  std::vector<ScreenView> views;
};

// Under mpirun: this process's part of the wall.
struct Wall {
  std::unique_ptr<WallLink, void (*)(WallLink*)> link{nullptr, [](WallLink*) {}};
  bool running = false;          // past the start-up's last check
  std::vector<std::string> hosts;  // by rank
  std::vector<int> screens;      // the display's screens this rank draws
  WallState state;               // the frame being drawn
  std::uint64_t checksum = kChecksumStart;
  WallTimes times;
  bool quitAsked = false;        // the master's Escape, sent with the next state
  bool Master() const { return !link || link->Rank() == 0; }
};

struct App {
  Options options;
  Wall wall;
  // --display: the screens, the head and where it comes from.
  bool physical = false;
  Kelta_CDisplay display;
  std::unique_ptr<Kelta_CPoseSource> headSource;
  Kelta_CMovedHead* movedHead = nullptr;  // headSource, with --track mouse
  bool scripted = false;                  // --track script: redraw as time goes by
  Kelta_CPose head;
  double framedRadius = 1;
  std::vector<ScreenWindow> windows;
  // Made with the window's context and kept to the end, like the graph.
  Kelta_CStereo* stereo = nullptr;
  std::set<int> refusedModes;  // modes this window cannot show, skipped by m
  ViewScene scene;
  Navigation navigation;
  int width = 1;
  int height = 1;
  int selected = 0;           // the file the number keys selected last
  int transparent = -1;       // the file drawn half transparent
  bool help = false;
  bool stats = false;
  bool cullBackFaces = false;
  bool statsTimer = false;    // a statistics update is pending
  bool screenshot = false;    // write the next frame to a file
  long triangles = 0;
  long framesDrawn = 0;
  std::uint32_t startMs = 0;  // when main began
  FrameClock clock;
};

App app;

// A problem ends the program with status 2. In a wall, before it runs, the
// ranks meet at the start-up's check (CheckWallStartUp); once it runs, the
// rank prints its line and ends the whole job.
[[noreturn]] void EndStartUp(const std::string& text);

[[noreturn]] void Fail(const std::string& problem) {
  std::fflush(stdout);
  WallLink* link = app.wall.link.get();
  if (!link) {
    std::fputs(ErrorLine(problem).c_str(), stderr);
    std::exit(kExitFailure);
  }
  const std::string line = ErrorLine("rank " + std::to_string(link->Rank()) + " on " + link->Host() + ": " + problem);
  if (!app.wall.running) EndStartUp(line);
  std::fputs(line.c_str(), stderr);
  link->Abort(kExitFailure);
  std::_Exit(kExitFailure);  // Abort does not return
}

// Every rank reports whether its start-up so far went well; when one did
// not, the lowest such rank prints `text` and every rank ends with status 2
// (one line for the job, where every rank fails alike). A failing rank
// waits for the others, which may still be reading large models, at most
// kStartUpPatienceSeconds: then it prints its own line and ends the whole
// job at once.
constexpr double kStartUpPatienceSeconds = 2.0;

void CheckWallStartUp(bool ok, const std::string& text) {
  WallLink& link = *app.wall.link;
  const int first = link.FirstFailing(ok, ok ? 0 : kStartUpPatienceSeconds);
  if (first == link.Size()) return;
  if (first < 0 || first == link.Rank()) std::fputs(text.c_str(), stderr);
  if (first < 0) link.Abort(kExitFailure);
  std::fflush(stderr);
  link.Finish();
  std::exit(kExitFailure);
}

void EndStartUp(const std::string& text) {
  CheckWallStartUp(false, text);
  std::exit(kExitFailure);  // not reached: a failing rank always ends there
}

#if KELTA_VIEW_WITH_OPENXR
// --xr: the headset's session, the place object above the files' group
// (which the hands grab) and whether it has been put in front of the head.
struct Headset {
  Kelta_CXRSession* session = nullptr;
  Kelta_CGeometricObject* place = nullptr;
  Kelta_CXRGrab grab;
  bool placed = false;
  long frames = 0;  // frames the headset showed
};
Headset headset;
void SetMirror();  // the window mirrors the headset at its size
#endif

std::uint32_t NowMs() { return Kelta_GetTickCount(); }

// Something changed: every window draws again.
void Redraw() {
  if (!app.physical) {
    glutPostRedisplay();
    return;
  }
  for (const ScreenWindow& w : app.windows) glutPostWindowRedisplay(w.id);
}

// The window GLUT calls back for, with its layer and size as the program's
// current ones.
ScreenWindow* SelectWindow() {
  if (!app.physical) return nullptr;
  const int id = glutGetWindow();
  for (ScreenWindow& w : app.windows)
    if (w.id == id) {
      app.stereo = w.views.front().stereo;
      app.width = w.width;
      app.height = w.height;
      return &w;
    }
  return nullptr;
}

// --- Physical screens ------------------------------------------------------------

// Scene units to metres: the framed sphere gets the display's model size.
double MetresPerUnit() { return app.display.modelSize / 2 / app.framedRadius; }

showing::Matrix4 RoomMatrix() {
  return RoomFromScene(app.navigation, app.display.screens.front(), app.display.modelCentre, MetresPerUnit());
}

// The model's sphere where the navigation has put it (in a wall, where the
// master's navigation has).
std::vector<Kelta_CParallax> CurrentParallax() {
  if (!app.wall.Master()) {
    const WallState& s = app.wall.state;
    return physical::Parallax(app.display, app.head, XYZ{s.modelCentre[0], s.modelCentre[1], s.modelCentre[2]},
                              s.modelRadius);
  }
  const showing::Vec3 centre = RoomMatrix().Apply({0, 0, 0});
  const double radius = app.framedRadius * app.navigation.ScaleFactor() * MetresPerUnit();
  return physical::Parallax(app.display, app.head, showing::ToStereo(centre), radius);
}

void PollHead() {
  Kelta_CTracking tracking;
  if (app.headSource->Poll(Kelta_TickDifference(NowMs(), app.startMs) / 1000.0, &tracking)) app.head = tracking.head;
}

// The view's screen at its place in the window, from the head now; the
// model where the group's matrix has put it.
void AimView(const ScreenWindow& w, const ScreenView& v, bool swapEyes) {
  Kelta_CScreen screen = app.display.screens[static_cast<std::size_t>(v.screen)];
  screen.pixels = v.pixels;
  physical::AimAtScreen(v.stereo, screen, app.head, app.display.ipd, swapEyes);
  v.stereo->SetFrameOrigin(v.pixels.x, w.height - v.pixels.y - v.pixels.height);
  v.stereo->SetScreenOrigin(glutGet(GLUT_WINDOW_X) + v.pixels.x, glutGet(GLUT_WINDOW_Y) + v.pixels.y);
}

// A viewport display's viewports follow the window's size; a window per
// screen is all that screen's.
void FitViews(ScreenWindow* w) {
  for (ScreenView& v : w->views) {
    const Kelta_CPixels& given = app.display.screens[static_cast<std::size_t>(v.screen)].pixels;
    if (!w->viewports) {
      v.pixels = Kelta_CPixels{0, 0, w->width, w->height};
      continue;
    }
    const double sx = static_cast<double>(w->width) / app.display.windowWidth;
    const double sy = static_cast<double>(w->height) / app.display.windowHeight;
    const int x0 = static_cast<int>(std::lround(given.x * sx)), y0 = static_cast<int>(std::lround(given.y * sy));
    const int x1 = static_cast<int>(std::lround((given.x + given.width) * sx));
    const int y1 = static_cast<int>(std::lround((given.y + given.height) * sy));
    v.pixels = Kelta_CPixels{x0, y0, std::max(x1 - x0, 1), std::max(y1 - y0, 1)};
  }
}

// --display, --head, --track: read before any window opens.
void SetUpPhysical() {
  const Options& o = app.options;
  app.physical = true;
  std::string problem;
  const bool sized = o.sizeGiven || o.fullscreen;
  if (!physical::ReadDisplay(o.display, sized ? o.window.width : 0, sized ? o.window.height : 0, &app.display,
                             &problem))
    Fail(problem);
  XYZ at = app.display.head;
  if (!o.head.empty() && !physical::ParseHead(o.head, &at))
    Fail("bad value '" + o.head + "' for --head: expected x,y,z in metres");
  if (!physical::PlaceHead(app.display, at, &app.head, &problem)) Fail(problem);
  // In a wall, the master's source gives every rank its head.
  const std::string track = app.wall.Master() ? o.track : "";
  if (track == "mouse") {
    auto moved = std::make_unique<Kelta_CMovedHead>(app.head, 0.3);
    app.movedHead = moved.get();
    app.headSource = std::move(moved);
  } else if (track.rfind("script:", 0) == 0) {
    auto script = std::make_unique<Kelta_CScriptedPoses>();
    if (!script->Load(track.substr(7).c_str(), &problem)) Fail("--track: " + problem);
    app.headSource = std::move(script);
    app.scripted = true;
  } else {
    app.headSource = std::make_unique<Kelta_CFixedHead>(app.head);
  }
  PollHead();
}

// --- Overlays ------------------------------------------------------------------------

std::vector<std::string> StatsLines() {
  char line[160];
  std::vector<std::string> lines;
  std::snprintf(line, sizeof line, "frame %.2f ms   %.1f frames/s   %ld triangles", app.clock.lastFrameMs,
                app.clock.fps, app.triangles);
  lines.emplace_back(line);
  std::snprintf(line, sizeof line, "mode %s%s%s", Kelta_CStereo::ModeName(app.stereo->GetMode()),
                app.navigation.Swapped() ? ", eyes swapped" : "", app.cullBackFaces ? ", every back face culled" : "");
  lines.emplace_back(line);
  std::snprintf(line, sizeof line, "selected %d: %s%s", app.selected + 1, app.scene.File(app.selected).name.c_str(),
                app.transparent == app.selected ? " (transparent)" : "");
  lines.emplace_back(line);
  if (app.physical) {
    std::snprintf(line, sizeof line, "head %.3f, %.3f, %.3f m   IPD %.0f mm", app.head.position.x, app.head.position.y,
                  app.head.position.z, app.display.ipd * 1000);
    lines.emplace_back(line);
    for (const std::string& l : physical::ParallaxLines(app.display, CurrentParallax())) lines.push_back(l);
  }
  if (app.wall.link) {
    const WallLink& link = *app.wall.link;
    for (const std::string& l :
         WallOverlayLines(link.Rank(), link.Size(), link.Host(), app.wall.state.frame, app.wall.times))
      lines.push_back(l);
  }
  return lines;
}

std::vector<std::string> OverlayLines() {
  std::vector<std::string> lines;
  if (app.stats) lines = StatsLines();
  if (app.help) {
    if (!lines.empty()) lines.emplace_back("");
    for (const std::string& l : KeyHelpLines()) lines.push_back(l);
  }
  return lines;
}

void StatsTimerFunc(int) {
  app.statsTimer = false;
  if (!app.stats) return;
  Redraw();
}

// --- Frame ---------------------------------------------------------------------------

void CountFrame(std::uint32_t start) {
  const std::uint32_t end = NowMs();
  app.clock.lastFrameMs = Kelta_TickDifference(end, start);
  ++app.clock.framesInWindow;
  const std::int32_t elapsed = Kelta_TickDifference(end, app.clock.windowStart);
  if (elapsed >= 1000) {
    app.clock.fps = static_cast<float>(app.clock.framesInWindow) * 1000.0f / static_cast<float>(elapsed);
    app.clock.windowStart = end;
    app.clock.framesInWindow = 0;
    if (app.options.continuous) std::printf("kelta_view: %.2f frames per second\n", app.clock.fps);
  }
}

void TakeScreenshot() {
  std::string written, problem;
  if (WriteScreenshot(ReadFrame(app.width, app.height), app.width, app.height, "", &written, &problem))
    std::printf("kelta_view: wrote %s\n", Kelta_PrintableText(written).c_str());
  else
    std::printf("kelta_view: %s\n", problem.c_str());
}

void displayFunc() {
  if (app.wall.link) return;  // a wall draws every frame in step (WallFrame)
  const std::uint32_t start = NowMs();
  const ScreenWindow* window = SelectWindow();
  FrameSettings settings;
  settings.transparentFile = app.transparent;
  settings.cullBackFaces = app.cullBackFaces;
  settings.countTriangles = app.stats;
  if (window) {
    PollHead();
    ApplyRoomNavigation(app.navigation, &app.scene, RoomMatrix());
    settings.roomLight = &app.head;
    app.triangles = 0;
    for (const ScreenView& v : window->views) {
      AimView(*window, v, app.navigation.Swapped());
      app.triangles += DrawScene(&app.scene, v.stereo, settings);
    }
  } else {
    ApplyNavigation(app.navigation, &app.scene, app.width, app.height);
    app.triangles = DrawScene(&app.scene, app.stereo, settings);
  }
  if (app.screenshot) {
    app.screenshot = false;
    TakeScreenshot();
  }
  DrawOverlay(OverlayLines(), app.width, app.height);
  glutSwapBuffers();
  // With several windows, a frame is counted once the last one is drawn.
  if (window && window->id != app.windows.back().id) {
    if (app.options.continuous || app.options.frames > 0 || app.scripted) glutPostRedisplay();
    return;
  }
  CountFrame(start);

  ++app.framesDrawn;
  if (app.framesDrawn == 1 && (app.options.continuous || app.options.frames > 0)) {
    // For measuring the start-up: the line comes once the picture is out.
    glFinish();
    std::printf("kelta_view: first picture %u ms after start\n", static_cast<unsigned>(Kelta_TickDifference(NowMs(), app.startMs)));
  }
  if (app.options.frames > 0 && app.framesDrawn >= app.options.frames) std::exit(0);
  // The first picture is drawn straight from the models' arrays; now that
  // it shows, the models' display lists are recorded for every frame after.
  if (app.framesDrawn == 1) app.scene.RecordDisplayLists();
  // --frames N draws its N frames back to back, as --continuous does: a run
  // that is to end after N frames must not wait for input to draw them.
  if (app.options.continuous || app.options.frames > 0 || app.scripted) {
    Redraw();
  } else if (app.stats && !app.statsTimer) {
    app.statsTimer = true;
    glutTimerFunc(kStatsUpdateMs, StatsTimerFunc, 0);
  }
}

// The interlaced modes keep their eyes on the screen's rows and columns:
// the layer is told where the window's top-left pixel is.
void FollowWindow() {
  if (SelectWindow()) return;  // each screen's view follows it as it is drawn
  app.stereo->SetScreenOrigin(glutGet(GLUT_WINDOW_X), glutGet(GLUT_WINDOW_Y));
}

void reshapeFunc(int w, int h) {
  ScreenWindow* window = SelectWindow();
  app.width = w > 0 ? w : 1;
  app.height = h > 0 ? h : 1;
  if (window) {
    window->width = app.width;
    window->height = app.height;
    FitViews(window);
  } else {
    app.stereo->SetFrameSize(app.width, app.height);
  }
  FollowWindow();
#if KELTA_VIEW_WITH_OPENXR
  if (headset.session) SetMirror();
#endif
  glutPostRedisplay();
}

void positionFunc(int, int) {
  FollowWindow();
  glutPostRedisplay();
}

// m: the next mode in the layer's order that this window can show. A mode
// it cannot show is passed over, with one line saying why and where m
// went instead, and is skipped silently from then on.
void NextMode() {
  int mode = app.stereo->GetMode();
  std::vector<std::string> passed;
  for (int tries = 0; tries <= KELTA_STEREO_QUAD_BUFFER; ++tries) {
    mode = mode == KELTA_STEREO_QUAD_BUFFER ? KELTA_STEREO_MONO : mode + 1;
    if (app.refusedModes.count(mode)) continue;
    const auto next = static_cast<Kelta_StereoMode>(mode);
    const std::string why = app.stereo->WhyModeCannotShow(next);
    if (why.empty()) {
      app.stereo->SetMode(next);
      // Every screen's view shows the same mode (their windows share one visual).
      for (const ScreenWindow& w : app.windows)
        for (const ScreenView& v : w.views) v.stereo->SetMode(next);
      for (const std::string& line : passed)
        std::printf("kelta_view: m passes over %s; the mode is now %s\n", line.c_str(), Kelta_CStereo::ModeName(next));
      return;
    }
    app.refusedModes.insert(mode);
    passed.push_back(std::string(Kelta_CStereo::ModeName(next)) + ", which needs " + why);
  }
}

// --- Headset ----------------------------------------------------------------------------

#if KELTA_VIEW_WITH_OPENXR
std::string WithoutPrefix(const std::string& line) {
  const std::string prefix = "XR Session: ";
  return line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : line;
}

FrameSettings Settings() {
  FrameSettings settings;
  settings.transparentFile = app.transparent;
  settings.cullBackFaces = app.cullBackFaces;
  return settings;
}

// The session's render callback, once per eye. The first one after start
// or home puts the files in front of the head, which the session has just
// located.
int DrawHeadsetEyeFunc(void*) {
  if (!headset.placed) {
    PlaceInFrontOf(headset.session->GetHeadObject(), headset.place);
    headset.placed = true;
  }
  DrawHeadsetEye(&app.scene, Settings());
  return 1;
}

void Act(Action action, int file);

// One frame of the headset, and the mirror in the window. The session ends
// the program when it ends (Escape, or the runtime's wish).
void HeadsetIdleFunc() {
  Kelta_CXRSession& xr = *headset.session;
  ApplyNavigation(app.navigation, &app.scene, app.width, app.height);
  const std::uint32_t start = NowMs();
  if (!xr.Frame()) {
    // Lost (the headset or its runtime went away) is not an end the user
    // asked for: it ends like a failure.
    if (xr.IsLost()) Fail("--xr: the headset's session was lost (its runtime or the headset went away)");
    std::printf("kelta_view: the headset's session has ended\n");
    std::exit(0);
  }
  for (Kelta_XRHand hand : {KELTA_XR_LEFT_HAND, KELTA_XR_RIGHT_HAND}) {
    const Kelta_XRController& c = xr.GetController(hand);
    if (c.triggerPressed) Act(Action::Transparent, 0);
    if (c.menuPressed) Act(Action::Home, 0);
  }
  // Not before the files are in their place: a hand that holds them as
  // they go home takes them on from there.
  if (headset.placed) headset.grab.Update(xr);
  if (xr.GetFramesSubmitted() == headset.frames) return;
  headset.frames = xr.GetFramesSubmitted();
  glutSwapBuffers();
  CountFrame(start);
  if (headset.frames == 1) std::printf("kelta_view: the headset shows the files\n");
  if (app.options.frames > 0 && headset.frames == app.options.frames) xr.RequestExit();
}

void SetMirror() {
  headset.session->SetMirror(app.options.stereo == KELTA_STEREO_SIDE_BY_SIDE ? KELTA_XR_MIRROR_BOTH_EYES : KELTA_XR_MIRROR_LEFT_EYE,
                             app.width, app.height);
}

// The window shows what the session copies into it each frame.
void HeadsetDisplayFunc() {}

// Before any window: a runtime with a headset, or the one line and status 2.
void CheckHeadset() {
  std::string why;
  if (!Kelta_CXRSession::HeadsetAvailable("kelta_view", &why)) Fail("--xr: " + WithoutPrefix(why));
}

// With the window's context: the session on it, the files below the place.
void OpenHeadset() {
  headset.session = new Kelta_CXRSession();
  std::string problem;
  Kelta_CXRSession& xr = *headset.session;
  std::fflush(stdout);
  if (!xr.Open("kelta_view", 1)) Fail("--xr: " + WithoutPrefix(xr.GetLastError()));
  xr.SetRenderFunction(DrawHeadsetEyeFunc, nullptr);
  SetMirror();
  headset.grab.SetObject(headset.place);
  std::printf("kelta_view: headset session open (%s space, %dx%d per eye)\n", xr.IsStage() ? "STAGE" : "LOCAL",
              xr.GetImageWidth(), xr.GetImageHeight());
}
#endif

// Escape: with a headset, its session is asked to end and ends the program
// once it has run down (at once when it is not running).
void Quit();

// --- Keys ------------------------------------------------------------------------------

void Act(Action action, int file) {
  SelectWindow();
#if KELTA_VIEW_WITH_OPENXR
  // Home: in front of the head again, at the next frame; hands holding the
  // files let go of the old place.
  if (action == Action::Home) {
    headset.placed = false;
    headset.grab.Release();
  }
#endif
  if (Navigate(action, &app.navigation)) {
    Redraw();
    return;
  }
  switch (action) {
    case Action::Quit: Quit(); return;
    case Action::FullScreen: glutFullScreenToggle(); break;
    case Action::NextMode: NextMode(); break;
    case Action::Screenshot: app.screenshot = true; break;
    case Action::Help: app.help = !app.help; break;
    case Action::Stats: app.stats = !app.stats; break;
    case Action::BackFaces: app.cullBackFaces = !app.cullBackFaces; break;
    case Action::Transparent:
      // The selected file turns half transparent, or opaque again; a hidden
      // one is shown, since making it transparent means wanting to see it.
      if (app.transparent == app.selected) {
        app.transparent = -1;
      } else {
        app.transparent = app.selected;
        if (!app.scene.File(app.selected).shown) app.scene.Toggle(app.selected);
      }
      break;
    case Action::ToggleFile:
      // A number key hides or shows its file and selects it for `o`.
      if (!app.scene.Toggle(file)) return;
      app.selected = file;
      break;
    default: return;   // None, and the navigation's actions above
  }
  Redraw();
}

void Quit() {
  // In a wall, the master's Escape goes out with the next frame's state,
  // and every rank ends when it arrives.
  if (app.wall.link) {
    app.wall.quitAsked = true;
    return;
  }
#if KELTA_VIEW_WITH_OPENXR
  if (headset.session) {
    const Kelta_XRState state = headset.session->GetState();
    if (state >= KELTA_XR_READY && state <= KELTA_XR_STOPPING) {
      headset.session->RequestExit();
      return;
    }
    headset.session->Close();
  }
#endif
  std::exit(0);
}

void keyboardFunc(unsigned char key, int, int) {
  int file = 0;
  const Action action = ActionOf({key, false}, &file);
  Act(action, file);
}

void specialFunc(int key, int, int) {
  int file = 0;
  const Action action = ActionOf({key, true}, &file);
  Act(action, file);
}

// --- Mouse -------------------------------------------------------------------------------

void mouseFunc(int button, int state, int x, int y) {
  SelectWindow();
  Navigation& nav = app.navigation;
  // freeglut reports the wheel as buttons 3 (towards) and 4 (away).
  if (button == 3 || button == 4) {
    if (state == GLUT_DOWN) {
      nav.Wheel(button == 3 ? 1 : -1);
      Redraw();
    }
    return;
  }
  if (state == GLUT_UP) {
    nav.EndDrag();
    return;
  }
  const Drag drag = button == GLUT_LEFT_BUTTON ? Drag::Turn
                    : button == GLUT_RIGHT_BUTTON ? Drag::Distance
                    : button == GLUT_MIDDLE_BUTTON ? Drag::Pan
                                                   : Drag::None;
  nav.BeginDrag(drag, x, y, app.width, app.height);
}

void motionFunc(int x, int y) {
  if (!app.navigation.Dragging()) return;
  app.navigation.DragTo(x, y);
  Redraw();
}

// --track mouse: the pointer without a button moves the head across the
// screen it is over, up to 0.3 m each way at the window's edges.
void passiveMotionFunc(int x, int y) {
  if (!app.movedHead || !SelectWindow()) return;
  app.movedHead->Home();
  app.movedHead->MoveBy(0.6 * (x - app.width / 2.0) / app.width, 0.6 * (app.height / 2.0 - y) / app.height, 0);
  Redraw();
}

// --- A wall's frame -------------------------------------------------------------------

// The monotonic clock in milliseconds, to the microsecond: the same clock
// in every process of one host, which the wall's figures compare.
double NowMsPrecise() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The master's state for the next frame: its clock, its head source, its
// navigation and keys.
void FillWallState(WallState* s) {
  Wall& wall = app.wall;
  s->frame = wall.state.frame + 1;
  s->seconds = Kelta_TickDifference(NowMs(), app.startMs) / 1000.0;
  s->tracking.head = app.head;
  app.headSource->Poll(s->seconds, &s->tracking);
  const showing::Matrix4 room = RoomMatrix();
  ApplyRoomNavigation(app.navigation, &app.scene, room);
  std::memcpy(s->navigation, &app.scene.Group()->LocalTransformationMatrix[0][0], sizeof s->navigation);
  const showing::Vec3 centre = room.Apply({0, 0, 0});
  s->modelCentre[0] = centre.x;
  s->modelCentre[1] = centre.y;
  s->modelCentre[2] = centre.z;
  s->modelRadius = app.framedRadius * app.navigation.ScaleFactor() * MetresPerUnit();
  for (int i = 0; i < std::min(app.scene.FileCount(), 64); ++i)
    if (!app.scene.File(i).shown) s->hidden |= std::uint64_t{1} << i;
  s->transparent = app.transparent;
  s->mode = app.stereo->GetMode();
  s->swap = app.navigation.Swapped();
  s->cullBackFaces = app.cullBackFaces;
  s->stats = app.stats;
  s->help = app.help;
  s->quit = wall.quitAsked || (app.options.frames > 0 && wall.state.frame >= static_cast<std::uint64_t>(app.options.frames));
}

// Every rank takes the frame's state as its own.
void ApplyWallState(const WallState& s) {
  app.head = s.tracking.head;
  std::memcpy(&app.scene.Group()->LocalTransformationMatrix[0][0], s.navigation, sizeof s.navigation);
  for (int i = 0; i < std::min(app.scene.FileCount(), 64); ++i) {
    const bool shown = !(s.hidden >> i & 1);
    if (app.scene.File(i).shown != shown) app.scene.Toggle(i);
  }
  app.transparent = s.transparent;
  app.cullBackFaces = s.cullBackFaces;
  app.stats = s.stats;
  app.help = s.help;
  const auto mode = static_cast<Kelta_StereoMode>(s.mode);
  for (const ScreenWindow& w : app.windows)
    for (const ScreenView& v : w.views)
      if (v.stereo->GetMode() != mode) v.stereo->SetMode(mode);
}

// The job's normal end: each rank's last frame and checksum, the wall's
// figures from rank 0, and every rank ends with status 0.
[[noreturn]] void EndWall() {
  Wall& wall = app.wall;
  const std::string figures = WallFigures(*wall.link, wall.hosts, wall.times);
  std::printf("kelta_view: rank %d: frame %llu, state checksum %016llx\n", wall.link->Rank(),
              static_cast<unsigned long long>(wall.state.frame), static_cast<unsigned long long>(wall.checksum));
  if (wall.Master()) std::printf("kelta_view: %s\n", figures.c_str());
  std::fflush(stdout);
  wall.link->Finish();
  std::exit(0);
}

// One frame of the wall, as GLUT's idle function: the master's state to
// every rank, each rank's screens drawn and finished, the frame lock, and
// the swap.
void WallFrame() {
  Wall& wall = app.wall;
  const std::uint32_t startMs = NowMs();
  WallFrameStamps stamps;
  stamps.start = NowMsPrecise();
  WallState next;
  std::memset(static_cast<void*>(&next), 0, sizeof next);
  if (wall.Master()) FillWallState(&next);
  stamps.sent = NowMsPrecise();
  wall.link->Broadcast(&next, sizeof next);
  stamps.received = NowMsPrecise();
  if (next.quit) EndWall();
  wall.state = next;
  wall.checksum = FoldChecksum(wall.checksum, next);
  ApplyWallState(next);

  FrameSettings settings;
  settings.roomLight = &app.head;
  settings.transparentFile = app.transparent;
  settings.cullBackFaces = app.cullBackFaces;
  settings.countTriangles = app.stats;
  app.triangles = 0;
  for (const ScreenWindow& w : app.windows) {
    glutSetWindow(w.id);
    SelectWindow();
    for (const ScreenView& v : w.views) {
      AimView(w, v, next.swap);
      app.triangles += DrawScene(&app.scene, v.stereo, settings);
    }
    DrawOverlay(OverlayLines(), app.width, app.height);
  }
  glFinish();
  stamps.drawn = NowMsPrecise();
  wall.link->Barrier();
  stamps.locked = NowMsPrecise();
  for (const ScreenWindow& w : app.windows) {
    glutSetWindow(w.id);
    glutSwapBuffers();
  }
  stamps.end = NowMsPrecise();
  wall.times.Record(stamps);
  CountFrame(startMs);
  if (++app.framesDrawn == 1) {
    std::printf("kelta_view: first picture %u ms after start\n",
                static_cast<unsigned>(Kelta_TickDifference(NowMs(), app.startMs)));
    app.scene.RecordDisplayLists();
  }
}

// Under mpirun: the MPI plug-in, from next to the program or where the
// install puts it, and every rank's host.
void StartWall() {
  std::string problem;
  const std::string folder = ProgramFolder();
  app.wall.link = OpenWallLink(folder, &problem);
  if (!app.wall.link) {
    std::string second;
    app.wall.link = OpenWallLink(folder + "/" + KELTA_VIEW_PLUGIN_FROM_BIN, &second);
  }
  if (!app.wall.link) Fail(problem);
  app.wall.hosts = app.wall.link->Hosts();
}

// The wall's start-up before any window: the rank's screens and its X
// display, then every rank's word that it can go on.
void CheckWallBeforeWindows() {
  std::string problem;
  if (!AssignScreens(app.display, app.wall.link->Rank(), app.wall.hosts, &app.wall.screens, &problem)) Fail(problem);
  if (!X11DisplayOpens()) {
    const char* name = std::getenv("DISPLAY");
    Fail(name ? std::string("cannot open the display ") + name : "cannot open a display: DISPLAY is not set");
  }
  CheckWallStartUp(true, "");
}

// --- Start-up -----------------------------------------------------------------------------

void OnGlutError(const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  Fail(std::string("GLUT: ") + text);
}

// Switches the screen to the mode asked for. The display-mode layer puts the
// mode found at start back whenever the program ends, on every path.
void SwitchScreenMode(const Size& size) {
  DisplayModePlatform& modes = X11DisplayModes();
  DisplayMode mode;
  if (!modes.ReadCurrentSettings(&mode)) Fail("--mode: cannot read the screen's mode (no display with RandR)");
  const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
  const DisplayMode found = mode;
  mode.width = size.width;
  mode.height = size.height;
  if (modes.TestMode(mode) != DISP_CHANGE_SUCCESSFUL) Fail("--mode " + name + ": the screen has no such mode");
  // Puts the mode back also when this process is killed or crashes.
  if (!StartDisplayModeGuard())
    std::printf("kelta_view: no guard for the screen mode; it stays switched if kelta_view is killed\n");
  if (modes.ApplyMode(mode) != DISP_CHANGE_SUCCESSFUL) Fail("--mode " + name + ": the screen refused the mode");
  std::printf("kelta_view: screen mode %s (%dx%d is put back at the end)\n", name.c_str(), found.width,
              found.height);
}

// Whether this process draws screen `i` of the display: every one, or in a
// wall those the display gives its rank.
bool DrawsScreen(int i) {
  const std::vector<int>& mine = app.wall.screens;
  return !app.wall.link || std::find(mine.begin(), mine.end(), i) != mine.end();
}

// One window per screen, side by side from the left, or one window of the
// size a "viewports" display gives, its screens in their viewports. In a
// wall a rank opens only its own screens' windows, and a "viewports"
// display's screens get a window each at the viewport's place and size,
// so that the ranks' windows on one X screen tile the window the file
// describes. Later windows take the first one's context. A desktop display
// fills the screen unless --size says otherwise.
void OpenScreenWindows() {
  const Kelta_CDisplay& d = app.display;
  const bool desktop = app.options.display.rfind("desktop:", 0) == 0;
  const bool tiled = d.layout == Kelta_CDisplay::VIEWPORTS;
  const bool oneWindow = tiled && !app.wall.link;
  const std::string file = app.scene.File(0).name;
  int x = 0;
  for (std::size_t i = 0; i < (oneWindow ? 1 : d.screens.size()); ++i) {
    if (!oneWindow && !DrawsScreen(static_cast<int>(i))) continue;
    const Kelta_CPixels& pixels = d.screens[i].pixels;
    ScreenWindow w;
    w.viewports = oneWindow;
    w.width = oneWindow ? d.windowWidth : pixels.width;
    w.height = oneWindow ? d.windowHeight : pixels.height;
    glutInitWindowSize(w.width, w.height);
    glutInitWindowPosition(tiled && !oneWindow ? pixels.x : x, tiled && !oneWindow ? pixels.y : 0);
    x += w.width;
    if (!app.windows.empty()) glutSetOption(GLUT_RENDERING_CONTEXT, GLUT_USE_CURRENT_CONTEXT);
    w.id = glutCreateWindow(("kelta_view: " + (oneWindow ? std::string() : d.screens[i].name + ": ") + file).c_str());
    for (std::size_t s = oneWindow ? 0 : i; s < (oneWindow ? d.screens.size() : i + 1); ++s) {
      ScreenView v;
      v.screen = static_cast<int>(s);
      w.views.push_back(v);
    }
    FitViews(&w);
    app.windows.push_back(w);
    if (app.options.fullscreen || (desktop && !app.options.sizeGiven)) glutFullScreen();
  }
  glutSetWindow(app.windows.front().id);
}

void InitGlut(bool quad) {
  int argc = 1;
  char program[] = "kelta_view";
  char* argv[] = {program, nullptr};
  glutInitErrorFunc(OnGlutError);
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH | GLUT_STENCIL | (quad ? GLUT_STEREO : 0));
}

void OpenWindow() {
  // Quad-buffered stereo needs a stereo visual; a window without one could
  // only show a silent mono picture. GLUT checks for one, before anything
  // changes. Otherwise the screen mode is switched before GLUT starts: GLUT
  // reads the screen's size as it starts, and a full-screen window takes
  // that size where no window manager sizes it.
  const bool quad = app.options.stereo == KELTA_STEREO_QUAD_BUFFER;
  if (quad) {
    InitGlut(quad);
    if (!glutGet(GLUT_DISPLAY_MODE_POSSIBLE)) Fail("--stereo quad-buffer: the display has no stereo visual");
  }
  if (app.options.modeGiven) SwitchScreenMode(app.options.mode);
  if (!quad) InitGlut(quad);
  glutInitWindowSize(app.options.window.width, app.options.window.height);
  glutInitWindowPosition(0, 0);
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_EXIT);
  if (app.physical) {
    OpenScreenWindows();
    return;
  }
  glutCreateWindow(("kelta_view: " + app.scene.File(0).name).c_str());
  if (app.options.fullscreen) glutFullScreen();
}

void RegisterCallbacks() {
  glutDisplayFunc(displayFunc);
  glutReshapeFunc(reshapeFunc);
  glutPositionFunc(positionFunc);
  if (!app.wall.Master()) return;  // the master owns the input
  glutPassiveMotionFunc(passiveMotionFunc);
  glutKeyboardFunc(keyboardFunc);
  glutSpecialFunc(specialFunc);
  glutMouseFunc(mouseFunc);
  glutMotionFunc(motionFunc);
}

}  // namespace

int main(int argc, char** argv) {
  if (const int guard = RunDisplayModeGuardIfAsked(argc, argv); guard >= 0) return guard;
  // Console lines appear as they are printed, also into a pipe or a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  app.startMs = NowMs();
  std::string problem;
  if (StartedByMpirun()) StartWall();
  if (!ParseArguments(argc, argv, &app.options, &problem)) {
    if (app.wall.link) EndStartUp(CommandLineError(problem));
    std::fputs(CommandLineError(problem).c_str(), stderr);
    return kExitFailure;
  }
  if (app.options.help || app.options.version) {
    if (app.wall.Master())
      std::fputs(app.options.help ? HelpText().c_str() : options::VersionLine("kelta_view").c_str(), stdout);
    if (app.wall.link) app.wall.link->Finish();
    return 0;
  }
  if (app.wall.link && app.options.display.empty())
    Fail("under mpirun, kelta_view draws a wall: --display FILE says which screens each rank draws");
#if KELTA_VIEW_WITH_ASSIMP
  // OBJ, STL, PLY, OFF, glTF and Collada through the assimp loader.
  Kelta_RegisterAssimpLoader();
#endif
  showing::UseModelReading(app.options.reading);
  if (!app.options.display.empty()) SetUpPhysical();
  // The headset before the files: without one, there is no reading the
  // files to wait for before the line that says so.
#if KELTA_VIEW_WITH_OPENXR
  if (app.options.xr) CheckHeadset();
#else
  if (app.options.xr) Fail("--xr: this kelta_view was built without the OpenXR component");
#endif
  if (!app.scene.CheckFiles(app.options, &problem)) Fail(problem);
  if (app.wall.link) CheckWallBeforeWindows();
  // Mesa reallocates the uploads of client-side vertex arrays every draw;
  // keeping freed heap memory spares each frame the page faults.
  Kelta_KeepFreedHeap();

  OpenWindow();
  Kelta_CGeometricObject* root = Kelta_Init(nullptr);
  InitFrameState();
  app.stereo = new Kelta_CStereo();
  if (!app.stereo->SetMode(app.options.stereo)) Fail(std::string("--stereo ") + Kelta_CStereo::ModeName(app.options.stereo) + ": this window cannot show it");
  bool first = true;
  for (ScreenWindow& w : app.windows)
    for (ScreenView& v : w.views) {
      v.stereo = first ? app.stereo : new Kelta_CStereo();
      v.stereo->SetMode(app.options.stereo);
      first = false;
    }
  Kelta_CGeometricObject* filesParent = root;
  double radius = framing::RadiusFilling(kFramedHeight, Navigation::kHomeDistance, Navigation::kFieldOfView);
#if KELTA_VIEW_WITH_OPENXR
  if (app.options.xr) {
    headset.place = new Kelta_CGeometricObject("kelta_view headset place");
    root->AddChild(headset.place);
    filesParent = headset.place;
    radius = kHeadsetRadius;
  }
#endif
  if (!app.scene.BuildScene(filesParent, radius, &problem)) Fail(problem);
  app.navigation.SetFramedRadius(radius);
  app.framedRadius = radius;
  app.cullBackFaces = app.options.cullBackFaces;
  app.clock.windowStart = NowMs();
  if (app.physical) {
    const std::string warning = physical::ParallaxWarning(app.display, CurrentParallax());
    if (!warning.empty() && app.wall.Master()) std::printf("kelta_view: %s\n", warning.c_str());
    for (const ScreenWindow& w : app.windows) {
      glutSetWindow(w.id);
      RegisterCallbacks();
    }
    glutSetWindow(app.windows.front().id);
  } else {
    RegisterCallbacks();
  }
#if KELTA_VIEW_WITH_OPENXR
  if (app.options.xr) {
    app.width = glutGet(GLUT_WINDOW_WIDTH);
    app.height = glutGet(GLUT_WINDOW_HEIGHT);
    OpenHeadset();
    app.scene.RecordDisplayLists();
    glutDisplayFunc(HeadsetDisplayFunc);
    glutIdleFunc(HeadsetIdleFunc);
  }
#endif
  if (app.wall.link) {
    // Every rank is ready to draw: the wall runs, frame by frame in step.
    CheckWallStartUp(true, "");
    app.wall.running = true;
    glutIdleFunc(WallFrame);
  }
  glutMainLoop();
  return 0;
}
