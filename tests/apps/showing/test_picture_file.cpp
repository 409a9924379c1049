// The programs' picture files: the format named by the extension, pictures
// read back from both formats, writes that fail leaving everything as it
// was, and telling one file from another whatever the path's spelling.
#include "Jpegfile.h"
#include "KeltaTest.h"
#include "PictureFile.h"
#include "PngFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kelta_test::ReadFileBytes;
using kelta_test::TempDir;
using picture::RgbImage;

std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A picture of odd size whose every byte differs from its neighbours', so
// a swapped channel, a flipped row or a dropped pixel shows.
RgbImage Gradient(int w, int h) {
  RgbImage image(w, h);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<unsigned char>(i * 37 % 251);
  return image;
}

// The PNG file read back, as an RgbImage; empty when it cannot be read.
RgbImage ReadPng(const std::string& path) {
  const kelta_test::Picture p = kelta_test::ReadPngFile(path);
  RgbImage image;
  image.width = p.width;
  image.height = p.height;
  image.pixels = p.pixels;
  return image;
}

TEST(PictureFile, FormatComesFromTheExtensionInAnyCase) {
  struct Case {
    const char* name;
    bool known;
    picture::Format format;
  };
  const Case cases[] = {
      {"out.jpg", true, picture::Format::Jpeg},   {"OUT.JPEG", true, picture::Format::Jpeg},
      {"a/b.c/x.Jpg", true, picture::Format::Jpeg}, {"shot.png", true, picture::Format::Png},
      {"shot.PNG", true, picture::Format::Png},   {"model.3ds", false, {}},
      {"shot.gif", false, {}},                    {"shot", false, {}},
      {"png", false, {}},                         {".png", false, {}},  // a hidden file without extension
      {"shot.png.tmp", false, {}},                {"pictures.png/", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    picture::Format format = picture::Format::Png;
    ASSERT_EQ(picture::FormatFromName(c.name, &format), c.known);
    if (c.known) {
      EXPECT_EQ(format, c.format);
    }
  }
}

// PNG keeps every byte; JPEG keeps the picture's size and, at quality 100,
// its colours to within a few steps. Both get the usual file mode.
TEST(PictureFile, PicturesReadBackInBothFormats) {
  TempDir dir;
  const RgbImage image = Gradient(7, 5);
  std::string problem;
  ASSERT_TRUE(picture::WritePicture(image, dir.File("p.png"), 90, &problem)) << problem;
  const RgbImage png = ReadPng(dir.File("p.png"));
  EXPECT_EQ(png.width, 7);
  EXPECT_EQ(png.height, 5);
  EXPECT_EQ(png.pixels, image.pixels);

  RgbImage flat(33, 17);
  for (int y = 0; y < flat.height; ++y)
    for (int x = 0; x < flat.width; ++x) {
      unsigned char* p = flat.Row(y) + 3 * x;
      p[0] = 200, p[1] = static_cast<unsigned char>(y < 8 ? 30 : 160), p[2] = 90;
    }
  ASSERT_TRUE(picture::WritePicture(flat, dir.File("p.jpeg"), 100, &problem)) << problem;
  unsigned w = 0, h = 0;
  std::unique_ptr<unsigned char[]> jpeg(JpegFile::JpegFileToRGB(dir.File("p.jpeg").c_str(), &w, &h));
  ASSERT_TRUE(jpeg);
  ASSERT_EQ(w, 33u);
  ASSERT_EQ(h, 17u);
  // Away from the edge between the two halves, where JPEG rings.
  for (int y : {2, 14})
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(jpeg[(y * 33 + 16) * 3 + c], flat.Row(y)[16 * 3 + c], 4) << y;

  const mode_t mask = umask(0);
  umask(mask);
  for (const char* name : {"p.png", "p.jpeg"}) {
    struct stat st;
    ASSERT_EQ(stat(dir.File(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << name;
  }
  EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"p.png", "p.jpeg"})) << "a temporary file was left";
}

TEST(PictureFile, NewPictureReplacesTheOldOne) {
  TempDir dir;
  const std::string path = dir.Write("shot.png", std::string("an older picture"));
  std::string problem;
  ASSERT_TRUE(picture::WritePicture(Gradient(3, 2), path, 90, &problem)) << problem;
  EXPECT_EQ(ReadPng(path).pixels, Gradient(3, 2).pixels);
  EXPECT_EQ(FilesIn(dir.path()), std::set<std::string>{"shot.png"});
}

// Each failure names the file and why, leaves no temporary file and leaves
// what stood at the name as it was.
TEST(PictureFile, FailedWriteLeavesEverythingAsItWas) {
  struct Case {
    const char* name;
    std::string file;  // below the test's folder
    RgbImage image;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"unknown extension", "shot.gif", Gradient(2, 2), "the name does not end in .jpg, .jpeg or .png"},
      {"missing folder", "none/shot.png", Gradient(2, 2), "No such file or directory"},
      {"a folder stands at the name", "folder.png", Gradient(2, 2), "Is a directory"},
      {"a folder stands at the JPEG's name", "folder.jpg", Gradient(2, 2), "Is a directory"},
      {"empty picture", "empty.png", RgbImage(), "the picture is empty"},
      {"pixels missing", "short.png", [] {
         RgbImage r = Gradient(4, 4);
         r.pixels.resize(10);
         return r;
       }(), "the picture is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::create_directory(dir.File("folder.png"));
    fs::create_directory(dir.File("folder.jpg"));
    dir.Write("folder.png/inside", std::string("kept"));
    const std::set<std::string> before = FilesIn(dir.path());
    std::string problem;
    EXPECT_FALSE(picture::WritePicture(c.image, dir.File(c.file), 90, &problem));
    EXPECT_EQ(problem, "cannot write '" + dir.File(c.file) + "': " + c.reason);
    EXPECT_EQ(FilesIn(dir.path()), before);
    EXPECT_EQ(FilesIn(dir.File("folder.png")), std::set<std::string>{"inside"});
  }
}

TEST(PictureFile, SameFileWhateverThePathsSpelling) {
  TempDir dir;
  dir.Write("model.3ds", std::string("model"));
  dir.Write("other.3ds", std::string("model"));  // equal content, another file
  fs::create_directory(dir.File("sub"));
  ASSERT_EQ(link(dir.File("model.3ds").c_str(), dir.File("hard.3ds").c_str()), 0);
  fs::create_symlink("model.3ds", dir.File("soft.png"));
  const std::string model = dir.File("model.3ds");
  struct Case {
    std::string other;
    bool same;
  };
  const Case cases[] = {
      {model, true},
      {dir.path() + "/./model.3ds", true},
      {dir.path() + "/sub/../model.3ds", true},
      {dir.path() + "//model.3ds", true},
      {dir.File("hard.3ds"), true},
      {dir.File("soft.png"), true},
      {dir.File("other.3ds"), false},
      {dir.File("absent.png"), false},
      {dir.File("sub"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other);
    EXPECT_EQ(picture::SameFile(c.other, model), c.same);
    EXPECT_EQ(picture::SameFile(model, c.other), c.same);
  }
  EXPECT_FALSE(picture::SameFile(dir.File("absent.png"), dir.File("absent.png")));
}

}  // namespace
