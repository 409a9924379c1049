// Resources embedded by kelta_add_resources (see tests/CMakeLists.txt): the
// registration runs before main, the bytes are the files' (a bitmap without
// its file header), and GLTexture loads them.
#include "EmbeddedFixtures.h"
#include "KeltaTest.h"
#include "../models/TextureReadback.h"

#include "GLTexture.h"
#include "KeltaPlatform.h"

#include <string>
#include <vector>

namespace {

// Copies the bytes so that they compare by value. A failed lookup gives the two bytes DE AD, so it
// cannot pass for a resource that exists but is empty.
std::vector<unsigned char> Resource(const char* type, const char* name) {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  if (!Kelta_FindResource(type, name, &data, &size)) return {0xDE, 0xAD};
  return std::vector<unsigned char>(data, data + size);
}

class EmbeddedResources : public kelta_test::GLTest {};

}  // namespace

TEST_F(EmbeddedResources, HoldTheFilesBytes) {
  EXPECT_EQ(Resource("TGA", "Logo.tga"), kelta_test::TgaBytes(kelta_test::EmbeddedTgaPicture()));
  // A bitmap resource is the file without its 14-byte file header.
  EXPECT_EQ(Resource(KELTA_RT_BITMAP, "Picture.bmp"), kelta_test::DibBytes(kelta_test::EmbeddedBmpPicture()));
  // Found, with size 0: a missing entry would give DE AD and fail here.
  EXPECT_EQ(Resource("DATA", "nothing"), std::vector<unsigned char>());
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  // The type is part of the key: the same name was found above under KELTA_RT_BITMAP.
  EXPECT_FALSE(Kelta_FindResource("TGA", "Picture.bmp", &data, &size));
}

TEST_F(EmbeddedResources, LoadAsTextures) {
  // The names differ in case from those looked up above, so loading must ignore case too.
  struct Case {
    const char* name;
    kelta_test::Picture picture;
  } cases[] = {
      {"LOGO.TGA", kelta_test::EmbeddedTgaPicture()},
      {"picture.BMP", kelta_test::EmbeddedBmpPicture()},
  };
  for (const Case& c : cases) {
    GLTexture t;
    // Gives the loader a writable buffer instead of the literal.
    std::string name = c.name;
    EXPECT_EQ(kelta_test::CaptureStdout([&] { t.LoadFromResource(name.data()); }), "");
    EXPECT_EQ(t.width, c.picture.width);
    const kelta_test::TextureLevel level = kelta_test::ReadTexture(t.id);
    // These stop the test on a mismatch, because the loops below index the level by the picture's
    // size.
    ASSERT_EQ(level.width, c.picture.width) << c.name;
    ASSERT_EQ(level.height, c.picture.height) << c.name;
    // Compares just the channels the picture has.
    for (int y = 0; y < c.picture.height; ++y)
      for (int x = 0; x < c.picture.width; ++x)
        for (int ch = 0; ch < c.picture.channels; ++ch)
          ASSERT_EQ(level.At(x, y)[ch], c.picture.At(x, y)[ch]) << c.name << " pixel " << x << "," << y;
  }
}
