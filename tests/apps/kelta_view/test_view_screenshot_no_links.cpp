// Screenshots on a file system without hard links (FAT, exFAT, some network
// shares), where link() fails with EPERM. No such file system can be
// mounted here, so this test program stands in for one: it defines link()
// and linkat() itself, failing as FAT does, and the screenshot code linked
// into it calls these instead of the C library's.
#include "ViewScreenshot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

extern "C" int link(const char*, const char*) {
  errno = EPERM;
  return -1;
}

extern "C" int linkat(int, const char*, int, const char*, int) {
  errno = EPERM;
  return -1;
}

TEST(ViewScreenshotWithoutHardLinks, TheStandInRefusesLinks) {
  const fs::path dir = fs::temp_directory_path() / ("kelta-view-nolinks-" + std::to_string(getpid()));
  fs::create_directories(dir);
  { std::ofstream(dir / "a") << "a"; }
  EXPECT_EQ(link((dir / "a").c_str(), (dir / "b").c_str()), -1);
  EXPECT_EQ(errno, EPERM);
  fs::remove_all(dir);
}

TEST(ViewScreenshotWithoutHardLinks, TakesTheNextFreeNumbers) {
  const fs::path dir = fs::temp_directory_path() / ("kelta-view-nolinks-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  { std::ofstream(dir / "kelta_view-0001.png") << "kept"; }
  const std::vector<unsigned char> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
  std::string written, problem;
  for (const char* expected : {"kelta_view-0002.png", "kelta_view-0003.png"}) {
    ASSERT_TRUE(view::WriteScreenshot(rgb, 2, 2, dir.string(), &written, &problem)) << problem;
    EXPECT_EQ(fs::path(written).filename(), expected);
    std::ifstream png(written, std::ios::binary);
    char head[8] = {};
    png.read(head, 8);
    EXPECT_EQ(std::string(head, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  }
  std::ifstream kept(dir / "kelta_view-0001.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), "kept");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);  // no temporary left
  fs::remove_all(dir);
}
