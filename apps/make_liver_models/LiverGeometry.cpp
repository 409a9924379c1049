// The liver's shape: a unit sphere deformed into a liver, and a vein tree
// grown inside the deformed shape.
//
// The deformation maps s = (sx, sy, sz) to
//   x = kHalfWidth * sx
//   y = Centre(sx) + Height(sy, sx)
//   z = Depth(sx) * sz
// Each coordinate is monotonic in its own s-component, so the map is one to
// one, the unit sphere becomes the surface and the unit ball its inside:
// a point is inside exactly when its pre-image has length below 1.
#include "LiverGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace liver {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfWidth = 235.0;

double SmoothStep(double edge0, double edge1, double v) {
  double t = (v - edge0) / (edge1 - edge0);
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return t * t * (3 - 2 * t);
}

// The left lobe (sx towards 1) tapers to a thin edge; the right lobe
// (sx towards -1) is the big, thick one.
double Taper(double sx) { return 1.0 - 0.8 * SmoothStep(-0.4, 1.0, sx); }
// Half-heights above and below the centre line: a high dome above, a
// flattened under-surface below that rises towards the left lobe.
double Upper(double sx) { return 165.0 * Taper(sx); }
double Lower(double sx) { return 90.0 * (1.0 - 0.85 * SmoothStep(-0.8, 0.9, sx)); }
// The centre line rises towards the left lobe's tip, which rides high.
double Centre(double sx) { return -55.0 + 105.0 * SmoothStep(-0.7, 1.0, sx); }
double Depth(double sx) { return 130.0 * std::sqrt(Taper(sx)); }

// Upper above the centre line, Lower below it, joined smoothly:
// sy * tanh(k sy) is a smooth stand-in for |sy|.
double Blend(double sy, double up, double low) {
  return sy * (up + low) / 2 + (up - low) / 2 * sy * std::tanh(6.0 * sy);
}

// The dome dips where the two lobes meet (the falciform ligament's groove).
double Groove(double sx) {
  const double d = (sx - 0.12) / 0.14;
  return 14.0 * std::exp(-d * d);
}

// Height above the centre line; increasing in sy.
double Height(double sy, double sx) {
  const double above = sy > 0 ? sy * sy : 0.0;
  return Blend(sy, Upper(sx), Lower(sx)) - Groove(sx) * above;
}

Vec3 Deform(const Vec3& s) {
  return Vec3{kHalfWidth * s.x, Centre(s.x) + Height(s.y, s.x), Depth(s.x) * s.z};
}

// The pre-image of p under Deform; |result| < 1 inside.
Vec3 Undeform(const Vec3& p) {
  const double sx = p.x / kHalfWidth;
  const double target = p.y - Centre(sx);
  double lo = -4.0;
  double hi = 4.0;
  for (int i = 0; i < 80; ++i) {   // bisection: Height is increasing in sy
    const double mid = (lo + hi) / 2;
    (Height(mid, sx) < target ? lo : hi) = mid;
  }
  return Vec3{sx, (lo + hi) / 2, p.z / Depth(sx)};
}

