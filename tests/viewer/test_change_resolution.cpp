// The screen-mode switch over a fake of the display settings, which forces
// every result code of the test and of the apply step.
#include "ChangeResolution.h"
#include "DisplayModes.h"
#include "KeltaTest.h"

#include <string>
#include <vector>

namespace {

using kelta_test::CaptureStdout;

// Display settings that report a fixed current mode and answer the test and
// the apply step with the given codes, recording every call.
class FakeDisplayModes : public DisplayModePlatform {
public:
  // The 75 Hz rate appears in no mode table row, so finding it in a tested or applied mode shows
  // that it came from this reading.
  DisplayMode current{1400, 1050, 75};
  bool readable = true;
  // Both steps succeed by default, so a test sets only the code it is about.
  int testResult = DISP_CHANGE_SUCCESSFUL;
  int applyResult = DISP_CHANGE_SUCCESSFUL;

  // Counts failed readings too, since the increment comes before the check of `readable`.
  int reads = 0;
  std::vector<DisplayMode> tested;
  std::vector<DisplayMode> applied;

  bool ReadCurrentSettings(DisplayMode* mode) override {
    ++reads;
    // Returns before writing, so the caller's record keeps whatever it held; the
    // unreadable-settings test depends on this to see a refresh rate of 0.
    if (!readable) return false;
    *mode = current;
    return true;
  }
  int TestMode(const DisplayMode& mode) override {
    tested.push_back(mode);
    return testResult;
  }
  int ApplyMode(const DisplayMode& mode) override {
    applied.push_back(mode);
    return applyResult;
  }
};

// Printed when the test step succeeds, ahead of the apply step's own message, so expected outputs
// that reach the apply step start with it.
constexpr const char* kTestOk = "The settings change was successful\n";

TEST(ChangeResolution, EachTestResultPrintsItsMessageAndOnlySuccessApplies) {
  struct Case {
    int result;
    std::string printed;
  };
  // The rows with bare numbers stand for codes that have no message: nothing is printed and
  // nothing is applied.
  const Case cases[] = {
      {DISP_CHANGE_SUCCESSFUL, std::string(kTestOk) + "Resolution successfully changed!\n"},
      {DISP_CHANGE_RESTART,
       "The computer must be restarted in order for the graphics mode to work.\n"},
      {DISP_CHANGE_FAILED, "The display driver failed the specified graphics mode.\n"},
      {DISP_CHANGE_BADMODE, "The graphics mode is not supported.\n"},
      {DISP_CHANGE_NOTUPDATED, "Unable to write settings to the registry.\n"},
      {DISP_CHANGE_BADFLAGS, "An invalid set of flags was passed in.\n"},
      {DISP_CHANGE_BADPARAM, "An invalid parameter was passed in.\n"},
      {2, ""},
      {-6, ""},
      {1000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    // A new fake for each case starts the recorded calls at zero, which the exact counts below
    // need.
    FakeDisplayModes fake;
    fake.testResult = c.result;
    EXPECT_EQ(CaptureStdout([&] { ChangeResolution(1, fake); }), c.printed);
    EXPECT_EQ(fake.tested.size(), 1u);
    EXPECT_EQ(fake.applied.size(), c.result == DISP_CHANGE_SUCCESSFUL ? 1u : 0u);
  }
}

TEST(ChangeResolution, EachApplyResultPrintsItsMessage) {
  struct Case {
    int result;
    std::string printed;   // after the test's success line
  };
  // Unlike the test step, the apply step has a catch-all: 42 prints the same text as the named
  // failures. Only the success message ends in a newline.
  const Case cases[] = {
      {DISP_CHANGE_SUCCESSFUL, "Resolution successfully changed!\n"},
      {DISP_CHANGE_RESTART, "A reboot is necessary before the changes will take effect"},
      {DISP_CHANGE_FAILED, "Unable to change resolution!"},
      {DISP_CHANGE_BADMODE, "Unable to change resolution!"},
      {DISP_CHANGE_NOTUPDATED, "Unable to change resolution!"},
      {DISP_CHANGE_BADFLAGS, "Unable to change resolution!"},
      {DISP_CHANGE_BADPARAM, "Unable to change resolution!"},
      {42, "Unable to change resolution!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    FakeDisplayModes fake;
    // testResult stays successful, as otherwise the apply step would not be reached.
    fake.applyResult = c.result;
    EXPECT_EQ(CaptureStdout([&] { ChangeResolution(4, fake); }), kTestOk + c.printed);
  }
}

TEST(ChangeResolution, ModeTableReplacesOnlyTheSize) {
  struct Case {
    int mode;
    int width;
    int height;
  };
  // Mode 4 equals the fake's current size, so only modes 1 to 3 prove that the size is really
  // replaced.
  for (const Case& c : {Case{1, 640, 480}, Case{2, 800, 600}, Case{3, 1024, 768},
                        Case{4, 1400, 1050}}) {
    SCOPED_TRACE(c.mode);
    FakeDisplayModes fake;
    CaptureStdout([&] { ChangeResolution(c.mode, fake); });
    // These must be ASSERTs: the loop below indexes element 0 of both vectors.
    ASSERT_EQ(fake.tested.size(), 1u);
    ASSERT_EQ(fake.applied.size(), 1u);
    for (const DisplayMode& m : {fake.tested[0], fake.applied[0]}) {
      EXPECT_EQ(m.width, c.width);
      EXPECT_EQ(m.height, c.height);
      EXPECT_EQ(m.refreshRate, 75) << "the current refresh rate is kept";
    }
  }
}

TEST(ChangeResolution, InvalidModesReadTheSettingsAndChangeNothing) {
  // 0 and 5 are the nearest numbers outside the valid range 1 to 4.
  for (int mode : {0, 5, -1, 1000}) {
    SCOPED_TRACE(mode);
    FakeDisplayModes fake;
    EXPECT_EQ(CaptureStdout([&] { ChangeResolution(mode, fake); }), "Invalid video mode\n");
    // One reading is expected even here, so the settings are read whether or not the mode number
    // is valid.
    EXPECT_EQ(fake.reads, 1);
    EXPECT_TRUE(fake.tested.empty());
    EXPECT_TRUE(fake.applied.empty());
  }
}

TEST(ChangeResolution, UnreadableSettingsStillTestTheRequestedSize) {
  // The reading is not checked: the record keeps its empty fields.
  FakeDisplayModes fake;
  fake.readable = false;
  // A failing test step ends the switch early, leaving a single message to compare.
  fake.testResult = DISP_CHANGE_FAILED;
  EXPECT_EQ(CaptureStdout([&] { ChangeResolution(2, fake); }),
            "The display driver failed the specified graphics mode.\n");
  ASSERT_EQ(fake.tested.size(), 1u);
  EXPECT_EQ(fake.tested[0].width, 800);
  EXPECT_EQ(fake.tested[0].height, 600);
  // 0 rather than the fake's 75: the size comes from the mode table, while the rate has no source
  // once the reading fails.
  EXPECT_EQ(fake.tested[0].refreshRate, 0);
}

}  // namespace
