// kelta_view as a wall under a real mpirun (Open MPI), every rank a real
// kelta_view on a private Xvnc: the four tiles of a 2 x 2 wall against one
// process drawing the whole wall, every rank's frames and states, the
// master's quit, and the faults that must end the job within 5 s.
#include "XSession.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kelta_x::Image;
using Clock = std::chrono::steady_clock;

const std::string kModel = std::string(KELTA_LIVER_MODELS_DIR) + "/SomenteParenquima.3ds";

// A 2.4 x 1.8 m wall in four tiles of 320 x 240 pixels, tiled on one X
// screen from the top-left: ranks 0 and 1 above, 2 and 3 below.
constexpr const char* kWall = R"({
  "layout": "viewports", "window": [640, 480],
  "screens": [
    {"name": "upper left", "rank": 0, "lowerLeft": [-1.2, 1.2, 0], "lowerRight": [0, 1.2, 0],
     "upperLeft": [-1.2, 2.1, 0], "viewport": [0, 0, 320, 240]},
    {"name": "upper right", "rank": 1, "lowerLeft": [0, 1.2, 0], "lowerRight": [1.2, 1.2, 0],
     "upperLeft": [0, 2.1, 0], "viewport": [320, 0, 320, 240]},
    {"name": "lower left", "rank": 2, "lowerLeft": [-1.2, 0.3, 0], "lowerRight": [0, 0.3, 0],
     "upperLeft": [-1.2, 1.2, 0], "viewport": [0, 240, 320, 240]},
    {"name": "lower right", "rank": 3, "lowerLeft": [0, 0.3, 0], "lowerRight": [1.2, 0.3, 0],
     "upperLeft": [0, 1.2, 0], "viewport": [320, 240, 320, 240]}
  ],
  "head": [0.3, 1.4, 2.0], "model": {"centre": [0, 1.2, 0], "size": 1.6}
})";

// The same wall as one screen of 640 x 480, for a single process.
constexpr const char* kWhole = R"({
  "screens": [
    {"name": "whole", "lowerLeft": [-1.2, 0.3, 0], "lowerRight": [1.2, 0.3, 0],
     "upperLeft": [-1.2, 2.1, 0], "pixels": [640, 480]}
  ],
  "head": [0.3, 1.4, 2.0], "model": {"centre": [0, 1.2, 0], "size": 1.6}
})";

std::string Hostname() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

class KeltaWallTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << server_.error();
    char dir[] = "/tmp/kelta-wall-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    Write("wall.json", kWall);
    Write("whole.json", kWhole);
  }

  void TearDown() override {
    if (HasFailure()) std::printf("output:\n%s\n", Output().c_str());
    job_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ + "/" + name) << text; }
  std::string Output() const { return kelta_x::ReadText(dir_ + "/out.txt"); }

  // mpirun with one or more programs (":"-separated parts), every rank on
  // this test's X server unless a part sets DISPLAY itself. Root may run
  // Open MPI's ranks only when told so (CI runs as root).
  void StartJob(const std::vector<std::vector<std::string>>& parts) {
    std::vector<std::string> argv = {KELTA_MPIRUN, "--oversubscribe"};
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i) argv.push_back(":");
      argv.insert(argv.end(), parts[i].begin(), parts[i].end());
    }
    started_ = Clock::now();
    job_ = std::make_unique<kelta_x::Child>(
        argv, dir_, server_.display(), dir_ + "/out.txt", std::vector<int>{},
        std::vector<std::string>{"OMPI_ALLOW_RUN_AS_ROOT=1", "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1",
                                 "OMPI_MCA_rmaps_base_oversubscribe=1", AsanOptions()});
  }

  // One part of the job: `ranks` kelta_views with `args`.
  std::vector<std::string> Part(int ranks, const std::vector<std::string>& args,
                                const std::string& display = "DISPLAY") {
    std::vector<std::string> p = {"-np", std::to_string(ranks), "-x", display, "-x", "ASAN_OPTIONS", KELTA_VIEW};
    p.insert(p.end(), args.begin(), args.end());
    return p;
  }

  static std::string AsanOptions() {
    // Open MPI and GLX keep allocations to the end that LeakSanitizer
    // would report; the other checks stay on.
    const char* given = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (given && *given ? std::string(given) + ":" : "") + "detect_leaks=0";
  }

  // The job's wait status once it ended within `seconds`, and the time
  // from `from` to its end.
  int Ended(double seconds, Clock::time_point from, double* took = nullptr) {
    const auto status = job_->Wait(seconds);
    if (took) *took = std::chrono::duration<double>(Clock::now() - from).count();
    EXPECT_TRUE(status) << "the job did not end within " << seconds << " s";
    return status.value_or(-1);
  }

  // Waits until the wall's 640 x 480 show the model and stay still.
  Image WaitForWall() {
    Image previous, last;
    const bool ok = kelta_x::WaitForScreen(
        server_.display(),
        [&](const Image& im) {
          const Image wall = Crop(im, 640, 480);
          const bool done = Lit(wall) > 20000 && wall.pixels == previous.pixels;
          previous = wall;
          return done || !job_->Running();
        },
        60, &last);
    EXPECT_TRUE(ok && job_->Running()) << "the wall did not show the model";
    return Crop(last, 640, 480);
  }

  // The w x h pixels from (x0, y0); an empty picture when `im` (a failed
  // screenshot) does not hold them.
  static Image Crop(const Image& im, int w, int h, int x0 = 0, int y0 = 0) {
    Image out;
    if (x0 + w > im.width || y0 + h > im.height) return out;
    out.width = w;
    out.height = h;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) out.pixels.push_back(im.at(x, y));
    return out;
  }

  static long Lit(const Image& im) {
    long n = 0;
    for (const auto& p : im.pixels) n += p[0] + p[1] + p[2] > 60;
    return n;
  }

  // The pid of this test's kelta_view of `rank` (Open MPI tells each its
  // rank in its environment; the ranks run in the job's folder, which
  // tells them from the ranks of other jobs running at the same time).
  pid_t PidOfRank(int rank) const {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string comm = kelta_x::ReadText(entry.path().string() + "/comm");
      if (comm != "kelta_view\n") continue;
      std::error_code ec;
      if (fs::read_symlink(entry.path() / "cwd", ec) != fs::path(dir_)) continue;
      std::ifstream env(entry.path() / "environ", std::ios::binary);
      std::string var;
      while (std::getline(env, var, '\0'))
        if (var == "OMPI_COMM_WORLD_RANK=" + std::to_string(rank)) return std::stoi(entry.path().filename().string());
    }
    return -1;
  }

  kelta_x::XvncServer server_{1024, 768};
  std::string dir_;
  std::unique_ptr<kelta_x::Child> job_;
  Clock::time_point started_;
};

// The four ranks' tiles, put together on the screen, are one render of the
// whole wall by a single process: every channel within 1 level, except on
// the two pixels either side of each seam, where a tile's edge rounds its
// own way (allowed there: any difference, on 2 columns and 2 rows of the
// 640 x 480).
TEST_F(KeltaWallTest, TheFourTilesTogetherAreOneRenderOfTheWholeWall) {
  StartJob({Part(1, {"--display", "whole.json", kModel})});
  const Image whole = WaitForWall();
  job_->Signal(SIGTERM);
  Ended(10, Clock::now());
  StartJob({Part(4, {"--display", "wall.json", kModel})});
  const Image wall = WaitForWall();
  ASSERT_EQ(wall.pixels.size(), whole.pixels.size());
  long beyond = 0, seam = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const auto& a = wall.at(x, y);
      const auto& b = whole.at(x, y);
      int most = 0;
      for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(a[c] - b[c]));
      if (most <= 1) continue;
      if (x == 319 || x == 320 || y == 239 || y == 240)
        ++seam;
      else
        ++beyond;
    }
  EXPECT_EQ(beyond, 0) << "pixels off by more than 1 level away from the seams (" << seam << " on them)";
  EXPECT_GT(Lit(wall), 40000) << "the model spans the seams";
  // Every tile shows part of the model.
  for (int ty = 0; ty < 2; ++ty)
    for (int tx = 0; tx < 2; ++tx) {
      long lit = 0;
      for (int y = ty * 240; y < ty * 240 + 240; ++y)
        for (int x = tx * 320; x < tx * 320 + 320; ++x) lit += wall.at(x, y)[0] > 20;
      EXPECT_GT(lit, 2000) << "tile " << tx << "," << ty;
    }
}

