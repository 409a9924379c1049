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

  kelta_x::XvncServer server_{320, 240};
  std::unique_ptr<xrt::Runtime> runtime_;
  std::unique_ptr<Child> view_;
};

TEST_F(KeltaViewXRTest, WithoutARuntimeEndsWithStatusTwoAndOneLineBeforeAnyWindow) {
  runtime_ = std::make_unique<xrt::Runtime>("");
  const std::string out = runtime_->folder() + "/out.txt";
  // As in every kelta_view run of these tests, LeakSanitizer's check at exit
  // is off: the models read before the window are the program's to its end
  // and are not freed on the way out, here the early one.
  view_ = std::make_unique<Child>(
      std::vector<std::string>{KELTA_VIEW, "--xr", kModels + "/SomenteParenquima.3ds"}, runtime_->folder(),
      server_.display(), out, std::vector<int>{},
      std::vector<std::string>{"XR_RUNTIME_JSON=/nonexistent/kelta-no-runtime.json", "ASAN_OPTIONS=detect_leaks=0"});
  const std::optional<int> status = view_->Wait(30);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2);
  // The toolkit's banner comes with the window: it never came.
  EXPECT_EQ(kelta_x::ReadText(out),
            "kelta_view: --xr: no OpenXR runtime found: install one, or set XR_RUNTIME_JSON to a runtime's manifest "
            "(XR_ERROR_RUNTIME_UNAVAILABLE)\n");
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

}  // namespace
