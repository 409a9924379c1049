// JPEG files on libjpeg (Debian's libjpeg-turbo, release 6b interface).
//
// libjpeg reports a fatal error by calling the error manager's error_exit,
// which must not return; my_error_exit jumps back to a recovery point set
// with setjmp. The functions that set one keep no objects with destructors
// in their own frame, so the jump skips nothing that needs cleaning up, and
// everything the recovery code releases is held in volatile locals.
#include "Jpegfile.h"

#include "KeltaPlatform.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include <jpeglib.h>

namespace {

// The standard error manager with the recovery point right after it, so
// my_error_exit finds the jump buffer from the manager's address.
struct JpegErrorRecord {
  jpeg_error_mgr pub;
  std::jmp_buf setjmpBuffer;
};

// libjpeg's error exit for every operation of this file: formats the
// library's message, shows it in the message box and jumps back to the
// recovery point of the operation in progress. Never returns. Private to
// this file, so that a client's own my_error_exit (libjpeg's example has
// one) neither clashes with it nor replaces it.
[[noreturn]] void my_error_exit(jpeg_common_struct* cinfo) {
  auto* record = reinterpret_cast<JpegErrorRecord*>(cinfo->err);
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  Kelta_MessageBox("JPEG Fatal Error", text);
  std::longjmp(record->setjmpBuffer, 1);
}

void InstallErrorRecord(jpeg_common_struct* cinfo, JpegErrorRecord* record) {
  cinfo->err = jpeg_std_error(&record->pub);
  record->pub.error_exit = my_error_exit;
}

FILE* OpenForReading(const char* fileName) {
  FILE* f = std::fopen(fileName, "rb");
  if (!f) std::printf("JPEG :\nCan't open %s\n", Kelta_PrintableText(fileName).c_str());
  return f;
}

// How a decoded picture lies in the buffer returned.
struct Layout {
  bool bgr;       // blue, green, red rather than red, green, blue
  bool aligned;   // each row padded with zeros to a multiple of 4 bytes
  bool bottomUp;  // the first row is the bottom of the picture
};
constexpr Layout kPackedRGB{false, false, false};  // JpegFileToRGB's
constexpr Layout kTextureBGR{true, true, true};    // JPEGLoad's: OpenGL's GL_BGR rows

std::size_t RowBytes(unsigned int width, const Layout& layout) {
  const std::size_t packed = static_cast<std::size_t>(width) * 3;
  return layout.aligned ? (packed + 3) / 4 * 4 : packed;   // ((w * 24 + 31) / 32) * 4
}

// Whether an image of this size is decoded at all: its size comes from the
// file, which may claim any size in a few hundred bytes.
bool SizeAccepted(const char* fileName, unsigned int width, unsigned int height) {
  if (width <= JpegFile::kMaxSide && height <= JpegFile::kMaxSide &&
      static_cast<unsigned long long>(width) * height <= JpegFile::kMaxPixels)
    return true;
  std::printf("JPEG : image %s refused: at most %u pixels a side and %llu pixels in all expected, "
              "%u x %u found.\n",
              Kelta_PrintableText(fileName).c_str(), JpegFile::kMaxSide, static_cast<unsigned long long>(JpegFile::kMaxPixels), width,
              height);
  return false;
}

// Decodes an opened JPEG file into a new buffer of the given layout. Rows
// are decoded straight into their place in that buffer (grey rows through
// one row of the library's), so the decode needs little more memory than
// the picture itself.
unsigned char* Decode(FILE* infile, const char* fileName, unsigned int* width, unsigned int* height,
                      const Layout& layout) {
  jpeg_decompress_struct cinfo{};
  JpegErrorRecord jerr;
  InstallErrorRecord(reinterpret_cast<jpeg_common_struct*>(&cinfo), &jerr);
  unsigned char* volatile buffer = nullptr;
  if (setjmp(jerr.setjmpBuffer)) {
    jpeg_destroy_decompress(&cinfo);
    delete[] buffer;
    return nullptr;
  }

  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, infile);
  jpeg_read_header(&cinfo, TRUE);
  // Before jpeg_start_decompress, which allocates the library's buffers
  // (for a progressive image, coefficients of the whole picture).
  if (!SizeAccepted(fileName, cinfo.image_width, cinfo.image_height)) {
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  jpeg_start_decompress(&cinfo);

  const unsigned int w = cinfo.output_width, h = cinfo.output_height;
  const std::size_t rowBytes = RowBytes(w, layout), pixelBytes = static_cast<std::size_t>(w) * 3;
  buffer = new (std::nothrow) unsigned char[rowBytes * h];
  if (!buffer) {
    std::printf("JpegFile :\nOut of memory\n");
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  *width = w;
  *height = h;

  // Colour rows go straight to the buffer; grey rows, and the rows of
  // images whose output is neither RGB nor grey (such as CMYK ones), pass
  // through one row of the library's. The latter are not stored: their
  // picture stays black rather than whatever the heap held.
  const int components = cinfo.out_color_components;
  JSAMPARRAY scratch = nullptr;
  if (components != 3) {
    scratch = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                         w * static_cast<JDIMENSION>(cinfo.output_components), 1);
    if (components != 1) std::memset(buffer, 0, rowBytes * h);
  }
  while (cinfo.output_scanline < h) {
    const std::size_t y = cinfo.output_scanline;
    unsigned char* out = buffer + (layout.bottomUp ? h - 1 - y : y) * rowBytes;
    std::memset(out + pixelBytes, 0, rowBytes - pixelBytes);
    JSAMPROW direct = out;
    if (jpeg_read_scanlines(&cinfo, scratch ? scratch : &direct, 1) != 1) break;   // a suspending source only
    if (components == 3 && layout.bgr)
      for (unsigned char* px = out; px < out + pixelBytes; px += 3) std::swap(px[0], px[2]);
    else if (components == 1)
      j_putGrayScanlineToRGB(scratch[0], static_cast<int>(w), out, 0);
  }

  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return buffer;
}

// Opens and decodes a JPEG file; both sizes are 0 unless it is decoded.
unsigned char* DecodeFile(const char* fileName, unsigned int* width, unsigned int* height,
                          const Layout& layout) {
  *width = 0;
  *height = 0;
  FILE* infile = OpenForReading(fileName);
  if (!infile) return nullptr;
  unsigned char* buffer = Decode(infile, fileName, width, height, layout);
  std::fclose(infile);
  return buffer;
}

bool ReadSize(FILE* infile, unsigned int* width, unsigned int* height) {
  jpeg_decompress_struct cinfo{};
  JpegErrorRecord jerr;
  InstallErrorRecord(reinterpret_cast<jpeg_common_struct*>(&cinfo), &jerr);
  if (setjmp(jerr.setjmpBuffer)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, infile);
  jpeg_read_header(&cinfo, TRUE);
  *width = cinfo.image_width;
  *height = cinfo.image_height;
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Encodes rows of `components` bytes per pixel (3 RGB, 1 grey), the first
// the top of the picture, into the file.
bool Encode(const char* fileName, const unsigned char* pixels, unsigned int width,
            unsigned int height, int components, int quality) {
  jpeg_compress_struct cinfo{};
  JpegErrorRecord jerr;
  InstallErrorRecord(reinterpret_cast<jpeg_common_struct*>(&cinfo), &jerr);
  FILE* volatile outfile = nullptr;
  if (setjmp(jerr.setjmpBuffer)) {
    jpeg_destroy_compress(&cinfo);
    if (outfile) std::fclose(outfile);
    return false;
  }

  jpeg_create_compress(&cinfo);
  outfile = std::fopen(fileName, "wb");
  if (!outfile) {
    std::printf("JpegFile :\nCan't open %s\n", Kelta_PrintableText(fileName).c_str());
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_stdio_dest(&cinfo, outfile);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components;
  cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);

  const std::size_t rowBytes = static_cast<std::size_t>(width) * components;
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg takes non-const rows but only reads them.
    JSAMPROW row = const_cast<unsigned char*>(pixels + cinfo.next_scanline * rowBytes);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }

  jpeg_finish_compress(&cinfo);
  std::fclose(outfile);
  outfile = nullptr;
  jpeg_destroy_compress(&cinfo);
  return true;
}

// 0.299 R + 0.587 G + 0.114 B, truncated. Computed exactly in integers:
// the weights sum to exactly one, so a pure grey level stays itself (in
// floating point, where the stored weights sum to slightly less than one,
// some levels would come out one lower).
unsigned char GreyLevel(const unsigned char* px) {
  return static_cast<unsigned char>((299u * px[0] + 587u * px[1] + 114u * px[2]) / 1000u);
}

std::size_t PixelCount(unsigned int widthPix, unsigned int height) {
  return static_cast<std::size_t>(widthPix) * height;
}

}  // namespace

