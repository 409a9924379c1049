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

// A scanner's point cloud is framed like any model, and drawn in its
// points' colours; a vertex-coloured scan is drawn in its colours, lit.
TEST(AssimpSnapshot, FramesAPointCloudAndDrawsVertexColours) {
  constexpr double kPi = 3.14159265358979323846;
  std::string cloud =
      "ply\nformat ascii 1.0\nelement vertex 720\nproperty float x\nproperty float y\nproperty float z\n"
      "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n";
  for (int i = 0; i < 720; ++i)  // a ring of radius 3 about (5, 5, 5)
    cloud += std::to_string(5 + 3 * std::cos(i * kPi / 360)) + " " + std::to_string(5 + 3 * std::sin(i * kPi / 360)) +
             " 5 40 90 250\n";
  std::string scan = "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
                     "property uchar red\nproperty uchar green\nproperty uchar blue\nelement face 1\n"
                     "property list uchar int vertex_indices\nend_header\n";
  for (const char* corner : {"-1 -1 0", "1 -1 0", "1 1 0", "-1 1 0"}) scan += std::string(corner) + " 30 60 220\n";
  scan += "4 0 1 2 3\n";
  const double liverRow = 240 - 100 / (550 * std::tan(kPi / 6)) * 240;
  TempDir dir;
  for (const char* file : {"cloud.ply", "scan.ply"}) {
    SCOPED_TRACE(file);
    const std::string model = dir.Write(file, Text(file == std::string("cloud.ply") ? cloud : scan));
    const std::string out = dir.File("out.png");
    const snapshot_test::Result r = snapshot_test::RunSnapshot({model, "-o", out, "--view", "mono"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    const Picture p = snapshot_test::ReadPicture(out);
    const snapshot_test::Silhouette s = snapshot_test::SilhouetteOf(p, 20);
    EXPECT_NEAR(s.cx, 320, 3);
    EXPECT_NEAR(s.cy, liverRow, 3);
    long blue = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const unsigned char* c = p.At(x, y);
        if (c[2] > 150 && c[2] > 2 * c[0] && c[2] > 2 * c[1]) ++blue;
      }
    EXPECT_GT(blue, s.count * 9 / 10) << "drawn in its colours";
    if (file == std::string("cloud.ply")) {
      // The ring's bounding sphere is the ring's circle: half the picture's height across.
      EXPECT_NEAR(s.right - s.left + 1, 240, 6);
      EXPECT_NEAR(s.bottom - s.top + 1, 240, 6);
      EXPECT_LT(s.count, 240 * 4 * 3) << "points, not a filled disc";
    }
  }
}