// A unit vector perpendicular to v.
Vec3 Perpendicular(const Vec3& v) {
  const Vec3 helper = std::fabs(v.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  return Unit(Cross(v, helper));
}

using Face = std::array<std::uint16_t, 3>;

std::uint16_t Index(std::size_t i) {
  if (i > 65535) throw std::length_error("too many vertices for one 3DS object");
  return static_cast<std::uint16_t>(i);
}

// --- The vein tree -------------------------------------------------------------

struct Branch {
  Vec3 from;
  Vec3 to;
  double radiusFrom;
  double radiusTo;
};

constexpr int kGenerations = 4;   // generations of branches below the trunk
constexpr int kTubeSides = 12;

bool TubeEndInside(const Vec3& p, double radius) {
  for (const Vec3& d : {Vec3{0, 0, 0}, Vec3{radius, 0, 0}, Vec3{-radius, 0, 0},
                        Vec3{0, radius, 0}, Vec3{0, -radius, 0}, Vec3{0, 0, radius},
                        Vec3{0, 0, -radius}})
    if (!InsideParenchyma(p + d, 0.04)) return false;
  return true;
}

// The end of a branch from `from` towards `to`, pulled back until the
// tube's end, with room for its radius, lies inside.
Vec3 EndInside(const Vec3& from, Vec3 to, double radius) {
  for (int i = 0; i < 40 && !TubeEndInside(to, radius); ++i) to = from + (to - from) * 0.9;
  return to;
}

// The points the finest branches reach: 2^kGenerations points spread
// through the liver, chosen in the sphere's frame (where "inside" is just
// a length below 1) and deformed with the surface.
std::vector<Vec3> BranchTargets() {
  std::vector<Vec3> targets;
  const int count = 1 << kGenerations;
  for (int k = 0; k < count; ++k) {
    Vec3 s{-0.78 + 1.38 * k / (count - 1), 0.62 * std::sin(2.4 * k), 0.45 * std::cos(3.1 * k)};
    const double room = std::sqrt(std::max(0.0, 0.8 * 0.8 - s.x * s.x));
    const double across = std::sqrt(s.y * s.y + s.z * s.z);
    if (across > room) {
      s.y *= room / across;
      s.z *= room / across;
    }
    targets.push_back(Deform(s));
  }
  return targets;
}

Vec3 Centroid(const std::vector<Vec3>& points) {
  Vec3 c;
  for (const Vec3& p : points) c = c + p;
  return c * (1.0 / points.size());
}

// Splits the points into two halves across their widest extent.
std::pair<std::vector<Vec3>, std::vector<Vec3>> Halves(std::vector<Vec3> points) {
  Vec3 lo = points[0];
  Vec3 hi = points[0];
  for (const Vec3& p : points) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  const Vec3 extent = hi - lo;
  auto key = [&](const Vec3& p) {
    if (extent.x >= extent.y && extent.x >= extent.z) return p.x;
    return extent.y >= extent.z ? p.y : p.z;
  };
  std::stable_sort(points.begin(), points.end(),
                   [&](const Vec3& a, const Vec3& b) { return key(a) < key(b); });
  const auto middle = points.begin() + static_cast<std::ptrdiff_t>(points.size() / 2);
  return {std::vector<Vec3>(points.begin(), middle), std::vector<Vec3>(middle, points.end())};
}

// Each branch forks in two, one child for each half of the points its
// subtree serves; a child runs half way towards its half's centroid, and
// the finest ones end on their point. Radii fall by a constant ratio.
void Grow(const Vec3& from, double radius, const std::vector<Vec3>& targets,
          std::vector<Branch>* out) {
  if (targets.size() < 2) return;
  const double childRadius = radius * 0.7;
  const auto halves = Halves(targets);
  for (const std::vector<Vec3>* half : {&halves.first, &halves.second}) {
    const Vec3 aim = half->size() == 1 ? half->front()
                                       : from + (Centroid(*half) - from) * 0.5;
    const Branch child{from, EndInside(from, aim, childRadius), radius, childRadius};
    out->push_back(child);
    Grow(child.to, childRadius, *half, out);
  }
}

std::vector<Branch> VeinTree() {
  // The trunk rises from the hilum on the under-surface into the liver,
  // where the tree forks into the right and the left lobe.
  const Vec3 hilum{-25.0, -60.0, -10.0};
  const Vec3 fork{-40.0, -15.0, 0.0};
  std::vector<Branch> tree{{hilum, fork, 17.0, 15.0}};
  Grow(fork, 15.0, BranchTargets(), &tree);
  return tree;
}

// A closed tube: two side rings and two capping fans, the caps with their
// own vertices so that each keeps a flat normal.
void AddTube(const Branch& b, Mesh3ds* mesh) {
  const Vec3 axis = Unit(b.to - b.from);
  const Vec3 u = Perpendicular(axis);
  const Vec3 v = Cross(axis, u);
  auto ring = [&](const Vec3& centre, double radius) {
    const std::size_t first = mesh->vertices.size();
    for (int i = 0; i < kTubeSides; ++i) {
      const double a = 2 * kPi * i / kTubeSides;
      mesh->vertices.push_back(
          centre + (u * (radius * std::cos(a)) + v * (radius * std::sin(a))));
    }
    return first;
  };
  const std::size_t r0 = ring(b.from, b.radiusFrom);
  const std::size_t r1 = ring(b.to, b.radiusTo);
  for (int i = 0; i < kTubeSides; ++i) {
    const int j = (i + 1) % kTubeSides;
    mesh->faces.push_back({Index(r0 + i), Index(r0 + j), Index(r1 + j)});
    mesh->faces.push_back({Index(r0 + i), Index(r1 + j), Index(r1 + i)});
  }
  // The start cap faces back along the axis, the end cap forward.
  const std::size_t c0 = ring(b.from, b.radiusFrom);
  const std::size_t centre0 = mesh->vertices.size();
  mesh->vertices.push_back(b.from);
  const std::size_t c1 = ring(b.to, b.radiusTo);
  const std::size_t centre1 = mesh->vertices.size();
  mesh->vertices.push_back(b.to);
  for (int i = 0; i < kTubeSides; ++i) {
    const int j = (i + 1) % kTubeSides;
    mesh->faces.push_back({Index(centre0), Index(c0 + j), Index(c0 + i)});
    mesh->faces.push_back({Index(centre1), Index(c1 + i), Index(c1 + j)});
  }
}

// Anatomical shape to the file's frame, vertex by vertex.
Mesh3ds InFileFrame(Mesh3ds mesh) {
  for (Vec3& v : mesh.vertices) v = ToFileFrame(v);
  return mesh;
}

}  // namespace

