// ImageDecoding: texture pictures in PNG, JPEG, BMP or TGA decoded from
// bytes (a file's, or those a model file embeds) with stb_image, for the
// texture loader's PNG maps and the assimp loader's pictures.
#ifndef KELTA_IMAGE_DECODING_H
#define KELTA_IMAGE_DECODING_H

#include <cstddef>
#include <string>
#include <vector>

namespace kelta {

// A decoded picture: rows of `channels` (3 or 4) bytes per pixel, tightly
// packed, the picture's bottom row first, so that its first row lies at
// texture coordinate t = 0 as OpenGL and assimp's coordinates expect.
struct DecodedImage {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<unsigned char> pixels;
};

// The largest picture decoded, in pixels: a header can announce more in a
// few bytes, and a texture needs no more.
constexpr long long kMaxImagePixels = 1LL << 25;

// Decodes a PNG, JPEG, BMP or TGA image. False, with the reason in *why,
// when the bytes are none of these, are damaged, or the picture is larger
// than kMaxImagePixels.
bool DecodeImage(const unsigned char* bytes, std::size_t size, DecodedImage* image, std::string* why);

}  // namespace kelta

#endif
