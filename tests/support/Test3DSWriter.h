// Test3DSWriter: 3DS files assembled byte by byte for the tests, and the
// tools to cut and patch them into damaged ones.
//
// Chunk3DS builds any chunk tree; Write3DS turns a small model description
// into the chunks a modelling program writes (main 0x4D4D, editor 0x3D3D,
// materials 0xAFFF, named objects 0x4000 with their triangle meshes).
// Coordinates are written as given, in the file's Z-up frame; SceneQuad
// makes a square that lies in the XY plane of the scene's Y-up frame.
#ifndef KELTA_TEST_3DS_WRITER_H
#define KELTA_TEST_3DS_WRITER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelta_test {

// One chunk: its id, its own data, then its sub-chunks, in the order they
// are added. Build() writes the 6-byte header with the counted length.
class Chunk3DS {
public:
  explicit Chunk3DS(std::uint16_t id) : id_(id) {}
  Chunk3DS& U8(std::uint8_t v);
  Chunk3DS& U16(std::uint16_t v);
  Chunk3DS& U32(std::uint32_t v);
  Chunk3DS& F32(float v);
  Chunk3DS& Str(const std::string& s);  // the characters and a terminating zero
  Chunk3DS& Raw(const std::vector<unsigned char>& bytes);
  Chunk3DS& Add(const Chunk3DS& child);
  std::vector<unsigned char> Build() const;

private:
  std::uint16_t id_;
  std::vector<unsigned char> body_;
};

struct Test3DSMaterial {
  std::string name;
  std::vector<unsigned char> color24;  // red, green, blue as 0x0011 in 0xA020, when given
  std::vector<float> colorF;           // red, green, blue as 0x0010 in 0xA020 (after color24), when given
  std::string map;                     // 0xA300 inside 0xA200, when given
  std::string specularMap;             // 0xA300 inside 0xA030, when given
};

struct Test3DSGroup {
  std::string material;
  std::vector<std::uint16_t> faces;  // face numbers
};

struct Test3DSObject {
  std::string name;
  bool mesh = true;                  // false: a named object without a mesh, like a light
  std::vector<float> vertices;       // x, y, z per vertex, file frame (Z up)
  std::vector<float> texCoords;      // u, v per entry
  bool writeTexCoords = false;       // write 0x4140 even when texCoords is empty
  std::vector<std::uint16_t> faces;  // a, b, c per face (the flags word is written as 0)
  std::vector<Test3DSGroup> groups;
  bool facesBeforeVertices = false;  // write 0x4120 ahead of 0x4110
};

struct Test3DSModel {
  std::vector<Test3DSMaterial> materials;
  std::vector<Test3DSObject> objects;
};

// The whole file: materials first, then objects, each in the order given.
std::vector<unsigned char> Write3DS(const Test3DSModel& model);

// A square from (x0, y0) to (x1, y1) in the scene's XY plane at depth z,
// facing +Z: 4 vertices, 2 counter-clockwise faces, texture coordinates
// (0, 0) to (1, 1), and one group of both faces with `material` (none when
// empty). Its vertices are written in the file's frame as (x, -z, y).
Test3DSObject SceneQuad(const std::string& name, float x0, float y0, float x1, float y1,
                        const std::string& material, float z = 0);

// --- Damaging ---------------------------------------------------------------

// Offset of the header of the n-th chunk (from 0, in file order) with this id,
// looking inside every chunk the built-in reader descends into; npos if none.
std::size_t Find3DSChunk(const std::vector<unsigned char>& bytes, std::uint16_t id, int nth = 0);

// The first n bytes.
std::vector<unsigned char> Prefix(const std::vector<unsigned char>& bytes, std::size_t n);
// Copies with a little-endian number written over the bytes at `at`.
std::vector<unsigned char> PatchU16(std::vector<unsigned char> bytes, std::size_t at, std::uint16_t v);
std::vector<unsigned char> PatchU32(std::vector<unsigned char> bytes, std::size_t at, std::uint32_t v);

}  // namespace kelta_test

#endif
