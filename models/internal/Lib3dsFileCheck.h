// Checks that keep damaged 3DS files away from lib3ds 1.3.
//
// lib3ds trusts the files it reads: a chunk whose size runs past its parent
// or is smaller than its own header, a material group naming a face beyond
// the face list, or a keyframe track claiming more keys than its chunk holds
// make it read and write outside its arrays or loop for ever. And once a
// file is read, lib3ds_mesh_calculate_normals and the drawing code index the
// point and texture-coordinate lists with the faces' vertex numbers without
// a test.
//
// So a file is checked twice: its bytes, before lib3ds sees them, by a
// bounds-checked walk of the chunk tree as lib3ds reads it
// (Check3dsChunkTree); and the meshes lib3ds made of it (Check3dsMeshes).
// Both say why they refuse, naming the chunk or mesh and the expected and
// found values, for diagnostics and tests; the loader's own message stays
// the fixed one.
#ifndef KELTA_LIB3DS_FILE_CHECK_H
#define KELTA_LIB3DS_FILE_CHECK_H

#include <cstddef>
#include <string>
#include <vector>

struct Lib3dsFile;

namespace kelta {

// True when every chunk of the file that lib3ds reads lies inside its parent
// and holds the data that lib3ds reads from it: sizes of at least the 6-byte
// header, no partial header at the end of a parent, names terminated within
// the chunk and within lib3ds' buffers, arrays as long as their counts say,
// material groups naming existing faces, keyframe tracks holding all their
// keys, no keyframe node its own parent. Chunks that lib3ds skips are
// checked for their extent only; like lib3ds, the walk reads no further
// children of a chunk after a child of id 0. The first chunk must be a 3DS,
// material-library or project chunk (or a bare mesh-data chunk) and must fit
// in the data. False, with the reason in *why (when given), otherwise.
bool Check3dsChunkTree(const unsigned char* data, std::size_t size, std::string* why = nullptr);

// True when every face of every mesh names vertices below the mesh's point
// count and every mesh has either no texture coordinates or at least one
// pair per point (pairs beyond the points are never indexed, so they are
// harmless). False, with the reason in *why (when given), otherwise.
bool Check3dsMeshes(const Lib3dsFile* file, std::string* why = nullptr);

// Reads a 3DS file held in memory with lib3ds (lib3ds_file_read through an
// I/O object on the bytes), after Check3dsChunkTree and followed by
// Check3dsMeshes: the file, or null when either check or lib3ds refuses it.
// The caller releases the file with lib3ds_file_free.
Lib3dsFile* Read3dsFile(const std::vector<unsigned char>& bytes, std::string* why = nullptr);

}  // namespace kelta

#endif
