// kelta_view --xr end to end on a private Xvnc, into the project's OpenXR
// test runtime (loaded by the real Khronos loader): what both eyes' images
// show, a hand that carries the files, Escape, and the line without a
// runtime.
#include "XRTestSupport.h"
#include "XSession.h"

#include <gtest/gtest.h>
#include <openxr/openxr.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using kelta_x::Child;

const std::string kModels = KELTA_LIVER_MODELS_DIR;

bool Lit(const std::array<std::uint8_t, 3>& p) { return std::max({p[0], p[1], p[2]}) > 8; }

// The centre of the lit pixels and their number.
xrt::Blob LitBlob(const kelta_x::Image& image) {
  xrt::Blob b;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (Lit(image.at(x, y))) {
        ++b.count;
        b.x += x;
        b.y += y;
      }
  if (b.count) b.x /= static_cast<double>(b.count), b.y /= static_cast<double>(b.count);
  return b;
}

// Pixels where blue outweighs red: the veins, which show only through a
// half transparent parenchyma.
long VeinPixels(const kelta_x::Image& image) {
  long n = 0;
  for (const auto& p : image.pixels) n += p[2] > p[0] + 20;
  return n;
}

class KeltaViewXRTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(server_.ok()) << server_.error(); }

  void Start(const std::string& script, std::vector<std::string> extra = {}) {
    runtime_ = std::make_unique<xrt::Runtime>("size 360 400\nperiod 0\nat 0 head 0 1.6 0 0 0\n" + script);
    std::vector<std::string> args{KELTA_VIEW, "--size", "320x240", "--xr"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(kModels + "/SomenteParenquima.3ds");
    args.push_back(kModels + "/SomenteVeiasLight.3ds");
    view_ = std::make_unique<Child>(args, runtime_->folder(), server_.display(), runtime_->folder() + "/out.txt",
                                    std::vector<int>{}, std::vector<std::string>{"ASAN_OPTIONS=detect_leaks=0"});
  }
  bool WaitForFrame(long frame) {
    return kelta_x::WaitFor([&] { return !xrt::ViewsOfFrame(runtime_->Record(), frame).empty(); }, 60);
  }
  xrt::Blob Eye(long frame, int view) { return LitBlob(xrt::ReadPpm(runtime_->ImagePath(frame, view))); }
  long Veins(long frame, int view) { return VeinPixels(xrt::ReadPpm(runtime_->ImagePath(frame, view))); }
  void ExpectEndedWithStatusZero() {
    const std::optional<int> status = view_->Wait(60);
    ASSERT_TRUE(status.has_value()) << "kelta_view did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << kelta_x::ReadText(runtime_->folder() + "/out.txt");
  }

  kelta_x::XvncServer server_{320, 240};
  std::unique_ptr<xrt::Runtime> runtime_;
  std::unique_ptr<Child> view_;
};

TEST_F(KeltaViewXRTest, WithoutARuntimeEndsWithStatusTwoAndOneLineBeforeAnyWindow) {
  runtime_ = std::make_unique<xrt::Runtime>("");
  const std::string out = runtime_->folder() + "/out.txt";
  // Unlike the other kelta_view runs of these tests, LeakSanitizer's check
  // at exit stays on: the headset is looked for before any file is read or
  // any window opens, so there is nothing the program keeps to its end.
  view_ = std::make_unique<Child>(
      std::vector<std::string>{KELTA_VIEW, "--xr", kModels + "/SomenteParenquima.3ds"}, runtime_->folder(),
      server_.display(), out, std::vector<int>{},
      std::vector<std::string>{"XR_RUNTIME_JSON=/nonexistent/kelta-no-runtime.json"});
  const std::optional<int> status = view_->Wait(30);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2);
  // The toolkit's banner comes with the window: it never came.
  EXPECT_EQ(kelta_x::ReadText(out),
            "kelta_view: --xr: no OpenXR runtime found: install one, or set XR_RUNTIME_JSON to a runtime's manifest "
            "(XR_ERROR_RUNTIME_UNAVAILABLE)\n");
}

// A runtime that cannot use kelta_view's OpenGL context is found out once
// the window and its context exist: the one line, status 2, and every
// handle made before was destroyed again, each by itself.
TEST_F(KeltaViewXRTest, ARuntimeThatCannotUseTheContextEndsWithStatusTwoAndOneLine) {
  Start("gl-min 9.8");
  const std::optional<int> status = view_->Wait(30);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2);
  const std::string out = kelta_x::ReadText(runtime_->folder() + "/out.txt");
  EXPECT_EQ(kelta_x::CountLines(out, "kelta_view: --xr: the OpenXR runtime needs OpenGL 9.8, this context has "), 1) << out;
  EXPECT_NE(out.find("(XR_ERROR_GRAPHICS_DEVICE_INVALID)\n"), std::string::npos) << out;
  const std::vector<std::string> record = runtime_->Record();
  EXPECT_EQ(xrt::CountPrefix(record, "instance "), xrt::CountPrefix(record, "destroy instance"));
  EXPECT_EQ(xrt::CountPrefix(record, "destroyed with its parent"), 0);
  EXPECT_EQ(xrt::CountPrefix(record, "begin session"), 0);
}

