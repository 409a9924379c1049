// The wall's pieces without MPI: which rank draws which screen of a display
// file ("rank", "host"), the file's errors on those fields, the state's
// checksum, and the figures a run ends with.
#include "ViewWall.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using view::AssignScreens;

// Four screens side by side, the fields of each given as JSON text.
Kelta_CDisplay Wall(const std::vector<std::string>& fields) {
  std::string text = "{\"screens\": [";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string x = std::to_string(i);
    text += std::string(i ? "," : "") + "{\"name\": \"s" + x + "\", \"lowerLeft\": [" + x + ", 0, 0], \"lowerRight\": [" +
            std::to_string(i + 1) + ", 0, 0], \"upperLeft\": [" + x + ", 1, 0]" + fields[i] + "}";
  }
  Kelta_CDisplay d;
  std::string error;
  EXPECT_EQ(Kelta_CDisplay::Parse(text + "]}", "wall.json", &d, &error), 1) << error;
  return d;
}

TEST(WallScreens, EachRankGetsTheScreensItsRankOrHostNames) {
  const std::vector<std::string> twoHosts = {"a", "a", "b", "b"};
  struct Case {
    const char* what;
    std::vector<std::string> fields;
    std::vector<std::string> hosts;
    std::vector<std::vector<int>> screensOfRank;
  };
  const Case cases[] = {
      {"by rank", {", \"rank\": 3", ", \"rank\": 2", ", \"rank\": 1", ", \"rank\": 0"}, twoHosts,
       {{3}, {2}, {1}, {0}}},
      {"two screens per host, its ranks in turn",
       {", \"host\": \"b\"", ", \"host\": \"a\"", ", \"host\": \"b\"", ", \"host\": \"a\""}, twoHosts,
       {{1}, {3}, {0}, {2}}},
      {"more screens than a host's ranks: round again",
       {", \"host\": \"a\"", ", \"host\": \"a\"", ", \"host\": \"a\"", ", \"rank\": 1"}, {"a", "b"},
       {{0, 1, 2}, {3}}},
      {"neither: rank 0", {"", "", "", ""}, {"a"}, {{0, 1, 2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Kelta_CDisplay d = Wall(c.fields);
    for (std::size_t rank = 0; rank < c.screensOfRank.size(); ++rank) {
      std::vector<int> screens;
      std::string problem;
      EXPECT_TRUE(AssignScreens(d, static_cast<int>(rank), c.hosts, &screens, &problem)) << problem;
      EXPECT_EQ(screens, c.screensOfRank[rank]) << "rank " << rank;
    }
  }
}

TEST(WallScreens, AScreenForNoRankOfTheJobOrARankWithoutScreenIsAProblem) {
  struct Case {
    std::vector<std::string> fields;
    std::vector<std::string> hosts;
    int rank;
    const char* problem;
  };
  const Case cases[] = {
      {{", \"rank\": 0", ", \"rank\": 4"}, {"a", "a"}, 0, "screen \"s1\" is for rank 4, but the job has 2 ranks"},
      {{", \"rank\": 0", ", \"host\": \"c\""}, {"a", "b"}, 1, "screen \"s1\" is for host c, where no rank of the job runs"},
      {{", \"rank\": 0", ", \"rank\": 1"}, {"a", "a", "a"}, 2,
       "the display gives this rank no screen (2 screens for 3 ranks)"},
  };
  for (const Case& c : cases) {
    std::vector<int> screens;
    std::string problem;
    EXPECT_FALSE(AssignScreens(Wall(c.fields), c.rank, c.hosts, &screens, &problem));
    EXPECT_EQ(problem, c.problem);
  }
}

TEST(WallScreens, TheDisplayFileRefusesBadRankAndHostFields) {
  const char* lowerLeft = "{\"screens\": [{\"lowerLeft\": [0, 0, 0], \"lowerRight\": [1, 0, 0], \"upperLeft\": [0, 1, 0], ";
  struct Case {
    const char* field;
    const char* error;
  };
  const Case cases[] = {
      {"\"rank\": -1", "wall.json:1: screens[0].rank: must be a process number from 0"},
      {"\"rank\": 1.5", "wall.json:1: screens[0].rank: must be a process number from 0"},
      {"\"host\": \"\"", "wall.json:1: screens[0].host: must be a host name"},
      {"\"rank\": 1, \"host\": \"a\"", "wall.json:1: screens[0].host: give either \"rank\" or \"host\", not both"},
  };
  for (const Case& c : cases) {
    Kelta_CDisplay d;
    std::string error;
    EXPECT_EQ(Kelta_CDisplay::Parse(std::string(lowerLeft) + c.field + "}]}", "wall.json", &d, &error), 0);
    EXPECT_EQ(error, c.error);
  }
}

// Any difference in any field changes the running checksum, and the order
// of the frames counts.
TEST(WallState, TheChecksumFollowsEveryFieldAndTheFramesOrder) {
  view::WallState a, b;
  b.tracking.head.position.y = 1e-9;
  const std::uint64_t ca = view::FoldChecksum(view::kChecksumStart, a);
  EXPECT_NE(ca, view::FoldChecksum(view::kChecksumStart, b));
  EXPECT_NE(view::FoldChecksum(ca, b), view::FoldChecksum(view::FoldChecksum(view::kChecksumStart, b), a));
}

// A job of one process, as mpirun -np 1 gives: every collective is the
// process's own values.
class OneProcess : public view::WallLink {
public:
  int Rank() const override { return 0; }
  int Size() const override { return 1; }
  const std::string& Host() const override { return host_; }
  std::vector<std::string> Hosts() override { return {host_}; }
  int FirstFailing(bool ok, double) override { return ok ? 1 : 0; }
  void Broadcast(void*, std::size_t) override {}
  void Barrier() override {}
  void AllMin(std::vector<double>*) override {}
  void AllMax(std::vector<double>*) override {}
  void Abort(int) override { std::abort(); }
  void Finish() override {}

private:
  std::string host_ = "here";
};

// The figures from the frames' times: the mean frame and drawing, and the
// broadcast's and barrier's cost beyond the drawing, from the one clock of
// one host; across hosts, the waits instead, said so.
TEST(WallFigures, TheCostBeyondTheDrawingComesFromTheFramesTimes) {
  view::WallTimes times;
  // start, sent, received, drawn, locked, end (ms): a broadcast of 0.2 and
  // 0.4 ms after 1 ms of input, drawing of 4 and 6 ms, barriers of 0.1 and
  // 0.3 ms.
  times.Record({10, 11, 11.2, 15.2, 15.3, 16});
  times.Record({16, 17, 17.4, 23.4, 23.7, 25});
  EXPECT_DOUBLE_EQ(times.barrierMs, 23.7 - 23.4);
  OneProcess link;
  const std::string line = view::WallFigures(link, {"here"}, times);
  EXPECT_NE(line.find("wall of 1 ranks: 2 frames, frame 7.500 ms, slowest drawing 5.000 ms, broadcast and barrier "
                      "beyond it 0.500 ms (broadcast 0.300, barrier 0.200), state "),
            std::string::npos)
      << line;
  const std::string apart = view::WallFigures(link, {"here", "there"}, times);
  // The waits: 1.2 + 0.1 and 1.4 + 0.3 ms.
  EXPECT_NE(apart.find("beyond it 1.500 ms (the slowest rank's waits: the hosts' clocks differ)"), std::string::npos)
      << apart;
}

}  // namespace
