// Points, the four matrix products and the three inverses: the element
// order and product convention, aliasing, singular inputs, and the OpenGL
// state the stack-based product leaves behind.
#include "Kelta_Matrix.h"

#include "KeltaTest.h"
#include "MatrixTestUtil.h"

#include <GL/glext.h>

#include <cstring>
#include <random>

using namespace core_test;

namespace {

// The four product routines under one signature. Kelta_MultMatrix needs the
// OpenGL context of the fixture.
struct ProductRoutine {
  const char* name;
  void (*fn)(float[4][4], float[4][4], float[4][4]);
  bool affineOnly;
};

const ProductRoutine kProducts[] = {
    {"Kelta_MultMatrix", Kelta_MultMatrix, false},
    {"Kelta_MultMatrix3", Kelta_MultMatrix3, false},
    {"Kelta_MultMatrix2", Kelta_MultMatrix2, false},
    {"Kelta_MultMatrix21", Kelta_MultMatrix21, true},
};

// The three inverses under one signature (out distinct from in).
struct InverseRoutine {
  const char* name;
  void (*fn)(Mat& in, Mat& out);
};

const InverseRoutine kInverses[] = {
    {"Kelta_InvertMatrix3", [](Mat& in, Mat& out) { Kelta_InvertMatrix3(in.m, out.m); }},
    {"Kelta_InvertMatrix", [](Mat& in, Mat& out) { Kelta_InvertMatrix(in.flat(), out.flat()); }},
    {"Kelta_InvertMatrix2", [](Mat& in, Mat& out) { Kelta_InvertMatrix2(in.m, out.m); }},
};

Mat Product(const ProductRoutine& r, Mat A, Mat B) {
  Mat R;
  std::memset(&R, 0, sizeof R);
  r.fn(A.m, B.m, R.m);
  return R;
}

}  // namespace

TEST(Point, DefaultIsOriginAndValuesKeepTheirOrder) {
  const Kelta_CPoint o;
  EXPECT_EQ(o.x, 0.0f);
  EXPECT_EQ(o.y, 0.0f);
  EXPECT_EQ(o.z, 0.0f);
  const Kelta_CPoint p(1, 2, 3);
  EXPECT_EQ(p.x, 1.0f);
  EXPECT_EQ(p.y, 2.0f);
  EXPECT_EQ(p.z, 3.0f);
}

TEST(MatrixBasics, IdentityAndCopy) {
  Mat m;
  std::memset(&m, 0x7f, sizeof m);
  Kelta_SetIdentityMatrix(m.m);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(m.m[i][j], i == j ? 1.0f : 0.0f) << i << "," << j;
  Mat src;
  for (int i = 0; i < 16; ++i) src.flat()[i] = float(i) - 7.5f;
  Kelta_CopyMatrix(m.m, src.m);
  EXPECT_EQ(0, std::memcmp(&m, &src, sizeof m));
}

class MatrixProducts : public kelta_test::GLTest {};

TEST_F(MatrixProducts, IdentityEitherSideGivesTheOtherOperand) {
  std::mt19937 rng(7);
  const Mat a = RandomAffine(rng);
  for (const auto& r : kProducts) {
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(MatrixNear(Product(r, Identity(), a), a, 0));
    EXPECT_TRUE(MatrixNear(Product(r, a, Identity()), a, 0));
  }
}

TEST_F(MatrixProducts, TranslationThenRotationRotatesTheTranslation) {
  // A first, then B: the translation (1, 2, 3) turned by 90 degrees about z.
  const Mat A = Translation(1, 2, 3), B = RotationZ(90);
  Mat expected = B;
  expected.m[3][0] = -2;
  expected.m[3][1] = 1;
  expected.m[3][2] = 3;
  for (const auto& r : kProducts) {
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(MatrixNear(Product(r, A, B), expected, 1e-6f));
  }
}

TEST_F(MatrixProducts, AgreeWithEachOtherAndWithApplyingAThenB) {
  std::mt19937 rng(20240601);
  for (int n = 0; n < 50; ++n) {
    const Mat A = RandomAffine(rng), B = RandomAffine(rng);
    const Mat ref = ReferenceProduct(A, B);
    for (const auto& r : kProducts) {
      SCOPED_TRACE(r.name);
      const Mat R = Product(r, A, B);
      EXPECT_TRUE(MatrixNear(R, ref, 1e-4f)) << "case " << n;
      // As a transformation R applies A first, then B.
      const Kelta_CPoint p(1.5f, -2.0f, 0.25f);
      EXPECT_TRUE(PointNear(Apply(R.m, p), Apply(B.m, Apply(A.m, p)), 1e-4f)) << "case " << n;
    }
  }
}

TEST_F(MatrixProducts, FullProductsHandleNonAffineOperands) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> d(-3, 3);
  Mat A, B;
  for (int i = 0; i < 16; ++i) {
    A.flat()[i] = d(rng);
    B.flat()[i] = d(rng);
  }
  const Mat ref = ReferenceProduct(A, B);
  for (const auto& r : kProducts) {
    if (r.affineOnly) continue;
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(MatrixNear(Product(r, A, B), ref, 1e-4f));
  }
}

