// BMP reader over stb_image (Debian's libstb-dev), compiled here with only
// its BMP decoder and with internal linkage, so it cannot clash with another
// copy of stb_image in a program.
#include "KeltaPlatform.h"
#include "internal/FileRead.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb/stb_image.h>

namespace {

std::uint32_t U32At(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// This stb_image release refuses bitmaps whose pixels do not follow the
// headers directly, while valid files of 16 bits per pixel or more may hold
// bytes between them: an optional colour table (a palette hint only) or
// padding. Those bytes are dropped and the pixel offset moved to match.
// Bitmaps with fewer bits need their colour table and are left alone.
void DropBytesBeforePixels(std::vector<unsigned char>* bmp) {
  if (bmp->size() < 54) return;
  const std::uint32_t offset = U32At(*bmp, 10);
  const std::uint32_t headerSize = U32At(*bmp, 14);
  const unsigned bits = (*bmp)[28] | ((*bmp)[29] << 8);
  const std::uint32_t compression = U32At(*bmp, 30);
  if (bits < 16 || headerSize < 40 || headerSize > bmp->size()) return;
  // A 40-byte header with bit-field compression is followed by its three masks.
  const std::size_t headersEnd = 14 + headerSize + (headerSize == 40 && compression == 3 ? 12 : 0);
  if (offset <= headersEnd || offset > bmp->size()) return;
  bmp->erase(bmp->begin() + static_cast<std::ptrdiff_t>(headersEnd),
             bmp->begin() + static_cast<std::ptrdiff_t>(offset));
  for (int i = 0; i < 4; ++i) (*bmp)[10 + i] = static_cast<unsigned char>(headersEnd >> (8 * i));
}

}  // namespace

bool Kelta_LoadBMP(const char* path, Kelta_BMPImage* image) {
  *image = Kelta_BMPImage();
  std::vector<unsigned char> bytes;
  if (!path || !kelta::ReadFileBytes(path, &bytes)) return false;
  // Only BMP files: stb_image would otherwise guess at other formats.
  if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return false;
  DropBytesBeforePixels(&bytes);

  int w = 0, h = 0, channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> rgb(
      stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 3),
      &stbi_image_free);
  if (!rgb || w <= 0 || h <= 0) return false;

  // stb_image gives the top row first; OpenGL's t = 0 is the bottom row.
  const std::size_t row = static_cast<std::size_t>(w) * 3;
  image->pixels.resize(row * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y)
    std::memcpy(image->pixels.data() + row * static_cast<std::size_t>(h - 1 - y),
                rgb.get() + row * static_cast<std::size_t>(y), row);
  image->width = w;
  image->height = h;
  return true;
}
