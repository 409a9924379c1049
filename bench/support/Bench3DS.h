// Generated 3DS files for the benchmarks: a little chunk writer, the models
// it makes, and scratch files that are removed when the process ends.
//
//   LargeModel()          8 objects, each a 182 x 182 grid: 33,124 vertices
//                         and 65,522 faces (near the format's 65,535-face
//                         limit), one material without a map
//   GridsModel(n)         the same with n objects (10: 10.5 MB)
//   ManyObjectsModel()    200 objects of 1,000 faces each over 20 materials
//                         without maps, every object's faces in 4 groups
//   NodesModel(n)         n small objects (a 12-face box each) on a square
//                         of positions, one material: drawing cost per node
//   SphereModel()         one sphere of radius 200 of 30,000 faces (150
//                         slices, 100 stacks), one material without a map
#ifndef KELTA_BENCH_3DS_H
#define KELTA_BENCH_3DS_H

#include <unistd.h>  // Required for: getpid

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace kelta_bench {

// One chunk under construction: its header, then data and sub-chunks in
// the order they are added. Bytes() fills in the length.
class ChunkWriter {
public:
  explicit ChunkWriter(std::uint16_t id) { U16(id).U32(0); }
  ChunkWriter& U16(std::uint16_t v) {
    bytes_.push_back(static_cast<unsigned char>(v));
    bytes_.push_back(static_cast<unsigned char>(v >> 8));
    return *this;
  }
  ChunkWriter& U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<unsigned char>(v >> (8 * i)));
    return *this;
  }
  ChunkWriter& F32(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return U32(u);
  }
  ChunkWriter& Str(const std::string& s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    bytes_.push_back(0);
    return *this;
  }
  ChunkWriter& Add(const ChunkWriter& child) {
    const std::vector<unsigned char> b = child.Bytes();
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  std::vector<unsigned char> Bytes() const {
    std::vector<unsigned char> b = bytes_;
    const auto n = static_cast<std::uint32_t>(b.size());
    for (int i = 0; i < 4; ++i) b[2 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(n >> (8 * i));
    return b;
  }

private:
  std::vector<unsigned char> bytes_;
};

// A material with a diffuse colour and no map.
inline ChunkWriter Material(const std::string& name, unsigned char r, unsigned char g, unsigned char b) {
  ChunkWriter material(0xAFFF);
  material.Add(ChunkWriter(0xA000).Str(name));
  ChunkWriter rgb(0x0011);
  rgb.U16(static_cast<std::uint16_t>(r | (g << 8))).U16(b);  // 3 bytes of colour, one spare
  material.Add(ChunkWriter(0xA020).Add(rgb));
  return material;
}

// A mesh of a grid of `columns` x `rows` vertices, two triangles per cell,
// heights from a smooth function, lying at (x0, y0, z0) in the file's frame.
// The faces go into `groups` material groups of consecutive faces, group g
// using materialNames[g].
inline ChunkWriter GridObject(const std::string& name, int columns, int rows, float x0, float y0, float z0,
                              const std::vector<std::string>& materialNames) {
  ChunkWriter vertices(0x4110);
  vertices.U16(static_cast<std::uint16_t>(columns * rows));
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j)
      vertices.F32(x0 + static_cast<float>(j))
          .F32(y0 + static_cast<float>(i))
          .F32(z0 + std::sin(0.1f * static_cast<float>(i)) * std::cos(0.1f * static_cast<float>(j)));
  const int faces = 2 * (columns - 1) * (rows - 1);
  ChunkWriter faceList(0x4120);
  faceList.U16(static_cast<std::uint16_t>(faces));
  for (int i = 0; i + 1 < rows; ++i)
    for (int j = 0; j + 1 < columns; ++j) {
      const auto v = static_cast<std::uint16_t>(i * columns + j);
      const auto right = static_cast<std::uint16_t>(v + 1);
      const auto up = static_cast<std::uint16_t>(v + columns);
      const auto diagonal = static_cast<std::uint16_t>(up + 1);
      faceList.U16(v).U16(right).U16(diagonal).U16(7);
      faceList.U16(v).U16(diagonal).U16(up).U16(7);
    }
  const int groups = static_cast<int>(materialNames.size());
  for (int g = 0; g < groups; ++g) {
    const int first = faces * g / groups, last = faces * (g + 1) / groups;
    ChunkWriter group(0x4130);
    group.Str(materialNames[static_cast<std::size_t>(g)]).U16(static_cast<std::uint16_t>(last - first));
    for (int f = first; f < last; ++f) group.U16(static_cast<std::uint16_t>(f));
    faceList.Add(group);
  }
  ChunkWriter mesh(0x4100);
  mesh.Add(vertices).Add(faceList);
  ChunkWriter object(0x4000);
  object.Str(name).Add(mesh);
  return object;
}

inline std::vector<unsigned char> MainChunk(const ChunkWriter& edit) {
  ChunkWriter main(0x4D4D);
  main.Add(ChunkWriter(0x0002).U32(3));  // format version
  main.Add(edit);
  return main.Bytes();
}

inline std::vector<unsigned char> GridsModel(int objects) {
  constexpr int kGrid = 182;
  ChunkWriter edit(0x3D3D);
  edit.Add(Material("Grid", 0xC0, 0x80, 0x00));
  for (int o = 0; o < objects; ++o)
    edit.Add(GridObject("Grid" + std::to_string(o), kGrid, kGrid, 0, 0, static_cast<float>(o), {"Grid"}));
  return MainChunk(edit);
}

inline std::vector<unsigned char> LargeModel() { return GridsModel(8); }

