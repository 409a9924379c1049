// Kelta_CXRSession against the project's OpenXR test runtime, loaded by the
// real Khronos loader, in a real GLX context on a private Xvnc: the
// session's states, what each eye's image shows, the controllers, grabbing,
// the mirror and every way Open can fail.
//
// Where Debian's Khronos core validation layer is installed, every case but
// the failing Opens (whose one line the layer's own banner would join) runs
// a second time through it ("CoreValidation." cases), and fails on what it
// finds wrong in the calls.
//
// Each case runs in a process of its own (ctest runs them so): the loader
// keeps what a runtime offered once it has loaded it, so a case that
// scripts the runtime differently must not follow another in one process.
#define GL_GLEXT_PROTOTYPES 1  // Required for: glIsFramebuffer, glIsRenderbuffer (GL 3.0)
#include "Kelta_CXRGrab.h"
#include "Kelta_CXRPoses.h"
#include "Kelta_CXRSession.h"
#include "Kelta_Init.h"
#include "XRTestSupport.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <openxr/openxr.h>

#include <cmath>
#include <cstdlib>

namespace {

using namespace xrt;

constexpr int kWidth = 640;   // each view's image: big enough to see a
constexpr int kHeight = 704;  // millimetre of eye separation at 0.6 m
constexpr float kModelAt[3] = {0, 1.6f, -0.6f};  // in front of the head, at eye height on the STAGE

// A private Xvnc, a GLX window with its context current, the toolkit, and a
// red square 0.6 m in front of the scripted head.
class XRSessionTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << server_.error();
    window_ = std::make_unique<GLXWindow>(server_.display(), 320, 240);
    ASSERT_TRUE(window_->ok()) << window_->error();
    root_ = Kelta_Init(nullptr);
    model_ = new Kelta_CGeometricObject("MODEL", DrawRedSquare);
    root_->AddChild(model_);
    model_->TranslateBy(kModelAt[0], kModelAt[1], kModelAt[2]);
    glClearColor(0, 0, 0, 1);
  }
  void TearDown() override {
    session_.Close();
    delete model_;
    if (runtime_) {
      EXPECT_EQ(runtime_->ValidationErrors(), "") << "the Khronos core validation layer's findings";
    }
  }

  // The runtime scripted with `text` at the test's image size and head.
  void Script(const std::string& text) {
    runtime_ = std::make_unique<Runtime>("size " + std::to_string(kWidth) + " " + std::to_string(kHeight) +
                                         "\nat 0 head 0 1.6 0 0 0\nperiod 0\n" + text);
  }
  bool Open() {
    if (!session_.Open("kelta tests", 1)) return false;
    session_.SetRenderFunction(RenderGraph, root_);
    return true;
  }
  bool RunToFocused() {
    return RunUntil(session_, [&] { return session_.GetState() == KELTA_XR_FOCUSED; }, 50);
  }
  // Runs until the frame with the runtime's number `frame` has been ended.
  bool RunToFrame(long frame) {
    return RunUntil(session_, [&] { return !ViewsOfFrame(runtime_->Record(), frame).empty(); }, 200);
  }

  kelta_x::XvncServer server_{320, 240};
  std::unique_ptr<GLXWindow> window_;
  std::unique_ptr<Runtime> runtime_;
  Kelta_CGeometricObject* root_ = nullptr;
  Kelta_CGeometricObject* model_ = nullptr;
  Kelta_CXRSession session_;
};

// --- States ---------------------------------------------------------------------