// After N frames of a scripted head's path every rank ends with the same
// frame number and checksum of every state it drew, status 0; with four
// ranks and with one.
TEST_F(KeltaWallTest, EveryRankDrawsTheSameFramesFromTheSameStates) {
  Write("walk.txt", "0 0 1.4 2.0\n0.5 0.4 1.5 1.8 0.99 0 0.14 0\n1.0 -0.3 1.3 2.2\n");
  struct Case {
    int ranks;
    const char* display;
  };
  for (const Case c : {Case{4, "wall.json"}, Case{1, "whole.json"}}) {
    SCOPED_TRACE(c.ranks);
    fs::remove(dir_ + "/out.txt");
    StartJob({Part(c.ranks, {"--display", c.display, "--track", "script:walk.txt", "--frames", "120", kModel})});
    const int status = Ended(60, started_);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string out = Output();
    // Each rank's "kelta_view: rank R: frame F, state checksum C" (C: 16
    // hexadecimal digits).
    std::set<int> ranks;
    std::set<std::string> checksums;
    std::istringstream lines(out);
    for (std::string text; std::getline(lines, text);) {
      int rank = -1;
      unsigned long long frame = 0;
      char checksum[17] = {};
      if (std::sscanf(text.c_str(), "kelta_view: rank %d: frame %llu, state checksum %16[0-9a-f]", &rank, &frame,
                      checksum) != 3)
        continue;
      ranks.insert(rank);
      EXPECT_EQ(frame, 120u) << text;
      EXPECT_EQ(std::strlen(checksum), 16u) << text;
      checksums.insert(checksum);
    }
    EXPECT_EQ(static_cast<int>(ranks.size()), c.ranks);
    EXPECT_EQ(checksums.size(), 1u);
    EXPECT_NE(out.find("kelta_view: wall of " + std::to_string(c.ranks) + " ranks: 120 frames"), std::string::npos);
  }
}

// Escape on the master's window ends every rank with status 0, each with
// its last frame; a key on another rank's window does nothing.
TEST_F(KeltaWallTest, EscapeOnTheMasterEndsEveryRankWithStatusZero) {
  StartJob({Part(4, {"--display", "wall.json", kModel})});
  WaitForWall();
  int status = 0;
  kelta_x::Run(server_.display(), "xdotool search --name 'kelta_view: lower right' windowfocus --sync key Escape", &status);
  ASSERT_EQ(status, 0);
  EXPECT_FALSE(job_->Wait(1)) << "a rank other than the master took the key";
  kelta_x::Run(server_.display(), "xdotool search --name 'kelta_view: upper left' windowfocus --sync key Escape", &status);
  ASSERT_EQ(status, 0);
  const Clock::time_point pressed = Clock::now();
  double took = 0;
  status = Ended(5, pressed, &took);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_LT(took, 5);
  EXPECT_EQ(kelta_x::CountLines(Output(), "kelta_view: rank "), 4) << "every rank's last frame";
  EXPECT_EQ(PidOfRank(0), -1);
}

