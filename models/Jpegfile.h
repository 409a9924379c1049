// JpegFile: reading and writing JPEG files through libjpeg, and the buffer
// conversions between the layouts involved. JPEGLoad decodes a file into
// the buffer the texture loader hands to OpenGL.
//
// Buffers:
//  - packed RGB: width x height pixels of red, green, blue, top row first,
//    no bytes between rows;
//  - aligned: rows of ((width * 24 + 31) / 32) * 4 bytes, the pixels at the
//    start of each row and zeros after them.
// Every buffer an operation returns is allocated with new[] and belongs to
// the caller, who releases it with delete[].
//
// A fatal libjpeg error (not a JPEG file, corrupt data, an unsupported
// feature) shows the library's text in the "JPEG Fatal Error" message box
// and makes the operation fail; the file is closed and the library object
// destroyed on every path.
#ifndef KELTA_JPEGFILE_H
#define KELTA_JPEGFILE_H

class JpegFile {
public:
  JpegFile() = default;
  ~JpegFile() = default;

  // The largest images the decoders accept (JpegFileToRGB, JPEGLoad): at
  // most kMaxSide pixels a side, as no OpenGL texture can be larger, and at
  // most kMaxPixels pixels in all (8192 x 8192, a 192 MiB RGB buffer), as a
  // file of a few hundred bytes can claim a picture of gigabytes. A larger
  // image is refused after its header is read and before anything is
  // allocated for it, with one line: "JPEG : image NAME refused: at most
  // 16384 pixels a side and 67108864 pixels in all expected, W x H found."
  static constexpr unsigned int kMaxSide = 16384;
  static constexpr unsigned long kMaxPixels = 8192ul * 8192ul;

  // Decodes a JPEG file into a new packed RGB buffer (grey images with each
  // grey byte three times) and sets *width and *height; null on failure,
  // with both sizes 0. Images larger than the limits above are refused.
  static unsigned char* JpegFileToRGB(const char* fileName, unsigned int* width,
                                      unsigned int* height);
  // The image size from the file's header, without decoding any pixel.
  static bool GetJPGDimensions(const char* fileName, unsigned int* width, unsigned int* height);
  // Writes a packed RGB buffer, its first row the top of the picture, as a
  // JPEG file of the given quality: three-component RGB when color is
  // non-zero, else one-component grey. False for a null buffer, a zero size
  // or any failure.
  static bool RGBToJpegFile(const char* fileName, const unsigned char* dataBuf, unsigned int width,
                            unsigned int height, int color, int quality);

  // A new packed buffer from the first widthPix * 3 bytes of each aligned
  // row of widthBytes bytes; null for a null buffer.
  static unsigned char* RGBFromDWORDAligned(const unsigned char* inBuf, unsigned int widthPix,
                                            unsigned int widthBytes, unsigned int height);
  // A new aligned buffer holding the packed rows; stores its row length in
  // *outWidthBytes. Null for a null buffer.
  static unsigned char* MakeDwordAlignedBuf(const unsigned char* dataBuf, unsigned int widthPix,
                                            unsigned int height, unsigned int* outWidthBytes);
  // Reverses the order of the rows in place. False for a null buffer.
  static bool VertFlipBuf(unsigned char* inbuf, unsigned int widthBytes, unsigned int height);
  // Swaps the first and third byte of every packed pixel in place.
  static bool BGRFromRGB(unsigned char* buf, unsigned int widthPix, unsigned int height);
  // Replaces every packed pixel by its grey level, 0.299 R + 0.587 G +
  // 0.114 B truncated, in all three bytes.
  static bool MakeGrayScale(unsigned char* buf, unsigned int widthPix, unsigned int height);
};

// Decodes a JPEG file into a new aligned buffer of blue-green-red rows, the
// bottom row of the picture first, as OpenGL takes a GL_BGR image with
// unpack alignment 4. Sets *width and *height; null on failure (both sizes
// 0). Rows are decoded straight into that buffer, so the decode's peak
// memory is about the picture's; the size limits of JpegFile hold.
unsigned char* JPEGLoad(const char* fileName, unsigned int* width, unsigned int* height);

// Copies one decoded RGB row of widthPix pixels to row `row` of a packed
// RGB buffer.
void j_putRGBScanline(const unsigned char* jpegline, int widthPix, unsigned char* outBuf, int row);
// The same for a decoded grey row, each grey byte written three times.
void j_putGrayScanlineToRGB(const unsigned char* jpegline, int widthPix, unsigned char* outBuf,
                            int row);

#endif