// --- Decoding and encoding -------------------------------------------------------

unsigned char* JpegFile::JpegFileToRGB(const char* fileName, unsigned int* width,
                                       unsigned int* height) {
  return DecodeFile(fileName, width, height, kPackedRGB);
}

bool JpegFile::GetJPGDimensions(const char* fileName, unsigned int* width, unsigned int* height) {
  FILE* infile = OpenForReading(fileName);
  if (!infile) return false;
  const bool ok = ReadSize(infile, width, height);
  std::fclose(infile);
  return ok;
}

bool JpegFile::RGBToJpegFile(const char* fileName, const unsigned char* dataBuf, unsigned int width,
                             unsigned int height, int color, int quality) {
  if (!dataBuf || width == 0 || height == 0) return false;
  if (color) return Encode(fileName, dataBuf, width, height, 3, quality);

  const std::size_t count = PixelCount(width, height);
  std::unique_ptr<unsigned char[]> grey(new (std::nothrow) unsigned char[count]);
  if (!grey) {
    std::printf("Memory error\n");
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) grey[i] = GreyLevel(dataBuf + i * 3);
  return Encode(fileName, grey.get(), width, height, 1, quality);
}

// --- Buffer conversions --------------------------------------------------------------

unsigned char* JpegFile::RGBFromDWORDAligned(const unsigned char* inBuf, unsigned int widthPix,
                                             unsigned int widthBytes, unsigned int height) {
  if (!inBuf) return nullptr;
  const std::size_t packedRow = static_cast<std::size_t>(widthPix) * 3;
  unsigned char* out = new (std::nothrow) unsigned char[packedRow * height];
  if (!out) return nullptr;
  for (std::size_t y = 0; y < height; ++y)
    std::memcpy(out + y * packedRow, inBuf + y * widthBytes, packedRow);
  return out;
}

