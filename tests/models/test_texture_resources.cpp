// Textures from resources embedded in the program: LoadFromResource's
// choice of loader, bitmap and TGA resources, and the refusal of resources
// that announce more than they hold.
#include "KeltaImageFixtures.h"
#include "KeltaTest.h"
#include "TextureReadback.h"

#include "GLTexture.h"
#include "KeltaPlatform.h"

#include <GL/gl.h>

#include <string>
#include <vector>

using kelta_test::CaptureStdout;
using kelta_test::ExpectTextureIs;
using kelta_test::Picture;
using kelta_test::ReadTexture;
using kelta_test::TextureLevel;
using kelta_test::TextureNamesGeneratedBy;

namespace {

// Each test registers image bytes under a type and name, loads them through GLTexture with stdout
// captured, then checks the texture's fields, the pixels read back or the number of texture names
// generated. Registration passes a bare pointer and size, so the fixture owns the bytes in
// blocks_.
class TextureResource : public kelta_test::GLTest {
protected:
  // Registers bytes that live as long as the test.
  void Register(const char* type, const char* name, std::vector<unsigned char> bytes) {
    // When blocks_ grows, its inner vectors are moved and their heap buffers stay where they are,
    // so pointers registered earlier still point at live bytes.
    blocks_.push_back(std::move(bytes));
    Kelta_RegisterResource(type, name, blocks_.back().data(), blocks_.back().size());
  }
  // The name is taken by value so that the loader gets a writable buffer of its own. The result is
  // whatever the loader printed, with "" meaning it stayed silent.
  std::string LoadFromResource(GLTexture* t, std::string name) {
    return CaptureStdout([&] { t->LoadFromResource(name.data()); });
  }
  std::vector<std::vector<unsigned char>> blocks_;
};

}  // namespace

TEST_F(TextureResource, NamesChooseTheResourceLoader) {
  const Picture tga = kelta_test::PatternPicture(4, 2, 4);
  const Picture bmp = kelta_test::PatternPicture(2, 4);
  Register("TGA", "Logo.TGA", kelta_test::TgaBytes(tga));
  Register(KELTA_RT_BITMAP, "Pic.Bmp", kelta_test::DibBytes(bmp));

  GLTexture a;
  EXPECT_EQ(LoadFromResource(&a, "Logo.TGA"), "");
  EXPECT_EQ(std::string(a.name), "logo.tga");
  EXPECT_EQ(a.width, 4);
  EXPECT_EQ(ReadTexture(a.id).internalFormat, GL_RGBA);
  ExpectTextureIs(ReadTexture(a.id), tga, "TGA resource");

  GLTexture b;
  // Registered as "Pic.Bmp" and asked for in capitals, so the lookup has to ignore case; the
  // stored name comes out lower-cased.
  EXPECT_EQ(LoadFromResource(&b, "PIC.BMP"), "");
  EXPECT_EQ(std::string(b.name), "pic.bmp");
  EXPECT_EQ(b.width, 2);
  EXPECT_EQ(b.height, 4);
  ExpectTextureIs(ReadTexture(b.id), bmp, "bitmap resource, its first stored row at t = 0");
}

TEST_F(TextureResource, OtherNamesAndMissingResourcesDoNothing) {
  kelta_test::TempDir dir;
  // A file of the name exists, but no resource: nothing is read from disk.
  const std::string onDisk = dir.Write("disk.tga", kelta_test::TgaBytes(kelta_test::PatternPicture(2, 2)));
  // The first name fails on its extension and prints a message. The other two have a supported
  // extension but no resource behind them, which is silent.
  struct Case {
    std::string name;
    std::string out;
  } cases[] = {
      {"photo.jpg", "3DS Loader: Texture file: photo.jpg\n"
                    "3DS Loader: Unsupported texture file format ! Only .BMP, .TGA and .JPG !\n\n"},
      {onDisk, ""},
      {"absent.bmp", ""},
  };
  for (const Case& c : cases) {
    GLTexture t;
    // A marker value: still finding 5 afterwards shows that a failed lookup leaves the size alone.
    t.width = t.height = 5;
    std::string out;
    EXPECT_EQ(TextureNamesGeneratedBy([&] { out = LoadFromResource(&t, c.name); }), 0u) << c.name;
    EXPECT_EQ(out, c.out) << c.name;
    EXPECT_EQ(t.id, 0u);
    EXPECT_EQ(t.width, 5);
  }
}