// t on the master shows the statistics on every rank's screens, with the
// wall's two lines (the rank, its host, the frame; the broadcast, the
// drawing and the wait at the barrier): on each 320 x 240 tile the three
// lines of every window, the head's, one per screen of the display with
// its parallax, and the wall's two, 3 + 1 + 4 + 2 lines.
TEST_F(KeltaWallTest, TOnTheMasterShowsEveryRankItsWallLinesWithTheBarrierWait) {
  StartJob({Part(4, {"--display", "wall.json", kModel})});
  WaitForWall();
  int status = 0;
  kelta_x::Run(server_.display(), "xdotool search --name 'kelta_view: upper left' windowfocus --sync key t", &status);
  ASSERT_EQ(status, 0);
  std::vector<int> lines(4);
  Image last;
  const bool shown = kelta_x::WaitForScreen(
      server_.display(),
      [&](const Image& im) {
        for (int tile = 0; tile < 4; ++tile)
          lines[tile] = kelta_x::OverlayLinesAt(Crop(im, 320, 240, tile % 2 * 320, tile / 2 * 240), 320);
        return std::all_of(lines.begin(), lines.end(), [](int n) { return n == 10; });
      },
      20, &last);
  EXPECT_TRUE(shown) << "overlay lines by tile: " << lines[0] << " " << lines[1] << " " << lines[2] << " "
                     << lines[3];
}

// Escape on the master puts back the screen mode of every rank's own X
// server (--mode), and every rank ends with status 0: a wall of two
// ranks, each on a server of its own.
TEST_F(KeltaWallTest, EscapeOnTheMasterPutsBackEveryRanksScreenMode) {
  kelta_x::XvncServer second{1024, 768};
  ASSERT_TRUE(second.ok()) << second.error();
  Write("pair.json", R"({
    "screens": [
      {"name": "left", "rank": 0, "lowerLeft": [-1.2, 0.3, 0], "lowerRight": [0, 0.3, 0],
       "upperLeft": [-1.2, 2.1, 0], "pixels": [320, 480]},
      {"name": "right", "rank": 1, "lowerLeft": [0, 0.3, 0], "lowerRight": [1.2, 0.3, 0],
       "upperLeft": [0, 2.1, 0], "pixels": [320, 480]}
    ],
    "head": [0.3, 1.4, 2.0], "model": {"centre": [0, 1.2, 0], "size": 1.6}
  })");
  const std::vector<std::string> args = {"--display", "pair.json", "--mode", "800x600", kModel};
  StartJob({Part(1, args), Part(1, args, "DISPLAY=" + second.display())});
  for (const std::string* d : {&server_.display(), &second.display()})
    ASSERT_TRUE(kelta_x::WaitFor([&] { return kelta_x::ScreenSize(*d) == "800x600" || !job_->Running(); }, 30))
        << *d << ": " << kelta_x::ScreenSize(*d);
  ASSERT_TRUE(kelta_x::WaitFor([&] { return kelta_x::CountLines(Output(), "kelta_view: first picture") == 2; }, 30));
  int status = 0;
  kelta_x::Run(server_.display(), "xdotool search --name 'kelta_view: left' windowfocus --sync key Escape", &status);
  ASSERT_EQ(status, 0);
  status = Ended(5, Clock::now());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(kelta_x::ScreenSize(server_.display()), "1024x768");
  EXPECT_EQ(kelta_x::ScreenSize(second.display()), "1024x768");
}

// kelta_view started without mpirun loads no MPI at all, not even with a
// wall's display file (it then draws every screen itself): the dynamic
// loader's list of the libraries it loads names none of Open MPI's.
TEST_F(KeltaWallTest, AloneItLoadsNoMpi) {
  job_ = std::make_unique<kelta_x::Child>(
      std::vector<std::string>{KELTA_VIEW, "--display", "wall.json", "--frames", "3", kModel}, dir_,
      server_.display(), dir_ + "/out.txt", std::vector<int>{},
      std::vector<std::string>{"LD_DEBUG=files", AsanOptions()});
  const int status = Ended(30, Clock::now());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string out = Output();
  EXPECT_NE(out.find("file=libGL"), std::string::npos) << "the loader's list is there";
  EXPECT_EQ(out.find("libmpi"), std::string::npos);
  EXPECT_EQ(out.find("kelta_view_mpi"), std::string::npos);
}

