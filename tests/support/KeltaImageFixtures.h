// Image files written by the tests: TGA and BMP images assembled byte by
// byte, and a pixel pattern whose every pixel differs, so that a wrong row
// order, channel order or row length shows.
#ifndef KELTA_IMAGE_FIXTURES_H
#define KELTA_IMAGE_FIXTURES_H

#include <cstdint>
#include <vector>

namespace kelta_test {

// Pixels of `channels` bytes (3: red, green, blue; 4: with alpha), rows in
// the order given, no bytes between rows.
struct Picture {
  int width = 0;
  int height = 0;
  int channels = 3;
  std::vector<unsigned char> pixels;

  const unsigned char* At(int x, int row) const {
    return pixels.data() + (static_cast<std::size_t>(row) * width + x) * channels;
  }
};

// A picture whose pixels all differ: red from the column, green from the
// row, blue from both, alpha (for 4 channels) from the column again.
Picture PatternPicture(int width, int height, int channels = 3);
// A picture whose every row is one colour: row r gets colours[r % size].
Picture StripedRows(int width, int height, const std::vector<std::vector<unsigned char>>& colours);

// An uncompressed true-colour TGA (image type 2) of the picture, its rows
// stored in the picture's order; 24 bits for 3 channels, 32 for 4.
std::vector<unsigned char> TgaBytes(const Picture& picture, std::uint8_t descriptor = 0);
// Only the 18-byte TGA header.
std::vector<unsigned char> TgaHeader(std::uint16_t width, std::uint16_t height, std::uint8_t bits,
                                     std::uint8_t imageType = 2);

// A 24-bit uncompressed BMP file of a 3-channel picture whose rows are given
// bottom row first, rows padded to 4 bytes. `colourTableEntries` writes that
// many (unused) palette entries and announces them in biClrUsed.
std::vector<unsigned char> BmpFileBytes(const Picture& bottomFirst, int colourTableEntries = 0);
// The same bitmap without its 14-byte file header: what a Windows bitmap
// resource holds.
std::vector<unsigned char> DibBytes(const Picture& bottomFirst, int colourTableEntries = 0);

// Little-endian writes into a byte vector.
void PutU16(std::vector<unsigned char>* out, std::uint16_t v);
void PutU32(std::vector<unsigned char>* out, std::uint32_t v);
void SetU16(std::vector<unsigned char>* out, std::size_t at, std::uint16_t v);
void SetU32(std::vector<unsigned char>* out, std::size_t at, std::uint32_t v);

}  // namespace kelta_test

#endif
