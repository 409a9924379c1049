// StlReading: binary STL records straight into a triangle soup.
#include "internal/StlReading.h"

#include "internal/ByteReader.h"

#include <algorithm>
#include <cstring>

namespace kelta {

namespace {

constexpr std::size_t kHeader = 84;
constexpr std::size_t kRecord = 50;

}  // namespace

bool IsPlainBinaryStl(const unsigned char* head, std::size_t headSize, std::uint64_t size) {
  if (headSize < kHeader || size < kHeader) return false;
  ByteReader count(head + 80, 4);
  if (kHeader + kRecord * static_cast<std::uint64_t>(count.u32()) != size) return false;
  static const char kColour[] = "COLOR=";
  return std::search(head, head + 80, kColour, kColour + 6) == head + 80;
}

bool ReadBinaryStl(const unsigned char* bytes, std::size_t size, TriangleSoup* soup, std::string* why) {
  if (!IsPlainBinaryStl(bytes, size, size)) {
    *why = "not a binary STL of 84 + 50 bytes per triangle";
    return false;
  }
  const std::size_t triangles = (size - kHeader) / kRecord;
  soup->positions.resize(9 * triangles);
  soup->triangles.resize(3 * triangles);
  ByteReader in(bytes + kHeader, size - kHeader);
  float* p = soup->positions.data();
  for (std::size_t t = 0; t < triangles; ++t) {
    in.skip(12);  // the facet normal
    for (int k = 0; k < 9; ++k) *p++ = in.f32();
    in.skip(2);  // the attribute bytes
  }
  for (std::size_t c = 0; c < 3 * triangles; ++c) soup->triangles[c] = static_cast<std::uint32_t>(c);
  return in.ok();
}

}  // namespace kelta
