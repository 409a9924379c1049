// The platform layers in place of Windows-only interfaces: the tick count,
// the heap setting, the BMP reader, the message box and the registry of
// named resources.
#include "KeltaImageFixtures.h"
#include "KeltaTest.h"

#include "KeltaPlatform.h"

#include <malloc.h>  // Required for: mallinfo2

#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using kelta_test::Picture;
using kelta_test::TempDir;

// --- Tick count ------------------------------------------------------------------

TEST(TickCount, DifferenceIsSignedAndHoldsAcrossTheWrap) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const struct {
    std::uint32_t later, earlier;
    std::int32_t difference;
  } cases[] = {
      {0, 0, 0},
      {1000, 0, 1000},
      {0, 1000, -1000},
      {5, 0xFFFFFFFBu, 10},    // the count wrapped between the readings
      {0xFFFFFFFBu, 5, -10},
      {0x7FFFFFFFu, 0, kMax},  // the longest interval either way
      {0x80000000u, 0, kMin},
      {0, 0x80000001u, kMax},
      {0x7FFFFFFFu, 0x80000000u, -1},   // overflows a signed subtraction
  };
  for (const auto& c : cases)
    EXPECT_EQ(Kelta_TickDifference(c.later, c.earlier), c.difference) << c.later << " - " << c.earlier;
}

TEST(TickCount, CountsMillisecondsForward) {
  const std::uint32_t before = Kelta_GetTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const std::int32_t elapsed = Kelta_TickDifference(Kelta_GetTickCount(), before);
  EXPECT_GE(elapsed, 30);
  EXPECT_LT(elapsed, 60000);   // milliseconds, not microseconds
}

// --- Heap ----------------------------------------------------------------------

// Blocks freed at the top of the heap stay there for the next allocations
// instead of being handed back (the C library's default trims anything over
// 128 KiB at once).
TEST(Heap, FreedMemoryAtTheTopStaysForReuse) {
#ifdef KELTA_TEST_ASAN
  GTEST_SKIP() << "AddressSanitizer's allocator stands in for the C library's";
#else
  ASSERT_TRUE(Kelta_KeepFreedHeap());
  constexpr std::size_t kBlock = 64 * 1024, kBlocks = 64;   // below the mmap threshold
  std::vector<void*> blocks;
  blocks.reserve(kBlocks);
  for (std::size_t i = 0; i < kBlocks; ++i) {
    blocks.push_back(std::malloc(kBlock));
    ASSERT_NE(blocks.back(), nullptr);
    std::memset(blocks.back(), 1, kBlock);
  }
  for (void* b : blocks) std::free(b);
  EXPECT_GE(mallinfo2().keepcost, kBlock * kBlocks);
#endif
}

// --- BMP reader ------------------------------------------------------------------

TEST(BMPReader, GivesPackedRgbRowsBottomFirst) {
  TempDir dir;
  for (int width : {1, 2, 3, 4, 5}) {   // every remainder of the 4-byte row padding
    const Picture bottomFirst = kelta_test::PatternPicture(width, 3);
    const std::string path = dir.Write("p.bmp", kelta_test::BmpFileBytes(bottomFirst));
    Kelta_BMPImage image;
    ASSERT_TRUE(Kelta_LoadBMP(path.c_str(), &image)) << "width " << width;
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.pixels, bottomFirst.pixels) << "width " << width;
  }
}

TEST(BMPReader, TopDownFileAndColourTableGiveTheSameRows) {
  TempDir dir;
  const Picture bottomFirst = kelta_test::PatternPicture(3, 4);
  // A top-down bitmap stores the top row first and says so by a negative
  // height.
  Picture topFirst = bottomFirst;
  for (int y = 0; y < 4; ++y)
    std::copy(bottomFirst.At(0, 3 - y), bottomFirst.At(0, 3 - y) + 9, topFirst.pixels.begin() + y * 9);
  std::vector<unsigned char> topDown = kelta_test::BmpFileBytes(topFirst);
  kelta_test::SetU32(&topDown, 22, static_cast<std::uint32_t>(-4));

  const struct {
    const char* name;
    std::vector<unsigned char> bytes;
  } cases[] = {{"top-down", topDown}, {"with a colour table", kelta_test::BmpFileBytes(bottomFirst, 2)}};
  for (const auto& c : cases) {
    Kelta_BMPImage image;
    ASSERT_TRUE(Kelta_LoadBMP(dir.Write("p.bmp", c.bytes).c_str(), &image)) << c.name;
    EXPECT_EQ(image.height, 4) << c.name;
    EXPECT_EQ(image.pixels, bottomFirst.pixels) << c.name;
  }
}

