// Geometry: the programs' one vector and 4 x 4 matrix, in double: framing
// measures models that stand millions of units from the origin, and the
// products along a deep graph then lose nothing that the toolkit's floats
// hold. Header only and free of the toolkit, so that the liver-model
// generator, which links no toolkit, uses it too; the conversions to and
// from the toolkit's own types are in ToolkitGeometry.h.
#ifndef KELTA_SHOWING_GEOMETRY_H
#define KELTA_SHOWING_GEOMETRY_H

#include <cmath>
#include <utility>

namespace showing {

// A point or a direction.
struct Vec3 {
  double x = 0, y = 0, z = 0;
};

inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(const Vec3& a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(const Vec3& a, double k) { return {a.x * k, a.y * k, a.z * k}; }
inline Vec3 operator/(const Vec3& a, double k) { return {a.x / k, a.y / k, a.z / k}; }

inline double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(const Vec3& v) { return std::sqrt(Dot(v, v)); }
// v scaled to length 1 (by the reciprocal of its length); not finite for 0.
inline Vec3 Unit(const Vec3& v) { return v * (1.0 / Length(v)); }
// The middle of a and b.
inline Vec3 Middle(const Vec3& a, const Vec3& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}; }

// A 4 x 4 matrix in OpenGL's layout, the array glLoadMatrixd takes:
// m[column * 4 + row]; a point is a column vector on its right. Identity
// when made.
struct Matrix4 {
  double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  double& operator()(int row, int column) { return m[column * 4 + row]; }
  double operator()(int row, int column) const { return m[column * 4 + row]; }

  // The last row is (0, 0, 0, 1): w stays 1 and no division is needed.
  bool Affine() const { return m[3] == 0 && m[7] == 0 && m[11] == 0 && m[15] == 1; }

  // The first three rows of m (p, 1): the point before any division by w.
  Vec3 Apply(const Vec3& p) const {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
  }
  // The last row of m (p, 1): the point's w.
  double W(const Vec3& p) const { return m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15]; }
};

// a x b: b applied first, then a (as glMultMatrix multiplies the current
// matrix a by b).
inline Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
  Matrix4 out;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[k * 4 + r] * b.m[c * 4 + k];
      out.m[c * 4 + r] = s;
    }
  return out;
}

// The point m (p, 1) after the division by w; false where w is 0 (at
// infinity).
inline bool TransformPoint(const Matrix4& m, const Vec3& p, Vec3* out) {
  const double w = m.W(p);
  if (w == 0) return false;
  *out = m.Apply(p) / w;
  return true;
}

// The inverse by Gauss-Jordan elimination with partial pivoting; false, and
// *out untouched, for a singular matrix.
inline bool Invert(const Matrix4& m, Matrix4* out) {
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      a[r][c] = m(r, c);
      a[r][c + 4] = r == c ? 1 : 0;
    }
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    if (a[pivot][c] == 0) return false;
    std::swap(a[c], a[pivot]);
    const double d = a[c][c];
    for (double& x : a[c]) x /= d;
    for (int r = 0; r < 4; ++r)
      if (r != c) {
        const double f = a[r][c];
        for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
      }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) (*out)(r, c) = a[r][c + 4];
  return true;
}

}  // namespace showing

#endif
