// StlReading: the toolkit's own reader of binary STL files, whose records
// are fixed (an 80-byte header, a 32-bit triangle count, 50 bytes per
// triangle): reading them directly costs a small part of what a general
// importer spends on them.
#ifndef KELTA_STL_READING_H
#define KELTA_STL_READING_H

#include "internal/MeshWelding.h"

#include <cstddef>
#include <string>

namespace kelta {

// True when `size` bytes starting with `head` (at least its first 84) are
// a binary STL this reader takes: 84 + 50 bytes per triangle exactly, and
// no "COLOR=" in the header (Materialise's colour STL, whose facet colours
// are left to the general importer).
bool IsPlainBinaryStl(const unsigned char* head, std::size_t headSize, std::uint64_t size);

// Reads a binary STL's triangles into `soup`: one vertex per corner, the
// facet normals left out (the welding makes them from the corners). False,
// with the reason, when the bytes are not a plain binary STL.
bool ReadBinaryStl(const unsigned char* bytes, std::size_t size, TriangleSoup* soup, std::string* why);

// The same from the file `path`, read a part at a time: false, with the
// reason, when it cannot be read (the refusals of kelta::ReadFileBytes) or
// is not a plain binary STL.
bool ReadBinaryStlFile(const char* path, TriangleSoup* soup, std::string* why);

}  // namespace kelta

#endif
