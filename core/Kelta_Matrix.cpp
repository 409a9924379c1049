// Points and the matrix routines the scene graph uses: identity, copy, the
// product on the OpenGL matrix stack and the affine inverse.
#include "Kelta_Matrix.h"

#include "internal/Kelta_CoreInternal.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

Kelta_CPoint::Kelta_CPoint() : x(0), y(0), z(0) {}

Kelta_CPoint::Kelta_CPoint(float x, float y, float z) : x(x), y(y), z(z) {}

void Kelta_SetIdentityMatrix(float m[4][4]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
}

void Kelta_CopyMatrix(float dst[4][4], float src[4][4]) {
  std::memmove(dst, src, 16 * sizeof(float));
}

namespace {

// The query that reads the top of the stack of a matrix mode, or 0 for a
// mode whose matrix the product does not read back.
GLenum MatrixQueryFor(GLint mode) {
  switch (mode) {
    case GL_MODELVIEW: return GL_MODELVIEW_MATRIX;
    case GL_PROJECTION: return GL_PROJECTION_MATRIX;
    case GL_TEXTURE: return GL_TEXTURE_MATRIX;
    default: return 0;
  }
}

}  // namespace

void Kelta_MultMatrix(float A[4][4], float B[4][4], float R[4][4]) {
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glPushMatrix();
  // B x A in column-vector terms: A applies first. OpenGL copies both
  // operands before R is written, so R may be A or B.
  glLoadMatrixf(&B[0][0]);
  glMultMatrixf(&A[0][0]);
  const GLenum query = MatrixQueryFor(mode);
  if (query != 0) glGetFloatv(query, &R[0][0]);
  glPopMatrix();
}

namespace kelta_core {

namespace {

// Determinant of the 3x3 part with its positive and negative terms summed
// apart, so that cancellation can be judged: false when the matrix is
// singular (det = 0, or det small against the size of its terms).
bool AffineDeterminant(float a[4][4], double* det) {
  const double terms[6] = {
      double(a[0][0]) * a[1][1] * a[2][2],  double(a[0][1]) * a[1][2] * a[2][0],
      double(a[0][2]) * a[1][0] * a[2][1],  -double(a[0][2]) * a[1][1] * a[2][0],
      -double(a[0][1]) * a[1][0] * a[2][2], -double(a[0][0]) * a[1][2] * a[2][1],
  };
  double pos = 0.0, neg = 0.0;
  for (double t : terms) (t >= 0.0 ? pos : neg) += t;
  *det = pos + neg;
  constexpr double kPrecisionLimit = 1e-15;
  return *det != 0.0 && std::fabs(*det / (pos - neg)) >= kPrecisionLimit;
}

}  // namespace

bool AffineInverse(float in[4][4], float out[4][4]) {
  double det = 0.0;
  if (!AffineDeterminant(in, &det)) {
    std::fprintf(stderr, "affine_matrix4_inverse: singular matrix\n");
    return false;
  }
  const double d = 1.0 / det;
  float (*a)[4] = in;
  // Adjugate of the 3x3 part divided by the determinant.
  out[0][0] = float((double(a[1][1]) * a[2][2] - double(a[1][2]) * a[2][1]) * d);
  out[1][0] = float(-(double(a[1][0]) * a[2][2] - double(a[1][2]) * a[2][0]) * d);
  out[2][0] = float((double(a[1][0]) * a[2][1] - double(a[1][1]) * a[2][0]) * d);
  out[0][1] = float(-(double(a[0][1]) * a[2][2] - double(a[0][2]) * a[2][1]) * d);
  out[1][1] = float((double(a[0][0]) * a[2][2] - double(a[0][2]) * a[2][0]) * d);
  out[2][1] = float(-(double(a[0][0]) * a[2][1] - double(a[0][1]) * a[2][0]) * d);
  out[0][2] = float((double(a[0][1]) * a[1][2] - double(a[0][2]) * a[1][1]) * d);
  out[1][2] = float(-(double(a[0][0]) * a[1][2] - double(a[0][2]) * a[1][0]) * d);
  out[2][2] = float((double(a[0][0]) * a[1][1] - double(a[0][1]) * a[1][0]) * d);
  // The inverse translation, from the values just stored.
  for (int j = 0; j < 3; ++j)
    out[3][j] = float(-(double(in[3][0]) * out[0][j] + double(in[3][1]) * out[1][j] +
                        double(in[3][2]) * out[2][j]));
  out[0][3] = out[1][3] = out[2][3] = 0.0f;
  out[3][3] = 1.0f;
  return true;
}

}  // namespace kelta_core

void Kelta_InvertMatrix3(float in[4][4], float out[4][4]) { kelta_core::AffineInverse(in, out); }
