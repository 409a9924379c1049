// FamilyGeometry: boxes and turned shapes for the family scene's models.
#include "FamilyGeometry.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace liver {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSegments = 24;   // around a turned shape

// The scene's frame (y up) to the file's (z up): the readers store a file
// point (fx, fy, fz) as (fx, fz, -fy). A proper turn, so faces keep their
// winding.
Vec3 FileFrame(double x, double y, double z) { return {x, -z, y}; }

Mesh3ds Named(const char* name, const char* material, std::array<std::uint8_t, 3> colour) {
  Mesh3ds m;
  m.name = name;
  m.material = material;
  m.diffuse = colour;
  return m;
}

// A quad of four corners counter-clockwise seen from outside, with its own
// vertices so that its edges stay sharp under the readers' smooth normals.
void AddQuad(Mesh3ds* m, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
  const auto first = static_cast<std::uint16_t>(m->vertices.size());
  for (const Vec3& v : {a, b, c, d}) m->vertices.push_back(v);
  m->faces.push_back({first, static_cast<std::uint16_t>(first + 1), static_cast<std::uint16_t>(first + 2)});
  m->faces.push_back({first, static_cast<std::uint16_t>(first + 2), static_cast<std::uint16_t>(first + 3)});
}

// A closed box from (x0, y0, z0) to (x1, y1, z1) in the scene's frame.
void AddBox(Mesh3ds* m, double x0, double y0, double z0, double x1, double y1, double z1) {
  auto p = [&](int i) { return FileFrame(i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0); };
  AddQuad(m, p(4), p(5), p(7), p(6));  // front, +z
  AddQuad(m, p(1), p(0), p(2), p(3));  // back, -z
  AddQuad(m, p(5), p(1), p(3), p(7));  // right, +x
  AddQuad(m, p(0), p(4), p(6), p(2));  // left, -x
  AddQuad(m, p(6), p(7), p(3), p(2));  // top, +y
  AddQuad(m, p(0), p(1), p(5), p(4));  // bottom, -y
}

// A shape turned about the y axis from its profile, (radius, height) pairs
// from the bottom up; a radius of 0 closes the shape there.
void AddTurned(Mesh3ds* m, const std::vector<std::pair<double, double>>& profile) {
  for (std::size_t i = 0; i + 1 < profile.size(); ++i) {
    const auto [r0, y0] = profile[i];
    const auto [r1, y1] = profile[i + 1];
    for (int s = 0; s < kSegments; ++s) {
      const double a0 = 2 * kPi * s / kSegments, a1 = 2 * kPi * (s + 1) / kSegments;
      // Counter-clockwise seen from outside: up the profile, then onwards
      // about the axis (from +z towards +x).
      AddQuad(m, FileFrame(r0 * std::sin(a0), y0, r0 * std::cos(a0)), FileFrame(r0 * std::sin(a1), y0, r0 * std::cos(a1)),
              FileFrame(r1 * std::sin(a1), y1, r1 * std::cos(a1)), FileFrame(r1 * std::sin(a0), y1, r1 * std::cos(a0)));
    }
  }
}

}  // namespace

Mesh3ds MakeTable() {
  Mesh3ds m = Named("Table", "Oak", {150, 100, 60});
  AddBox(&m, -80, 70, -50, 80, 75, 50);
  for (const double x : {-74.0, 69.0})
    for (const double z : {-44.0, 39.0}) AddBox(&m, x, 0, z, x + 5, 70, z + 5);
  return m;
}

Mesh3ds MakeBook() {
  Mesh3ds m = Named("Book", "Cover", {170, 40, 40});
  AddBox(&m, -15, 0, -11, 15, 6, 11);
  return m;
}

Mesh3ds MakeVase() {
  Mesh3ds m = Named("Vase", "Glaze", {60, 110, 180});
  AddTurned(&m, {{0, 0}, {6, 0}, {9, 8}, {8, 18}, {4, 26}, {5, 30}});
  return m;
}

Mesh3ds MakeLamp() {
  Mesh3ds m = Named("Lamp", "Brass", {210, 180, 90});
  AddTurned(&m, {{0, 0}, {14, 0}, {14, 3}, {0, 4}});              // foot
  AddBox(&m, -1.5, 3, -1.5, 1.5, 60, 1.5);                          // pole
  AddTurned(&m, {{0, 56}, {22, 56}, {11, 80}, {0, 80}});           // shade
  return m;
}

}  // namespace liver