// The faults: the job ends within 5 s of the fault with the one line naming
// the rank, its host and the reason (a fault at start-up: status 2, and
// no other rank's line), or with mpirun's line naming the lost rank. The
// time counts from the faulty rank's process being there (a fault at
// start-up comes after it), or from the kill. A rank that fails while
// another is still starting (the master's head script a pipe no one
// writes, so that it never comes to the start-up's check) does not wait
// for it: it ends the job itself, with its line. A rank stopped (SIGSTOP:
// alive to mpirun, silent to the others, as a frozen host) ends the job
// once the others have heard nothing for 4 s, with their lines.
TEST_F(KeltaWallTest, AFaultOnOneRankEndsTheJobWithinFiveSecondsWithTheLine) {
  const std::string host = Hostname();
  ASSERT_EQ(mkfifo((dir_ + "/never.txt").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> parts;
    int faulty;          // the rank at fault
    int signal;          // sent to it once the wall shows (0: none, a fault at start-up)
    std::string line;    // a line of the output
    int exitStatus;      // -1: any failure
    double within = 5;   // seconds from the fault to the job's end
  };
  const std::vector<std::string> args = {"--display", "wall.json"};
  auto with = [&](std::vector<std::string> a, const std::string& model) {
    a.push_back(model);
    return a;
  };
  std::vector<std::string> stuck = args;
  stuck.insert(stuck.end(), {"--track", "script:never.txt", kModel});
  const Case cases[] = {
      {"display cannot open",
       {Part(2, with(args, kModel)), Part(1, with(args, kModel), "DISPLAY=:999"), Part(1, with(args, kModel))},
       2, 0, "kelta_view: rank 2 on " + host + ": cannot open the display :999\n", 2},
      {"model missing on one rank",
       {Part(1, with(args, kModel)), Part(1, with(args, "missing.3ds")), Part(2, with(args, kModel))},
       1, 0, "kelta_view: rank 1 on " + host + ": ", 2},
      {"model missing while the master is still starting",
       {Part(1, stuck), Part(1, with(args, "missing.3ds")), Part(2, with(args, kModel))},
       1, 0, "kelta_view: rank 1 on " + host + ": ", -1},
      {"rank killed", {Part(4, with(args, kModel))}, 2, SIGKILL, "mpirun noticed that process rank 2 with PID ", -1},
      {"rank stopped", {Part(4, with(args, kModel))}, 2, SIGSTOP, ": no word from the other ranks for 4 s at the ", 2,
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ + "/out.txt");
    StartJob(c.parts);
    Clock::time_point fault = started_;
    if (c.signal) {
      WaitForWall();
      const pid_t victim = PidOfRank(c.faulty);
      ASSERT_GT(victim, 0);
      fault = Clock::now();
      kill(victim, c.signal);
    } else {
      kelta_x::WaitFor(
          [&] {
            if (PidOfRank(c.faulty) > 0) fault = Clock::now();
            return fault != started_ || !job_->Running();
          },
          30);
    }
    double took = 0;
    const int status = Ended(10, fault, &took);
    EXPECT_LT(took, c.within);
    if (c.exitStatus >= 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitStatus) << status;
    } else {
      EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const std::string out = Output();
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    if (!c.signal) {
      EXPECT_EQ(kelta_x::CountLines(out, "kelta_view: rank "), 1) << out;
    }
    for (int rank = 0; rank < 4; ++rank) EXPECT_EQ(PidOfRank(rank), -1) << "rank " << rank << " still runs";
  }
}

}  // namespace
