// Small helpers for the core tests: matrices built from transformations,
// comparisons with tolerance, and points moved by a matrix.
#ifndef KELTA_TESTS_CORE_MATRIX_TEST_UTIL_H
#define KELTA_TESTS_CORE_MATRIX_TEST_UTIL_H

#include "Kelta_Matrix.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <random>
#include <sstream>
#include <string>

namespace core_test {

struct Mat {
  float m[4][4];
  float* flat() { return &m[0][0]; }
  const float* flat() const { return &m[0][0]; }
};

inline Mat Identity() {
  Mat r;
  Kelta_SetIdentityMatrix(r.m);
  return r;
}

inline Mat Translation(float x, float y, float z) {
  Mat r = Identity();
  r.m[3][0] = x;
  r.m[3][1] = y;
  r.m[3][2] = z;
  return r;
}

inline Mat Scaling(float x, float y, float z) {
  Mat r = Identity();
  r.m[0][0] = x;
  r.m[1][1] = y;
  r.m[2][2] = z;
  return r;
}

// Rotation by `deg` degrees about the z axis (counter-clockwise seen from +z).
inline Mat RotationZ(float deg) {
  const double a = deg * M_PI / 180.0;
  Mat r = Identity();
  r.m[0][0] = float(std::cos(a));
  r.m[0][1] = float(std::sin(a));
  r.m[1][0] = float(-std::sin(a));
  r.m[1][1] = float(std::cos(a));
  return r;
}

// A then B in double precision, straight from the definition.
inline Mat ReferenceProduct(const Mat& A, const Mat& B) {
  Mat r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += double(A.m[i][k]) * B.m[k][j];
      r.m[i][j] = float(s);
    }
  return r;
}

// A random affine matrix: rotation about a random axis, a scale in
// [0.5, 2] per axis and a translation in [-10, 10].
inline Mat RandomAffine(std::mt19937& rng) {
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_real_distribution<float> scale(0.5f, 2.0f);
  const double ax = unit(rng), ay = unit(rng), az = unit(rng) + 1.5;  // never zero
  const double n = std::sqrt(ax * ax + ay * ay + az * az);
  const double x = ax / n, y = ay / n, z = az / n;
  const double a = unit(rng) * M_PI, c = std::cos(a), s = std::sin(a), t = 1 - c;
  // Rows are the images of the unit axes (row-vector convention).
  const double rot[3][3] = {{t * x * x + c, t * x * y + s * z, t * x * z - s * y},
                            {t * x * y - s * z, t * y * y + c, t * y * z + s * x},
                            {t * x * z + s * y, t * y * z - s * x, t * z * z + c}};
  const float sc[3] = {scale(rng), scale(rng), scale(rng)};
  Mat r = Identity();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i][j] = float(sc[i] * rot[i][j]);
  r.m[3][0] = 10 * unit(rng);
  r.m[3][1] = 10 * unit(rng);
  r.m[3][2] = 10 * unit(rng);
  return r;
}

inline std::string Show(const float m[4][4]) {
  std::ostringstream o;
  for (int i = 0; i < 4; ++i) {
    o << "[";
    for (int j = 0; j < 4; ++j) o << (j ? " " : "") << m[i][j];
    o << "]";
  }
  return o.str();
}

inline ::testing::AssertionResult MatrixNear(const float a[4][4], const float b[4][4], float tol) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (!(std::fabs(a[i][j] - b[i][j]) <= tol))
        return ::testing::AssertionFailure() << "element [" << i << "][" << j << "]: " << a[i][j] << " vs "
                                             << b[i][j] << "\n  " << Show(a) << "\n  " << Show(b);
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult MatrixNear(const Mat& a, const Mat& b, float tol) {
  return MatrixNear(a.m, b.m, tol);
}

inline bool AllFinite(const float m[4][4]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (!std::isfinite(m[i][j])) return false;
  return true;
}

// A point moved by m as a row vector (w = 1).
inline Kelta_CPoint Apply(const float m[4][4], const Kelta_CPoint& p) {
  return Kelta_CPoint(p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
                      p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
                      p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]);
}

inline ::testing::AssertionResult PointNear(const Kelta_CPoint& a, const Kelta_CPoint& b, float tol) {
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

// The matrix mode, the depth and the top of each of the three matrix
// stacks: what every toolkit routine must leave as it found it.
struct GLMatrixState {
  GLint mode = 0;
  GLint depth[3] = {0, 0, 0};
  std::array<float, 16> top[3];

  static GLMatrixState Read() {
    GLMatrixState s;
    glGetIntegerv(GL_MATRIX_MODE, &s.mode);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.depth[0]);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &s.depth[1]);
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &s.depth[2]);
    glGetFloatv(GL_MODELVIEW_MATRIX, s.top[0].data());
    glGetFloatv(GL_PROJECTION_MATRIX, s.top[1].data());
    glGetFloatv(GL_TEXTURE_MATRIX, s.top[2].data());
    return s;
  }
  bool operator==(const GLMatrixState& o) const {
    for (int i = 0; i < 3; ++i)
      if (depth[i] != o.depth[i] || top[i] != o.top[i]) return false;
    return mode == o.mode;
  }
};

// Puts something distinctive on every stack (two entries deep, tops not
// the identity) and leaves `mode` current.
inline void DirtyMatrixStacks(GLenum mode) {
  const GLenum modes[3] = {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW};
  for (int i = 0; i < 3; ++i) {
    glMatrixMode(modes[i]);
    glPushMatrix();
    glTranslatef(float(i + 1), 2.0f, -3.0f);
    glRotatef(10.0f * (i + 1), 0, 1, 0);
  }
  glMatrixMode(mode);
}

}  // namespace core_test

#endif
