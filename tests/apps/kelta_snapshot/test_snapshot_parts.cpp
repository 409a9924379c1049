// kelta_snapshot's pieces: which rows are whose, de-interlacing, and input
// through a registered loader.
#include "Kelta_CGeometricObject.h"
#include "Kelta_Init.h"
#include "KeltaTest.h"
#include "Snapshot.h"
#include "SnapshotPicture.h"
#include "SnapshotTestSupport.h"
#include "TriangleLoader.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using snapshot::EyePicture;
using snapshot::RgbImage;

// A picture one pixel wide whose rows hold the given grey levels.
RgbImage Column(const std::vector<int>& greys) {
  RgbImage image(1, static_cast<int>(greys.size()));
  for (std::size_t y = 0; y < greys.size(); ++y)
    for (int c = 0; c < 3; ++c) image.pixels[3 * y + c] = static_cast<unsigned char>(greys[y]);
  return image;
}

std::vector<int> Greys(const RgbImage& image) {
  std::vector<int> greys;
  for (int y = 0; y < image.height; ++y) greys.push_back(image.Row(y)[0]);
  return greys;
}

TEST(SnapshotPicture, EyePictureKeepsItsRowsAndFillsTheOthersBetweenThem) {
  struct Case {
    const char* name;
    std::vector<int> frame;
    std::vector<bool> eye;
    std::vector<int> expected;
  };
  const std::vector<Case> cases = {
      {"odd rows: the top row copies the first, the others lie halfway",
       {0, 10, 0, 30, 0, 50}, {false, true, false, true, false, true}, {10, 10, 20, 30, 40, 50}},
      {"even rows: the bottom row copies the last",
       {10, 0, 30, 0, 50, 0}, {true, false, true, false, true, false}, {10, 20, 30, 40, 50, 50}},
      {"uneven spacing: the nearer row weighs more",
       {0, 99, 99, 90}, {true, false, false, true}, {0, 30, 60, 90}},
      {"an eye without rows stays black", {7, 8, 9}, {false, false, false}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Greys(EyePicture(Column(c.frame), c.eye)), c.expected);
  }
}

TEST(SnapshotPicture, RightEyeRowsAreTheRowsMostlyMarkedInTheStencil) {
  const int width = 4;
  const std::vector<unsigned char> stencil = {
      1, 1, 1, 1,  // marked
      0, 0, 0, 0,  // not
      1, 1, 1, 0,  // mostly marked
      0, 1, 0, 0,  // mostly not
      0, 0, 1, 1,  // half: not a marked row
      3, 3, 3, 3,  // only the low bit counts
  };
  EXPECT_EQ(snapshot::RightEyeRows(stencil, width, 6),
            (std::vector<bool>{true, false, true, false, false, true}));
}

TEST(SnapshotPicture, FlipRowsReversesTheRowOrder) {
  std::vector<unsigned char> rows = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  snapshot::FlipRows(&rows, 3, 3);
  EXPECT_EQ(rows, (std::vector<unsigned char>{7, 8, 9, 4, 5, 6, 1, 2, 3}));
}

// A model of a format that a registered loader reads is drawn through that
// loader, framed like a 3DS model. (kelta_snapshot's own main registers the
// optional loaders; here the test registers its own, in this process.)
TEST(SnapshotInput, AModelOfARegisteredFormatIsDrawnThroughItsLoader) {
  kelta_test::RegisterTriangleLoader();
  kelta_test::TempDir dir;
  const std::string tri = dir.Write("tri.ktri", std::string("KTRI -1 -1 1 -1 -1 1\n"));
  snapshot::Options o;
  o.input = tri;
  o.output = dir.File("tri.jpg");
  o.view = snapshot::View::Mono;
  int status = -1;
  const std::string out = kelta_test::CaptureStdout([&] { status = snapshot::Run(o); });
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(kelta_test::Triangles().loaded, std::vector<std::string>{tri});
  EXPECT_GT(kelta_test::Triangles().renders, 0);
  // A right triangle covers half of its bounding box.
  const snapshot_test::Silhouette s = snapshot_test::SilhouetteOf(snapshot_test::ReadPicture(o.output));
  const double box = double(s.right - s.left + 1) * (s.bottom - s.top + 1);
  EXPECT_GT(s.count, 5000);
  EXPECT_NEAR(s.count / box, 0.5, 0.05);
}

}  // namespace
