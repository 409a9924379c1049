// Further matrix products and general inverses offered to applications.
// Same element order and product convention as Kelta_MultMatrix:
// R[i][j] = sum_k A[i][k] * B[k][j], so R applies A first, then B.
#include "Kelta_Matrix.h"

#include <cmath>
#include <utility>

void Kelta_MultMatrix3(float A[4][4], float B[4][4], float R[4][4]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      R[i][j] = 0.0f;
      for (int k = 0; k < 4; ++k) R[i][j] += A[i][k] * B[k][j];
    }
}

namespace {

// One element of the full product, summed in index order and stored once.
inline float Dot4(float A[4][4], float B[4][4], int i, int j) {
  return A[i][0] * B[0][j] + A[i][1] * B[1][j] + A[i][2] * B[2][j] + A[i][3] * B[3][j];
}

// One element of the 3x3 part of the affine product.
inline float Dot3(float A[4][4], float B[4][4], int i, int j) {
  return A[i][0] * B[0][j] + A[i][1] * B[1][j] + A[i][2] * B[2][j];
}

}  // namespace

void Kelta_MultMatrix2(float A[4][4], float B[4][4], float R[4][4]) {
  // Written out without loops, element by element in memory order.
  R[0][0] = Dot4(A, B, 0, 0); R[0][1] = Dot4(A, B, 0, 1); R[0][2] = Dot4(A, B, 0, 2); R[0][3] = Dot4(A, B, 0, 3);
  R[1][0] = Dot4(A, B, 1, 0); R[1][1] = Dot4(A, B, 1, 1); R[1][2] = Dot4(A, B, 1, 2); R[1][3] = Dot4(A, B, 1, 3);
  R[2][0] = Dot4(A, B, 2, 0); R[2][1] = Dot4(A, B, 2, 1); R[2][2] = Dot4(A, B, 2, 2); R[2][3] = Dot4(A, B, 2, 3);
  R[3][0] = Dot4(A, B, 3, 0); R[3][1] = Dot4(A, B, 3, 1); R[3][2] = Dot4(A, B, 3, 2); R[3][3] = Dot4(A, B, 3, 3);
}

void Kelta_MultMatrix21(float A[4][4], float B[4][4], float R[4][4]) {
  // B's last column and A[0..2][3] are never read; A[3][3] weights B's
  // translation.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) R[i][j] = Dot3(A, B, i, j);
    R[i][3] = 0.0f;
  }
  for (int j = 0; j < 3; ++j) R[3][j] = Dot3(A, B, 3, j) + A[3][3] * B[3][j];
  R[3][3] = 1.0f;
}

namespace {

// Cofactors of rows row0 and row1 of the 4x4 row-major matrix s, stored to
// out[4r + c], from the 2x2 minors of the two other rows minorA < minorB.
// Each 3x3 minor is expanded along the other row of the stored pair.
void CofactorsOfRowPair(const float s[16], int row0, int row1, int minorA, int minorB, float out[16]) {
  // The twelve products of one element of row minorA and one of row minorB.
  float p[4][4] = {};
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b)
      if (a != b) p[a][b] = s[4 * minorA + a] * s[4 * minorB + b];
  auto minor2 = [&p](int a, int b) { return p[a][b] - p[b][a]; };

  const int rows[2] = {row0, row1};
  for (int n = 0; n < 2; ++n) {
    const int r = rows[n];
    const int other = rows[1 - n];
    for (int c = 0; c < 4; ++c) {
      // Columns left once column c is struck out, in increasing order.
      int cols[3], m = 0;
      for (int k = 0; k < 4; ++k)
        if (k != c) cols[m++] = k;
      // The 3x3 minor expanded along the remaining stored row. Whether that
      // row comes first or last among the three, moving it there is a
      // cyclic (even) permutation, so the expansion signs are always + - +.
      const float m3 = s[4 * other + cols[0]] * minor2(cols[1], cols[2]) -
                       s[4 * other + cols[1]] * minor2(cols[0], cols[2]) +
                       s[4 * other + cols[2]] * minor2(cols[0], cols[1]);
      const float sign = ((r + c) % 2 == 0) ? 1.0f : -1.0f;
      out[4 * r + c] = sign * m3;
    }
  }
}

}  // namespace

void Kelta_InvertMatrix(float* in, float* out) {
  // s is the transpose of the input, so the cofactors of s, stored row by
  // row, are the input's adjugate in the input's own element order.
  float s[16];
  for (int i = 0; i < 4; ++i) {
    s[i] = in[4 * i];
    s[i + 4] = in[4 * i + 1];
    s[i + 8] = in[4 * i + 2];
    s[i + 12] = in[4 * i + 3];
  }
  CofactorsOfRowPair(s, 0, 1, 2, 3, out);
  CofactorsOfRowPair(s, 2, 3, 0, 1, out);
  // No singularity test: a zero determinant gives non-finite values.
  float det = s[0] * out[0] + s[1] * out[1] + s[2] * out[2] + s[3] * out[3];
  det = 1.0f / det;
  for (int i = 0; i < 16; ++i) out[i] *= det;
}

void Kelta_InvertMatrix2(float in[4][4], float out[4][4]) {
  // Gauss-Jordan elimination with full pivoting, in place in out.
  if (out != in)
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) out[i][j] = in[i][j];
  float (*a)[4] = out;
  int mark[4] = {-1, -1, -1, -1};  // -1: never a pivot column; 0: once
  int pivotRow[4] = {0, 0, 0, 0};
  int pivotCol[4] = {0, 0, 0, 0};

  for (int pass = 0; pass < 4; ++pass) {
    // Largest element among rows and columns not yet used as pivots; the
    // first in row-major order wins a tie.
    float best = 0.0f;
    int r = -1, c = -1;
    for (int j = 0; j < 4; ++j) {
      if (mark[j] == 0) continue;
      for (int k = 0; k < 4; ++k) {
        if (mark[k] == -1) {
          if (std::fabs(a[j][k]) > best) {
            best = std::fabs(a[j][k]);
            r = j;
            c = k;
          }
        } else if (mark[k] > 0) {
          return;  // a column chosen twice: singular
        }
      }
    }
    if (r < 0) return;  // every candidate is zero: singular
    ++mark[c];
    if (r != c)
      for (int k = 0; k < 4; ++k) std::swap(a[r][k], a[c][k]);
    pivotRow[pass] = r;
    pivotCol[pass] = c;
    if (a[c][c] == 0.0f) return;
    const float q = 1.0f / a[c][c];
    a[c][c] = 1.0f;
    for (int k = 0; k < 4; ++k) a[c][k] *= q;
    for (int l = 0; l < 4; ++l) {
      if (l == c) continue;
      const float f = a[l][c];
      a[l][c] = 0.0f;
      for (int k = 0; k < 4; ++k) a[l][k] -= a[c][k] * f;
    }
  }
  // Undo the column order the row swaps introduced.
  for (int pass = 3; pass >= 0; --pass)
    if (pivotRow[pass] != pivotCol[pass])
      for (int i = 0; i < 4; ++i) std::swap(a[i][pivotRow[pass]], a[i][pivotCol[pass]]);
}
