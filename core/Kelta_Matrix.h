// Kelta_Matrix: the toolkit's point type and 4x4 matrix routines.
//
// A matrix is a plain `float m[4][4]` whose 16 values, in memory order, are
// exactly the array glLoadMatrixf takes and glGetFloatv returns: m[i][j] is
// OpenGL's element in row j, column i, and the translation of an affine
// matrix is m[3][0..2]. A point is transformed as a row vector times the
// matrix: x' = x*m[0][0] + y*m[1][0] + z*m[2][0] + m[3][0].
//
// Every product routine takes its operands as (A, B) and forms
// R[i][j] = sum_k A[i][k] * B[k][j]: R applies A first, then B. In OpenGL's
// column-vector notation R = B x A.
#ifndef KELTA_MATRIX_H
#define KELTA_MATRIX_H

// Three single-precision coordinates: positions, axes and scale factors.
class Kelta_CPoint {
public:
  float x;
  float y;
  float z;

  Kelta_CPoint();                          // (0, 0, 0)
  Kelta_CPoint(float x, float y, float z);
};

// m := identity.
void Kelta_SetIdentityMatrix(float m[4][4]);

// dst := src (all 16 values). Destination first.
void Kelta_CopyMatrix(float dst[4][4], float src[4][4]);

// R := A then B, formed on the current OpenGL matrix stack (push, load B,
// multiply by A, read back, pop). Any of the three may be the same array.
// Needs a current OpenGL context and one free entry on the current stack;
// in a matrix mode other than modelview, projection or texture R is not
// written. The matrix mode and the stack are left as found.
void Kelta_MultMatrix(float A[4][4], float B[4][4], float R[4][4]);

// out := inverse of `in` taken as affine (its last column is read as
// 0, 0, 0, 1). On a singular 3x3 part prints
// "affine_matrix4_inverse: singular matrix\n" to stderr and leaves out
// untouched. out must be a different array from in.
void Kelta_InvertMatrix3(float in[4][4], float out[4][4]);

// R := A then B by three nested loops. R must differ from A and B.
void Kelta_MultMatrix3(float A[4][4], float B[4][4], float R[4][4]);

// R := A then B written out element by element. R must differ from A and B.
void Kelta_MultMatrix2(float A[4][4], float B[4][4], float R[4][4]);

// Affine product: A and B taken as affine, R affine (last column 0, 0, 0, 1).
// R must differ from A and B.
void Kelta_MultMatrix21(float A[4][4], float B[4][4], float R[4][4]);

// out := inverse of in by cofactors, on flat arrays of 16 values. No
// singularity test: a singular input gives non-finite values. out may be in.
void Kelta_InvertMatrix(float* in, float* out);

// out := inverse of in by Gauss-Jordan elimination with full pivoting. Stops
// silently on a singular matrix, leaving out partly reduced. out may be in.
void Kelta_InvertMatrix2(float in[4][4], float out[4][4]);

#endif
