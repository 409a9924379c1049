// The display-mode switch's X11 layer on a real X server (a private Xvnc,
// whose RandR offers 640x480 up to 1400x1050 and more), and the restore of
// the mode found whenever the program ends.
#include "ChangeResolution.h"
#include "DisplayModes.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

using kelta_x::Child;
using kelta_x::ScreenSize;
using kelta_x::XvncServer;

// Each test starts its own 1400x1050 Xvnc server, because gtest builds a new fixture object per
// test and the server is a member. Some tests call X11DisplayModes in this process, which finds
// the server through the DISPLAY that SetUp exports. The others start a separate probe program
// through Probe, since putting the mode back at program end can be seen only from outside. They
// then compare the probe's captured output, its exit status and the size the server reports.
class X11DisplayModesTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << server_.error();
    ASSERT_EQ(ScreenSize(server_.display()), "1400x1050");
    setenv("DISPLAY", server_.display().c_str(), 1);
    char dir[] = "/tmp/kelta-display-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  // gtest calls this even after a failed assertion in SetUp; dir_ may then be empty, and rm -f
  // accepts having no operand.
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

  std::string Output() const { return kelta_x::ReadText(dir_ + "/out.txt"); }

  // `modes` is a comma-separated list of mode numbers applied in order, and `how` says how the
  // probe ends. In the tests below, 1 gives 640x480, 2 gives 800x600 and 3 gives 1024x768.
  Child Probe(const std::string& modes, const std::string& how,
              const std::vector<int>& ignored = {}) {
    return Child({KELTA_DISPLAY_PROBE, modes, how}, dir_, server_.display(), dir_ + "/out.txt",
                 ignored);
  }

  XvncServer server_{1400, 1050};
  std::string dir_;
};

TEST_F(X11DisplayModesTest, ReadsTheCurrentSizeAndRate) {
  DisplayMode mode;
  ASSERT_TRUE(X11DisplayModes().ReadCurrentSettings(&mode));
  EXPECT_EQ(mode.width, 1400);
  EXPECT_EQ(mode.height, 1050);
  EXPECT_EQ(mode.refreshRate, 60);
}

TEST_F(X11DisplayModesTest, TestsSizesAgainstTheScreensRandrSizes) {
  struct Case {
    DisplayMode mode;
    int result;
  };
  // Only the size decides: 1024x768 passes at 85 Hz, while 641x480, one pixel off an offered size,
  // is a bad mode.
  for (const Case& c : {Case{{640, 480, 60}, DISP_CHANGE_SUCCESSFUL},
                        Case{{1024, 768, 85}, DISP_CHANGE_SUCCESSFUL},
                        Case{{641, 480, 60}, DISP_CHANGE_BADMODE},
                        Case{{0, 0, 0}, DISP_CHANGE_BADMODE}}) {
    SCOPED_TRACE(std::to_string(c.mode.width) + "x" + std::to_string(c.mode.height));
    EXPECT_EQ(X11DisplayModes().TestMode(c.mode), c.result);
  }
  EXPECT_EQ(ScreenSize(server_.display()), "1400x1050") << "a test changed the mode";
}

TEST_F(X11DisplayModesTest, WithoutADisplayEveryOperationFails) {
  setenv("DISPLAY", ":32767", 1);   // no server there
  // The odd starting values show whether a failed read writes to the caller's mode; the width must
  // still be 1 afterwards.
  DisplayMode mode{1, 2, 3};
  EXPECT_FALSE(X11DisplayModes().ReadCurrentSettings(&mode));
  EXPECT_EQ(mode.width, 1);
  EXPECT_EQ(X11DisplayModes().TestMode({640, 480, 60}), DISP_CHANGE_FAILED);
  EXPECT_EQ(X11DisplayModes().ApplyMode({640, 480, 60}), DISP_CHANGE_FAILED);
  ::testing::internal::CaptureStdout();
  ChangeResolution(1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "The display driver failed the specified graphics mode.\n");
}

TEST_F(X11DisplayModesTest, SwitchesAndReportsAndPutsTheModeBackOnReturnFromMain) {
  Child probe = Probe("1", "return");
  const auto status = probe.Wait(20);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_EQ(Output(), "The settings change was successful\nResolution successfully changed!\n\n");
  EXPECT_EQ(ScreenSize(server_.display()), "1400x1050");
}