TEST_F(KeltaViewXRTest, BothEyesShowTheFilesInFrontAndEscapeEndsTheSessionCleanly) {
  Start(xrt::DumpLine(20));
  ASSERT_TRUE(WaitForFrame(25)) << kelta_x::ReadText(runtime_->folder() + "/out.txt");
  const xrt::Blob left = Eye(20, 0), right = Eye(20, 1);
  // 0.5 m across at 1 m: a good part of each eye, near the point straight
  // ahead, the left eye's further right; no vertical disparity.
  const std::vector<xrt::RecordedView> views = xrt::ViewsOfFrame(runtime_->Record(), 20);
  ASSERT_EQ(views.size(), 2u);
  const float ahead[3] = {0, 1.6f, -1};
  double x[2], y[2];
  for (int v = 0; v < 2; ++v) xrt::Project(views[v], ahead, &x[v], &y[v]);
  for (const xrt::Blob* b : {&left, &right}) EXPECT_GT(b->count, 1000);
  EXPECT_NEAR(left.x, x[0], 15);
  EXPECT_NEAR(right.x, x[1], 15);
  EXPECT_GT(left.x, right.x);
  EXPECT_NEAR(left.y, right.y, 1.0);

  int status = 0;
  kelta_x::Run(server_.display(), "xdotool search --sync --onlyvisible --name '^kelta_view' windowfocus --sync key Escape", &status);
  const std::optional<int> ended = view_->Wait(30);
  ASSERT_TRUE(ended.has_value()) << "Escape did not end kelta_view";
  EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0);
  const std::vector<std::string> record = runtime_->Record();
  const std::vector<int> states = xrt::RecordedStates(record);
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(states[states.size() - 3], XR_SESSION_STATE_STOPPING);
  EXPECT_EQ(states.back(), XR_SESSION_STATE_EXITING);
  EXPECT_EQ(xrt::CountPrefix(record, "refused"), 0);
  EXPECT_EQ(record.back(), "destroy instance");
}

TEST_F(KeltaViewXRTest, ASqueezedHandCarriesTheFilesAndFramesEndsTheRun) {
  Start("at 0 hand right 0.1 1.5 -0.8 0 0\nat 10 input right squeeze 1\nat 16 hand right 0.35 1.5 -0.8 0 0\n" +
            xrt::DumpLine(8) + "\n" + xrt::DumpLine(24),
        {"--frames", "30"});
  const std::optional<int> status = view_->Wait(60);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  // 0.25 m to the right at about 1 m, some 37 pixels of these images: the
  // files move right in both eyes (held by nothing, they would not move).
  for (int v = 0; v < 2; ++v) EXPECT_GT(Eye(24, v).x - Eye(8, v).x, 25) << "eye " << v;
  EXPECT_EQ(xrt::CountPrefix(runtime_->Record(), "haptic right"), 1);
}

// How the runtime ends a session, and how kelta_view ends then: a session
// the runtime loses (the headset or the runtime went away) as a failure,
// with its line; one it ends through EXITING with status 0.
struct RuntimeEnd {
  const char* name;
  const char* script;
  int status;
  const char* line;
};

class KeltaViewXREnd : public KeltaViewXRTest, public ::testing::WithParamInterface<RuntimeEnd> {};

TEST_P(KeltaViewXREnd, EndsKeltaViewWithItsStatusAndLine) {
  const RuntimeEnd& c = GetParam();
  Start(c.script);
  const std::optional<int> status = view_->Wait(30);
  ASSERT_TRUE(status.has_value()) << "kelta_view did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.status);
  EXPECT_EQ(kelta_x::CountLines(kelta_x::ReadText(runtime_->folder() + "/out.txt"), c.line), 1);
  EXPECT_EQ(xrt::CountPrefix(runtime_->Record(), "destroyed with its parent"), 0);
  EXPECT_EQ(runtime_->Record().back(), "destroy instance");
}

INSTANTIATE_TEST_SUITE_P(
    Runtime, KeltaViewXREnd,
    ::testing::Values(RuntimeEnd{"Lost", "at 8 loss", 2,
                                 "kelta_view: --xr: the headset's session was lost (its runtime or the headset went away)"},
                      RuntimeEnd{"Exit", "at 8 exit", 0, "kelta_view: the headset's session has ended"}),
    [](const ::testing::TestParamInfo<RuntimeEnd>& info) { return std::string(info.param.name); });