TEST(MatrixAffineProduct, IgnoresLastColumnsAndReturnsAffine) {
  std::mt19937 rng(3);
  Mat A = RandomAffine(rng), B = RandomAffine(rng);
  const Mat expected = ReferenceProduct(A, B);
  // Values that are never read: B's last column, A's first three in its
  // last column.
  A.m[0][3] = 5;
  A.m[1][3] = -4;
  A.m[2][3] = 3;
  B.m[0][3] = 9;
  B.m[1][3] = 8;
  B.m[2][3] = 7;
  B.m[3][3] = 6;
  Mat R;
  Kelta_MultMatrix21(A.m, B.m, R.m);
  EXPECT_TRUE(MatrixNear(R, expected, 1e-4f));
  EXPECT_EQ(R.m[0][3], 0.0f);
  EXPECT_EQ(R.m[1][3], 0.0f);
  EXPECT_EQ(R.m[2][3], 0.0f);
  EXPECT_EQ(R.m[3][3], 1.0f);
  // A[3][3] weights B's translation.
  A = Identity();
  A.m[3][3] = 2;
  B = Translation(1, 2, 3);
  Kelta_MultMatrix21(A.m, B.m, R.m);
  EXPECT_TRUE(MatrixNear(R, Translation(2, 4, 6), 0));
}

TEST_F(MatrixProducts, StackProductAllowsAnyOperandToBeTheResult) {
  std::mt19937 rng(11);
  const Mat A = RandomAffine(rng), B = RandomAffine(rng);
  Mat a = A, b = B;
  Kelta_MultMatrix(a.m, b.m, a.m);
  EXPECT_TRUE(MatrixNear(a, ReferenceProduct(A, B), 1e-4f));
  a = A;
  Kelta_MultMatrix(a.m, b.m, b.m);
  EXPECT_TRUE(MatrixNear(b, ReferenceProduct(A, B), 1e-4f));
  a = A;
  Kelta_MultMatrix(a.m, a.m, a.m);
  EXPECT_TRUE(MatrixNear(a, ReferenceProduct(A, A), 1e-4f));
}

// Kelta_MultMatrix in each matrix mode: the product is read back from the
// current stack, every stack and the mode end as they began.
TEST_F(MatrixProducts, StackProductWorksInEachModeAndLeavesStateAsFound) {
  struct Case {
    const char* name;
    GLenum mode;
    bool writes;
  };
  const Case cases[] = {
      {"modelview", GL_MODELVIEW, true},
      {"projection", GL_PROJECTION, true},
      {"texture", GL_TEXTURE, true},
      // A mode the product does not read back: R stays as it was.
      {"program matrix", GL_MATRIX0_ARB, false},
  };
  std::mt19937 rng(5);
  const Mat A = RandomAffine(rng), B = RandomAffine(rng);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DirtyMatrixStacks(c.mode);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "matrix mode not available";
    const GLMatrixState before = GLMatrixState::Read();
    Mat R;
    for (int i = 0; i < 16; ++i) R.flat()[i] = 42.0f;
    Mat a = A, b = B;
    Kelta_MultMatrix(a.m, b.m, R.m);
    kelta_test::ExpectNoGLError(c.name);
    if (c.writes) {
      EXPECT_TRUE(MatrixNear(R, ReferenceProduct(A, B), 1e-4f));
    } else {
      for (int i = 0; i < 16; ++i) EXPECT_EQ(R.flat()[i], 42.0f) << i;
    }
    EXPECT_TRUE(GLMatrixState::Read() == before);
    SetUp();
  }
}

TEST(MatrixInverse, TranslationInvertsToTheOppositeTranslation) {
  for (const auto& r : kInverses) {
    SCOPED_TRACE(r.name);
    Mat in = Translation(1, 2, 3), out = Identity();
    r.fn(in, out);
    EXPECT_TRUE(MatrixNear(out, Translation(-1, -2, -3), 1e-6f));
  }
}

TEST(MatrixInverse, AgreeWithEachOtherAndUndoTheirInput) {
  std::mt19937 rng(424242);
  for (int n = 0; n < 50; ++n) {
    Mat in = RandomAffine(rng);
    const Mat original = in;
    Mat results[3];
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(kInverses[k].name);
      results[k] = Identity();
      kInverses[k].fn(in, results[k]);
      EXPECT_TRUE(MatrixNear(in, original, 0)) << "the input must not change";
      EXPECT_TRUE(MatrixNear(ReferenceProduct(in, results[k]), Identity(), 1e-5f)) << "case " << n;
      EXPECT_TRUE(MatrixNear(ReferenceProduct(results[k], in), Identity(), 1e-5f)) << "case " << n;
    }
    EXPECT_TRUE(MatrixNear(results[0], results[1], 1e-5f)) << "case " << n;
    EXPECT_TRUE(MatrixNear(results[0], results[2], 1e-5f)) << "case " << n;
  }
}