Vec3 ToFileFrame(const Vec3& p) {
  // The toolkit's reader stores a file point (fx, fy, fz) as (fx, fz, -fy),
  // and the viewer places its liver with T(0, 100, 0) R(180, x) R(-90, y),
  // which takes that to (-(-fy), -fz + 100, -fx) = (fy, 100 - fz, -fx).
  // A front-view point (x, y, z) therefore goes to (-z, x, -y); a proper
  // rotation, so faces keep their winding.
  return Vec3{-p.z, p.x, -p.y};
}

bool InsideParenchyma(const Vec3& p, double margin) {
  if (std::fabs(p.x) >= kHalfWidth * (1 - margin)) return false;
  return Length(Undeform(p)) < 1 - margin;
}

Mesh3ds MakeParenchyma() {
  // A sphere with its poles on the x axis (the left lobe's tip is one of
  // them): kRings latitude rings of kSegments vertices, plus the poles.
  constexpr int kRings = 71;
  constexpr int kSegments = 120;
  Mesh3ds mesh;
  mesh.name = "Parenquima";
  mesh.material = "Parenchyma";
  mesh.diffuse = {150, 62, 44};
  mesh.vertices.push_back(Deform({-1, 0, 0}));   // right lobe's pole
  for (int r = 1; r <= kRings; ++r) {
    const double theta = kPi * r / (kRings + 1);
    for (int s = 0; s < kSegments; ++s) {
      const double phi = 2 * kPi * s / kSegments;
      const double ring = std::sin(theta);
      mesh.vertices.push_back(
          Deform({-std::cos(theta), ring * std::cos(phi), ring * std::sin(phi)}));
    }
  }
  mesh.vertices.push_back(Deform({1, 0, 0}));    // left lobe's tip
  const std::size_t last = mesh.vertices.size() - 1;
  auto at = [&](int r, int s) { return Index(1 + (r - 1) * kSegments + s % kSegments); };
  // Seen from outside, with sx growing along the rings, (sy, sz) turning with
  // phi, counter-clockwise order is ring r, ring r + 1, then around.
  for (int s = 0; s < kSegments; ++s) mesh.faces.push_back({0, at(1, s + 1), at(1, s)});
  for (int r = 1; r < kRings; ++r)
    for (int s = 0; s < kSegments; ++s) {
      mesh.faces.push_back({at(r, s), at(r, s + 1), at(r + 1, s + 1)});
      mesh.faces.push_back({at(r, s), at(r + 1, s + 1), at(r + 1, s)});
    }
  for (int s = 0; s < kSegments; ++s)
    mesh.faces.push_back({at(kRings, s), at(kRings, s + 1), Index(last)});
  return InFileFrame(std::move(mesh));
}

Mesh3ds MakeVeins() {
  Mesh3ds mesh;
  mesh.name = "Veias";
  mesh.material = "Veins";
  mesh.diffuse = {48, 82, 215};
  for (const Branch& b : VeinTree()) AddTube(b, &mesh);
  for (const Vec3& v : mesh.vertices)
    if (!InsideParenchyma(v, 0.0)) throw std::logic_error("a vein leaves the parenchyma");
  return InFileFrame(std::move(mesh));
}

}  // namespace liver
