// JPEG files: decoding, encoding, the buffer conversions, JPEGLoad's layout
// for OpenGL and the fatal-error path through the message box.
#include "KeltaImageFixtures.h"
#include "KeltaTest.h"

#include "Jpegfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

using kelta_test::CaptureStderr;
using kelta_test::CaptureStdout;
using kelta_test::Picture;
using kelta_test::TempDir;

namespace {

using Buffer = std::unique_ptr<unsigned char[]>;

// Lists the process's own descriptors through Linux's /proc. The descriptor that the directory
// iterator holds while it runs is counted too, so the number means something only when compared
// with another call's result.
std::size_t OpenFileCount() {
  std::size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

// Writes p through the encoder under test and returns the path. A failed write is recorded with
// EXPECT_TRUE, since a function that returns a value cannot use ASSERT_TRUE; the path then comes
// back all the same. Colour 1 asks for three components, 0 for one grey component.
std::string WriteJpeg(const TempDir& dir, const std::string& name, const Picture& p, int color = 1,
                      int quality = 100) {
  const std::string path = dir.File(name);
  EXPECT_TRUE(JpegFile::RGBToJpegFile(path.c_str(), p.pixels.data(), p.width, p.height, color, quality));
  return path;
}

// Components and colour space of a JPEG file, read with libjpeg directly.
int JpegComponents(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  // The error manager has to be in place before jpeg_create_decompress, which may already report
  // through it. The standard manager ends the process on a fatal error, so this helper suits files
  // that are known to be well formed.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  // The component count comes from the frame header, so reading the header is enough and no pixels
  // are decoded.
  const int n = cinfo.num_components;
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);
  return n;
}

// Lossy coding of flat areas at quality 100 moves a level by a few steps.
constexpr int kTolerance = 4;

// The length of want decides how many channels are compared. With a tolerance of 4, a wanted 240
// accepts 236 to 244.
void ExpectNear(const unsigned char* got, std::vector<int> want, const std::string& where) {
  for (std::size_t c = 0; c < want.size(); ++c)
    EXPECT_NEAR(got[c], want[c], kTolerance) << where << " channel " << c;
}

}  // namespace

// --- Decoding and encoding -------------------------------------------------------

TEST(JpegFile, ColourRoundTripKeepsSizeRowsAndChannels) {
  TempDir dir;
  // 16 x 16 in four flat 8 x 8 blocks: top left red, top right green,
  // bottom left blue, bottom right grey.
  Picture p{16, 16, 3, {}};
  // Pixels are appended row by row from the top and left to right, the order in which p.At and the
  // decoded buffer are indexed below.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool top = y < 8, left = x < 8;
      const std::vector<unsigned char> c = top ? (left ? std::vector<unsigned char>{240, 10, 10}
                                                       : std::vector<unsigned char>{10, 240, 10})
                                               : (left ? std::vector<unsigned char>{10, 10, 240}
                                                       : std::vector<unsigned char>{128, 128, 128});
      p.pixels.insert(p.pixels.end(), c.begin(), c.end());
    }
  const std::string path = WriteJpeg(dir, "blocks.jpg", p);
  EXPECT_EQ(JpegComponents(path), 3);

  // Starting at 99 proves that the call stores both sizes; they go back to 0 before the decode so
  // that it has to store them again.
  unsigned w = 99, h = 99;
  ASSERT_TRUE(JpegFile::GetJPGDimensions(path.c_str(), &w, &h));
  EXPECT_EQ(w, 16u);
  EXPECT_EQ(h, 16u);

  w = h = 0;
  // Buffer takes ownership of the returned array and frees it with delete[].
  const Buffer rgb(JpegFile::JpegFileToRGB(path.c_str(), &w, &h));
  ASSERT_TRUE(rgb);
  ASSERT_EQ(w, 16u);
  ASSERT_EQ(h, 16u);
  // The four sample points lie inside the blocks, at least four pixels from the borders at 8,
  // where coding may blend neighbouring colours.
  for (int y : {2, 12})
    for (int x : {2, 12}) {
      // Decoded rows are packed with no padding: pixel (2, 12) starts at byte (12 * 16 + 2) * 3 =
      // 582.
      const unsigned char* px = rgb.get() + (y * 16 + x) * 3;
      ExpectNear(px, {p.At(x, y)[0], p.At(x, y)[1], p.At(x, y)[2]},
                 "pixel " + std::to_string(x) + "," + std::to_string(y));
    }
}