TEST_F(XRSessionTest, RunsToFocusedAndEndsThroughStoppingWhenTheApplicationAsks) {
  Script("");
  ASSERT_TRUE(Open());
  EXPECT_TRUE(session_.IsStage());
  ASSERT_NE(root_->FindChildObject(const_cast<char*>("XR_RIGHT_HAND")), nullptr);
  ASSERT_TRUE(RunToFocused());
  const long focusedAt = session_.GetFramesSubmitted();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(session_.Frame());
  EXPECT_EQ(session_.GetFramesSubmitted(), focusedAt + 10);
  session_.RequestExit();
  EXPECT_TRUE(RunUntil(session_, [] { return false; }, 20) == false);
  EXPECT_FALSE(session_.IsOpen());
  EXPECT_FALSE(session_.IsLost());
  EXPECT_EQ(session_.GetState(), KELTA_XR_CLOSED);
  EXPECT_EQ(root_->FindChildObject(const_cast<char*>("XR_SPACE")), nullptr);

  const std::vector<std::string> record = runtime_->Record();
  const std::vector<int> expected = {XR_SESSION_STATE_IDLE,         XR_SESSION_STATE_READY,   XR_SESSION_STATE_SYNCHRONIZED,
                                     XR_SESSION_STATE_VISIBLE,      XR_SESSION_STATE_FOCUSED, XR_SESSION_STATE_VISIBLE,
                                     XR_SESSION_STATE_SYNCHRONIZED, XR_SESSION_STATE_STOPPING, XR_SESSION_STATE_IDLE,
                                     XR_SESSION_STATE_EXITING};
  EXPECT_EQ(RecordedStates(record), expected);
  EXPECT_EQ(CountPrefix(record, "refused"), 0) << "a call the runtime refused";
  EXPECT_EQ(CountPrefix(record, "end session"), 1);
  EXPECT_EQ(CountPrefix(record, "destroy session"), 1);
  EXPECT_EQ(CountPrefix(record, "destroyed with its parent"), 0) << "a handle was left to its parent";
  EXPECT_EQ(record.back(), "destroy instance");
}

TEST_F(XRSessionTest, EndsThroughStoppingWhenTheRuntimeAsks) {
  Script("at 12 exit");
  ASSERT_TRUE(Open());
  int frames = 0;
  while (session_.Frame() && frames < 100) ++frames;
  EXPECT_LT(frames, 100) << "the session did not end";
  const std::vector<std::string> record = runtime_->Record();
  const std::vector<int> states = RecordedStates(record);
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(states[states.size() - 3], XR_SESSION_STATE_STOPPING);
  EXPECT_EQ(states.back(), XR_SESSION_STATE_EXITING);
  EXPECT_EQ(CountPrefix(record, "refused"), 0);
  EXPECT_EQ(CountPrefix(record, "end session"), 1);
  EXPECT_EQ(CountPrefix(record, "destroyed with its parent"), 0);
  EXPECT_EQ(record.back(), "destroy instance");
}

TEST_F(XRSessionTest, LossPendingEndsTheSessionAndSubmitsNothingMore) {
  Script("at 8 loss");
  ASSERT_TRUE(Open());
  int frames = 0;
  while (session_.Frame() && frames < 100) ++frames;
  EXPECT_LT(frames, 100);
  EXPECT_FALSE(session_.IsOpen());
  EXPECT_TRUE(session_.IsLost());
  const std::vector<std::string> record = runtime_->Record();
  EXPECT_EQ(RecordedStates(record).back(), XR_SESSION_STATE_LOSS_PENDING);
  EXPECT_EQ(CountPrefix(record, "frame 8 "), 0) << "a frame was submitted after the loss";
  EXPECT_EQ(CountPrefix(record, "refused"), 0);
  EXPECT_EQ(CountPrefix(record, "destroyed with its parent"), 0);
  EXPECT_EQ(record.back(), "destroy instance");
}

// The runtime going away whole (its instance about to be lost): the
// session ends as it does when the session alone is lost.
TEST_F(XRSessionTest, AnInstanceLossEndsTheSessionLikeASessionLoss) {
  Script("at 8 instance-loss");
  ASSERT_TRUE(Open());
  int frames = 0;
  while (session_.Frame() && frames < 100) ++frames;
  EXPECT_LT(frames, 100);
  EXPECT_FALSE(session_.IsOpen());
  EXPECT_TRUE(session_.IsLost());
  const std::vector<std::string> record = runtime_->Record();
  EXPECT_EQ(CountPrefix(record, "frame 9 "), 0) << "a frame was submitted after the loss";
  EXPECT_EQ(CountPrefix(record, "refused"), 0);
  EXPECT_EQ(CountPrefix(record, "destroyed with its parent"), 0);
  EXPECT_EQ(record.back(), "destroy instance");
}

