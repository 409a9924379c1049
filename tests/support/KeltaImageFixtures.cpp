// Image files written by the tests.
#include "KeltaImageFixtures.h"

namespace kelta_test {

// Builds test pictures and encodes them as TGA and BMP bytes, with the 16-bit and 32-bit writers
// here fixing little-endian order whatever the host. PatternPicture and StripedRows fill a
// Picture; TgaBytes and DibBytes turn one into a header followed by pixels in blue, green, red
// order. BmpFileBytes only puts a file header before the result of DibBytes.
void PutU16(std::vector<unsigned char>* out, std::uint16_t v) {
  out->push_back(static_cast<unsigned char>(v & 0xFF));
  out->push_back(static_cast<unsigned char>(v >> 8));
}

void PutU32(std::vector<unsigned char>* out, std::uint32_t v) {
  PutU16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  PutU16(out, static_cast<std::uint16_t>(v >> 16));
}

void SetU16(std::vector<unsigned char>* out, std::size_t at, std::uint16_t v) {
  (*out)[at] = static_cast<unsigned char>(v & 0xFF);
  (*out)[at + 1] = static_cast<unsigned char>(v >> 8);
}

// Overwrites four bytes in place and never grows the vector, so at + 4 must not exceed its size.
void SetU32(std::vector<unsigned char>* out, std::size_t at, std::uint32_t v) {
  SetU16(out, at, static_cast<std::uint16_t>(v & 0xFFFF));
  SetU16(out, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// Column 1, row 2 gets red 50, green 95, blue 193 and, with 4 channels, alpha 205. Larger values
// wrap at 256: red is 230 in column 7 and 4 in column 8.
Picture PatternPicture(int width, int height, int channels) {
  Picture p{width, height, channels, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      p.pixels.push_back(static_cast<unsigned char>(20 + 30 * x));
      p.pixels.push_back(static_cast<unsigned char>(15 + 40 * y));
      p.pixels.push_back(static_cast<unsigned char>(250 - 7 * x - 25 * y));
      if (channels == 4) p.pixels.push_back(static_cast<unsigned char>(255 - 50 * x));
    }
  return p;
}

// The first colour's length sets the channel count, so `colours` must not be empty and its entries
// must have equal lengths.
Picture StripedRows(int width, int height, const std::vector<std::vector<unsigned char>>& colours) {
  Picture p{width, height, static_cast<int>(colours.front().size()), {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const auto& c = colours[static_cast<std::size_t>(y) % colours.size()];
      p.pixels.insert(p.pixels.end(), c.begin(), c.end());
    }
  return p;
}

std::vector<unsigned char> TgaHeader(std::uint16_t width, std::uint16_t height, std::uint8_t bits,
                                     std::uint8_t imageType) {
  std::vector<unsigned char> out = {0, 0, imageType, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutU16(&out, width);
  PutU16(&out, height);
  out.push_back(bits);
  out.push_back(0);
  return out;
}

std::vector<unsigned char> TgaBytes(const Picture& picture, std::uint8_t descriptor) {
  std::vector<unsigned char> out =
      TgaHeader(static_cast<std::uint16_t>(picture.width), static_cast<std::uint16_t>(picture.height),
                static_cast<std::uint8_t>(picture.channels * 8));
  // The descriptor is the header's last byte, so it must be set before any pixel is appended.
  out.back() = descriptor;
  for (std::size_t i = 0; i < picture.pixels.size(); i += picture.channels) {
    out.push_back(picture.pixels[i + 2]);   // stored blue, green, red (, alpha)
    out.push_back(picture.pixels[i + 1]);
    out.push_back(picture.pixels[i]);
    if (picture.channels == 4) out.push_back(picture.pixels[i + 3]);
  }
  return out;
}

std::vector<unsigned char> DibBytes(const Picture& p, int colourTableEntries) {
  // Rounds the row up to a multiple of 4: a width of 3 needs 9 bytes and gets 12, a width of 4
  // needs exactly 12.
  const std::size_t stride = (static_cast<std::size_t>(p.width) * 3 + 3) / 4 * 4;
  std::vector<unsigned char> out;
  PutU32(&out, 40);   // BITMAPINFOHEADER
  PutU32(&out, static_cast<std::uint32_t>(p.width));
  PutU32(&out, static_cast<std::uint32_t>(p.height));
  PutU16(&out, 1);
  PutU16(&out, 24);
  PutU32(&out, 0);   // BI_RGB
  PutU32(&out, static_cast<std::uint32_t>(stride * p.height));
  PutU32(&out, 2835);
  PutU32(&out, 2835);
  PutU32(&out, static_cast<std::uint32_t>(colourTableEntries));
  PutU32(&out, 0);
  // The palette lies between the header and the pixels, 4 bytes an entry, so a reader that does
  // not skip it takes these magenta entries for pixels.
  for (int i = 0; i < colourTableEntries; ++i) PutU32(&out, 0x00FF00FFu);
  for (int y = 0; y < p.height; ++y) {
    std::size_t written = 0;
    for (int x = 0; x < p.width; ++x, written += 3) {
      const unsigned char* px = p.At(x, y);
      out.insert(out.end(), {px[2], px[1], px[0]});
    }
    for (; written < stride; ++written) out.push_back(0);
  }
  return out;
}

std::vector<unsigned char> BmpFileBytes(const Picture& p, int colourTableEntries) {
  const std::vector<unsigned char> dib = DibBytes(p, colourTableEntries);
  std::vector<unsigned char> out = {'B', 'M'};
  PutU32(&out, static_cast<std::uint32_t>(14 + dib.size()));
  PutU32(&out, 0);
  // Where the pixels start, counted from the file's beginning: 54 without a palette, 62 with two
  // entries.
  PutU32(&out, static_cast<std::uint32_t>(14 + 40 + 4 * colourTableEntries));
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

}  // namespace kelta_test
