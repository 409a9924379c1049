// kelta_snapshot --stereo: the frame the tool writes is the eyes' pictures
// composed by the mode's rule, pixel for pixel (PNG), at the frame's size,
// with --swap and --cross-eyed applied.
#include "PngFiles.h"
#include "SnapshotTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using kelta_test::Picture;
using kelta_test::TempDir;
using snapshot_test::RunSnapshot;

constexpr int kW = 96, kH = 64;

// The model: a square nearer the camera than the plane of zero parallax
// once framed, so the eyes see it shifted by several pixels.
Picture Snap(const TempDir& dir, std::vector<std::string> options, std::string* out = nullptr) {
  std::vector<std::string> args = {"square.3ds", "-o", "out.png", "--size",
                                   std::to_string(kW) + "x" + std::to_string(kH)};
  args.insert(args.end(), options.begin(), options.end());
  const snapshot_test::Result r = RunSnapshot(args, dir.path());
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  if (out) *out = r.out;
  return kelta_test::ReadPngFile(dir.File("out.png"));
}

using Rule = std::function<const unsigned char*(int x, int y, int channel, const Picture& l, const Picture& r)>;

// Which eye's pixel a mode's frame shows at (x, y) in a channel.
Rule EyeAt(std::function<bool(int x, int y, int channel)> right) {
  return [right](int x, int y, int c, const Picture& l, const Picture& r) {
    return (right(x, y, c) ? r : l).At(x, y);
  };
}

TEST(SnapshotStereo, TheFrameIsTheEyesComposedByTheModesRule) {
  TempDir dir;
  dir.Write("square.3ds", snapshot_test::SquareModel(-1, -1, 1, 1, 0, 200, 120, 60));
  const Picture left = Snap(dir, {"--stereo", "left"});
  const Picture right = Snap(dir, {"--stereo", "right"});
  ASSERT_EQ(left.width, kW);
  ASSERT_EQ(left.height, kH);
  ASSERT_NE(left.pixels, right.pixels) << "the eyes should see the square apart";

  struct Case {
    std::vector<std::string> options;
    Rule rule;
  };
  const Case cases[] = {
      {{"--stereo", "rows"}, EyeAt([](int, int y, int) { return y % 2 == 1; })},
      {{"--stereo", "rows", "--swap"}, EyeAt([](int, int y, int) { return y % 2 == 0; })},
      {{"--stereo", "columns"}, EyeAt([](int x, int, int) { return x % 2 == 1; })},
      {{"--stereo", "checkerboard", "--swap"}, EyeAt([](int x, int y, int) { return (x + y) % 2 == 0; })},
      {{"--stereo", "anaglyph-red-cyan"}, EyeAt([](int, int, int c) { return c != 0; })},
      {{"--stereo", "anaglyph-yellow-blue"}, EyeAt([](int, int, int c) { return c == 2; })},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& o : c.options) name += o + " ";
    SCOPED_TRACE(name);
    const Picture frame = Snap(dir, c.options);
    ASSERT_EQ(frame.width, kW);
    ASSERT_EQ(frame.height, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        for (int ch = 0; ch < 3; ++ch)
          ASSERT_EQ(frame.At(x, y)[ch], c.rule(x, y, ch, left, right)[ch])
              << "at (" << x << ", " << y << "), channel " << ch;
  }
}

// The split modes write the whole frame at --size; --cross-eyed puts the
// right eye's half on the left, which is the plain frame's halves swapped.
TEST(SnapshotStereo, SplitFramesKeepTheSizeAndCrossEyedSwapsTheHalves) {
  TempDir dir;
  dir.Write("square.3ds", snapshot_test::SquareModel(-1, -1, 1, 1, 0, 200, 120, 60));
  std::string line;
  const Picture plain = Snap(dir, {"--stereo", "side-by-side-half"});
  const Picture crossed = Snap(dir, {"--stereo", "side-by-side-half", "--cross-eyed"}, &line);
  EXPECT_NE(line.find("kelta_snapshot: wrote out.png (96x64, side-by-side-half, cross-eyed)\n"), std::string::npos)
      << line;
  ASSERT_EQ(crossed.width, kW);
  ASSERT_EQ(crossed.height, kH);
  ASSERT_NE(plain.pixels, crossed.pixels);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      for (int ch = 0; ch < 3; ++ch)
        ASSERT_EQ(crossed.At(x, y)[ch], plain.At((x + kW / 2) % kW, y)[ch]) << "at (" << x << ", " << y << ")";
  for (const char* mode : {"top-bottom", "top-bottom-half", "side-by-side", "anaglyph-dubois", "mono"}) {
    SCOPED_TRACE(mode);
    const Picture p = Snap(dir, {"--stereo", mode});
    EXPECT_EQ(p.width, kW);
    EXPECT_EQ(p.height, kH);
  }
}

}  // namespace
