// ToolkitGeometry: the one place where the programs' vector and matrix
// (Geometry.h, double) meet the toolkit's (Kelta_CPoint and the float[4][4]
// local matrices, in single precision; the stereo camera's XYZ).
#ifndef KELTA_SHOWING_TOOLKIT_GEOMETRY_H
#define KELTA_SHOWING_TOOLKIT_GEOMETRY_H

#include "Geometry.h"
#include "Kelta_Matrix.h"
#include "StereoIglasses.h"

namespace showing {

// To the toolkit's floats: each coordinate rounded to the nearest float.
inline Kelta_CPoint ToToolkit(const Vec3& v) {
  return Kelta_CPoint(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}
inline Vec3 FromToolkit(const Kelta_CPoint& p) { return {p.x, p.y, p.z}; }

inline XYZ ToStereo(const Vec3& v) { return {v.x, v.y, v.z}; }
inline Vec3 FromStereo(const XYZ& p) { return {p.x, p.y, p.z}; }

// A toolkit matrix (OpenGL's layout, as glLoadMatrixf takes it), exactly.
inline Matrix4 FromToolkit(const float (&m)[4][4]) {
  Matrix4 out;
  for (int i = 0; i < 16; ++i) out.m[i] = static_cast<double>(m[i / 4][i % 4]);
  return out;
}
// Into a toolkit matrix, each value rounded to the nearest float.
inline void ToToolkit(const Matrix4& m, float (&out)[4][4]) {
  for (int i = 0; i < 16; ++i) out[i / 4][i % 4] = static_cast<float>(m.m[i]);
}

}  // namespace showing

#endif
