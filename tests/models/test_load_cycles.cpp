// Loading, drawing and destroying models many times in one process, with
// both loaders: every cycle gives back all the memory it took, its
// textures and display lists included (Mesa keeps those on the same heap).
//
// The measure is the heap in use (malloc's count, or AddressSanitizer's in
// the sanitizer build), compared between an early cycle, once the driver's
// caches are warm, and the last one. Resident memory is checked too outside
// the sanitizer build, after giving free heap pages back to the system, so
// that what glibc keeps for reuse does not count; under AddressSanitizer
// the quarantine of freed blocks makes it grow by design.
#include "KeltaImageFixtures.h"
#include "KeltaTest.h"
#include "Test3DSWriter.h"

#include "Jpegfile.h"
#include "Kelta_C3DSLoader.h"
#include "Kelta_C3DSLoader3.h"

#include <malloc.h>  // Required for: mallinfo2, malloc_trim

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#ifdef KELTA_TEST_ASAN
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using kelta_test::Test3DSModel;

// Bytes handed out by the allocator and not yet freed.
std::size_t HeapInUse() {
#ifdef KELTA_TEST_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// VmRSS of this process in KiB, once free heap pages are given back.
long ResidentKiB() {
  malloc_trim(0);
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

struct Memory {
  int cycles = 0, early = 0;
  std::size_t heapEarly = 0, heapLate = 0;
  std::size_t heapLoaded = 0;  // while the early cycle's model is loaded
  long rssEarly = 0, rssLate = 0;
};

// Runs `cycles` cycles of load, draw, destroy; measures after cycle `early`
// and after the last. The loaders' texture messages are kept out of the log.
template <typename Loader>
Memory Cycles(const std::string& path, int cycles, int early) {
  Memory m;
  m.cycles = cycles;
  m.early = early;
  kelta_test::CaptureStdout([&] {
    for (int cycle = 1; cycle <= cycles; ++cycle) {
      auto loader = std::make_unique<Loader>();
      std::vector<char> name(path.begin(), path.end());
      name.push_back('\0');
      if (!loader->Load(name.data())) {
        ADD_FAILURE() << path << " did not load in cycle " << cycle;
        return;
      }
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      loader->Render();
      glFinish();
      if (cycle == early) m.heapLoaded = HeapInUse();
      loader.reset();
      if (cycle == early) {
        m.heapEarly = HeapInUse();
        m.rssEarly = ResidentKiB();
      }
    }
    m.heapLate = HeapInUse();
    m.rssLate = ResidentKiB();
  });
  return m;
}

// Growth allowed over all the cycles after the early one: the heap below
// 100 bytes a cycle. Resident memory, read after malloc_trim, stays within
// 4 KiB over the cycles, also with the test pinned to two cores that busy
// loops keep loaded; 128 KiB still fails a leak of one 4 KiB page a cycle
// outside the heap (as a driver's mapping would be) over the real model's
// 100 cycles.
constexpr std::size_t kHeapBound = 64 * 1024;
constexpr long kResidentBoundKiB = 128;

void ExpectFlat(const Memory& m) {
  std::printf("heap in use: %zu bytes early, %zu late, %zu with a model loaded; resident: %ld KiB early, %ld late\n",
              m.heapEarly, m.heapLate, m.heapLoaded, m.rssEarly, m.rssLate);
  EXPECT_LE(m.heapLate, m.heapEarly + kHeapBound)
      << "heap in use grew by " << (m.heapLate - m.heapEarly) << " bytes";
  // The check would see a model left behind by every cycle.
  ASSERT_GT(m.heapLoaded, m.heapEarly);
  EXPECT_GT((m.heapLoaded - m.heapEarly) * static_cast<std::size_t>(m.cycles - m.early), kHeapBound);
#ifndef KELTA_TEST_ASAN
  EXPECT_LE(m.rssLate, m.rssEarly + kResidentBoundKiB)
      << "resident memory grew from " << m.rssEarly << " to " << m.rssLate << " KiB";
#endif
}

// Three squares with a TGA map, a JPEG map and a plain colour: every kind
// of texture the loaders make, from images small enough for many cycles
// and large enough that one model outweighs the bound.
class LoadCycles : public kelta_test::GLTest {
protected:
  void SetUp() override {
    GLTest::SetUp();
    const kelta_test::Picture picture = kelta_test::PatternPicture(128, 128);
    dir_.Write("stone.tga", kelta_test::TgaBytes(picture));
    ASSERT_TRUE(JpegFile::RGBToJpegFile(dir_.File("wood.jpg").c_str(), picture.pixels.data(), 128, 128, 1, 90));
    Test3DSModel model;
    model.materials = {{"Stone", {200, 200, 200}, {}, "stone.tga", ""},
                       {"Wood", {150, 100, 50}, {}, "wood.jpg", ""},
                       {"Paint", {0, 0, 255}, {}, "", ""}};
    model.objects = {kelta_test::SceneQuad("A", -1, -1, 0, 0, "Stone"),
                     kelta_test::SceneQuad("B", 0, 0, 1, 1, "Wood"),
                     kelta_test::SceneQuad("C", 0, -1, 1, 0, "Paint")};
    path_ = dir_.Write("squares.3ds", kelta_test::Write3DS(model));
  }

  kelta_test::TempDir dir_;
  std::string path_;
};

TEST_F(LoadCycles, BuiltInReaderGivesBackEveryCycle) {
  ExpectFlat(Cycles<Kelta_C3DSLoader>(path_, 1000, 100));
}

TEST_F(LoadCycles, Lib3dsLoaderGivesBackEveryCycle) {
  ExpectFlat(Cycles<Kelta_C3DSLoader3>(path_, 1000, 100));
}

// A real model with two large JPEG maps: fewer cycles, as each decodes
// both images and builds their mipmaps. lib3ds' loader keeps growing a
// little for some tens of cycles before it levels off.
TEST_F(LoadCycles, RealModelBuiltInReaderGivesBackEveryCycle) {
  KELTA_REQUIRE_SHARED_MODELS(models);
  ExpectFlat(Cycles<Kelta_C3DSLoader>(models + "/test1.3ds", 150, 50));
}

TEST_F(LoadCycles, RealModelLib3dsLoaderGivesBackEveryCycle) {
  KELTA_REQUIRE_SHARED_MODELS(models);
  ExpectFlat(Cycles<Kelta_C3DSLoader3>(models + "/test1.3ds", 150, 50));
}

}  // namespace