TEST_F(X11DisplayModesTest, InvalidModesChangeNothing) {
  // 0 and 7 lie just outside the valid numbers, and each must print its own refusal.
  Child probe = Probe("0,7", "return");
  ASSERT_TRUE(probe.Wait(20));
  EXPECT_EQ(Output(), "Invalid video mode\nInvalid video mode\n\n");
  EXPECT_EQ(ScreenSize(server_.display()), "1400x1050");
}

TEST_F(X11DisplayModesTest, ModeIsPutBackOnEveryExit) {
  struct Case {
    const char* how;
    int status;
  };
  // Both cases share one server, so a mode left behind by the first would also spoil the second.
  for (const Case& c : {Case{"exit0", 0}, Case{"exit1", 1}}) {
    SCOPED_TRACE(c.how);
    Child probe = Probe("3", c.how);
    const auto status = probe.Wait(20);
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), c.status);
    EXPECT_EQ(ScreenSize(server_.display()), "1400x1050");
  }
}

TEST_F(X11DisplayModesTest, ModeIsPutBackOnEachEndingSignal) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    Child probe = Probe("2", "wait");
    // Waiting for "ready" ensures that the mode has been switched before the signal goes out;
    // otherwise the restore check could pass with nothing to restore.
    ASSERT_TRUE(kelta_x::WaitFor([&] { return Output().find("ready") != std::string::npos; }, 20))
        << Output();
    EXPECT_EQ(ScreenSize(server_.display()), "800x600");
    probe.Signal(sig);
    const auto status = probe.Wait(20);
    ASSERT_TRUE(status);
    // The program still ends by the signal, after the restore.
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), sig);
    EXPECT_EQ(ScreenSize(server_.display()), "1400x1050");
    // A leftover "ready" from this round could end the next round's wait before its probe has
    // switched the mode.
    std::system(("rm -f " + dir_ + "/out.txt").c_str());
  }
}

TEST_F(X11DisplayModesTest, OnlyTheFirstChangeCountsAsTheModeToRestore) {
  // The sizes run 1400x1050, 800x600, 640x480, 1024x768. Saving the mode before every change would
  // bring back 640x480 instead of 1400x1050.
  Child probe = Probe("2,1,3", "wait");
  ASSERT_TRUE(kelta_x::WaitFor([&] { return Output().find("ready") != std::string::npos; }, 20));
  EXPECT_EQ(ScreenSize(server_.display()), "1024x768");
  probe.Signal(SIGTERM);
  ASSERT_TRUE(probe.Wait(20));
  EXPECT_EQ(ScreenSize(server_.display()), "1400x1050");
}

TEST_F(X11DisplayModesTest, IgnoredSignalStaysIgnored) {
  // A program started with SIGHUP ignored (nohup) keeps running through it.
  Child probe = Probe("1", "wait", {SIGHUP});
  ASSERT_TRUE(kelta_x::WaitFor([&] { return Output().find("ready") != std::string::npos; }, 20));
  probe.Signal(SIGHUP);
  // An empty result means the probe was still running when the wait ran out.
  EXPECT_FALSE(probe.Wait(0.5)) << "SIGHUP ended a program that ignores it";
  EXPECT_EQ(ScreenSize(server_.display()), "640x480");
  probe.Signal(SIGTERM);
  ASSERT_TRUE(probe.Wait(20));
  EXPECT_EQ(ScreenSize(server_.display()), "1400x1050");
}

TEST_F(X11DisplayModesTest, ApplyFallsBackToTheSizesFirstRate) {
  // Xvnc offers 60 Hz only; a record asking for 75 Hz still applies. (This
  // process puts 1400x1050 back when it ends.)
  EXPECT_EQ(X11DisplayModes().ApplyMode({800, 600, 75}), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(ScreenSize(server_.display()), "800x600");
  EXPECT_EQ(X11DisplayModes().ApplyMode({1400, 1050, 60}), DISP_CHANGE_SUCCESSFUL);
  // Applying a size that is not offered reports FAILED, whereas TestMode answers BADMODE for one.
  EXPECT_EQ(X11DisplayModes().ApplyMode({1401, 1050, 60}), DISP_CHANGE_FAILED);
}

}  // namespace
