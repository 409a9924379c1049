// ObjReading: the toolkit's own reader of the plainest OBJ meshes, as
// scanners and segmentation tools write them: vertices ("v x y z", or with
// a colour "v x y z r g b") and triangles ("f a b c", each number possibly
// with its texture coordinate's, "a/t"), without materials or normals.
// Reading them directly costs a part of what a general importer spends,
// and a small part of its memory. Anything else is left to it.
#ifndef KELTA_OBJ_READING_H
#define KELTA_OBJ_READING_H

#include "internal/MeshWelding.h"

#include <cstddef>

namespace kelta {

// Reads the whole file `text` into `soup`: one vertex per "v" line (its
// colour as red, green, blue and alpha 255 when every vertex has one), the
// triangles by their vertex numbers (negative ones counted back from the
// last vertex so far). False, leaving the soup unspecified, when the file
// holds anything else: materials, normals, faces of other than three
// corners, vertex numbers outside the vertices, points, lines, other
// statements, or no triangle at all.
bool ReadPlainObj(const char* text, std::size_t size, TriangleSoup* soup);

}  // namespace kelta

#endif
