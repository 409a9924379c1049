// Texture images through stb_image (Debian's libstb-dev), compiled here with
// only the decoders models use and with internal linkage, so it cannot clash
// with another copy of stb_image in a program.
#include "internal/ImageDecoding.h"

#include <climits>
#include <cstring>
#include <memory>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace kelta {

bool DecodeImage(const unsigned char* bytes, std::size_t size, DecodedImage* image, std::string* why) {
  if (!bytes || size == 0 || size > static_cast<std::size_t>(INT_MAX)) {
    *why = "no image data";
    return false;
  }
  const int length = static_cast<int>(size);
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(bytes, length, &w, &h, &channels)) {
    *why = stbi_failure_reason();
    return false;
  }
  if (w < 1 || h < 1 || static_cast<long long>(w) * h > kMaxImagePixels) {
    *why = "a picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is too large";
    return false;
  }
  // Grey pictures become RGB, those with alpha RGBA.
  const int wanted = (channels == 2 || channels == 4) ? 4 : 3;
  std::unique_ptr<stbi_uc, void (*)(void*)> decoded(
      stbi_load_from_memory(bytes, length, &w, &h, &channels, wanted), &stbi_image_free);
  if (!decoded) {
    *why = stbi_failure_reason();
    return false;
  }
  // stb_image gives the top row first; OpenGL's t = 0 is the bottom row.
  const std::size_t row = static_cast<std::size_t>(w) * wanted;
  image->width = w;
  image->height = h;
  image->channels = wanted;
  image->pixels.resize(row * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y)
    std::memcpy(image->pixels.data() + row * static_cast<std::size_t>(h - 1 - y), decoded.get() + row * y, row);
  return true;
}

}  // namespace kelta