TEST(JpegFile, GreyFlagWritesOneComponentOfTruncatedWeightedGrey) {
  TempDir dir;
  // Four flat 8-pixel-wide columns; grey = trunc(0.299 R + 0.587 G + 0.114 B).
  const std::vector<std::vector<unsigned char>> colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {200, 100, 50}};
  // Worked out by the formula: 0.299 * 255 = 76.245 gives 76, 0.587 * 255 = 149.685 gives 149,
  // 0.114 * 255 = 29.07 gives 29, and 59.8 + 58.7 + 5.7 = 124.2 gives 124.
  const std::vector<int> greys = {76, 149, 29, 124};
  Picture p{32, 8, 3, {}};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 32; ++x) p.pixels.insert(p.pixels.end(), colours[x / 8].begin(), colours[x / 8].end());
  const std::string path = WriteJpeg(dir, "grey.jpg", p, /*color=*/0);
  EXPECT_EQ(JpegComponents(path), 1);

  unsigned w = 0, h = 0;
  const Buffer rgb(JpegFile::JpegFileToRGB(path.c_str(), &w, &h));
  ASSERT_TRUE(rgb);
  ASSERT_EQ(w, 32u);
  for (int column = 0; column < 4; ++column) {
    // Samples row 4 in the middle of each column: for column 2 that is pixel 4 * 32 + 20 = 148,
    // byte 444.
    const unsigned char* px = rgb.get() + (4 * 32 + column * 8 + 4) * 3;
    EXPECT_EQ(px[0], px[1]);   // a grey image decodes to equal channels
    EXPECT_EQ(px[1], px[2]);
    EXPECT_NEAR(px[0], greys[column], 1) << "column " << column;
  }
}

TEST(JpegFile, CmykImageGivesItsSizeAndBlackPixels) {
  // Rows of an output that is neither RGB nor grey are not stored; the
  // buffer is zeroed, so such an image comes out black.
  TempDir dir;
  // The file is written with libjpeg directly because the encoder under test takes three-channel
  // RGB pixels and so cannot produce four components.
  const std::string path = dir.File("cmyk.jpg");
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = 6;
  cinfo.image_height = 2;
  // Both input fields must be set before jpeg_set_defaults, which chooses the colour space of the
  // file from in_color_space.
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  // The samples are far from zero, so zeros in the result cannot come from the decoded data.
  std::vector<unsigned char> row(6 * 4, 200);
  // jpeg_write_scanlines advances next_scanline, which ends the loop; the same row is written for
  // both lines.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  // Finishing flushes libjpeg's buffered output, so it has to come before the file is closed.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(f);

  unsigned w = 0, h = 0;
  const Buffer rgb(JpegFile::JpegFileToRGB(path.c_str(), &w, &h));
  ASSERT_TRUE(rgb);
  EXPECT_EQ(w, 6u);
  EXPECT_EQ(h, 2u);
  // The buffer still has three bytes per pixel although the file has four components: 6 * 2 * 3 =
  // 36.
  EXPECT_EQ(std::vector<unsigned char>(rgb.get(), rgb.get() + 36), std::vector<unsigned char>(36, 0));
}

