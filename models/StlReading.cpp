// StlReading: binary STL records straight into a triangle soup.
#include "internal/StlReading.h"

#include "internal/ByteReader.h"
#include "internal/FileRead.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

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

namespace {

// Sizes the soup for `triangles` triangles, each corner a vertex of its own.
void SizeSoup(std::size_t triangles, TriangleSoup* soup) {
  soup->positions.resize(9 * triangles);
  soup->triangles.resize(3 * triangles);
  std::iota(soup->triangles.begin(), soup->triangles.end(), 0u);
}

// The corners of `count` records into positions, 9 floats each.
void ReadRecords(const unsigned char* records, std::size_t count, float* positions) {
  ByteReader in(records, kRecord * count);
  for (std::size_t t = 0; t < count; ++t) {
    in.skip(12);  // the facet normal
    for (int k = 0; k < 9; ++k) *positions++ = in.f32();
    in.skip(2);  // the attribute bytes
  }
}

}  // namespace

bool ReadBinaryStl(const unsigned char* bytes, std::size_t size, TriangleSoup* soup, std::string* why) {
  if (!IsPlainBinaryStl(bytes, size, size)) {
    *why = "not a binary STL of 84 + 50 bytes per triangle";
    return false;
  }
  const std::size_t triangles = (size - kHeader) / kRecord;
  SizeSoup(triangles, soup);
  ReadRecords(bytes + kHeader, triangles, soup->positions.data());
  return true;
}

bool ReadBinaryStlFile(const char* path, TriangleSoup* soup, std::string* why) {
  ReadableFile file;
  if (!file.Open(path, why)) return false;
  // Records a read at a time, into a buffer used again for each: a file of
  // millions of triangles is never held whole beside its soup.
  constexpr std::size_t kRecordsPerRead = 1 << 15;
  std::vector<unsigned char> buffer(kHeader);
  std::size_t got = 0;
  if (!file.Read(buffer.data(), kHeader, &got, why)) return false;
  if (got != kHeader || !IsPlainBinaryStl(buffer.data(), kHeader, file.Size())) {
    *why = "not a binary STL of 84 + 50 bytes per triangle";
    return false;
  }
  const std::size_t triangles = static_cast<std::size_t>((file.Size() - kHeader) / kRecord);
  SizeSoup(triangles, soup);
  buffer.resize(kRecord * std::min(triangles, kRecordsPerRead));
  for (std::size_t done = 0; done < triangles;) {
    const std::size_t count = std::min(triangles - done, kRecordsPerRead);
    if (!file.Read(buffer.data(), kRecord * count, &got, why)) return false;
    if (got != kRecord * count) {
      *why = "cannot read: it ended before its last record";
      return false;
    }
    ReadRecords(buffer.data(), count, soup->positions.data() + 9 * done);
    done += count;
  }
  return true;
}

}  // namespace kelta
