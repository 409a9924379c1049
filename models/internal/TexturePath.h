// TexturePath: finds the file a texture name means on a case-sensitive file
// system. 3DS files written on Windows name their maps in any case (a map
// CWALL02.JPG for a file CWALL02.jpg), and the directory part of a model's
// path may hold capitals of its own, so every texture loader opens its file
// through this one lookup.
#ifndef KELTA_TEXTURE_PATH_H
#define KELTA_TEXTURE_PATH_H

#include <string>

namespace kelta {

// The path to open for `path` (a directory part followed by a map name, as
// composed by the caller): the path itself when it exists, else its
// lower-cased form when that exists, else the path whose every component
// matches the given one without regard to ASCII case within its directory
// (for each component the exact name first, then its lower-cased form,
// then the smallest matching entry in byte order); failing all of these,
// the same three tries with every backslash read as a directory separator,
// as Windows exporters write them. Empty when none exists.
std::string FindTextureFile(const std::string& path);

}  // namespace kelta

#endif
