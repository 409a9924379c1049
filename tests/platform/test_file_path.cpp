// Splitting paths into folder, base name and extension, with both '/' and
// '\' as separators.
#include "internal/FilePath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FilePath, SplitsFolderBaseNameAndExtensionAtEitherSeparator) {
  const struct {
    std::string path, folder, base, extension;
  } cases[] = {
      {"liver.3ds", "", "liver.3ds", "3ds"},
      {"models/liver.3ds", "models/", "liver.3ds", "3ds"},
      {"/abs/models/liver.3DS", "/abs/models/", "liver.3DS", "3DS"},
      {"C:\\models\\liver.3ds", "C:\\models\\", "liver.3ds", "3ds"},
      {"maps/sub\\wall.jpg", "maps/sub\\", "wall.jpg", "jpg"},  // an exporter's mix
      {"../maps.v2/wall", "../maps.v2/", "wall", ""},          // a dot in a folder is no extension
      {"maps.v2\\wall", "maps.v2\\", "wall", ""},
      {"scan.nii.gz", "", "scan.nii.gz", "gz"},
      {"name.", "", "name.", ""},
      {"models/", "models/", "", ""},
      {"/", "/", "", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(kelta::FolderOf(c.path), c.folder);
    EXPECT_EQ(kelta::BaseName(c.path), c.base);
    EXPECT_EQ(kelta::ExtensionOf(c.path), c.extension);
    EXPECT_EQ(kelta::FolderOf(c.path) + kelta::BaseName(c.path), c.path);
  }
}

}  // namespace
