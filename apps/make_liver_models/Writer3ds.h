// Writer3ds: writes a small 3DS file, one triangle mesh per object with one
// material each, with the keyframe nodes that lib3ds-based readers draw by.
// Little-endian, byte for byte the same for the same input.
#ifndef KELTA_TOOLS_WRITER3DS_H
#define KELTA_TOOLS_WRITER3DS_H

#include "Geometry.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace liver {

using showing::Vec3;

// A triangle mesh in the file's own frame (Z up). Faces are counter-
// clockwise seen from outside.
struct Mesh3ds {
  std::string name;       // object name, at most 10 characters
  std::string material;   // material name, at most 16 characters
  std::array<std::uint8_t, 3> diffuse{};   // red, green, blue
  std::vector<Vec3> vertices;
  std::vector<std::array<std::uint16_t, 3>> faces;
};

// The whole file. Fails (returns false, *error says why) on a mesh with
// more than 65535 vertices or faces, a face naming a missing vertex, or a
// name too long for the format.
bool Write3ds(const std::vector<Mesh3ds>& meshes, std::vector<std::uint8_t>* bytes,
              std::string* error);

}  // namespace liver

#endif
