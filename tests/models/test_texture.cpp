// Textures from files and colours, read back from a real OpenGL context:
// which loader a name reaches, orientation, channel order and row lengths,
// the refusals of damaged files, and the ownership of the name.
#include "AssimpFixtures.h"
#include "KeltaImageFixtures.h"
#include "KeltaTest.h"
#include "TextureReadback.h"

#include "GLTexture.h"
#include "Jpegfile.h"

#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using kelta_test::Bytes;
using kelta_test::CaptureStdout;
using kelta_test::Picture;
using kelta_test::ExpectTextureIs;
using kelta_test::ReadTexture;
using kelta_test::TempDir;
using kelta_test::TextureLevel;
using kelta_test::TextureNamesGeneratedBy;
using kelta_test::Bands;
using kelta_test::BandPicture;
using kelta_test::ExpectBands;
using kelta_test::Near;

namespace {

// Gives each test a temporary folder of its own and two helpers: WriteJpeg() makes the input,
// LoadCapturing() loads it and hands back the messages for comparison.
class Texture : public kelta_test::GLTest {
protected:
  // Loads through GLTexture::Load and returns what it printed.
  std::string LoadCapturing(GLTexture* t, const std::string& name) {
    // Load() takes a writable char*, so it gets a copy. The copy is gone when this returns, while
    // the tests go on to read t->name, so the texture must hold a string of its own.
    std::string copy = name;
    return CaptureStdout([&] { t->Load(copy.data()); });
  }

  // JPEG is lossy even at a high quality, which is why tests that use this compare colours with a
  // tolerance of 4 instead of exactly.
  std::string WriteJpeg(const std::string& name, const Picture& p) {
    const std::string path = dir_.File(name);
    EXPECT_TRUE(JpegFile::RGBToJpegFile(path.c_str(), p.pixels.data(), p.width, p.height, 1, 100));
    return path;
  }