// The trigger is kelta_view's o: the selected file (the first, the
// parenchyma) half transparent, the veins inside it showing; again, opaque.
TEST_F(KeltaViewXRTest, TheTriggerTogglesTheSelectedFilesTransparency) {
  Start("at 12 input right trigger 1\nat 16 input right trigger 0\nat 20 input right trigger 1\n" +
            xrt::DumpLine(8) + "\n" + xrt::DumpLine(18) + "\n" + xrt::DumpLine(26),
        {"--frames", "30"});
  ExpectEndedWithStatusZero();
  for (int v = 0; v < 2; ++v) {
    EXPECT_EQ(Veins(8, v), 0) << "eye " << v << ": veins through an opaque parenchyma";
    EXPECT_GT(Veins(18, v), 30) << "eye " << v << ": the trigger did not make the parenchyma transparent";
    EXPECT_EQ(Veins(26, v), 0) << "eye " << v << ": the second pull did not make it opaque again";
  }
}

// The menu button (B on the Index controller) is kelta_view's r: the files
// go home, in front of the head, from wherever the hand had carried them.
// A hand still holding them then carries them on from there.
TEST_F(KeltaViewXRTest, TheMenuButtonBringsTheFilesHomeEvenFromAHoldingHand) {
  Start("at 0 hand right 0.1 1.5 -0.8 0 0\nat 10 input right squeeze 1\nat 14 hand right 0.35 1.5 -0.8 0 0\n"
        "at 20 input right b 1\nat 30 hand right 0.35 1.6 -0.8 0 0\n" +
            xrt::DumpLine(8) + "\n" + xrt::DumpLine(18) + "\n" + xrt::DumpLine(26) + "\n" + xrt::DumpLine(36),
        {"--frames", "40"});
  ExpectEndedWithStatusZero();
  for (int v = 0; v < 2; ++v) {
    const xrt::Blob home = Eye(8, v), carried = Eye(18, v), back = Eye(26, v), raised = Eye(36, v);
    EXPECT_GT(carried.x - home.x, 25) << "eye " << v << ": the hand did not carry the files";
    EXPECT_NEAR(back.x, home.x, 1.0) << "eye " << v << ": the menu button did not bring them home";
    EXPECT_NEAR(back.y, home.y, 1.0) << "eye " << v;
    // The hand, still holding, raised 0.1 m: the files rise from home.
    EXPECT_LT(raised.y - back.y, -8) << "eye " << v;
    EXPECT_NEAR(raised.x, back.x, 1.5) << "eye " << v;
  }
}

// Both hands squeezed and drawn apart to twice their distance: the files
// twice as large (four times the pixels), about the hands' midpoint, where
// the files' centre is. The centre of what shows moves a little, as the
// nearer half of a 0.5 m model at 1 m grows more in the picture than the
// farther half; Kelta_CXRGrab's own test checks the exact placement.
TEST_F(KeltaViewXRTest, TwoHandsDrawnApartScaleTheFiles) {
  Start("at 0 hand left -0.1 1.6 -1 0 0\nat 0 hand right 0.1 1.6 -1 0 0\n"
        "at 10 input left squeeze 1\nat 10 input right squeeze 1\n"
        "at 14 hand left -0.2 1.6 -1 0 0\nat 14 hand right 0.2 1.6 -1 0 0\n" +
            xrt::DumpLine(8) + "\n" + xrt::DumpLine(20),
        {"--frames", "24"});
  ExpectEndedWithStatusZero();
  for (int v = 0; v < 2; ++v) {
    const xrt::Blob before = Eye(8, v), after = Eye(20, v);
    EXPECT_NEAR(static_cast<double>(after.count) / static_cast<double>(before.count), 4, 0.6) << "eye " << v;
    EXPECT_NEAR(after.x, before.x, 15) << "eye " << v;
    EXPECT_NEAR(after.y, before.y, 15) << "eye " << v;
  }
}

// kelta_view's keys work in the mirror window: o there makes the
// parenchyma transparent in the headset, which the mirror, copied from
// the left eye's image, shows.
TEST_F(KeltaViewXRTest, TheKeysWorkInTheMirrorWindow) {
  Start("");
  ASSERT_TRUE(WaitForFrame(5)) << kelta_x::ReadText(runtime_->folder() + "/out.txt");
  kelta_x::Image screen;
  ASSERT_TRUE(kelta_x::WaitForScreen(server_.display(), [](const kelta_x::Image& i) {
    long lit = 0;
    for (const auto& p : i.pixels) lit += Lit(p);
    return lit > 300;
  }, 30, &screen)) << "the mirror shows nothing";
  EXPECT_EQ(VeinPixels(screen), 0);
  int status = 0;
  kelta_x::Run(server_.display(), "xdotool search --sync --onlyvisible --name '^kelta_view' windowfocus --sync key o", &status);
  EXPECT_TRUE(kelta_x::WaitForScreen(server_.display(), [](const kelta_x::Image& i) { return VeinPixels(i) > 10; }, 30,
                                     &screen))
      << "o in the window did not reach the headset's picture";
  kelta_x::Run(server_.display(), "xdotool search --sync --onlyvisible --name '^kelta_view' windowfocus --sync key Escape", &status);
  ExpectEndedWithStatusZero();
}

}  // namespace
