// The texture file lookup on a case-sensitive file system: the path as
// composed, else its lower-cased form, else a case-insensitive match of each
// component within its directory; backslashes as separators after that.
#include "KeltaTest.h"

#include "internal/TexturePath.h"

#include <unistd.h>

#include <filesystem>
#include <string>

using kelta_test::TempDir;

namespace {

class TexturePath : public ::testing::Test {
protected:
  void SetUp() override {
    // Windows-made names: capitals in the directories and in the file.
    std::filesystem::create_directories(dir_.File("Ana/Models/Liver"));
    std::filesystem::create_directories(dir_.File("lower"));
    dir_.Write("Ana/Models/CWALL02.jpg", "x");
    dir_.Write("Ana/Models/Liver/Veins.TGA", "x");
    dir_.Write("lower/wall.bmp", "x");
    dir_.Write("lower/Wall.bmp", "x");   // exact match wins over the lower-cased one
    dir_.Write("Ana/Twin.JPG", "x");     // two names that differ only in case
    dir_.Write("Ana/TWIN.jpg", "x");
    dir_.Write("back\\slash.jpg", "x");  // a backslash within a file name
  }
  TempDir dir_;
};

}  // namespace

TEST_F(TexturePath, FindsTheFileWhateverTheCaseOfItsComponents) {
  struct Case {
    std::string query;     // relative to the temp dir
    std::string expected;  // relative to the temp dir; "" for none
  } cases[] = {
      {"Ana/Models/CWALL02.jpg", "Ana/Models/CWALL02.jpg"},   // as composed
      {"Ana/Models/CWALL02.JPG", "Ana/Models/CWALL02.jpg"},   // the map name in capitals
      {"ana/models/cwall02.jpg", "Ana/Models/CWALL02.jpg"},   // all lower-cased
      {"ANA/MODELS/LIVER/veins.tga", "Ana/Models/Liver/Veins.TGA"},
      {"lower/WALL.BMP", "lower/wall.bmp"},                   // the lower-cased path exists
      {"lower/Wall.bmp", "lower/Wall.bmp"},
      {"ANA/LOWER/../../LOWER/WALL.BMP", ""},                  // Ana has no "lower"
      {"LOWER/WALL.BMP", "lower/wall.bmp"},                   // exact, then lower-cased, per component
      {"ana/twin.JPG", "Ana/TWIN.jpg"},                       // else the smallest in byte order
      {"Ana/Models/./CWALL02.JPG", "Ana/Models/./CWALL02.jpg"},
      {"Ana/Models/Liver/../cwall02.JPG", "Ana/Models/Liver/../CWALL02.jpg"},
      {"Ana//Models/cwall02.jpg", "Ana//Models/CWALL02.jpg"},
      {"Ana/Models/CWALL03.JPG", ""},
      {"Ana/Missing/CWALL02.JPG", ""},
      {"Ana/Models/CWALL02.JPG/x", ""},                       // a file is no directory
      // Windows exporters' separators (map_Kd .\wal67ar_small.jpg).
      {"Ana/Models/.\\CWALL02.JPG", "Ana/Models/./CWALL02.jpg"},
      {"Ana\\Models\\Liver\\veins.tga", "Ana/Models/Liver/Veins.TGA"},
      {"back\\slash.jpg", "back\\slash.jpg"},               // the name as written comes first
      {"Ana\\Models\\CWALL03.JPG", ""},
  };
  for (const Case& c : cases) {
    const std::string want = c.expected.empty() ? "" : dir_.File(c.expected);
    EXPECT_EQ(kelta::FindTextureFile(dir_.File(c.query)), want) << c.query;
  }
  EXPECT_EQ(kelta::FindTextureFile(""), "");
}

TEST_F(TexturePath, RelativePathsStayRelative) {
  ASSERT_EQ(0, chdir(dir_.path().c_str()));   // each test runs in its own process
  EXPECT_EQ(kelta::FindTextureFile("ana/models/cwall02.JPG"), "Ana/Models/CWALL02.jpg");
  EXPECT_EQ(kelta::FindTextureFile("./ANA/MODELS/CWALL02.JPG"), "./Ana/Models/CWALL02.jpg");
  EXPECT_EQ(kelta::FindTextureFile("lower/WALL.BMP"), "lower/wall.bmp");
}