TEST(BMPReader, RefusesWhatIsNoReadableBmp) {
  TempDir dir;
  const std::vector<unsigned char> valid = kelta_test::BmpFileBytes(kelta_test::PatternPicture(4, 4));
  std::vector<unsigned char> fourBit = valid;
  kelta_test::SetU16(&fourBit, 28, 4);   // 4 bits per pixel without a palette
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"empty", {}},
      {"a TGA", kelta_test::TgaBytes(kelta_test::PatternPicture(2, 2))},
      {"cut inside the header", std::vector<unsigned char>(valid.begin(), valid.begin() + 30)},
      {"zero width", [&] { auto b = valid; kelta_test::SetU32(&b, 18, 0); return b; }()},
  };
  for (const Case& c : cases) {
    Kelta_BMPImage image;
    image.width = 9;
    EXPECT_FALSE(Kelta_LoadBMP(dir.Write("bad.bmp", c.bytes).c_str(), &image)) << c.name;
    EXPECT_EQ(image.width, 0) << c.name;
    EXPECT_TRUE(image.pixels.empty()) << c.name;
  }
  Kelta_BMPImage image;
  EXPECT_FALSE(Kelta_LoadBMP(dir.File("missing.bmp").c_str(), &image));
}

// --- Message box --------------------------------------------------------------------

TEST(MessageBox, IsOneLineOnStandardError) {
  std::string out;
  const std::string err = kelta_test::CaptureStderr([&] {
    out = kelta_test::CaptureStdout([] { Kelta_MessageBox("JPEG Fatal Error", "Not a JPEG file"); });
  });
  EXPECT_EQ(err, "JPEG Fatal Error: Not a JPEG file\n");
  EXPECT_EQ(out, "");
}

// --- Named resources -------------------------------------------------------------------

TEST(Resources, FoundByTypeAndNameWithoutRegardToCase) {
  static const unsigned char a[] = {1, 2, 3};
  static const unsigned char b[] = {4};
  Kelta_RegisterResource("TGA", "Logo.tga", a, sizeof a);
  Kelta_RegisterResource(KELTA_RT_BITMAP, "Logo.tga", b, sizeof b);   // same name, other type

  const unsigned char* data = nullptr;
  std::size_t size = 0;
  ASSERT_TRUE(Kelta_FindResource("tga", "LOGO.TGA", &data, &size));
  EXPECT_EQ(data, a);
  EXPECT_EQ(size, 3u);
  ASSERT_TRUE(Kelta_FindResource("bitmap", "logo.tga", &data, &size));
  EXPECT_EQ(data, b);

  Kelta_RegisterResource("TGA", "logo.TGA", b, sizeof b);   // replaces the first
  ASSERT_TRUE(Kelta_FindResource("TGA", "Logo.tga", &data, &size));
  EXPECT_EQ(data, b);
}

TEST(Resources, NothingForUnknownTypesOrNames) {
  static const unsigned char a[] = {1};
  Kelta_RegisterResource("TGA", "known", a, sizeof a);
  const unsigned char* data = a + 1;
  std::size_t size = 77;
  EXPECT_FALSE(Kelta_FindResource("TGA", "unknown", &data, &size));
  EXPECT_FALSE(Kelta_FindResource("BMP", "known", &data, &size));
  EXPECT_FALSE(Kelta_FindResource(nullptr, "known", &data, &size));
  EXPECT_FALSE(Kelta_FindResource("TGA", nullptr, &data, &size));
  EXPECT_EQ(data, a + 1);
  EXPECT_EQ(size, 77u);
}
