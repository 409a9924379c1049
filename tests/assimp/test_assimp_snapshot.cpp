// kelta_snapshot with the assimp loader registered: a model of every allowed
// format is framed as a 3DS model is, and drawn in every view.
#include "AssimpFixtures.h"
#include "MeshShapes.h"
#include "SnapshotTestSupport.h"

#include "Kelta_CAssimpLoader.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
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

// A thumbnailer's case: a model naming a picture outside its folder shows
// its material's colour, with the texture's line, unless outside pictures
// are allowed.
TEST(AssimpSnapshot, ShowsNoPictureFromOutsideTheModelsFolderUnlessAllowed) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("model"));
  // A cyan picture under a yellow Kd, which tints it: green where shown,
  // yellow where not.
  dir.Write("outside.png", kelta_test::PngBytes(kelta_test::StripedRows(4, 4, {{20, 220, 220}})));
  dir.Write("model/square.mtl", kelta_test::MtlPaint("1 1 0.2", "../outside.png"));
  const std::string model = dir.Write("model/square.obj", kelta_test::ObjSquare("square.mtl"));
  for (const bool allowed : {false, true}) {
    SCOPED_TRACE(allowed ? "allowed" : "refused");
    const std::string out = dir.File("out.png");
    std::vector<std::string> args = {model, "-o", out, "--view", "mono"};
    if (allowed) args.push_back("--allow-outside-textures");
    const snapshot_test::Result r = snapshot_test::RunSnapshot(args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string line = "Assimp Loader: " + model + ": texture ../outside.png: lies outside the model's folder (" +
                             dir.path() + "/outside.png); drawn in its material's colour\n";
    EXPECT_EQ(r.out.find(line) != std::string::npos, !allowed) << r.out;
    const Picture p = snapshot_test::ReadPicture(out);
    const snapshot_test::Silhouette s = snapshot_test::SilhouetteOf(p);
    const unsigned char* centre = p.At(static_cast<int>(s.cx), static_cast<int>(s.cy));
    if (allowed)
      EXPECT_GT(centre[1], 2 * centre[0]) << "the outside picture, tinted: green";
    else
      EXPECT_GT(centre[0], 2 * centre[2]) << "the material's yellow";
  }
}

// kelta_snapshot reads in the reader process: a model that takes the reader
// past its memory limit is refused with the reader's line, status 2.
TEST(AssimpSnapshot, AReaderOverItsLimitIsOneLineAndStatusTwo) {
#ifdef KELTA_TEST_ASAN
  GTEST_SKIP() << "the reader's address-space limit cannot apply under AddressSanitizer";
#endif
  TempDir dir;
  std::string obj;
  const int n = 300;  // 180000 triangles: above 64 MB to read
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) obj += "v " + std::to_string(i) + " " + std::to_string(j) + " 0\n";
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i + 1, c = a + n + 1;
      obj += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(c + 1) + " " +
             std::to_string(c) + "\n";
    }
  const std::string model = dir.Write("grid.obj", obj);
  const snapshot_test::Result r =
      snapshot_test::RunSnapshot({model, "-o", dir.File("out.png"), "--reader-memory", "64"}, dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("Assimp Loader: " + model + ": the reader failed (over its memory limit of 64 MB)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("cannot load the model"), std::string::npos) << r.err;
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

// A closed STL sphere, whose hidden back faces the drawing culls, looks
// exactly as the same sphere holding a small open triangle at its middle
// (hidden too, but it makes the mesh not closed, so nothing is culled).
TEST(AssimpSnapshot, AClosedSurfaceLooksAsWithItsBackFacesDrawn) {
  const kelta_test::Shape sphere = kelta_test::Sphere(64, 32);
  std::vector<kelta_test::Triangle> withInner = kelta_test::Triangles(sphere);
  withInner.push_back({{0.1f, 0, 0, -0.05f, 0.0866f, 0, -0.05f, -0.0866f, 0}});
  TempDir dir;
  const std::string closed = dir.Write("closed.stl", kelta_test::StlBinary(kelta_test::Triangles(sphere)));
  const std::string open = dir.Write("open.stl", kelta_test::StlBinary(withInner));
  for (const auto& [file, isClosed] : {std::pair{closed, true}, std::pair{open, false}}) {
    std::vector<bool> closedMeshes;
    kelta_test::CaptureStdout([&] {
      Kelta_CAssimpLoader loader;
      if (loader.Read(file.c_str()))
        for (const Kelta_MeshModel::Mesh& m : loader.Model()->meshes) closedMeshes.push_back(m.closed);
    });
    EXPECT_EQ(closedMeshes, std::vector<bool>{isClosed}) << file;
  }
  const Picture culled = Snap(dir, closed, {"--view", "mono"});
  const Picture drawn = Snap(dir, open, {"--view", "mono"});
  EXPECT_GT(snapshot_test::SilhouetteOf(culled).count, 10000) << "the sphere is drawn";
  EXPECT_TRUE(culled.rgb == drawn.rgb) << "the same pixels";
}