TEST(MatrixInverse, GeneralInversesWorkInPlaceAndOnNonAffineMatrices) {
  Mat m;
  const float values[16] = {2, 1, 0, 0.5f, 0, 3, 1, 0, 1, 0, 4, 0, 0.25f, 0, 0, 1};
  std::memcpy(m.flat(), values, sizeof values);
  const Mat original = m;
  Mat a = m;
  Kelta_InvertMatrix(a.flat(), a.flat());
  EXPECT_TRUE(MatrixNear(ReferenceProduct(original, a), Identity(), 1e-5f));
  Mat b = m;
  Kelta_InvertMatrix2(b.m, b.m);
  EXPECT_TRUE(MatrixNear(ReferenceProduct(original, b), Identity(), 1e-5f));
  EXPECT_TRUE(MatrixNear(a, b, 1e-5f));
}

TEST(MatrixInverse, AffineInverseReadsTheLastColumnAsAffine) {
  std::mt19937 rng(8);
  Mat in = RandomAffine(rng);
  Mat plain, skewed;
  Kelta_InvertMatrix3(in.m, plain.m);
  in.m[0][3] = 3;
  in.m[1][3] = -1;
  in.m[2][3] = 0.5f;
  in.m[3][3] = 7;
  Kelta_InvertMatrix3(in.m, skewed.m);
  EXPECT_TRUE(MatrixNear(plain, skewed, 0));
}

TEST(MatrixInverse, AffineInverseReportsSingularAndLeavesOutputUntouched) {
  const struct {
    const char* name;
    Mat in;
  } cases[] = {
      {"one axis scaled by 0", Scaling(1, 0, 1)},
      {"all zero", Scaling(0, 0, 0)},
      // Row 2 is twice row 0, yet rounding leaves the determinant at about
      // -5.6e-17, tiny against the size of its terms (ratio about 6.5e-17).
      {"rounding residue", [] {
         Mat m = Identity();
         const float r0[3] = {0.284007013f, 0.890305698f, 0.124648839f};
         const float r1[3] = {0.499107599f, 0.306619495f, 0.580972552f};
         for (int j = 0; j < 3; ++j) {
           m.m[0][j] = r0[j];
           m.m[1][j] = r1[j];
           m.m[2][j] = 2 * r0[j];
         }
         return m;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Mat in = c.in;
    Mat out;
    for (int i = 0; i < 16; ++i) out.flat()[i] = float(i);
    const Mat before = out;
    const std::string err = kelta_test::CaptureStderr([&] {
      const std::string out2 = kelta_test::CaptureStdout([&] { Kelta_InvertMatrix3(in.m, out.m); });
      EXPECT_EQ(out2, "");
    });
    EXPECT_EQ(err, "affine_matrix4_inverse: singular matrix\n");
    EXPECT_TRUE(MatrixNear(out, before, 0));
  }
}

TEST(MatrixInverse, GaussJordanInvertsAPermutationExactly) {
  // Zeros on the diagonal: the pivots are found off it.
  Mat p;
  std::memset(&p, 0, sizeof p);
  p.m[0][2] = 1;
  p.m[1][0] = 1;
  p.m[2][3] = 1;
  p.m[3][1] = 1;
  Mat out;
  Kelta_InvertMatrix2(p.m, out.m);
  Mat transposed;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) transposed.m[i][j] = p.m[j][i];
  EXPECT_EQ(0, std::memcmp(&out, &transposed, sizeof out)) << Show(out.m);
}

TEST(MatrixInverse, GaussJordanStopsOnSingularMatrices) {
  // All equal magnitudes: the first element in row-major order is the first
  // pivot, the rest of its column is cleared, and the second pass finds
  // nothing but zeros and stops with the partly reduced matrix.
  Mat ones;
  for (int i = 0; i < 16; ++i) ones.flat()[i] = (i % 3 == 1) ? -2.0f : 2.0f;
  // Make every row a multiple of the first, so the matrix is singular.
  for (int i = 1; i < 4; ++i)
    for (int j = 0; j < 4; ++j) ones.m[i][j] = ones.m[0][j] * (i % 2 ? -1.0f : 1.0f);
  Mat out;
  Kelta_InvertMatrix2(ones.m, out.m);
  // Pass 0 on pivot [0][0]: its row is scaled by q = 1/pivot, the pivot
  // itself becoming q; every other row l keeps -a[l][0] * q in the pivot
  // column and zeros elsewhere. Any other first pivot would leave another
  // row or column filled.
  const float q = 1.0f / ones.m[0][0];
  Mat expected;
  std::memset(&expected, 0, sizeof expected);
  for (int j = 0; j < 4; ++j) expected.m[0][j] = ones.m[0][j] * q;
  expected.m[0][0] = q;
  for (int l = 1; l < 4; ++l) expected.m[l][0] = -ones.m[l][0] * q;
  EXPECT_TRUE(MatrixNear(out, expected, 0));

  Mat zero, out2;
  std::memset(&zero, 0, sizeof zero);
  for (int i = 0; i < 16; ++i) out2.flat()[i] = 5.0f;
  Kelta_InvertMatrix2(zero.m, out2.m);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out2.flat()[i], 0.0f) << i;
}