inline std::vector<unsigned char> ManyObjectsModel() {
  constexpr int kObjects = 200, kMaterials = 20, kGroupsPerObject = 4;
  ChunkWriter edit(0x3D3D);
  for (int m = 0; m < kMaterials; ++m)
    edit.Add(Material("Mat" + std::to_string(m), static_cast<unsigned char>(12 * m), 0x80,
                      static_cast<unsigned char>(255 - 12 * m)));
  for (int o = 0; o < kObjects; ++o) {
    std::vector<std::string> names;
    for (int g = 0; g < kGroupsPerObject; ++g) names.push_back("Mat" + std::to_string((o + 5 * g) % kMaterials));
    // 26 x 21 vertices: 25 x 20 cells, 1,000 faces.
    edit.Add(GridObject("Part" + std::to_string(o), 26, 21, static_cast<float>(30 * (o % 15)),
                        static_cast<float>(25 * (o / 15)), 0, names));
  }
  return MainChunk(edit);
}

// A box of 8 corners and 12 faces of edge `size` with its low corner at
// (x, y, z), in the file's frame.
inline ChunkWriter BoxObject(const std::string& name, float x, float y, float z, float size,
                             const std::string& material) {
  ChunkWriter vertices(0x4110);
  vertices.U16(8);
  for (int c = 0; c < 8; ++c)
    vertices.F32(x + size * static_cast<float>(c & 1))
        .F32(y + size * static_cast<float>((c >> 1) & 1))
        .F32(z + size * static_cast<float>((c >> 2) & 1));
  static const std::uint16_t kFaces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                              {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
  ChunkWriter faceList(0x4120);
  faceList.U16(12);
  for (const auto& f : kFaces) faceList.U16(f[0]).U16(f[1]).U16(f[2]).U16(7);
  ChunkWriter group(0x4130);
  group.Str(material).U16(12);
  for (std::uint16_t f = 0; f < 12; ++f) group.U16(f);
  faceList.Add(group);
  ChunkWriter mesh(0x4100);
  mesh.Add(vertices).Add(faceList);
  ChunkWriter object(0x4000);
  object.Str(name).Add(mesh);
  return object;
}

inline std::vector<unsigned char> NodesModel(int n) {
  ChunkWriter edit(0x3D3D);
  edit.Add(Material("Box", 0x40, 0xC0, 0x40));
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  const float pitch = 400.0f / static_cast<float>(side);
  for (int i = 0; i < n; ++i)
    edit.Add(BoxObject("Box" + std::to_string(i), -200 + pitch * static_cast<float>(i % side), 0,
                       -200 + pitch * static_cast<float>(i / side), 0.6f * pitch, "Box"));
  return MainChunk(edit);
}

inline std::vector<unsigned char> SphereModel() {
  constexpr int kSlices = 150, kStacks = 100;
  constexpr float kRadius = 200, kPi = 3.14159265f;
  ChunkWriter vertices(0x4110);
  vertices.U16(static_cast<std::uint16_t>((kSlices + 1) * (kStacks + 1)));
  for (int i = 0; i <= kStacks; ++i) {
    const float polar = kPi * static_cast<float>(i) / kStacks;
    for (int j = 0; j <= kSlices; ++j) {
      const float azimuth = 2 * kPi * static_cast<float>(j) / kSlices;
      vertices.F32(kRadius * std::sin(polar) * std::cos(azimuth))
          .F32(kRadius * std::sin(polar) * std::sin(azimuth))
          .F32(kRadius * std::cos(polar));
    }
  }
  ChunkWriter faceList(0x4120);
  faceList.U16(static_cast<std::uint16_t>(2 * kSlices * kStacks));
  for (int i = 0; i < kStacks; ++i)
    for (int j = 0; j < kSlices; ++j) {
      const auto v = static_cast<std::uint16_t>(i * (kSlices + 1) + j);
      const auto below = static_cast<std::uint16_t>(v + kSlices + 1);
      faceList.U16(v).U16(below).U16(static_cast<std::uint16_t>(below + 1)).U16(7);
      faceList.U16(v).U16(static_cast<std::uint16_t>(below + 1)).U16(static_cast<std::uint16_t>(v + 1)).U16(7);
    }
  ChunkWriter group(0x4130);
  group.Str("Sphere").U16(static_cast<std::uint16_t>(2 * kSlices * kStacks));
  for (int f = 0; f < 2 * kSlices * kStacks; ++f) group.U16(static_cast<std::uint16_t>(f));
  faceList.Add(group);
  ChunkWriter mesh(0x4100);
  mesh.Add(vertices).Add(faceList);
  ChunkWriter object(0x4000);
  object.Str("Sphere").Add(mesh);
  ChunkWriter edit(0x3D3D);
  edit.Add(Material("Sphere", 0xC0, 0x90, 0x80));
  edit.Add(object);
  return MainChunk(edit);
}

// Writes bytes to a scratch file named after `label` and this process,
// removed when the process ends; the same label gives the same file.
inline const std::string& ScratchFile(const std::string& label, const std::vector<unsigned char>& bytes,
                                      const std::string& extension = ".3ds") {
  static std::map<std::string, std::string> files;
  auto it = files.find(label);
  if (it != files.end()) return it->second;
  const std::string path =
      (std::filesystem::temp_directory_path() / ("kelta-bench-" + label + "-" + std::to_string(getpid()) + extension))
          .string();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (files.empty())
    std::atexit([] {
      std::error_code ec;
      for (const auto& f : files) std::filesystem::remove(f.second, ec);
    });
  return files.emplace(label, path).first->second;
}

}  // namespace kelta_bench

#endif
