// PlyReading: the toolkit's own reader of binary PLY meshes of the common
// layout (scanners', segmentation tools' and CAD programs' exports): a
// vertex element of scalar properties with x, y and z, optionally normals
// (nx, ny, nz) and colours (red, green, blue, alpha as bytes or as floats),
// and a face element whose vertex_indices (or vertex_index) list holds
// triangles. Reading such records directly costs a small part of what a
// general importer spends on them; any other layout is left to it.
#ifndef KELTA_PLY_READING_H
#define KELTA_PLY_READING_H

#include "internal/MeshWelding.h"

#include <cstddef>
#include <string>

namespace kelta {

enum class PlyReading {
  Read,     // the soup holds the file's triangles
  Refused,  // a damaged file: the reason is in *why
  Other,    // a layout this reader leaves to a general importer
};

// Reads the whole file `bytes` into `soup`: one vertex per PLY vertex, its
// normals and colours (red, green, blue, alpha bytes; alpha 255 where the
// file gives none) when the file has them, its triangles as they are.
// Other: an ASCII file, a vertex element without x, y and z, texture
// coordinates, lists besides the face's vertex numbers, no face element,
// or a face of more than three vertices. Refused: a header without its
// end, data that ends early, a face of no vertices, a vertex number
// outside the vertex element.
PlyReading ReadBinaryPly(const unsigned char* bytes, std::size_t size, TriangleSoup* soup, std::string* why);

}  // namespace kelta

#endif
