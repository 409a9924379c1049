// RoomMath: the few vector operations of physical stereo on XYZ, shared by
// the screens, the display reader and the pose sources.
#ifndef KELTA_ROOM_MATH_H
#define KELTA_ROOM_MATH_H

#include "StereoIglasses.h"  // XYZ, Normalise

#include <cmath>

namespace kelta::room {

inline XYZ Add(const XYZ& a, const XYZ& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline XYZ Sub(const XYZ& a, const XYZ& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline XYZ Mul(const XYZ& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(const XYZ& a, const XYZ& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline XYZ Cross(const XYZ& a, const XYZ& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(const XYZ& a) { return std::sqrt(Dot(a, a)); }
inline XYZ Unit(XYZ a) {
  Normalise(&a);
  return a;
}
// v turned by the unit quaternion q (w, x, y, z).
inline XYZ Rotate(const double q[4], const XYZ& v) {
  const XYZ u{q[1], q[2], q[3]};
  const XYZ t = Mul(Cross(u, v), 2.0);
  return Add(Add(v, Mul(t, q[0])), Cross(u, t));
}

constexpr double kDegreesPerRadian = 57.29577951308232;

}  // namespace kelta::room

#endif