TEST_F(XRSessionTest, AfterALossItOpensAgainWhenAsked) {
  Script("at 8 loss");
  ASSERT_TRUE(Open());
  session_.SetReopenAfterLoss(1);
  // The runtime is back at once: the next Frame opens a new session, which
  // runs to FOCUSED again.
  EXPECT_TRUE(RunUntil(session_, [&] { return session_.IsLost() && !session_.IsOpen(); }, 40));
  EXPECT_TRUE(RunUntil(session_, [&] { return CountPrefix(runtime_->Record(), "instance ") == 2 && session_.IsOpen(); }, 40));
  EXPECT_FALSE(session_.IsLost());
  session_.SetRenderFunction(RenderGraph, root_);
  EXPECT_TRUE(RunToFocused());
}

// --- Errors ------------------------------------------------------------------------

struct OpenFailure {
  const char* name;
  const char* script;     // nullptr: XR_RUNTIME_JSON names no file
  const char* line;       // what the one line says
  bool beforeContext;     // HeadsetAvailable, with no context, says it too
};

// Whether any OpenGL object of these kinds with a name up to 64 lives: the
// names a fresh context gives out first.
bool AnyGLObjectLeft() {
  for (GLuint n = 1; n <= 64; ++n)
    if (glIsTexture(n) || glIsFramebuffer(n) || glIsRenderbuffer(n)) return true;
  return false;
}