  TempDir dir_;
};

std::string Lower(std::string s) {
  // The cast matters: std::tolower is undefined for negative values, which a plain char above 127
  // may have.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}


}  // namespace

// --- Choosing the loader -----------------------------------------------------------

TEST_F(Texture, NameChoosesTheLoaderAndIsStoredLowerCased) {
  // The files on disk differ in case from the names asked for or from the names stored, so Load()
  // must find them without regard to case. The stored name is the lower-cased one and need not
  // match the file's spelling.
  const Picture p = kelta_test::PatternPicture(4, 2);
  dir_.Write("wood.bmp", kelta_test::BmpFileBytes(p));
  dir_.Write("a.bmp.tga", kelta_test::BmpFileBytes(p));   // a BMP file: ".bmp" is tested first
  dir_.Write("Pic.tga", kelta_test::TgaBytes(p));
  struct Case {
    std::string given;
    // The whole path is lower-cased, folders included, not just the file name.
    std::string storedName;
  } cases[] = {
      {dir_.File("WOOD.BMP"), Lower(dir_.File("wood.bmp"))},
      {dir_.File("a.bmp.tga"), Lower(dir_.File("a.bmp.tga"))},
      {"\"" + dir_.File("Pic.tga") + "\"", Lower(dir_.File("pic.tga"))},        // quotes are cut off
      {"\"\"" + dir_.File("Pic.tga") + "\" rest", Lower(dir_.File("pic.tga"))},  // first token only
  };
  for (const Case& c : cases) {
    GLTexture t;
    // No output means that the extension was recognised; an unknown one prints a message, as the
    // next test shows.
    EXPECT_EQ(LoadCapturing(&t, c.given), "") << c.given;
    // Stops here on null, since building a std::string from it below would be undefined.
    ASSERT_NE(t.name, nullptr);
    EXPECT_EQ(std::string(t.name), c.storedName) << c.given;
    EXPECT_EQ(t.width, 4);
    EXPECT_EQ(t.height, 2);
    ASSERT_NE(t.id, 0u) << c.given;
    // Both writers store the picture's first row first (a BMP's first row
    // is its bottom row), and both loaders put the first stored row at t = 0.
    ExpectTextureIs(ReadTexture(t.id), p, c.given);
  }
}

TEST_F(Texture, UnknownExtensionsAreReadAsTheJpgOfTheSameName) {
  // One plain colour survives JPEG coding nearly unchanged, so a texel from the middle is enough
  // to recognise the file.
  const Picture p = kelta_test::StripedRows(8, 8, {{200, 40, 40}});
  // The dot in the folder's name must not be taken for the start of an extension:
  // "maps.v2/brick.gif" has to lead to "maps.v2/brick.jpg", and cutting at the wrong dot would
  // lose the file.
  const std::string dottedDir = dir_.File("maps.v2");
  ASSERT_EQ(0, system(("mkdir " + dottedDir).c_str()));
  for (const char* file : {"wall.jpg", "photo.jpg", "plain.jpg", "long.jpg", "maps.v2/brick.jpg"})
    WriteJpeg(file, p);
  struct Case {
    std::string given;   // relative to the temp dir
  } cases[] = {
      {"wall.gif"},
      {"photo.jpeg"},
      {"plain"},                                       // no '.': ".jpg" is added
      {"long.abcdefghijklmnopqrstuvwxyz0123456789"},   // extension longer than 19
      {"maps.v2/brick.gif"},                           // dots in directories stay
  };
  for (const Case& c : cases) {
    GLTexture t;
    const std::string given = dir_.File(c.given);
    const std::string out = LoadCapturing(&t, given);
    // The warning is printed even though the .jpg is then found and loaded, and it shows the
    // lower-cased name with the extension that was given.
    EXPECT_EQ(out, "3DS Loader: Texture file: " + Lower(given) +
                       "\n3DS Loader: Unsupported texture file format ! Only .BMP, .TGA and .JPG !\n\n")
        << c.given;
    EXPECT_EQ(std::string(t.name), Lower(given)) << "the name keeps its own extension";
    const TextureLevel level = ReadTexture(t.id);
    // A JPEG that cannot be read leaves a texture without an image, whose width reads as 0, so
    // this tells a found file from a missing one.
    ASSERT_EQ(level.width, 8) << c.given << ": the .jpg file was not read";
    EXPECT_TRUE(Near(level.At(4, 4), {200, 40, 40}, 4)) << c.given;
  }
}

// --- TGA ---------------------------------------------------------------------------------

TEST_F(Texture, TgaRowsInFileOrderRedGreenBlueAndAlpha) {
  // The internal format follows the number of channels. The descriptor's origin bit has no effect
  // on the rows: the top-left case expects the same picture as the others.
  struct Case {
    const char* name;
    int channels;
    std::uint8_t descriptor;
    GLint internalFormat;
  } cases[] = {
      {"24-bit", 3, 0, GL_RGB},
      {"32-bit", 4, 8, GL_RGBA},
      {"top-left origin", 3, 0x20, GL_RGB},   // still file order: upside down
  };
  for (const Case& c : cases) {
    const Picture p = kelta_test::PatternPicture(4, 4, c.channels);
    const std::string path = dir_.Write(std::string(c.name) + ".tga", kelta_test::TgaBytes(p, c.descriptor));
    GLTexture t;
    // Called directly, past Load(), so no name is chosen or stored. The cast only satisfies the
    // char* parameter.
    t.LoadTGA(const_cast<char*>(path.c_str()));
    EXPECT_EQ(t.width, 4);
    EXPECT_EQ(t.height, 4);
    EXPECT_EQ(t.name, nullptr) << "only Load and LoadFromResource set the name";
    const TextureLevel level = ReadTexture(t.id);
    EXPECT_EQ(level.internalFormat, c.internalFormat) << c.name;
    ExpectTextureIs(level, p, c.name);
    EXPECT_EQ(kelta_test::TextureParameter(t.id, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(kelta_test::TextureParameter(t.id, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    // A 4 x 4 image halves to 2 x 2 and then 1 x 1, so level 2 is the last. The minifying filter
    // checked above uses mipmaps, and OpenGL treats a texture with an incomplete chain as if
    // texturing were off.
    EXPECT_EQ(ReadTexture(t.id, 2).width, 1) << "full mipmap chain";
  }
}

TEST_F(Texture, RefusedTgaFilesGenerateNoTextureAndPrintNothing) {
  // 4 x 2 pixels of 3 bytes behind the 18-byte TGA header. The rows below spoil this file in one
  // place each or build their own header.
  const std::vector<unsigned char> valid = kelta_test::TgaBytes(kelta_test::PatternPicture(4, 2));
  auto patched = [&](std::size_t at, unsigned char v) {
    auto b = valid;
    b[at] = v;
    return b;
  };
  // Adds filler for the pixels, so that a header is refused for what it says and not because the
  // file ends early: 4 x 2 at 16 bits gets its full 16 bytes.
  auto withHeader = [](std::vector<unsigned char> header, std::size_t pixelBytes) {
    header.resize(header.size() + pixelBytes, 0x55);
    return header;
  };
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    // Shows how far the loader came. A file refused for its type, colour map, ID field, origin or
    // a cut header leaves -1; one refused later already has the header's size stored. A caller
    // therefore cannot tell success from the width and height and has to look at the id.
    int width, height;   // what the object holds afterwards (from -1, -1)
  } cases[] = {
      {"run-length encoded (type 10)", patched(2, 10), -1, -1},
      {"colour-mapped", patched(1, 1), -1, -1},
      {"with an ID field", patched(0, 4), -1, -1},
      {"non-zero x origin", patched(8, 1), -1, -1},
      {"cut inside the header", std::vector<unsigned char>(valid.begin(), valid.begin() + 17), -1, -1},
      {"zero width", kelta_test::TgaHeader(0, 2, 24), 0, 2},
      {"zero height", withHeader(kelta_test::TgaHeader(4, 0, 24), 24), 4, 0},
      {"16 bits per pixel", withHeader(kelta_test::TgaHeader(4, 2, 16), 16), 4, 2},
      {"one pixel byte short", std::vector<unsigned char>(valid.begin(), valid.end() - 1), 4, 2},
      // 65535 x 65535 x 4 bytes announced by a file of 1 KiB: refused
      // before anything of that size is allocated or read.
      {"oversized header", withHeader(kelta_test::TgaHeader(65535, 65535, 32), 1024), 65535, 65535},
  };
  for (const Case& c : cases) {
    const std::string path = dir_.Write("bad.tga", c.bytes);
    GLTexture t;
    // Values that no header can hold, so an untouched field is told from one set to 0 by the cases
    // of zero width and height.
    t.width = t.height = -1;
    std::string out;
    // Counts the names generated, because an id of 0 alone would not show one that was generated
    // and then lost.
    EXPECT_EQ(TextureNamesGeneratedBy([&] { out = CaptureStdout([&] { t.LoadTGA(const_cast<char*>(path.c_str())); }); }),
              0u)
        << c.name;
    EXPECT_EQ(out, "") << c.name;
    EXPECT_EQ(t.id, 0u) << c.name;
    EXPECT_EQ(t.width, c.width) << c.name;
    EXPECT_EQ(t.height, c.height) << c.name;
  }

  // A missing TGA is as silent as a damaged one, unlike the BMP, PNG and JPEG loaders, which name
  // the file they could not read.
  GLTexture missing;
  EXPECT_EQ(CaptureStdout([&] { missing.LoadTGA(const_cast<char*>("/nonexistent/x.tga")); }), "");
  EXPECT_EQ(missing.id, 0u);
}

TEST_F(Texture, UseOfARefusedTextureBindsNameZeroWithTexturingOn) {
  // A bare header of type 10, run-length encoded, which LoadTGA() refuses; the id stays 0.
  const std::string path = dir_.Write("rle.tga", kelta_test::TgaHeader(2, 2, 24, 10));
  GLTexture t;
  t.LoadTGA(const_cast<char*>(path.c_str()));
  GLTexture other;
  other.BuildColorTexture(1, 2, 3);   // leaves its name bound
  // With the other texture still bound, a binding of 0 afterwards can only come from this call.
  // Were Use() to skip a refused texture, the object would be drawn with whatever was bound
  // before.
  t.Use();
  // Starts at -1, so a query that wrote nothing would not pass for a binding of 0.
  GLint bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
}

// --- Odd widths and the unpack alignment --------------------------------------------------

// A 3-pixel-wide TGA (rows of 9 bytes, uploaded with alignment 1) and a
// 5-pixel-wide JPEG (rows padded to 16 bytes, alignment 4), in either order:
// each upload sets the alignment its own rows need.
TEST_F(Texture, OddWidthTgaAndJpegArriveUndistortedInEitherOrder) {
  // Twelve rows in bands of six, one colour each; the JPEG below has three bands of eight.
  // Horizontal bands show a wrong row length, since misread rows slant the colours.
  const Bands tgaBands{12, 6, {{250, 0, 0}, {0, 0, 250}}};
  // JPEG bands follow its 8 x 8 blocks; the file's first row is the top,
  // which lands at the far end of the texture.
  const Bands jpgBands{24, 8, {{40, 40, 40}, {220, 220, 220}, {120, 120, 120}}};
  const std::string tga = dir_.Write("odd.tga", kelta_test::TgaBytes(BandPicture(3, tgaBands, false)));
  const std::string jpg = WriteJpeg("odd.jpg", BandPicture(5, jpgBands, true));

  // The unpack alignment is state of the context and outlives an upload. Left at 4, it would make
  // OpenGL step 12 bytes for the TGA's rows of 9; left at 1, it would step 15 for the JPEG's rows
  // of 16. Each order exposes one loader that relies on the other's setting.
  for (bool tgaFirst : {true, false}) {
    const std::string where = tgaFirst ? "TGA first" : "JPEG first";
    GLTexture a, b;
    if (tgaFirst) {
      a.LoadTGA(const_cast<char*>(tga.c_str()));
      b.LoadJPG(const_cast<char*>(jpg.c_str()));
    } else {
      b.LoadJPG(const_cast<char*>(jpg.c_str()));
      a.LoadTGA(const_cast<char*>(tga.c_str()));
    }
    EXPECT_EQ(a.width, 3);
    // Tolerance 0, as TGA stores the bytes unchanged; the JPEG gets 4.
    ExpectBands(ReadTexture(a.id), tgaBands, 0, "TGA, " + where);
    ExpectBands(ReadTexture(b.id), jpgBands, 4, "JPEG, " + where);
  }
}

// --- JPEG ---------------------------------------------------------------------------------

TEST_F(Texture, JpegIsBottomRowFirstWithDefaultFiltersAndTexturingOn) {
  // Top half red, bottom half blue, in 8-row bands.
  Picture p = kelta_test::StripedRows(8, 16, {{230, 20, 20}});
  // Overwrites rows 8 to 15 with (20, 20, 230). The border between the colours falls on a border
  // of JPEG's 8-row blocks, so the two do not bleed into each other.
  for (int y = 8; y < 16; ++y)
    for (int x = 0; x < 8; ++x) std::memcpy(p.pixels.data() + (y * 8 + x) * 3, "\x14\x14\xe6", 3);
  const std::string path = WriteJpeg("halves.jpg", p);
  GLTexture t;
  t.width = t.height = -1;
  EXPECT_EQ(LoadCapturing(&t, path), "");
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  // The -1 set above is still there: after a JPEG, the width must be taken from OpenGL and not
  // from the object.
  EXPECT_EQ(t.width, -1) << "LoadJPG leaves the size";
  const TextureLevel level = ReadTexture(t.id);
  ASSERT_EQ(level.width, 8);
  ASSERT_EQ(level.height, 16);
  // Rows 2 and 13 lie well inside the two halves, away from the border at row 8.
  EXPECT_TRUE(Near(level.At(3, 2), {20, 20, 230}, 4)) << "t = 0 holds the bottom of the picture";
  EXPECT_TRUE(Near(level.At(3, 13), {230, 20, 20}, 4));
  // This is OpenGL's initial minifying filter, so the JPEG loader leaves it as it is, where the
  // TGA loader sets its own.
  EXPECT_EQ(kelta_test::TextureParameter(t.id, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
}

// Unlike the other formats, a JPEG that fails still leaves a generated name, bound and without an
// image. A nonzero id is therefore no proof that a JPEG was loaded.
TEST_F(Texture, UnreadableJpegLeavesABoundNameWithoutAnImage) {
  struct Case {
    const char* name;
    bool exists;
    // "{}" stands for the path, which is known only once the temporary folder exists.
    std::string out, err;
  } cases[] = {
      {"missing.jpg", false, "JPEG :\nCan't open {}\nUnable to open file '{}'\n", ""},
      {"not-a-jpeg.jpg", true, "Unable to open file '{}'\n", "JPEG Fatal Error: Not a JPEG file: starts with 0x00 0x00\n"},
  };
  for (const Case& c : cases) {
    // The existing file holds a TGA header, whose first two bytes are zero; they are the 0x00 0x00
    // in the expected message.
    const std::string path = c.exists ? dir_.Write(c.name, kelta_test::TgaHeader(2, 2, 24)) : dir_.File(c.name);
    std::string want = c.out;
    // Repeats until no "{}" is left, as the text for the missing file has two.
    for (std::size_t at; (at = want.find("{}")) != std::string::npos;) want.replace(at, 2, path);
    GLTexture t;
    std::string out;
    // The decoder's complaint goes to stderr and the loader's own to stdout, so the two are
    // captured apart.
    const std::string err = kelta_test::CaptureStderr([&] { out = LoadCapturing(&t, path); });
    EXPECT_EQ(out, want) << c.name;
    EXPECT_EQ(err, c.err) << c.name;
    ASSERT_NE(t.id, 0u);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), t.id);
    // Width 0 at level 0 means that no image was ever uploaded to the name.
    EXPECT_EQ(ReadTexture(t.id).width, 0) << c.name;
  }
}

// --- BMP -----------------------------------------------------------------------------------

TEST_F(Texture, BmpRowsBottomFirstAtAnyRowLength) {
  // Exact at a power-of-two size; odd widths, whose file rows are padded,
  // by bands.
  const Picture bottomFirst = kelta_test::PatternPicture(4, 2);
  // The rows go into the file in the order given, and a BMP's first row is its bottom one, so the
  // texture has to equal the picture without any flip.
  const std::string path = dir_.Write("pic.bmp", kelta_test::BmpFileBytes(bottomFirst));
  GLTexture t;
  t.LoadBMP(const_cast<char*>(path.c_str()));
  EXPECT_EQ(t.width, 4);
  EXPECT_EQ(t.height, 2);
  const TextureLevel level = ReadTexture(t.id);
  // The old form of the internal format, a plain number of components, which reads back as 3 and
  // not as GL_RGB as with a TGA.
  EXPECT_EQ(level.internalFormat, 3);
  ExpectTextureIs(level, bottomFirst, "BMP 4x2");

  const Bands bands{12, 6, {{10, 200, 30}, {240, 120, 0}}};
  // BMP rows are padded to a multiple of four bytes: 9 become 12 at width 3, and 15 become 16 at
  // width 5. A loader that forgot the padding would shift each row a little further.
  for (int width : {3, 5}) {
    const std::string odd = dir_.Write("odd" + std::to_string(width) + ".bmp",
                                       kelta_test::BmpFileBytes(BandPicture(width, bands, false)));
    GLTexture o;
    o.LoadBMP(const_cast<char*>(odd.c_str()));
    EXPECT_EQ(o.width, width);
    ExpectBands(ReadTexture(o.id), bands, 0, "BMP width " + std::to_string(width));
  }
}

TEST_F(Texture, UnreadableBmpIsNamedAndGeneratesNoTexture) {
  std::vector<unsigned char> truncated = kelta_test::BmpFileBytes(kelta_test::PatternPicture(4, 4));
  // Ends inside the headers, which usually take 54 bytes, so there is no pixel data at all.
  truncated.resize(40);
  struct Case {
    const char* name;
    // False leaves the file unwritten, for the case of a missing one.
    bool write;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"missing.bmp", false, {}},
      {"tga-inside.bmp", true, kelta_test::TgaBytes(kelta_test::PatternPicture(2, 2))},
      {"truncated.bmp", true, truncated},
  };
  // The extension alone picks the loader: the TGA bytes under a .bmp name are reported as an
  // unreadable BMP and not tried as a TGA.
  for (const Case& c : cases) {
    const std::string path = c.write ? dir_.Write(c.name, c.bytes) : dir_.File(c.name);
    GLTexture t;
    std::string out;
    EXPECT_EQ(TextureNamesGeneratedBy([&] { out = LoadCapturing(&t, path); }), 0u) << c.name;
    EXPECT_EQ(out, "3DS Loader: Cannot read BMP file " + path + "\n") << c.name;
    EXPECT_EQ(t.id, 0u);
    EXPECT_EQ(t.width, 0);
  }
}

// --- PNG -----------------------------------------------------------------------------------

TEST_F(Texture, PngIsBottomRowFirstInRgbOrRgbaAndAnUnreadableOneIsNamed) {
  // PNG stores its top row first; the texture's first row (t = 0) is the
  // picture's bottom row, as for the other formats.
  for (int channels : {3, 4}) {
    const Picture topFirst = kelta_test::PatternPicture(4, 2, channels);
    // The expected texture is the picture with its two rows exchanged: a row takes 12 bytes in RGB
    // and 16 in RGBA, and the copies below put each into the other's place.
    Picture bottomFirst = topFirst;
    const std::size_t row = static_cast<std::size_t>(4 * channels);
    std::copy(topFirst.pixels.begin(), topFirst.pixels.begin() + row, bottomFirst.pixels.begin() + row);
    std::copy(topFirst.pixels.begin() + row, topFirst.pixels.end(), bottomFirst.pixels.begin());
    const std::string path = dir_.Write("pic.png", kelta_test::PngBytes(topFirst));
    GLTexture t;
    EXPECT_EQ(LoadCapturing(&t, dir_.File("PIC.PNG")), "");   // found without regard to case
    EXPECT_EQ(t.width, 4);
    EXPECT_EQ(t.height, 2);
    const TextureLevel level = ReadTexture(t.id);
    // The alpha channel must survive, so four channels need GL_RGBA; with GL_RGB the texture would
    // read back opaque.
    EXPECT_EQ(level.internalFormat, channels == 4 ? GL_RGBA : GL_RGB);
    ExpectTextureIs(level, bottomFirst, "PNG of " + std::to_string(channels) + " channels");
  }
  Bytes cut = kelta_test::PngBytes(kelta_test::PatternPicture(4, 4));
  // The signature and the first chunk of a PNG take 33 bytes, so the cut falls inside that chunk's
  // checksum.
  cut.resize(30);
  const std::string damaged = dir_.Write("cut.png", cut);
  // A damaged and a missing file are reported in the same words, and neither generates a name.
  for (const std::string& path : {damaged, dir_.File("missing.png")}) {
    GLTexture t;
    std::string out;
    EXPECT_EQ(TextureNamesGeneratedBy([&] { out = LoadCapturing(&t, path); }), 0u) << path;
    EXPECT_EQ(out, "3DS Loader: Cannot read PNG file " + path + "\n");
    EXPECT_EQ(t.id, 0u);
  }
}

// --- Colour textures ------------------------------------------------------------------------

TEST_F(Texture, ColourTextureIsTwoByTwoWithMipmapsAndTouchesNothingElse) {
  GLTexture t;
  // Sizes that the 2 x 2 texture could not produce, so the checks below show that the fields were
  // left alone.
  t.width = 17;
  t.height = 19;
  t.BuildColorTexture(255, 0, 0);
  EXPECT_EQ(t.name, nullptr);
  EXPECT_EQ(t.width, 17);
  EXPECT_EQ(t.height, 19);
  const TextureLevel level = ReadTexture(t.id);
  ASSERT_EQ(level.width, 2);
  ASSERT_EQ(level.height, 2);
  // i % 2 and i / 2 visit the four texels in turn: (0,0), (1,0), (0,1), (1,1).
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Near(level.At(i % 2, i / 2), {255, 0, 0, 255}, 0));
  // Level 1 of a 2 x 2 texture is the single texel that ends the chain.
  const TextureLevel top = ReadTexture(t.id, 1);
  ASSERT_EQ(top.width, 1);
  EXPECT_TRUE(Near(top.At(0, 0), {255, 0, 0}, 0));
  // Building a colour texture does not switch texturing on, while loading a JPEG does; a caller
  // has to enable it, for instance through Use().
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

// --- Ownership -------------------------------------------------------------------------------

TEST_F(Texture, MovesTransferTheNameAndReloadingFreesTheOldOne) {
  const std::string path = dir_.Write("a.tga", kelta_test::TgaBytes(kelta_test::PatternPicture(2, 2)));
  std::vector<GLTexture> textures;
  for (int i = 0; i < 20; ++i) {   // growing the vector moves every element
    textures.emplace_back();
    LoadCapturing(&textures.back(), path);
    LoadCapturing(&textures.back(), path);   // the first name is freed (LeakSanitizer)
  }
  // After all the moves each element must still hold its own name and id. A move that left the old
  // object owning them would have freed both when the vector dropped its old storage.
  for (const GLTexture& t : textures) {
    ASSERT_NE(t.name, nullptr);
    EXPECT_EQ(std::string(t.name), Lower(path));
    EXPECT_NE(t.id, 0u);
  }
  GLTexture moved(std::move(textures.front()));
  // The source has to end up empty, or its destructor would release what now belongs to `moved`.
  EXPECT_EQ(textures.front().name, nullptr);
  EXPECT_EQ(textures.front().id, 0u);
  GLTexture assigned;
  // Loaded first, so the move assignment has something of its own to give up before it takes over
  // the new name.
  LoadCapturing(&assigned, path);
  assigned = std::move(moved);
  EXPECT_EQ(std::string(assigned.name), Lower(path));
  EXPECT_EQ(moved.name, nullptr);
}

TEST_F(Texture, ReleaseDeletesTheOpenGLTexture) {
  GLTexture t;
  t.BuildColorTexture(0, 0, 255);
  // Kept aside because Release() sets the member to 0, and the old name is needed to ask OpenGL
  // about it.
  const GLuint id = t.id;
  // glIsTexture() is true only for a name that has been bound, so this also shows that there was a
  // real texture to delete.
  ASSERT_TRUE(glIsTexture(id));
  t.Release();
  EXPECT_EQ(t.id, 0u);
  EXPECT_FALSE(glIsTexture(id));
  t.Release();   // nothing left to delete
  EXPECT_EQ(t.id, 0u);
}

// --- Real texture files ----------------------------------------------------------------------

TEST_F(Texture, RealMapsNamedInCapitalsAreFound) {
  KELTA_REQUIRE_SHARED_MODELS(models);
  // test1.3ds names CWALL02.JPG and IMAGE1.JPG; the files are CWALL02.jpg
  // and IMAGE1.jpg.
  for (const char* map : {"CWALL02.JPG", "IMAGE1.JPG"}) {
    const std::string given = models + "/" + map;
    // Only the extension differs between the two spellings. GetJPGDimensions() is given the real
    // one, while Load() gets the name in capitals and has to find the file itself.
    std::string real = given;
    real.replace(real.size() - 3, 3, "jpg");
    unsigned w = 0, h = 0;
    ASSERT_TRUE(JpegFile::GetJPGDimensions(real.c_str(), &w, &h)) << real;

    GLTexture t;
    EXPECT_EQ(LoadCapturing(&t, given), "") << map;
    const TextureLevel level = ReadTexture(t.id);
    EXPECT_GT(level.width, 0) << map;
    // The texture may be scaled to a size other than the file's, so the width is held between half
    // and twice the original: for 100 pixels, 50 to 200 pass.
    EXPECT_GE(static_cast<unsigned>(level.width) * 2, w);
    EXPECT_LE(static_cast<unsigned>(level.width), w * 2);
    EXPECT_GE(static_cast<unsigned>(level.height) * 2, h);
    // A real photograph: its texels are not all one value.
    bool varied = false;
    // Compares the first byte of each texel with that of the first texel and stops at the first
    // difference. A texture of one plain colour would fail.
    for (std::size_t i = 4; i < level.rgba.size() && !varied; i += 4) varied = level.rgba[i] != level.rgba[0];
    EXPECT_TRUE(varied) << map;
  }
}
