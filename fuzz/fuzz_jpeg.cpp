// JPEG decoding: the header-only size query, the decoder to packed RGB, the
// texture loader's buffer and the JPEG texture itself, on one file.
#include "FuzzSupport.h"

#include "GLTexture.h"
#include "Jpegfile.h"

#include <GL/gl.h>

#include <memory>
#include <string>

namespace {

constexpr const char* kHarness = "jpeg";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelta_fuzz::EnsureContext();
  std::string path = kelta_fuzz::WriteScratchFile("in.jpg", data, size);

  unsigned int w = 0, h = 0;
  if (!JpegFile::GetJPGDimensions(path.c_str(), &w, &h)) return 0;
  // The header announces up to 65500 x 65500 pixels in a few bytes.
  if (!kelta_fuzz::PictureFits(w, h)) return 0;

  unsigned int rw = 0, rh = 0;
  const std::unique_ptr<unsigned char[]> rgb(JpegFile::JpegFileToRGB(path.c_str(), &rw, &rh));
  if (rgb) KELTA_FUZZ_CHECK(kHarness, rw == w && rh == h);

  unsigned int lw = 0, lh = 0;
  const std::unique_ptr<unsigned char[]> bgr(JPEGLoad(path.c_str(), &lw, &lh));
  KELTA_FUZZ_CHECK(kHarness, !bgr == !rgb);
  if (bgr) KELTA_FUZZ_CHECK(kHarness, lw == w && lh == h);

  GLTexture texture;
  texture.LoadJPG(path.data());
  KELTA_FUZZ_CHECK(kHarness, texture.id != 0);
  texture.Release();
  return 0;
}
