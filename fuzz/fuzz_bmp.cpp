// BMP: the platform's BMP file reader on its own and through the texture
// loader, and the bitmap-resource loader on the same bytes less the 14-byte
// file header (a bitmap resource is a BMP without it).
#include "FuzzSupport.h"

#include "GLTexture.h"
#include "KeltaPlatform.h"

#include <GL/gl.h>

#include <cstdlib>
#include <string>

namespace {

constexpr const char* kHarness = "bmp";
constexpr std::size_t kFileHeaderBytes = 14;

// Whether the bitmap header at the start of data announces a picture within
// the cap: a 12-byte OS/2 header has 16-bit sizes, every later one 32-bit
// sizes, the height's sign (the row order) not counting.
bool DibFits(const std::uint8_t* data, std::size_t size) {
  if (kelta_fuzz::U32At(data, size, 0) == 12)
    return kelta_fuzz::PictureFits(kelta_fuzz::U16At(data, size, 4), kelta_fuzz::U16At(data, size, 6));
  const auto w = static_cast<std::int32_t>(kelta_fuzz::U32At(data, size, 4));
  const auto h = static_cast<std::int32_t>(kelta_fuzz::U32At(data, size, 8));
  return kelta_fuzz::PictureFits(std::llabs(w), std::llabs(h));
}

void CheckAndRelease(GLTexture& texture) {
  if (texture.id != 0) {
    KELTA_FUZZ_CHECK(kHarness, glIsTexture(texture.id));
    KELTA_FUZZ_CHECK(kHarness, texture.width > 0 && texture.height > 0);
  }
  texture.Release();
}

void LoadFile(const std::uint8_t* data, std::size_t size) {
  std::string path = kelta_fuzz::WriteScratchFile("in.bmp", data, size);
  Kelta_BMPImage image;
  if (Kelta_LoadBMP(path.c_str(), &image)) {
    KELTA_FUZZ_CHECK(kHarness, image.width > 0 && image.height > 0);
    KELTA_FUZZ_CHECK(kHarness, image.pixels.size() == static_cast<std::size_t>(image.width) *
                                                          static_cast<std::size_t>(image.height) * 3);
  } else {
    KELTA_FUZZ_CHECK(kHarness, image.width == 0 && image.height == 0 && image.pixels.empty());
  }

  GLTexture fromFile;
  fromFile.Load(path.data());
  KELTA_FUZZ_CHECK(kHarness, (fromFile.id != 0) == (image.width > 0));
  CheckAndRelease(fromFile);
}

// The registry keeps the pointer only; the entry is replaced next time.
void LoadResource(const std::uint8_t* data, std::size_t size) {
  Kelta_RegisterResource(KELTA_RT_BITMAP, "fuzz.bmp", data, size);
  GLTexture fromResource;
  char name[] = "fuzz.bmp";
  fromResource.LoadFromResource(name);
  CheckAndRelease(fromResource);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelta_fuzz::EnsureContext();
  if (size >= kFileHeaderBytes && DibFits(data + kFileHeaderBytes, size - kFileHeaderBytes)) {
    LoadFile(data, size);
    LoadResource(data + kFileHeaderBytes, size - kFileHeaderBytes);
  } else if (size < kFileHeaderBytes) {
    LoadFile(data, size);
  }
  return 0;
}
