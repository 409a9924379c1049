// FuzzTextures: tiny texture images in the scratch folder, one per format,
// so that map names in fuzzed model files can reach every texture loader.
#ifndef KELTA_FUZZ_TEXTURES_H
#define KELTA_FUZZ_TEXTURES_H

namespace kelta_fuzz {

// The names of the images, as 3DS map names would give them.
constexpr const char* kTextureNames[] = {"tex.tga", "tex.bmp", "tex.jpg"};

// Writes the images into ScratchDir() once per process: 2x2 pixels each,
// TGA and BMP assembled here, JPEG through the toolkit's own writer.
void WriteScratchTextures();

}  // namespace kelta_fuzz

#endif
