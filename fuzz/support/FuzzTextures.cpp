// FuzzTextures: the scratch images, assembled byte by byte.
#include "FuzzTextures.h"

#include "FuzzSupport.h"

#include "Jpegfile.h"

#include <cstdlib>
#include <vector>

namespace kelta_fuzz {

namespace {

// Red, green, blue, white: every pixel differs.
const unsigned char kPixels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};

// Low byte first, as both TGA and BMP store their fields; bits above the low 16 are dropped.
void Put16(std::vector<std::uint8_t>* out, unsigned v) {
  out->push_back(static_cast<std::uint8_t>(v & 0xFF));
  out->push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// The low half goes first, so 54 becomes the bytes 54, 0, 0, 0.
void Put32(std::vector<std::uint8_t>* out, unsigned v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

std::vector<std::uint8_t> Tga() {
  // ParseTga compares these twelve bytes with its kFixedFields and refuses the image on any
  // difference.
  std::vector<std::uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(&out, 2);
  Put16(&out, 2);
  out.push_back(24);
  out.push_back(0);
  for (int i = 0; i < 4; ++i)   // blue, green, red
    for (int c = 2; c >= 0; --c) out.push_back(kPixels[i * 3 + c]);
  return out;
}

std::vector<std::uint8_t> Bmp() {
  const unsigned rowBytes = 8;   // 2 pixels of 3 bytes, padded to 4
  std::vector<std::uint8_t> out = {'B', 'M'};
  Put32(&out, 14 + 40 + 2 * rowBytes);
  Put32(&out, 0);
  Put32(&out, 14 + 40);
  Put32(&out, 40);
  Put32(&out, 2);
  Put32(&out, 2);
  Put16(&out, 1);
  Put16(&out, 24);
  // Compression, image size, two resolutions and two colour counts: zero means uncompressed, with
  // no colour table, so pixels start at byte 54.
  for (int i = 0; i < 6; ++i) Put32(&out, 0);
  // A positive height means bottom row first, so red and green form the bottom row.
  for (int row = 0; row < 2; ++row) {
    for (int x = 0; x < 2; ++x)
      for (int c = 2; c >= 0; --c) out.push_back(kPixels[(row * 2 + x) * 3 + c]);
    // Pads the row's 6 bytes to rowBytes, keeping the file at the announced 70 bytes.
    out.push_back(0);
    out.push_back(0);
  }
  return out;
}

}  // namespace

void WriteScratchTextures() {
  static bool written = false;
  if (written) return;
  // Setting this before the writes is enough, since a failed write aborts the process.
  written = true;
  const std::vector<std::uint8_t> tga = Tga();
  WriteScratchFile(kTextureNames[0], tga.data(), tga.size());
  const std::vector<std::uint8_t> bmp = Bmp();
  WriteScratchFile(kTextureNames[1], bmp.data(), bmp.size());
  const std::string jpg = ScratchDir() + "/" + kTextureNames[2];
  if (!JpegFile::RGBToJpegFile(jpg.c_str(), kPixels, 2, 2, 1, 90)) Fail("textures", "writing tex.jpg");
}

}  // namespace kelta_fuzz