unsigned char* JpegFile::MakeDwordAlignedBuf(const unsigned char* dataBuf, unsigned int widthPix,
                                             unsigned int height, unsigned int* outWidthBytes) {
  if (!dataBuf) return nullptr;
  const std::size_t packedRow = static_cast<std::size_t>(widthPix) * 3;
  const std::size_t alignedRow = (packedRow + 3) / 4 * 4;   // ((w * 24 + 31) / 32) * 4
  if (alignedRow > 0xFFFFFFFFu) return nullptr;
  unsigned char* out = new (std::nothrow) unsigned char[alignedRow * height]();
  if (!out) return nullptr;
  for (std::size_t y = 0; y < height; ++y)
    std::memcpy(out + y * alignedRow, dataBuf + y * packedRow, packedRow);
  *outWidthBytes = static_cast<unsigned int>(alignedRow);
  return out;
}

bool JpegFile::VertFlipBuf(unsigned char* inbuf, unsigned int widthBytes, unsigned int height) {
  if (!inbuf) return false;
  for (std::size_t top = 0, bottom = height; top + 1 < bottom; ++top, --bottom) {
    unsigned char* a = inbuf + top * widthBytes;
    std::swap_ranges(a, a + widthBytes, inbuf + (bottom - 1) * widthBytes);
  }
  return true;
}

bool JpegFile::BGRFromRGB(unsigned char* buf, unsigned int widthPix, unsigned int height) {
  if (!buf) return false;
  const std::size_t count = PixelCount(widthPix, height);
  for (std::size_t i = 0; i < count; ++i) std::swap(buf[i * 3], buf[i * 3 + 2]);
  return true;
}

bool JpegFile::MakeGrayScale(unsigned char* buf, unsigned int widthPix, unsigned int height) {
  if (!buf) return false;
  const std::size_t count = PixelCount(widthPix, height);
  for (std::size_t i = 0; i < count; ++i) {
    unsigned char* px = buf + i * 3;
    px[0] = px[1] = px[2] = GreyLevel(px);
  }
  return true;
}

// --- The texture loader's path and libjpeg's callbacks ----------------------------------

// The picture is decoded once, straight into the layout OpenGL takes; it is
// the layout the buffer conversions above would make of JpegFileToRGB's
// buffer (BGRFromRGB, MakeDwordAlignedBuf, VertFlipBuf), without the two
// copies of the picture that they need at once.
unsigned char* JPEGLoad(const char* fileName, unsigned int* width, unsigned int* height) {
  return DecodeFile(fileName, width, height, kTextureBGR);
}

void j_putRGBScanline(const unsigned char* jpegline, int widthPix, unsigned char* outBuf, int row) {
  const std::size_t rowBytes = static_cast<std::size_t>(widthPix) * 3;
  std::memcpy(outBuf + static_cast<std::size_t>(row) * rowBytes, jpegline, rowBytes);
}

void j_putGrayScanlineToRGB(const unsigned char* jpegline, int widthPix, unsigned char* outBuf,
                            int row) {
  unsigned char* out = outBuf + static_cast<std::size_t>(row) * widthPix * 3;
  for (int x = 0; x < widthPix; ++x, out += 3) out[0] = out[1] = out[2] = jpegline[x];
}
