// StlReading: binary STL records straight into a triangle soup.
#include "internal/StlReading.h"

#include "internal/ByteReader.h"
#include "internal/FileRead.h"
#include "internal/LargeMemory.h"
#include "internal/MeshThreads.h"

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

// Sizes the soup for `triangles` triangles, each corner a vertex of its
// own (the readers number the corners).
void SizeSoup(std::size_t triangles, TriangleSoup* soup) {
  ReserveLarge(&soup->positions, 9 * triangles);
  ReserveLarge(&soup->triangles, 3 * triangles);
  soup->positions.resize(9 * triangles);
  soup->triangles.resize(3 * triangles);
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
  std::iota(soup->triangles.begin(), soup->triangles.end(), 0u);
  return true;
}

bool ReadBinaryStlFile(const char* path, TriangleSoup* soup, std::string* why) {
  ReadableFile file;
  if (!file.Open(path, why)) return false;
  unsigned char header[kHeader];
  std::size_t got = 0;
  if (!file.Read(header, kHeader, &got, why)) return false;
  if (got != kHeader || !IsPlainBinaryStl(header, kHeader, file.Size())) {
    *why = "not a binary STL of 84 + 50 bytes per triangle";
    return false;
  }
  const std::size_t triangles = static_cast<std::size_t>((file.Size() - kHeader) / kRecord);
  SizeSoup(triangles, soup);
  // Each thread reads its own range of records, a part at a time into a
  // buffer of its own: a file of millions of triangles is never held whole
  // beside its soup. The first range's problem is the one reported.
  constexpr std::size_t kRecordsPerRead = 1 << 14;
  const unsigned threads = ThreadsFor(triangles);
  std::vector<std::string> problems(threads);
  InRanges(triangles, threads, [&](std::size_t begin, std::size_t end, unsigned range) {
    std::vector<unsigned char> buffer(kRecord * std::min(end - begin, kRecordsPerRead));
    std::string problem;
    for (std::size_t done = begin; done < end;) {
      const std::size_t count = std::min(end - done, kRecordsPerRead);
      std::size_t read = 0;
      if (!file.ReadAt(buffer.data(), kRecord * count, kHeader + kRecord * done, &read, &problem)) break;
      if (read != kRecord * count) {
        problem = "cannot read: it ended before its last record";
        break;
      }
      ReadRecords(buffer.data(), count, soup->positions.data() + 9 * done);
      std::iota(soup->triangles.begin() + 3 * done, soup->triangles.begin() + 3 * (done + count),
                static_cast<std::uint32_t>(3 * done));
      done += count;
    }
    problems[range] = std::move(problem);
  });
  for (const std::string& problem : problems)
    if (!problem.empty()) {
      *why = problem;
      return false;
    }
  return true;
}

}  // namespace kelta