TEST_F(TextureResource, BitmapRowsArePaddedAndFollowTheHeaderAndColourTable) {
  // Three pixels wide: 9 bytes of pixels and 3 of padding per stored row;
  // a colour table of two entries before the pixels.
  const kelta_test::Bands bands{12, 6, {{10, 200, 30}, {240, 120, 0}}};
  const Picture bmp = kelta_test::BandPicture(3, bands, false);
  // Two colour table entries of 4 bytes put the pixels at 40 + 8 = 48. A loader that ignored the
  // table would start 8 bytes early and shift every colour.
  Register(KELTA_RT_BITMAP, "odd", kelta_test::DibBytes(bmp, 2));
  GLTexture t;
  t.LoadBMPResource(const_cast<char*>("odd"));
  EXPECT_EQ(t.width, 3);
  EXPECT_EQ(t.height, 12);
  kelta_test::ExpectBands(ReadTexture(t.id), bands, 0, "bitmap resource, first stored row at t = 0");

  // The last row needs no padding after it.
  std::vector<unsigned char> unpaddedEnd = kelta_test::DibBytes(bmp);
  // Twelve rows of 12 bytes make 144; without the last padding 141 remain, which is 11 * 12 + 9.
  // This is the least that still holds every pixel, so the size check must accept it.
  unpaddedEnd.resize(unpaddedEnd.size() - 3);
  Register(KELTA_RT_BITMAP, "unpadded end", unpaddedEnd);
  GLTexture u;
  u.LoadBMPResource(const_cast<char*>("unpadded end"));
  EXPECT_NE(u.id, 0u);
}

TEST_F(TextureResource, RefusedResourcesGenerateNoTexture) {
  // Four pixels of 3 bytes fill a 12-byte row with no padding, so dropping the final byte below
  // really loses part of a pixel.
  const std::vector<unsigned char> dib = kelta_test::DibBytes(kelta_test::PatternPicture(4, 4));
  // Copies the valid bitmap and overwrites one header field at the given byte offset, 32 bits if
  // wide, else 16, so each case differs from a loadable bitmap in that field alone.
  auto dibWith = [&](std::size_t at, std::uint32_t v, bool wide) {
    auto b = dib;
    if (wide)
      kelta_test::SetU32(&b, at, v);
    else
      kelta_test::SetU16(&b, at, static_cast<std::uint16_t>(v));
    return b;
  };
  const std::vector<unsigned char> tga = kelta_test::TgaBytes(kelta_test::PatternPicture(4, 4));
  // The huge values also probe 32-bit arithmetic: 0x7FFFFFFF rows of 12 bytes would wrap to -12,
  // and 0x40000000 colour entries of 4 bytes to 0, so either could pass a naive size check.
  struct Case {
    const char* name;
    const char* type;
    std::vector<unsigned char> bytes;
    // The announced size where the loader stores it before refusing, or -1 where it gives up
    // earlier, as with a truncated header or a run-length encoded TGA.
    int width, height;   // afterwards, from -1, -1
  } cases[] = {
      {"bitmap one byte short", KELTA_RT_BITMAP, std::vector<unsigned char>(dib.begin(), dib.end() - 1), 4, 4},
      {"bitmap announcing 2^31-1 rows", KELTA_RT_BITMAP, dibWith(8, 0x7FFFFFFF, true), 4, 0x7FFFFFFF},
      {"bitmap announcing 2^31-1 columns", KELTA_RT_BITMAP, dibWith(4, 0x7FFFFFFF, true), 0x7FFFFFFF, 4},
      {"bitmap colour table past the end", KELTA_RT_BITMAP, dibWith(32, 0x40000000, true), 4, 4},
      {"bitmap header size past the end", KELTA_RT_BITMAP, dibWith(0, 0xFFFFFFF0u, true), 4, 4},
      {"8-bit bitmap", KELTA_RT_BITMAP, dibWith(14, 8, false), 4, 4},
      {"run-length compressed bitmap", KELTA_RT_BITMAP, dibWith(16, 1, true), 4, 4},
      {"top-down bitmap", KELTA_RT_BITMAP, dibWith(8, static_cast<std::uint32_t>(-4), true), 4, -4},
      {"12-byte core header", KELTA_RT_BITMAP, dibWith(0, 12, true), -1, -1},
      {"bitmap cut inside its header", KELTA_RT_BITMAP, std::vector<unsigned char>(dib.begin(), dib.begin() + 39), -1, -1},
      {"TGA one byte short", "TGA", std::vector<unsigned char>(tga.begin(), tga.end() - 1), 4, 4},
      {"TGA announcing 65535 x 65535", "TGA", [&] { auto b = tga; kelta_test::SetU16(&b, 12, 65535); kelta_test::SetU16(&b, 14, 65535); return b; }(), 65535, 65535},
      {"TGA cut inside its header", "TGA", std::vector<unsigned char>(tga.begin(), tga.begin() + 17), -1, -1},
      {"TGA run-length encoded", "TGA", [&] { auto b = tga; b[2] = 10; return b; }(), -1, -1},
  };
  for (const Case& c : cases) {
    Register(c.type, c.name, c.bytes);
    GLTexture t;
    t.width = t.height = -1;
    std::string out;
    // The outer call returns the count of generated names, so the captured output leaves through
    // out.
    EXPECT_EQ(TextureNamesGeneratedBy([&] {
                out = CaptureStdout([&] {
                  if (std::string(c.type) == "TGA")
                    t.LoadTGAResource(const_cast<char*>(c.name));
                  else
                    t.LoadBMPResource(const_cast<char*>(c.name));
                });
              }),
              0u)
        << c.name;
    EXPECT_EQ(out, "") << c.name;
    EXPECT_EQ(t.id, 0u) << c.name;
    EXPECT_EQ(t.width, c.width) << c.name;
    EXPECT_EQ(t.height, c.height) << c.name;
  }
}
