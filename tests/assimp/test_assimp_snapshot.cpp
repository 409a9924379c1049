// kelta_snapshot with the assimp loader registered: a model of every allowed
// format is framed as a 3DS model is, and drawn in every view.
#include "AssimpFixtures.h"
#include "SnapshotTestSupport.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using kelta_test::Bytes;
using kelta_test::TempDir;
using snapshot_test::Picture;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Picture Snap(const TempDir& dir, const std::string& input, const std::vector<std::string>& options) {
  const std::string out = dir.File("out.jpg");
  std::vector<std::string> args = {input, "-o", out};
  args.insert(args.end(), options.begin(), options.end());
  const snapshot_test::Result r = snapshot_test::RunSnapshot(args, dir.path());
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(r.err, "");
  Picture p = snapshot_test::ReadPicture(out);
  std::remove(out.c_str());
  return p;
}

}  // namespace

// The square of side 2 facing the camera, framed: its bounding sphere spans
// half the picture's height where the liver stands (as the 3DS squares of
// the snapshot tests), whatever its format.
TEST(AssimpSnapshot, FramesEveryAllowedFormatAsA3DSModel) {
  const Bytes png = kelta_test::PngBytes(kelta_test::StripedRows(4, 4, {{230, 230, 230}}));
  struct Case {
    const char* file;
    Bytes bytes;
  } cases[] = {
      {"square.obj", Text(kelta_test::ObjSquare(""))},
      {"square.stl", kelta_test::StlBinary(kelta_test::SquareTriangles())},
      {"square.ply", kelta_test::PlyBinarySquare()},
      {"square.off", Text(kelta_test::OffSquare())},
      {"square.gltf", Text(kelta_test::GltfSquare(png))},
      {"square.glb", kelta_test::GlbSquare(png)},
      {"square.dae", Text(kelta_test::ColladaSquare())},
  };
  constexpr double kPi = 3.14159265358979323846;
  const double expectedSide = 480 / 2 / std::sqrt(2.0);
  const double liverRow = 240 - 100 / (550 * std::tan(kPi / 6)) * 240;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    const std::string model = dir.Write(c.file, c.bytes);
    const snapshot_test::Silhouette s = snapshot_test::SilhouetteOf(Snap(dir, model, {"--view", "mono"}));
    EXPECT_NEAR(s.bottom - s.top + 1, expectedSide, 2.5);
    EXPECT_NEAR(s.right - s.left + 1, expectedSide, 2.5);
    EXPECT_NEAR(s.cy, liverRow, 1.5);
    EXPECT_NEAR(s.cx, 320, 1.5);
  }
}

TEST(AssimpSnapshot, DrawsInEveryView) {
  TempDir dir;
  const std::string model = dir.Write("square.stl", kelta_test::StlBinary(kelta_test::SquareTriangles()));
  struct Case {
    const char* view;
    int width;
  } cases[] = {{"mono", 640}, {"left", 640}, {"right", 640}, {"interlaced", 640}, {"pair", 1280}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    const Picture p = Snap(dir, model, {"--view", c.view});
    ASSERT_EQ(p.width, c.width);
    const snapshot_test::Silhouette s = snapshot_test::SilhouetteOf(p);
    EXPECT_GT(s.bottom - s.top, 100) << "the square is drawn";
  }
}
