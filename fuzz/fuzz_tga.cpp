// TGA textures: the file loader (through GLTexture::Load, which picks it by
// the ".tga" name) and the resource loader, on the same bytes.
#include "FuzzSupport.h"

#include "GLTexture.h"
#include "KeltaPlatform.h"

#include <GL/gl.h>

#include <string>

namespace {

constexpr const char* kHarness = "tga";

// A texture the loader made must have the size it read.
void CheckAndRelease(GLTexture& texture) {
  if (texture.id != 0) {
    KELTA_FUZZ_CHECK(kHarness, glIsTexture(texture.id));
    KELTA_FUZZ_CHECK(kHarness, texture.width > 0 && texture.height > 0);
  }
  texture.Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The size fields of the 18-byte header; the pixels must be in the input,
  // so only the shape is capped.
  if (!kelta_fuzz::PictureFits(kelta_fuzz::U16At(data, size, 12), kelta_fuzz::U16At(data, size, 14)))
    return 0;
  kelta_fuzz::EnsureContext();

  std::string path = kelta_fuzz::WriteScratchFile("in.tga", data, size);
  GLTexture fromFile;
  fromFile.Load(path.data());
  CheckAndRelease(fromFile);

  // The registry keeps the pointer only; the entry is replaced next time.
  static const unsigned char kEmpty = 0;
  Kelta_RegisterResource("TGA", "fuzz.tga", size ? data : &kEmpty, size);
  GLTexture fromResource;
  char name[] = "fuzz.tga";
  fromResource.LoadFromResource(name);
  CheckAndRelease(fromResource);
  return 0;
}
