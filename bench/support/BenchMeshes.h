// The generated models of the assimp loader's benchmarks, about 1 MB each:
// a binary STL and an OBJ (positions and faces, no normals) of one smooth
// closed surface, a torus of the liver's size (radii 150 and 60) with a
// ripple, so that the loaders' normal generation and vertex joining have
// work to do. Standard library only: the OpenSceneGraph peer, which links
// no toolkit code, writes the same files.
#ifndef KELTA_BENCH_MESHES_H
#define KELTA_BENCH_MESHES_H

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kelta_bench {

struct TorusGrid {
  int around;  // segments around the ring
  int across;  // segments around the tube
};

// 21,000 triangles: 84 + 50 x 21,000 bytes, 1.05 MB.
constexpr TorusGrid kStlGrid{150, 70};
// 14,400 vertices and 28,800 triangles: about 1 MB of OBJ text.
constexpr TorusGrid kObjGrid{160, 90};

inline void TorusPoint(const TorusGrid& g, int i, int j, float* p) {
  const double kPi = 3.14159265358979323846;
  const double u = 2 * kPi * (i % g.around) / g.around, v = 2 * kPi * (j % g.across) / g.across;
  const double r = 60 + 6 * std::sin(5 * u) * std::cos(3 * v);
  p[0] = static_cast<float>((150 + r * std::cos(v)) * std::cos(u));
  p[1] = static_cast<float>(r * std::sin(v));
  p[2] = static_cast<float>((150 + r * std::cos(v)) * std::sin(u));
}

// A binary STL of the torus on grid g: 84 + 100 x around x across bytes.
inline std::vector<unsigned char> BenchStl(const TorusGrid& g = kStlGrid) {
  std::vector<unsigned char> out(80, ' ');
  auto put = [&out](const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    out.insert(out.end(), b, b + n);
  };
  const std::uint32_t count = 2u * g.around * g.across;
  put(&count, 4);
  for (int i = 0; i < g.around; ++i)
    for (int j = 0; j < g.across; ++j) {
      float q[4][3];
      TorusPoint(g, i, j, q[0]);
      TorusPoint(g, i + 1, j, q[1]);
      TorusPoint(g, i + 1, j + 1, q[2]);
      TorusPoint(g, i, j + 1, q[3]);
      const int tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
      for (const auto& t : tri) {
        const float normal[3] = {0, 0, 0};  // left for the reader to make
        put(normal, 12);
        for (int c : t) put(q[c], 12);
        const std::uint16_t attributes = 0;
        put(&attributes, 2);
      }
    }
  return out;
}

// An OBJ of the torus on grid g: its vertices, then two triangles a cell.
inline std::vector<unsigned char> BenchObj(const TorusGrid& g = kObjGrid) {
  std::string s;
  char line[96];
  for (int i = 0; i < g.around; ++i)
    for (int j = 0; j < g.across; ++j) {
      float p[3];
      TorusPoint(g, i, j, p);
      std::snprintf(line, sizeof line, "v %.5f %.5f %.5f\n", p[0], p[1], p[2]);
      s += line;
    }
  auto index = [&g](int i, int j) { return (i % g.around) * g.across + (j % g.across) + 1; };
  for (int i = 0; i < g.around; ++i)
    for (int j = 0; j < g.across; ++j) {
      std::snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", index(i, j), index(i + 1, j),
                    index(i + 1, j + 1), index(i, j), index(i + 1, j + 1), index(i, j + 1));
      s += line;
    }
  return std::vector<unsigned char>(s.begin(), s.end());
}

