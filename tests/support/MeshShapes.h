// Closed and open shapes as indexed triangles, wound counter-clockwise seen
// from outside, for the tests of orientation, normals and vertex joining:
// a box, a UV sphere, a capped cylinder of n sides; and the same turned
// inside out or opened.
#ifndef KELTA_MESH_SHAPES_H
#define KELTA_MESH_SHAPES_H

#include "AssimpFixtures.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace kelta_test {

struct Shape {
  std::vector<float> positions;           // x, y, z per point
  std::vector<std::uint32_t> triangles;   // 3 point numbers per triangle

  std::uint32_t Add(float x, float y, float z) {
    // One at a time: GCC 12 at -O3 warns, wrongly, of an overflow in the
    // list insert here.
    positions.push_back(x);
    positions.push_back(y);
    positions.push_back(z);
    return static_cast<std::uint32_t>(positions.size() / 3 - 1);
  }
  void Face(std::uint32_t a, std::uint32_t b, std::uint32_t c) { triangles.insert(triangles.end(), {a, b, c}); }
  std::size_t TriangleCount() const { return triangles.size() / 3; }
};

// The box [x0, x0 + size]^3 (x0 on all axes): 8 points, 12 triangles.
inline Shape Box(float x0 = 0, float size = 1) {
  Shape s;
  for (int i = 0; i < 8; ++i)
    s.Add(x0 + size * (i & 1), x0 + size * ((i >> 1) & 1), x0 + size * ((i >> 2) & 1));
  const std::uint32_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {1, 3, 7, 5}, {0, 4, 6, 2}};
  for (const auto& q : quads) {
    s.Face(q[0], q[1], q[2]);
    s.Face(q[0], q[2], q[3]);
  }
  return s;
}

// The unit sphere of `slices` around z and `stacks` from pole to pole.
inline Shape Sphere(int slices, int stacks) {
  Shape s;
  const std::uint32_t south = s.Add(0, 0, -1);
  for (int j = 1; j < stacks; ++j) {
    const double phi = M_PI * j / stacks - M_PI / 2;
    for (int i = 0; i < slices; ++i) {
      const double theta = 2 * M_PI * i / slices;
      s.Add(static_cast<float>(std::cos(phi) * std::cos(theta)), static_cast<float>(std::cos(phi) * std::sin(theta)),
            static_cast<float>(std::sin(phi)));
    }
  }
  const std::uint32_t north = s.Add(0, 0, 1);
  const auto ring = [slices](int j, int i) { return static_cast<std::uint32_t>(1 + (j - 1) * slices + (i % slices)); };
  for (int i = 0; i < slices; ++i) {
    s.Face(south, ring(1, i + 1), ring(1, i));
    s.Face(north, ring(stacks - 1, i), ring(stacks - 1, i + 1));
    for (int j = 1; j + 1 < stacks; ++j) {
      s.Face(ring(j, i), ring(j, i + 1), ring(j + 1, i + 1));
      s.Face(ring(j, i), ring(j + 1, i + 1), ring(j + 1, i));
    }
  }
  return s;
}

// A cylinder of radius 1 and height 2 about z with `sides` sides and caps.
inline Shape Cylinder(int sides) {
  Shape s;
  const std::uint32_t bottom = s.Add(0, 0, -1), top = s.Add(0, 0, 1);
  for (int i = 0; i < sides; ++i) {
    const double a = 2 * M_PI * i / sides;
    s.Add(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), -1);
    s.Add(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), 1);
  }
  for (int i = 0; i < sides; ++i) {
    const auto lo = static_cast<std::uint32_t>(2 + 2 * i), hi = lo + 1;
    const auto lo2 = static_cast<std::uint32_t>(2 + 2 * ((i + 1) % sides)), hi2 = lo2 + 1;
    s.Face(lo, lo2, hi2);
    s.Face(lo, hi2, hi);
    s.Face(bottom, lo2, lo);
    s.Face(top, hi, hi2);
  }
  return s;
}

// The shape wound the other way round: inside out.
inline Shape InsideOut(Shape s) {
  for (std::size_t t = 0; t < s.TriangleCount(); ++t) std::swap(s.triangles[3 * t + 1], s.triangles[3 * t + 2]);
  return s;
}

// The shape without its first `n` triangles: open.
inline Shape Opened(Shape s, std::size_t n = 2) {
  s.triangles.erase(s.triangles.begin(), s.triangles.begin() + static_cast<std::ptrdiff_t>(3 * n));
  return s;
}

// The shape's triangles one by one, for STL.
inline std::vector<Triangle> Triangles(const Shape& s) {
  std::vector<Triangle> out;
  for (std::size_t t = 0; t < s.TriangleCount(); ++t) {
    Triangle tri{};
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) tri.corners[3 * c + k] = s.positions[3 * s.triangles[3 * t + c] + k];
    out.push_back(tri);
  }
  return out;
}

}  // namespace kelta_test

#endif
