// PngFiles: stb_image, compiled here for PNG alone and kept to this file.
#include "PngFiles.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace kelta_test {

// A file shorter than eight bytes counts as no PNG, because the comparison runs only after a full
// read.
bool IsPngFile(const std::string& path) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  unsigned char head[8] = {};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  const std::size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return n == sizeof head && std::memcmp(head, kSignature, sizeof head) == 0;
}

Picture ReadPngFile(const std::string& path) {
  Picture picture;
  if (!IsPngFile(path)) return picture;
  int w = 0, h = 0, channels = 0;
  // The last argument makes stb_image convert to three channels, whatever the file holds;
  // `channels` receives the file's own count, so the picture is given 3 instead.
  std::unique_ptr<stbi_uc, void (*)(void*)> data(stbi_load(path.c_str(), &w, &h, &channels, 3), &stbi_image_free);
  if (!data) return picture;
  picture.width = w;
  picture.height = h;
  picture.channels = 3;
  // The cast comes first so that the whole product is computed in size_t, not in int.
  picture.pixels.assign(data.get(), data.get() + static_cast<std::size_t>(w) * h * 3);
  return picture;
}

}  // namespace kelta_test