class XROpenFailure : public XRSessionTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(XROpenFailure, GivesOneLineAndLeavesNothingOpen) {
  const OpenFailure& f = GetParam();
  Script(f.script ? f.script : "");
  if (!f.script) setenv("XR_RUNTIME_JSON", "/nonexistent/kelta-no-runtime.json", 1);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int opened = session_.Open("kelta tests", 1);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(out, std::string(f.line) + "\n");
  EXPECT_EQ(err, "");
  EXPECT_EQ(session_.GetLastError() + "\n", out);
  EXPECT_FALSE(session_.IsOpen());
  EXPECT_EQ(root_->FindChildObject(const_cast<char*>("XR_SPACE")), nullptr);
  EXPECT_FALSE(session_.Frame());
  // Whatever was made was destroyed again, each handle by itself, and the
  // OpenGL objects made for the swapchains are gone.
  const std::vector<std::string> record = runtime_->Record();
  EXPECT_EQ(CountPrefix(record, "instance "), CountPrefix(record, "destroy instance"));
  EXPECT_EQ(CountPrefix(record, "destroyed with its parent"), 0) << "a handle was left to its parent";
  EXPECT_FALSE(AnyGLObjectLeft());
  // Before any context, HeadsetAvailable says the same where it can know.
  if (f.beforeContext) {
    std::string why;
    EXPECT_EQ(Kelta_CXRSession::HeadsetAvailable("kelta tests", &why), 0);
    EXPECT_EQ(why, f.line);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Open, XROpenFailure,
    ::testing::Values(
        OpenFailure{"NoRuntime", nullptr,
                    "XR Session: no OpenXR runtime found: install one, or set XR_RUNTIME_JSON to a runtime's manifest "
                    "(XR_ERROR_RUNTIME_UNAVAILABLE)", true},
        OpenFailure{"NoHeadset", "fail xrGetSystem XR_ERROR_FORM_FACTOR_UNAVAILABLE",
                    "XR Session: no headset is connected (XR_ERROR_FORM_FACTOR_UNAVAILABLE)", true},
        OpenFailure{"NoOpenGLSupport", "no-opengl",
                    "XR Session: the OpenXR runtime has no OpenGL support (XR_KHR_opengl_enable) "
                    "(XR_ERROR_EXTENSION_NOT_PRESENT)", true},
        OpenFailure{"GLTooOld", "gl-min 9.8",
                    "XR Session: the OpenXR runtime needs OpenGL 9.8, this context has 4.5 "
                    "(XR_ERROR_GRAPHICS_DEVICE_INVALID)", false},
        OpenFailure{"GLLacksAnExtension", "gl-needs GL_KELTA_no_such_extension",
                    "XR Session: the OpenXR runtime cannot use this OpenGL context (XR_ERROR_GRAPHICS_DEVICE_INVALID)",
                    false},
        // Later steps, with the session and its spaces made, then the
        // swapchains and their framebuffers too.
        OpenFailure{"NoSwapchain", "fail xrCreateSwapchain XR_ERROR_LIMIT_REACHED",
                    "XR Session: cannot make the swapchain of eye 0 (XR_ERROR_LIMIT_REACHED)", false},
        OpenFailure{"ActionsNotAttached", "fail xrAttachSessionActionSets XR_ERROR_OUT_OF_MEMORY",
                    "XR Session: cannot attach the controllers' actions to the session (XR_ERROR_OUT_OF_MEMORY)",
                    false}),
    [](const ::testing::TestParamInfo<OpenFailure>& info) { return std::string(info.param.name); });

// --- What each eye sees ---------------------------------------------------------------

struct Eyes {
  Blob blob[2];
  double expectedX[2];
  double expectedY[2];
};

Eyes Measure(const Runtime& runtime, long frame, const float point[3]) {
  Eyes e{};
  const std::vector<RecordedView> views = ViewsOfFrame(runtime.Record(), frame);
  for (int v = 0; v < 2 && views.size() == 2; ++v) {
    e.blob[v] = RedBlob(ReadPpm(runtime.ImagePath(frame, v)));
    Project(views[v], point, &e.expectedX[v], &e.expectedY[v]);
  }
  return e;
}

class XREyeImages : public XRSessionTest, public ::testing::WithParamInterface<double> {};

TEST_P(XREyeImages, ShowTheModelWithTheDisparityOfTheEyeDistanceAndNoVerticalOne) {
  const double ipd = GetParam();
  Script("ipd " + std::to_string(ipd) + "\n" + DumpLine(12));
  ASSERT_TRUE(Open());
  ASSERT_TRUE(RunToFrame(12));
  const Eyes e = Measure(*runtime_, 12, kModelAt);
  const std::vector<RecordedView> views = ViewsOfFrame(runtime_->Record(), 12);
  ASSERT_EQ(views.size(), 2u);
  EXPECT_NEAR(views[1].position[0] - views[0].position[0], ipd, 1e-4) << "the eyes' poses are the runtime's";
  for (int v = 0; v < 2; ++v) {
    EXPECT_GT(e.blob[v].count, 500) << "eye " << v << " does not show the model";
    EXPECT_NEAR(e.blob[v].x, e.expectedX[v], 1.0) << "eye " << v;
    EXPECT_NEAR(e.blob[v].y, e.expectedY[v], 1.0) << "eye " << v;
  }
  // The left eye sees the model further right than the right eye does, by
  // what the eye distance and the two fields of view make of it.
  const double disparity = e.blob[0].x - e.blob[1].x;
  EXPECT_NEAR(disparity, e.expectedX[0] - e.expectedX[1], 1.0);
  EXPECT_NEAR(e.blob[0].y, e.blob[1].y, 0.5) << "vertical disparity";
}

INSTANTIATE_TEST_SUITE_P(EyeDistances, XREyeImages, ::testing::Values(0.055, 0.063, 0.075),
                         [](const ::testing::TestParamInfo<double>& info) {
                           return "Ipd" + std::to_string(static_cast<int>(std::lround(info.param * 1000))) + "mm";
                         });

TEST_F(XRSessionTest, AHeadTurnedLeftMovesTheModelRightAcrossTheImages) {
  Script(DumpLine(8) + "\n" + DumpLine(16) + "\nat 12 head 0 1.6 0 12 0");
  ASSERT_TRUE(Open());
  ASSERT_TRUE(RunToFrame(16));
  const Eyes before = Measure(*runtime_, 8, kModelAt);
  const Eyes after = Measure(*runtime_, 16, kModelAt);
  for (int v = 0; v < 2; ++v) {
    EXPECT_GT(after.blob[v].x - before.blob[v].x, 50) << "eye " << v;
    EXPECT_NEAR(after.blob[v].x, after.expectedX[v], 1.0) << "eye " << v;
    EXPECT_NEAR(after.blob[v].y, before.blob[v].y, 1.0) << "eye " << v;
  }
}

// The headset as a pose source for physical screens: nothing before the
// session's first frame, then the scripted head (turned 90 degrees left, so
// it looks down -x and its right is -z) and the hands (the test runtime
// tracks both), each in its place, in the STAGE's metres. The eyes sit half
// the IPD along the head's right.
TEST_F(XRSessionTest, ThePoseSourceGivesTheHeadAndTheTrackedHand) {
  Script("at 0 head 0.2 1.5 -0.1 90 0\nat 0 hand right 0.1 1.2 -0.4 0 -30\n" + DumpLine(12));
  Kelta_CXRPoses poses(&session_);
  Kelta_CTracking tracking;
  tracking.hands = 7;
  EXPECT_EQ(poses.Poll(0, &tracking), 0);
  EXPECT_EQ(tracking.hands, 7) << "left as it was";
  ASSERT_TRUE(Open());
  ASSERT_TRUE(RunToFrame(12));
  ASSERT_EQ(poses.Poll(2.5, &tracking), 1);
  EXPECT_EQ(tracking.head.time, 2.5);
  EXPECT_NEAR(tracking.head.position.x, 0.2, 1e-6);
  EXPECT_NEAR(tracking.head.position.y, 1.5, 1e-6);
  EXPECT_NEAR(tracking.head.position.z, -0.1, 1e-6);
  const double h = std::sqrt(0.5);
  const double* q = tracking.head.orientation;
  EXPECT_NEAR(std::fabs(q[0]), h, 1e-6);
  EXPECT_NEAR(q[2] * (q[0] < 0 ? -1 : 1), h, 1e-6);
  EXPECT_NEAR(std::hypot(q[1], q[3]), 0, 1e-6);
  XYZ left, right;
  Kelta_EyePositions(tracking.head, 0.064, &left, &right);
  EXPECT_NEAR(left.z, -0.1 + 0.032, 1e-6);
  EXPECT_NEAR(right.z, -0.1 - 0.032, 1e-6);
  EXPECT_NEAR(right.x, 0.2, 1e-6);

  EXPECT_EQ(tracking.hands, 2);
  EXPECT_EQ(tracking.handTracked[0], 1);
  ASSERT_EQ(tracking.handTracked[1], 1);
  EXPECT_GT(std::fabs(tracking.hand[0].position.x - tracking.hand[1].position.x) +
                std::fabs(tracking.hand[0].position.z - tracking.hand[1].position.z),
            0.05)
      << "the left hand is the left one's";
  EXPECT_NEAR(tracking.hand[1].position.x, 0.1, 1e-6);
  EXPECT_NEAR(tracking.hand[1].position.y, 1.2, 1e-6);
  EXPECT_NEAR(tracking.hand[1].position.z, -0.4, 1e-6);
  // Pitched 30 degrees down: the hand points down -z and below.
  const XYZ ahead = Kelta_PoseDirection(tracking.hand[1], XYZ{0, 0, -1});
  EXPECT_NEAR(ahead.y, -0.5, 1e-6);
  EXPECT_NEAR(ahead.z, -std::sqrt(0.75), 1e-6);
}

// The window's back buffer, top row first.
kelta_x::Image ReadWindow(int width, int height) {
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  kelta_x::Image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        image.pixels[static_cast<size_t>(y) * width + x][c] = pixels[(static_cast<size_t>(height - 1 - y) * width + x) * 3 + c];
  return image;
}

// The part of the window where an eye's image lands: the eye's area (the
// whole window, or its half), the image fitted into it whole, centred.
struct Area {
  double x, y, scale;
};
Area MirrorArea(int window[2], int image[2], int eye, bool both) {
  const double areaWidth = both ? window[0] / 2 : window[0];
  const double scale = std::min(areaWidth / image[0], static_cast<double>(window[1]) / image[1]);
  return {(both ? eye * areaWidth : 0) + (areaWidth - image[0] * scale) / 2, (window[1] - image[1] * scale) / 2, scale};
}

int g_renders = 0;
int CountingRender(void* root) {
  ++g_renders;
  return RenderGraph(root);
}

class XRMirror : public XRSessionTest, public ::testing::WithParamInterface<Kelta_XRMirror> {};

// The mirror is the eyes' swapchain images copied into the window, not the
// scene drawn again: the model stands in the window where it stands in
// each image, and each frame calls the render callback once per eye.
TEST_P(XRMirror, ShowsTheSwapchainImagesInTheWindow) {
  const bool both = GetParam() == KELTA_XR_MIRROR_BOTH_EYES;
  Script(DumpLine(12));
  ASSERT_TRUE(Open());
  session_.SetRenderFunction(CountingRender, root_);
  session_.SetMirror(GetParam(), 320, 240);
  ASSERT_TRUE(RunToFrame(11));
  g_renders = 0;
  ASSERT_TRUE(RunToFrame(12));
  EXPECT_EQ(g_renders, 2) << "the scene was drawn other than once per eye";
  const kelta_x::Image window = ReadWindow(320, 240);
  int windowSize[2] = {320, 240}, imageSize[2] = {kWidth, kHeight};
  for (int e = 0; e < (both ? 2 : 1); ++e) {
    const Blob inImage = RedBlob(ReadPpm(runtime_->ImagePath(12, e)));
    const Area area = MirrorArea(windowSize, imageSize, e, both);
    // The red pixels of this eye's part of the window.
    kelta_x::Image part;
    const int x0 = both ? e * 160 : 0, partWidth = both ? 160 : 320;
    part.width = partWidth;
    part.height = 240;
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < partWidth; ++x) part.pixels.push_back(window.at(x0 + x, y));
    const Blob inWindow = RedBlob(part);
    ASSERT_GT(inImage.count, 500) << "eye " << e;
    EXPECT_NEAR(inWindow.count, inImage.count * area.scale * area.scale, inImage.count * area.scale * area.scale * 0.1)
        << "eye " << e;
    EXPECT_NEAR(x0 + inWindow.x, area.x + inImage.x * area.scale, 1.0) << "eye " << e;
    EXPECT_NEAR(inWindow.y, area.y + inImage.y * area.scale, 1.0) << "eye " << e;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, XRMirror, ::testing::Values(KELTA_XR_MIRROR_LEFT_EYE, KELTA_XR_MIRROR_BOTH_EYES),
                         [](const ::testing::TestParamInfo<Kelta_XRMirror>& info) {
                           return info.param == KELTA_XR_MIRROR_LEFT_EYE ? "LeftEye" : "BothEyes";
                         });

// A runtime without a STAGE space: the session tracks in LOCAL, whose
// origin is the head's place at start, and draws the graph in that frame.
TEST_F(XRSessionTest, WithoutAStageItTracksInTheLocalSpace) {
  Script("no-stage\n" + DumpLine(12));
  ASSERT_TRUE(Open());
  EXPECT_FALSE(session_.IsStage());
  model_->TranslateBy(0, -kModelAt[1], 0);  // 0.6 m in front of the LOCAL origin
  ASSERT_TRUE(RunToFrame(12));
  const std::vector<RecordedView> views = ViewsOfFrame(runtime_->Record(), 12);
  ASSERT_EQ(views.size(), 2u);
  const float at[3] = {0, 0, -0.6f};
  const Eyes e = Measure(*runtime_, 12, at);
  for (int v = 0; v < 2; ++v) {
    EXPECT_NEAR(views[v].position[1], 0, 1e-4) << "eye " << v << ": the eyes are not at the LOCAL origin's height";
    EXPECT_GT(e.blob[v].count, 500) << "eye " << v;
    EXPECT_NEAR(e.blob[v].x, e.expectedX[v], 1.0) << "eye " << v;
    EXPECT_NEAR(e.blob[v].y, e.expectedY[v], 1.0) << "eye " << v;
  }
}

// --- Controllers --------------------------------------------------------------------

struct ProfileCase {
  const char* name;
  const char* profile;
  const char* inputs;  // script lines for the right hand
  float squeeze, trigger;
  int menu;
};

class XRControllerProfiles : public XRSessionTest, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(XRControllerProfiles, ReadTheBoundInputs) {
  const ProfileCase& c = GetParam();
  Script(std::string("profile ") + c.profile + "\nat 0 hand right 0.2 1.2 -0.3 0 0\n" + c.inputs);
  ASSERT_TRUE(Open());
  ASSERT_TRUE(RunToFocused());
  ASSERT_TRUE(session_.Frame());
  const Kelta_XRController& right = session_.GetController(KELTA_XR_RIGHT_HAND);
  EXPECT_TRUE(right.tracked);
  EXPECT_FLOAT_EQ(right.squeeze, c.squeeze);
  EXPECT_FLOAT_EQ(right.trigger, c.trigger);
  EXPECT_EQ(right.menu, c.menu);
  EXPECT_EQ(CountPrefix(runtime_->Record(), std::string("profile ") + c.profile), 1);
  EXPECT_EQ(CountPrefix(runtime_->Record(), "refused"), 0);
  // The hand object is at the hand, in the graph's frame.
  Kelta_CPoint at;
  session_.GetHandObject(KELTA_XR_RIGHT_HAND)->GetPointInOCS(Kelta_CPoint(0, 0, 0), &at, root_);
  EXPECT_NEAR(at.x, 0.2, 1e-4);
  EXPECT_NEAR(at.y, 1.2, 1e-4);
  EXPECT_NEAR(at.z, -0.3, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Bindings, XRControllerProfiles,
    ::testing::Values(
        ProfileCase{"Simple", "/interaction_profiles/khr/simple_controller",
                    "at 0 input right select 1\nat 0 input right menu 1", 1, 0, 1},
        ProfileCase{"Index", "/interaction_profiles/valve/index_controller",
                    "at 0 input right squeeze 0.75\nat 0 input right trigger 0.25\nat 0 input right b 1", 0.75f, 0.25f, 1},
        ProfileCase{"Touch", "/interaction_profiles/oculus/touch_controller",
                    "at 0 input right squeeze 0.5\nat 0 input right trigger 1\nat 0 input right b 0", 0.5f, 1, 0},
        ProfileCase{"Vive", "/interaction_profiles/htc/vive_controller",
                    "at 0 input right squeeze 0.9\nat 0 input right trigger 0.5\nat 0 input right menu 1", 1, 0.5f, 1}),
    [](const ::testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.name); });

// The model's origin in the root's frame, and the length of its x axis.
void Placement(Kelta_CGeometricObject* o, float at[3], float* scale) {
  float m[4][4];
  o->GetGlobalTransformationMatrix(m);
  for (int k = 0; k < 3; ++k) at[k] = m[3][k];
  *scale = std::sqrt(m[0][0] * m[0][0] + m[0][1] * m[0][1] + m[0][2] * m[0][2]);
}

TEST_F(XRSessionTest, ASqueezedHandCarriesTheModelAndPulsesOnTheGrab) {
  Script("at 0 hand right 0.1 1.5 -0.4 0 0\nat 10 input right squeeze 1\nat 14 hand right 0.3 1.6 -0.5 30 0\n" +
         DumpLine(9) + "\n" + DumpLine(16));
  ASSERT_TRUE(Open());
  Kelta_CXRGrab grab(model_);
  ASSERT_TRUE(RunUntil(session_, [&] { grab.Update(session_); return !ViewsOfFrame(runtime_->Record(), 16).empty(); }, 100));
  float at[3], scale = 0;
  Placement(model_, at, &scale);
  // Turned 30 degrees about the hand's vertical, and carried with it: the
  // model's offset from the hand (-0.1, 0.1, -0.2) turns with the hand.
  const double a = 30 * M_PI / 180;
  EXPECT_NEAR(at[0], 0.3 + (-0.1 * std::cos(a) + -0.2 * std::sin(a)), 1e-3);
  EXPECT_NEAR(at[1], 1.6 + 0.1, 1e-3);
  EXPECT_NEAR(at[2], -0.5 + (0.1 * std::sin(a) + -0.2 * std::cos(a)), 1e-3);
  EXPECT_NEAR(scale, 1, 1e-4);
  EXPECT_EQ(CountPrefix(runtime_->Record(), "haptic right"), 1);
  // In the pictures too: the model moved right with the hand.
  const float moved[3] = {at[0], at[1], at[2]};
  const Eyes after = Measure(*runtime_, 16, moved);
  EXPECT_GT(after.blob[0].x - Measure(*runtime_, 9, kModelAt).blob[0].x, 30);
  EXPECT_NEAR(after.blob[0].x, after.expectedX[0], 1.5);
}

// Both hands held: the model keeps its place in the frame of the line
// between them, scaled by their distance, about their midpoint.
struct TwoHands {
  const char* name;
  const char* moved;      // the hands' script lines from frame 14
  float scale;
  float xAxis[3];         // the model's x axis afterwards, unit length
  float at[3];            // its origin afterwards
};

class XRTwoHands : public XRSessionTest, public ::testing::WithParamInterface<TwoHands> {};

TEST_P(XRTwoHands, TurnAndScaleTheModelAboutTheirMidpoint) {
  const TwoHands& c = GetParam();
  Script(std::string("at 0 hand left -0.1 1.6 -0.6 0 0\nat 0 hand right 0.1 1.6 -0.6 0 0\n"
                     "at 10 input left squeeze 1\nat 10 input right squeeze 1\n") + c.moved + "\nat 20 exit");
  ASSERT_TRUE(Open());
  Kelta_CXRGrab grab(model_);
  int held = 0;
  while (session_.Frame()) held = std::max(held, grab.Update(session_));
  EXPECT_EQ(held, 2);
  float at[3], scale = 0, m[4][4];
  Placement(model_, at, &scale);
  model_->GetGlobalTransformationMatrix(m);
  EXPECT_NEAR(scale, c.scale, 1e-3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(m[0][k] / scale, c.xAxis[k], 1e-3) << "x axis, " << k;
    EXPECT_NEAR(at[k], c.at[k], 1e-3) << "origin, " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Grab, XRTwoHands,
    ::testing::Values(
        // Twice as far apart: twice the size, about the same midpoint.
        TwoHands{"Apart", "at 14 hand left -0.2 1.6 -0.6 0 0\nat 14 hand right 0.2 1.6 -0.6 0 0", 2, {1, 0, 0},
                 {kModelAt[0], kModelAt[1], kModelAt[2]}},
        // The line between them turned a quarter left about the vertical:
        // the model turns with it, its size kept.
        TwoHands{"Turned", "at 14 hand left 0 1.6 -0.5 0 0\nat 14 hand right 0 1.6 -0.7 0 0", 1, {0, 0, -1},
                 {kModelAt[0], kModelAt[1], kModelAt[2]}},
        // Both moved up together: carried, neither turned nor scaled.
        TwoHands{"Raised", "at 14 hand left -0.1 1.8 -0.6 0 0\nat 14 hand right 0.1 1.8 -0.6 0 0", 1, {1, 0, 0},
                 {kModelAt[0], kModelAt[1] + 0.2f, kModelAt[2]}}),
    [](const ::testing::TestParamInfo<TwoHands>& info) { return std::string(info.param.name); });

}  // namespace
