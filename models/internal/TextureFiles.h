// TextureFiles: the pictures a model file names, as untrusted names. The
// loaders resolve them with ResolveModelTexture (the model's own folder and
// below, unless the application allows more), read them with
// ReadPictureFile (regular files only, opened without blocking, of a
// bounded size), and keep each decoded picture once per model.
#ifndef KELTA_TEXTURE_FILES_H
#define KELTA_TEXTURE_FILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace kelta {

// Bytes one picture file may have: far above real textures (an 8192 x 8192
// PNG rarely reaches 100 MB), far below what a device or a huge sparse file
// would make a reader allocate.
constexpr std::uint64_t kMaxPictureFileBytes = 256ull << 20;

// Pixels the pictures of one model may have together once decoded (1 GiB of
// RGBA): a few hundred materials naming large pictures cannot exhaust memory.
constexpr std::uint64_t kMaxModelPicturePixels = 1ull << 28;

// A URI's %XX escapes decoded ("tex%20a.png" -> "tex a.png"); a '%' not
// followed by two hexadecimal digits stays as it is.
std::string PercentDecoded(const std::string& uri);

// The file a model in `directory` (its folder as composed with its name,
// ending with '/', or "" for the working directory) means by the texture
// name `name`, found by FindTextureFile. Unless `outsideAllowed`, the file
// must lie inside that folder or below it once every symbolic link and ".."
// is resolved; an absolute name is taken as it is only when outside files
// are allowed. The file's path with every link and ".." resolved, so that
// each picture has one name however a model spells it; "" with *why ("not
// found", "lies outside the model's folder (...)") when there is none.
std::string ResolveModelTexture(const std::string& directory, const std::string& name, bool outsideAllowed,
                                std::string* why);

// For loaders that open a texture name themselves, with other spellings
// tried (the 3DS loaders): true when `name`, given by a model in
// `directory`, may be opened, false with *why when it leads outside the
// model's folder and outside textures are not allowed. A name not found as
// given is refused only when it is absolute or climbs out with "..", since
// those loaders try other spellings of it in the same folder.
bool TextureNameConfined(const std::string& directory, const std::string& name, std::string* why);

// Reads the picture file `path` whole, as ReadFileBytes reads it (regular
// files only, with its refusals), and refuses one of more than maxBytes
// bytes before reading it.
bool ReadPictureFile(const std::string& path, std::uint64_t maxBytes, std::vector<unsigned char>* bytes,
                     std::string* why);

}  // namespace kelta

#endif