TEST(JpegFile, RefusedWritesCreateNoFile) {
  TempDir dir;
  const Picture p = kelta_test::PatternPicture(2, 2);
  struct Case {
    const char* name;
    const unsigned char* buffer;
    unsigned width, height;
  } cases[] = {
      {"null buffer", nullptr, 2, 2},
      {"zero width", p.pixels.data(), 0, 2},
      {"zero height", p.pixels.data(), 2, 0},
  };
  // All cases share one path, so a file left behind by one of them would show up in its own check.
  // These refusals print nothing, unlike the file that cannot be opened further down.
  for (const Case& c : cases) {
    const std::string path = dir.File("refused.jpg");
    std::string out = CaptureStdout([&] {
      EXPECT_FALSE(JpegFile::RGBToJpegFile(path.c_str(), c.buffer, c.width, c.height, 1, 90)) << c.name;
    });
    EXPECT_EQ(out, "") << c.name;
    EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
  }

  // The parent directories do not exist, so opening the file fails even though the picture itself
  // is valid. Colour and grey writes must report this alike.
  const std::string unwritable = dir.File("no/such/dir/x.jpg");
  for (int color : {1, 0}) {
    bool ok = true;
    const std::string out = CaptureStdout([&] {
      ok = JpegFile::RGBToJpegFile(unwritable.c_str(), p.pixels.data(), 2, 2, color, 90);
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(out, "JpegFile :\nCan't open " + unwritable + "\n");
  }
}

// --- Failures while reading --------------------------------------------------------

TEST(JpegFile, MissingFileIsReportedAndGivesNothing) {
  const std::string path = "/nonexistent/kelta/missing.jpg";
  unsigned w = 7, h = 7;
  // The pointer value 1 is a marker that is not dereferenced. Together with the sizes of 7 it
  // shows that a failed read overwrites its outputs with null and zeros instead of leaving them
  // alone.
  unsigned char* rgb = reinterpret_cast<unsigned char*>(1);
  std::string out = CaptureStdout([&] { rgb = JpegFile::JpegFileToRGB(path.c_str(), &w, &h); });
  EXPECT_EQ(rgb, nullptr);
  EXPECT_EQ(w, 0u);
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(out, "JPEG :\nCan't open " + path + "\n");

  bool ok = true;
  out = CaptureStdout([&] { ok = JpegFile::GetJPGDimensions(path.c_str(), &w, &h); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(out, "JPEG :\nCan't open " + path + "\n");
}

TEST(JpegFile, FatalLibraryErrorsShowTheMessageBoxAndCloseTheFile) {
  TempDir dir;
  std::vector<unsigned char> valid;
  {
    // The inner block limits p to this setup; only the bytes of the valid file are needed
    // afterwards.
    const std::string p = WriteJpeg(dir, "valid.jpg", kelta_test::PatternPicture(8, 8));
    valid = kelta_test::ReadFileBytes(p);
  }
  // Makes sure there is a real file to cut: the last case below keeps just its first two bytes.
  ASSERT_GT(valid.size(), 200u);
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    const char* message;   // standard error
  } cases[] = {
      {"not a JPEG", kelta_test::TgaHeader(8, 8, 24), "JPEG Fatal Error: Not a JPEG file: starts with 0x00 0x00\n"},
      {"empty file", {}, "JPEG Fatal Error: Empty input file\n"},
      {"cut after the start marker", std::vector<unsigned char>(valid.begin(), valid.begin() + 2),
       // libjpeg's own warning (standard handling) comes first.
       "Premature end of JPEG file\nJPEG Fatal Error: JPEG datastream contains no image\n"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.Write(std::string("bad-") + c.name + ".jpg", c.bytes);
    // Counted after the file has been written and outside the captures, so that the later counts
    // differ only if a reader kept its file open.
    const std::size_t filesBefore = OpenFileCount();
    unsigned w = 0, h = 0;
    unsigned char* rgb = reinterpret_cast<unsigned char*>(1);
    std::string out;
    // The captures are nested to keep the two streams apart: the fatal error must appear on
    // standard error in exactly this wording, and nothing on standard output.
    const std::string err = CaptureStderr([&] {
      out = CaptureStdout([&] { rgb = JpegFile::JpegFileToRGB(path.c_str(), &w, &h); });
    });
    EXPECT_EQ(rgb, nullptr) << c.name;
    EXPECT_EQ(err, c.message) << c.name;
    EXPECT_EQ(out, "") << c.name;
    EXPECT_EQ(OpenFileCount(), filesBefore) << c.name << ": the file was left open";

    // Reading the dimensions alone takes the same error path, so it must give the same message and
    // also close the file. Starting from true shows that the call returned false.
    bool ok = true;
    const std::string dimErr = CaptureStderr([&] { ok = JpegFile::GetJPGDimensions(path.c_str(), &w, &h); });
    EXPECT_FALSE(ok) << c.name;
    EXPECT_EQ(dimErr, c.message) << c.name;
    EXPECT_EQ(OpenFileCount(), filesBefore) << c.name << ": the file was left open";
  }
}

// --- JPEGLoad: the buffer the texture loader hands to OpenGL -------------------------------

TEST(JpegFile, JPEGLoadGivesPaddedBlueGreenRedRowsBottomFirst) {
  TempDir dir;
  // Every row one grey level, so that rows stay apart under lossy coding;
  // the colour case checks the channel order.
  struct Case {
    int width, height;
    std::vector<std::vector<unsigned char>> rowColours;   // top row first
    // Three bytes per pixel rounded up to a multiple of 4: width 5 gives 15, stored as 16; width 4
    // gives 12, which needs no padding; width 2 gives 6, stored as 8.
    unsigned rowBytes;
  } cases[] = {
      {5, 3, {{30, 30, 30}, {130, 130, 130}, {230, 230, 230}}, 16},   // odd height: middle row stays
      {5, 1, {{90, 90, 90}}, 16},                                     // one row: unflipped
      {4, 2, {{40, 40, 40}, {200, 200, 200}}, 12},
      {2, 2, {{250, 20, 20}}, 8},   // flat red: blue, green, red in the buffer
  };
  for (const Case& c : cases) {
    const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height);
    // Flat 8-row bands per colour keep the coding error small.
    const Picture p = kelta_test::StripedRows(c.width, c.height, c.rowColours);
    const std::string path = WriteJpeg(dir, where + ".jpg", p);
    unsigned w = 0, h = 0;
    const Buffer buf(JPEGLoad(path.c_str(), &w, &h));
    ASSERT_TRUE(buf) << where;
    EXPECT_EQ(w, static_cast<unsigned>(c.width));
    EXPECT_EQ(h, static_cast<unsigned>(c.height));
    for (int row = 0; row < c.height; ++row) {
      // Buffer row 0 is the bottom of the picture: for 5 x 3 it takes colour (3 - 1 - 0) % 3 = 2,
      // the level 230. The modulo lets the flat red case list one colour for its two rows.
      const auto& rgb = c.rowColours[(c.height - 1 - row) % c.rowColours.size()];   // bottom first
      for (int x = 0; x < c.width; ++x)
        ExpectNear(buf.get() + row * c.rowBytes + x * 3, {rgb[2], rgb[1], rgb[0]},
                   where + " row " + std::to_string(row) + " x " + std::to_string(x));
      // The bytes after the last pixel must be zero: byte 15 of each row at width 5, bytes 6 and 7
      // at width 2.
      for (unsigned pad = c.width * 3; pad < c.rowBytes; ++pad)
        EXPECT_EQ(buf[row * c.rowBytes + pad], 0) << where << " padding of row " << row;
    }
  }
}

TEST(JpegFile, JPEGLoadOfMissingFileGivesNull) {
  unsigned w = 5, h = 5;
  unsigned char* buf = reinterpret_cast<unsigned char*>(1);
  // JPEGLoad gives the same single message as JpegFileToRGB for a file that cannot be opened.
  const std::string out = CaptureStdout([&] { buf = JPEGLoad("/nonexistent/x.jpg", &w, &h); });
  EXPECT_EQ(buf, nullptr);
  EXPECT_EQ(out, "JPEG :\nCan't open /nonexistent/x.jpg\n");
}

TEST(JpegFile, JPEGLoadIsTheConversionChainOfJpegFileToRGB) {
  // JPEGLoad decodes straight into its layout; byte for byte it must be
  // what the conversions make of the packed decode: red and blue swapped,
  // rows padded to 4 bytes, bottom row first. Colour and grey images, every
  // row remainder, one row and odd heights.
  TempDir dir;
  // The widths give rows of 3, 15, 18, 21 and 99 bytes, which need 1, 1, 2, 3 and 1 bytes of
  // padding. Each round overwrites chain.jpg.
  for (int color : {1, 0})
    for (const auto& size : {std::make_pair(1, 1), std::make_pair(5, 3), std::make_pair(6, 9),
                             std::make_pair(7, 2), std::make_pair(33, 17)}) {
      const std::string where = std::to_string(size.first) + "x" + std::to_string(size.second) +
                                (color ? " colour" : " grey");
      const std::string path =
          WriteJpeg(dir, "chain.jpg", kelta_test::PatternPicture(size.first, size.second), color, 90);
      unsigned w = 0, h = 0, rowBytes = 0;
      const Buffer rgb(JpegFile::JpegFileToRGB(path.c_str(), &w, &h));
      ASSERT_TRUE(rgb) << where;
      // The swap is told only width and height, so it must run while the rows are still packed.
      // After padding, a row 5 pixels wide starts every 16 bytes instead of every 15 and the swap
      // would mix up channels. The flip comes last and is given the padded row length.
      ASSERT_TRUE(JpegFile::BGRFromRGB(rgb.get(), w, h));
      const Buffer expected(JpegFile::MakeDwordAlignedBuf(rgb.get(), w, h, &rowBytes));
      ASSERT_TRUE(JpegFile::VertFlipBuf(expected.get(), rowBytes, h));

      unsigned lw = 0, lh = 0;
      const Buffer loaded(JPEGLoad(path.c_str(), &lw, &lh));
      ASSERT_TRUE(loaded) << where;
      ASSERT_EQ(lw, w);
      ASSERT_EQ(lh, h);
      // The comparison covers rowBytes * h bytes, so the padding has to match as well as the
      // pixels.
      EXPECT_EQ(std::memcmp(loaded.get(), expected.get(), static_cast<std::size_t>(rowBytes) * h), 0) << where;
    }
}

// --- Sizes claimed by the file ---------------------------------------------------------------

namespace {

// A valid baseline JPEG whose frame header (SOF0) claims another size.
std::vector<unsigned char> ClaimingSize(std::vector<unsigned char> jpeg, unsigned width, unsigned height) {
  // Takes the first FF C0 byte pair as the frame header; the bound i + 8 keeps the last write
  // inside the vector. The vector is passed by value, so the caller's copy stays intact for the
  // next case.
  for (std::size_t i = 0; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xC0) continue;
    // Height comes before width, each as two bytes with the high one first: 16385 is stored as
    // 0x40 0x01. Sizes above 65535 would not fit.
    jpeg[i + 5] = static_cast<unsigned char>(height >> 8);
    jpeg[i + 6] = static_cast<unsigned char>(height);
    jpeg[i + 7] = static_cast<unsigned char>(width >> 8);
    jpeg[i + 8] = static_cast<unsigned char>(width);
    return jpeg;
  }
  // Without the marker the bytes are returned unchanged, so the failure is recorded here rather
  // than left to show up as a puzzling size later.
  ADD_FAILURE() << "no SOF0 marker";
  return jpeg;
}

}  // namespace

TEST(JpegFile, ImagesLargerThanTheLimitsAreRefusedBeforeDecoding) {
  TempDir dir;
  const std::vector<unsigned char> small =
      kelta_test::ReadFileBytes(WriteJpeg(dir, "small.jpg", kelta_test::PatternPicture(8, 8), 1, 90));
  ASSERT_LT(small.size(), 1000u);
  // The cases separate the two limits. 16385 x 1 breaks only the side limit, while 8192 x 8193 =
  // 67117056 keeps both sides within bounds and exceeds 67108864 pixels by a single row of 8192.
  struct Case {
    const char* name;
    unsigned width, height;
  } cases[] = {
      {"16000 x 16000: 1.5 GB claimed by a file of a few hundred bytes", 16000, 16000},
      {"one pixel wider than a texture can be", 16385, 1},
      {"one pixel higher than a texture can be", 1, 16385},
      {"one row beyond the pixel limit", 8192, 8193},
      {"a texture-sized side and too many pixels", 16384, 4097},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write("claims.jpg", ClaimingSize(small, c.width, c.height));
    const std::string line = "JPEG : image " + path +
                             " refused: at most 16384 pixels a side and 67108864 pixels in all expected, " +
                             std::to_string(c.width) + " x " + std::to_string(c.height) + " found.\n";
    unsigned w = 0, h = 0;
    ASSERT_TRUE(JpegFile::GetJPGDimensions(path.c_str(), &w, &h));  // the header alone: no refusal
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);

    const std::size_t filesBefore = OpenFileCount();
    // Both decoding entry points must refuse with the same line. The sizes are set to 7 again for
    // each, so the zeros below are known to come from that call.
    for (bool texture : {false, true}) {
      w = h = 7;
      unsigned char* buffer = reinterpret_cast<unsigned char*>(1);
      std::string out;
      const std::string err = CaptureStderr([&] {
        out = CaptureStdout([&] {
          buffer = texture ? JPEGLoad(path.c_str(), &w, &h) : JpegFile::JpegFileToRGB(path.c_str(), &w, &h);
        });
      });
      EXPECT_EQ(buffer, nullptr);
      EXPECT_EQ(out, line);
      EXPECT_EQ(err, "");  // refused before any pixel data was read
      EXPECT_EQ(w, 0u);
      EXPECT_EQ(h, 0u);
      EXPECT_EQ(OpenFileCount(), filesBefore) << "the file was left open";
    }
  }

  // At the limit of a side, the image is decoded (libjpeg fills the rows the
  // short file lacks, with its warning).
  const std::string path = dir.Write("wide.jpg", ClaimingSize(small, 16384, 2));
  unsigned w = 0, h = 0;
  Buffer rgb;
  CaptureStderr([&] { CaptureStdout([&] { rgb.reset(JpegFile::JpegFileToRGB(path.c_str(), &w, &h)); }); });
  EXPECT_TRUE(rgb);
  EXPECT_EQ(w, 16384u);
  EXPECT_EQ(h, 2u);
}

// --- Buffer conversions ------------------------------------------------------------------

TEST(JpegFile, AlignedBuffersRoundTripAtEveryRowRemainder) {
  // Widths 1 to 5 give rows of 3, 6, 9, 12 and 15 bytes, padded to 4, 8, 12, 12 and 16, so every
  // remainder modulo 4 occurs, including the row that needs no padding.
  for (unsigned width = 1; width <= 5; ++width) {
    const Picture p = kelta_test::PatternPicture(static_cast<int>(width), 3);
    unsigned rowBytes = 0;
    const Buffer aligned(JpegFile::MakeDwordAlignedBuf(p.pixels.data(), width, 3, &rowBytes));
    ASSERT_TRUE(aligned);
    // The same rounding in bits: for width 3, (72 + 31) / 32 = 3 in whole numbers, times 4 gives
    // 12 bytes.
    EXPECT_EQ(rowBytes, (width * 24 + 31) / 32 * 4) << "width " << width;
    EXPECT_EQ(rowBytes % 4, 0u);
    for (unsigned y = 0; y < 3; ++y) {
      EXPECT_EQ(0, std::memcmp(aligned.get() + y * rowBytes, p.At(0, y), width * 3)) << "row " << y;
      for (unsigned pad = width * 3; pad < rowBytes; ++pad) EXPECT_EQ(aligned[y * rowBytes + pad], 0);
    }
    // The row length comes before the height here, whereas MakeDwordAlignedBuf takes the height
    // third; both are plain numbers, so a swap would still compile.
    const Buffer packed(JpegFile::RGBFromDWORDAligned(aligned.get(), width, rowBytes, 3));
    ASSERT_TRUE(packed);
    EXPECT_EQ(std::vector<unsigned char>(packed.get(), packed.get() + p.pixels.size()), p.pixels)
        << "width " << width;
  }
}

TEST(JpegFile, VertFlipReversesRowsOfAnyHeight) {
  for (unsigned height : {1u, 2u, 3u, 4u}) {
    std::vector<unsigned char> rows;
    // The first byte of each row is its number, so after the flip row r must start with height - 1
    // - r. At height 3 the middle row keeps its 1, and at height 1 nothing moves.
    for (unsigned r = 0; r < height; ++r) rows.insert(rows.end(), {static_cast<unsigned char>(r), 9, 9});
    ASSERT_TRUE(JpegFile::VertFlipBuf(rows.data(), 3, height));
    for (unsigned r = 0; r < height; ++r) EXPECT_EQ(rows[r * 3], height - 1 - r) << "height " << height;
  }
}

TEST(JpegFile, ChannelSwapAndGreyScaleInPlace) {
  std::vector<unsigned char> px = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(JpegFile::BGRFromRGB(px.data(), 2, 1));
  EXPECT_EQ(px, (std::vector<unsigned char>{3, 2, 1, 6, 5, 4}));

  // Every pure grey level keeps its value, and colours give the truncated
  // weighted sum.
  std::vector<unsigned char> greys;
  // All 256 levels are tried because the result is truncated: a weighted sum that floating point
  // leaves just under v would come out as v - 1.
  for (int v = 0; v < 256; ++v) greys.insert(greys.end(), 3, static_cast<unsigned char>(v));
  ASSERT_TRUE(JpegFile::MakeGrayScale(greys.data(), 256, 1));
  for (int v = 0; v < 256; ++v) EXPECT_EQ(greys[v * 3 + 1], v) << "grey level " << v;

  std::vector<unsigned char> colours = {255, 0, 0, 0, 255, 0, 0, 0, 255, 200, 100, 50};
  // The four pixels are passed as 2 x 2, so the conversion has to reach the second row too. The
  // values are exact here, with no coding loss in between.
  ASSERT_TRUE(JpegFile::MakeGrayScale(colours.data(), 2, 2));
  EXPECT_EQ(colours, (std::vector<unsigned char>{76, 76, 76, 149, 149, 149, 29, 29, 29, 124, 124, 124}));
}

TEST(JpegFile, ConversionsRefuseNullBuffers) {
  // The marker 77 shows that a refused call leaves the row length untouched. The sizes are valid
  // throughout, so the null buffer is the only reason to refuse.
  unsigned rowBytes = 77;
  EXPECT_EQ(JpegFile::MakeDwordAlignedBuf(nullptr, 2, 2, &rowBytes), nullptr);
  EXPECT_EQ(rowBytes, 77u);
  EXPECT_EQ(JpegFile::RGBFromDWORDAligned(nullptr, 2, 8, 2), nullptr);
  EXPECT_FALSE(JpegFile::VertFlipBuf(nullptr, 8, 2));
  EXPECT_FALSE(JpegFile::BGRFromRGB(nullptr, 2, 2));
  EXPECT_FALSE(JpegFile::MakeGrayScale(nullptr, 2, 2));
}