// A binary (little-endian) PLY of the torus on grid g: float x, y, z per
// vertex, then two triangles a cell as lists of three int vertex numbers.
inline std::vector<unsigned char> BenchPly(const TorusGrid& g) {
  const int vertices = g.around * g.across, faces = 2 * vertices;
  const std::string header = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(vertices) +
                             "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                             std::to_string(faces) + "\nproperty list uchar int vertex_indices\nend_header\n";
  std::vector<unsigned char> out(header.begin(), header.end());
  out.reserve(out.size() + 12 * static_cast<std::size_t>(vertices) + 13 * static_cast<std::size_t>(faces));
  auto put = [&out](const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    out.insert(out.end(), b, b + n);
  };
  for (int i = 0; i < g.around; ++i)
    for (int j = 0; j < g.across; ++j) {
      float p[3];
      TorusPoint(g, i, j, p);
      put(p, 12);
    }
  auto index = [&g](int i, int j) { return static_cast<std::int32_t>((i % g.around) * g.across + (j % g.across)); };
  for (int i = 0; i < g.around; ++i)
    for (int j = 0; j < g.across; ++j) {
      const std::int32_t t[2][3] = {{index(i, j), index(i + 1, j), index(i + 1, j + 1)},
                                    {index(i, j), index(i + 1, j + 1), index(i, j + 1)}};
      for (const auto& f : t) {
        const unsigned char three = 3;
        put(&three, 1);
        put(f, 12);
      }
    }
  return out;
}

// The torus on grid g as text: its vertices ("x y z" lines), then two
// triangles a cell ("3 a b c" lines, vertex numbers from 0), after
// `header` (an ASCII PLY's or an OFF's).
inline std::vector<unsigned char> BenchTextMesh(const TorusGrid& g, const std::string& header) {
  std::string s = header;
  char line[96];
  for (int i = 0; i < g.around; ++i)
    for (int j = 0; j < g.across; ++j) {
      float p[3];
      TorusPoint(g, i, j, p);
      std::snprintf(line, sizeof line, "%.5f %.5f %.5f\n", p[0], p[1], p[2]);
      s += line;
    }
  auto index = [&g](int i, int j) { return (i % g.around) * g.across + (j % g.across); };
  for (int i = 0; i < g.around; ++i)
    for (int j = 0; j < g.across; ++j) {
      std::snprintf(line, sizeof line, "3 %d %d %d\n3 %d %d %d\n", index(i, j), index(i + 1, j), index(i + 1, j + 1),
                    index(i, j), index(i + 1, j + 1), index(i, j + 1));
      s += line;
    }
  return std::vector<unsigned char>(s.begin(), s.end());
}

inline std::vector<unsigned char> BenchPlyAscii(const TorusGrid& g) {
  const int vertices = g.around * g.across;
  return BenchTextMesh(g, "ply\nformat ascii 1.0\nelement vertex " + std::to_string(vertices) +
                              "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                              std::to_string(2 * vertices) + "\nproperty list uchar int vertex_indices\nend_header\n");
}

inline std::vector<unsigned char> BenchOff(const TorusGrid& g) {
  const int vertices = g.around * g.across;
  return BenchTextMesh(g, "OFF\n" + std::to_string(vertices) + " " + std::to_string(2 * vertices) + " 0\n");
}

// The two files, written once per process to the temporary folder and
// removed at exit: {"torus.stl", path}, {"torus.obj", path}.
inline const std::vector<std::pair<std::string, std::string>>& BenchMeshFiles() {
  static const std::vector<std::pair<std::string, std::string>> files = [] {
    std::vector<std::pair<std::string, std::string>> out;
    const auto write = [&out](const std::string& name, const std::vector<unsigned char>& bytes) {
      const std::string path =
          (std::filesystem::temp_directory_path() / ("kelta-bench-" + std::to_string(getpid()) + "-" + name)).string();
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      out.emplace_back(name, path);
    };
    write("torus.stl", BenchStl());
    write("torus.obj", BenchObj());
    // The paths outlive the list, which static destruction may end first.
    static const auto* paths = new std::vector<std::string>{out[0].second, out[1].second};
    std::atexit([] {
      std::error_code ec;
      for (const std::string& p : *paths) std::filesystem::remove(p, ec);
    });
    return out;
  }();
  return files;
}

}  // namespace kelta_bench

#endif
