// kelta_view and kelta_snapshot refuse a command line they cannot use alike:
// status 2, and on standard error the problem's line and the usage line,
// for every kind of bad option of either program. kelta_view reads its
// command line before it opens a display, so it runs here without one.
#include "SnapshotTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Runs each program as a child process with one faulty command line after another and compares its
// exit status and standard error with what is expected. Each test hands a Program and a table of
// BadOption cases to ExpectRefused, which starts the program once per case and shares one
// temporary directory among them.
struct Program {
  // Expected at the start of the error line and after "usage: ", whereas path is what gets run.
  const char* name;
  const char* path;
  std::vector<std::string> good;   // arguments that would run, which each case extends
};

struct BadOption {
  std::vector<std::string> args;   // added to the program's good arguments
  std::string problem;
};

void ExpectRefused(const Program& program, const std::vector<BadOption>& cases) {
  kelta_test::TempDir dir;
  for (const BadOption& c : cases) {
    std::vector<std::string> args = program.good;
    // The case's arguments go last, so a lone "--size" ends the command line and has no value to
    // take, and "second.3ds" is named after "model.3ds" in the message.
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    SCOPED_TRACE(std::string(program.name) + " " + shown);
    const snapshot_test::Result r = snapshot_test::RunProgram(program.path, args, dir.path());
    EXPECT_EQ(r.status, 2);
    const std::string first = std::string(program.name) + ": " + c.problem + "\n";
    EXPECT_EQ(r.err.substr(0, first.size()), first) << r.err;
    // 7 is the length of "usage: ", so for kelta_view 7 + 10 = 17 characters are compared; the
    // rest of the usage line is left open.
    EXPECT_EQ(r.err.substr(first.size(), 7 + std::string(program.name).size()),
              "usage: " + std::string(program.name))
        << r.err;
    // Two newlines, the second ending the output, mean exactly two lines with nothing after the
    // usage.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
  }
}

// Compared character for character in both programs' --stereo cases, so order and spelling matter.
const std::string kModes = "one of " + std::string("mono, left, right, rows, columns, checkerboard, anaglyph-red-cyan, "
                           "anaglyph-green-magenta, anaglyph-yellow-blue, anaglyph-dubois, side-by-side, "
                           "side-by-side-half, top-bottom, top-bottom-half, quad-buffer");

TEST(BadOptions, KeltaSnapshotGivesTheProblemAndTheUsage) {
  ExpectRefused({"kelta_snapshot", KELTA_SNAPSHOT, {"model.3ds", "-o", "out.png"}},
                {
                    {{"--frobnicate"}, "unknown option '--frobnicate'"},
                    {{"--size"}, "option --size needs a value"},
                    {{"--size", "10"}, "bad value '10' for --size: expected WxH, each from 2 to 8192"},
                    {{"--stereo", "bogus"}, "bad value 'bogus' for --stereo: expected " + kModes},
                    {{"--loader", "osg"}, "bad value 'osg' for --loader: expected builtin or lib3ds"},
                    {{"--turn", "half"}, "bad value 'half' for --turn: expected auto or none"},
                    {{"second.3ds"}, "more than one input file ('model.3ds' and 'second.3ds')"},
                });
}

#ifdef KELTA_VIEW
// Built only where KELTA_VIEW is defined. The upper size limit expected here is 16384, against
// 8192 for kelta_snapshot.
TEST(BadOptions, KeltaViewGivesTheProblemAndTheUsage) {
  ExpectRefused({"kelta_view", KELTA_VIEW, {"model.3ds"}},
                {
                    {{"--frobnicate"}, "unknown option '--frobnicate'"},
                    {{"--size"}, "option --size needs a value"},
                    {{"--size", "10"}, "bad value '10' for --size: expected WxH, each from 2 to 16384"},
                    {{"--stereo", "bogus"}, "bad value 'bogus' for --stereo: expected " + kModes},
                    {{"--loader", "osg"}, "bad value 'osg' for --loader: expected builtin or lib3ds"},
                    {{"--turn", "half"}, "bad value 'half' for --turn: expected auto or none"},
                    {{"--frames", "0"}, "bad value '0' for --frames: expected a number of frames from 1"},
                });
  // Needs its own call with no good arguments, since the "model.3ds" above would supply the file.
  ExpectRefused({"kelta_view", KELTA_VIEW, {}}, {{{}, "no FILE given"}});
}
#endif

}  // namespace
