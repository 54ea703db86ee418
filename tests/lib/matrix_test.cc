/*
 * Checks the row-pointer matrix routines: products, transposes, normalising and sorting
 * eigenvector rows, singular value decomposition and inversion with a ratio cutoff. The local
 * Matrix keeps one contiguous block plus a pointer to each row and passes the float** the routines
 * expect. random_spd builds symmetric positive definite inputs from a seeded generator, so each
 * decomposition is repeatable. Small hand-worked cases pin exact results, and round trips such as
 * matrix times inverse check the larger cases.
 */
#include "matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// A 0-based row-pointer matrix over one block.
struct Matrix {
  int rows, cols;
  std::vector<float> block;
  std::vector<float *> ptr;
  Matrix(int r, int c, std::vector<float> values = {})
      : rows(r), cols(c), block(values.empty() ? std::vector<float>(r * c) : values), ptr(r) {
    for (int i = 0; i < r; ++i) ptr[i] = block.data() + i * c;
  }
  // Copying is deleted because a copy's ptr would still point into the original's block.
  Matrix(const Matrix &) = delete;
  float **p() { return ptr.data(); }
  float *operator[](int i) { return ptr[i]; }
};

// want is flat and row-major, and a failing element reports its (i, j).
void expect_matrix_near(Matrix &got, const std::vector<float> &want, float tolerance) {
  for (int i = 0; i < got.rows; ++i)
    for (int j = 0; j < got.cols; ++j)
      EXPECT_NEAR(got[i][j], want[i * got.cols + j], tolerance) << "(" << i << ", " << j << ")";
}

// A random symmetric positive definite n x n matrix B^T B + n/10 I.
std::vector<float> random_spd(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> b(n * n), s(n * n);
  for (float &x : b) x = dist(gen);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      // B^T B is positive semidefinite, and adding n/10 on the diagonal lifts every eigenvalue to
      // at least 0.1n; entry (i, j) sums b[k][i] * b[k][j] over k.
      float sum = i == j ? 0.1f * n : 0.0f;
      for (int k = 0; k < n; ++k) sum += b[k * n + i] * b[k * n + j];
      s[i * n + j] = sum;
    }
  return s;
}

TEST(Matrix, MatrixVectorMultiply) {
  Matrix m(2, 3, {1, 2, 3, 4, 5, 6});
  const float v[] = {1, 0, -1};
  float result[2];
  // Row (1, 2, 3) times (1, 0, -1) is -2, and row (4, 5, 6) also gives -2.
  matrix_vector_multiply(m.p(), v, result, 2, 3);
  EXPECT_EQ(result[0], -2.0f);
  EXPECT_EQ(result[1], -2.0f);
}

// The matrix is columns x rows: the counts name the shape of the result.
TEST(Matrix, TransposedMatrixVectorMultiplyTakesAColumnsByRowsMatrix) {
  Matrix m(3, 2, {1, 2, 3, 4, 5, 6});
  const float v[] = {1, 10, 100};
  float result[2];
  // result[j] = sum over i of m[i][j] * v[i]: 1 + 30 + 500 = 531 and 2 + 40 + 600 = 642.
  transposed_matrix_vector_multiply(m.p(), v, result, 2, 3);
  EXPECT_EQ(result[0], 531.0f);
  EXPECT_EQ(result[1], 642.0f);
}

TEST(Matrix, SquareMatrixMultiply) {
  Matrix a(2, 2, {1, 2, 3, 4}), b(2, 2, {0, 1, 1, 0}), out(2, 2, {9, 9, 9, 9});
  square_matrix_multiply(2, a.p(), b.p(), out.p());
  // Multiplying by the swap matrix on the right swaps a's columns, and on the left it swaps a's
  // rows; each call overwrites every 9.
  expect_matrix_near(out, {2, 1, 4, 3}, 0.0f);
  square_matrix_multiply(2, b.p(), a.p(), out.p());
  expect_matrix_near(out, {3, 4, 1, 2}, 0.0f);
}

TEST(Matrix, TransposeOfOneMatrixPassedTwice) {
  Matrix m(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  square_matrix_transpose(3, m.p(), m.p());
  expect_matrix_near(m, {1, 4, 7, 2, 5, 8, 3, 6, 9}, 0.0f);
}

// With two matrices the lower triangle receives the output's own old upper
// triangle, not the input's: the toolkit only ever passes one matrix twice.
TEST(Matrix, TransposeIntoAnotherMatrixKeepsItsDefinition) {
  Matrix in(2, 2, {1, 2, 3, 4}), out(2, 2, {10, 20, 30, 40});
  square_matrix_transpose(2, in.p(), out.p());
  // Traced: out keeps its diagonal 10 and 40, out[0][1] takes in[1][0] = 3, and out[1][0] takes
  // out's own old 20.
  expect_matrix_near(out, {10, 3, 20, 40}, 0.0f);
}

TEST(Matrix, NormalizeAndSortMakesUnitRowsInDescendingOrder) {
  Matrix v(4, 4, {3, 4, 0, 0,  //
                  0, 0, 0, 2,  //
                  0, 0, 0, 0,  //
                  1, 1, 1, 1});
  float values[] = {1.0f, 5.0f, 0.5f, 5.0f};
  // Values sort in descending order and the rows move with them: (0, 0, 0, 2) becomes (0, 0, 0,
  // 1), the ones become halves, and (3, 4, 0, 0) / 5 gives 0.6 and 0.8.
  square_normalize_and_sort(4, v.p(), values);
  const float want_values[] = {5.0f, 5.0f, 1.0f, 0.5f};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(values[i], want_values[i]);
  // Equal values keep their order; the zero row stays zero, not NaN.
  expect_matrix_near(v, {0, 0, 0, 1,  //
                         0.5f, 0.5f, 0.5f, 0.5f,  //
                         0.6f, 0.8f, 0, 0,  //
                         0, 0, 0, 0},
                     1e-7f);
  // The first row pointer still addresses the start of the block, so the sort copies row contents
  // rather than swapping pointers.
  EXPECT_EQ(v.p()[0], v.block.data()) << "rows move by contents";
}

TEST(Matrix, DecompositionOfADiagonalMatrix) {
  Matrix in(2, 2, {1, 0, 0, 3}), vectors(2, 2);
  float values[2];
  // The values come out as 3 then 1, so row 0 of vectors is the second axis and row 1 the first,
  // each checked up to sign.
  square_singular_value_decomposition(2, in.p(), vectors.p(), values);
  EXPECT_NEAR(values[0], 3.0f, 1e-6f);
  EXPECT_NEAR(values[1], 1.0f, 1e-6f);
  EXPECT_NEAR(std::fabs(vectors[0][1]), 1.0f, 1e-6f);
  EXPECT_NEAR(vectors[0][0], 0.0f, 1e-6f);
  EXPECT_NEAR(std::fabs(vectors[1][0]), 1.0f, 1e-6f);
  EXPECT_NEAR(vectors[1][1], 0.0f, 1e-6f);
}

// The decomposition of 1 x 1 matrices leaves U = -1; the sign rule turns it.
TEST(Matrix, DecompositionTurnsVectorsWithANegativeDiagonal) {
  for (float x : {5.0f, -5.0f}) {
    Matrix in(1, 1, {x}), vectors(1, 1);
    float value;
    square_singular_value_decomposition(1, in.p(), vectors.p(), &value);
    // For -5 the singular value is still 5, and the vector is turned to +1.
    EXPECT_EQ(value, 5.0f);
    EXPECT_EQ(vectors[0][0], 1.0f) << x;
  }
}

TEST(Matrix, DecompositionOfSymmetricMatricesGivesEigenvectors) {
  for (int n : {3, 6, 12}) {
    const std::vector<float> s = random_spd(n, 17 + n);
    Matrix in(n, n, s), vectors(n, n);
    std::vector<float> values(n);
    square_singular_value_decomposition(n, in.p(), vectors.p(), values.data());
    for (int k = 1; k < n; ++k) EXPECT_GE(values[k - 1], values[k]);
    // Rows orthonormal and S = sum over k of values[k] v_k v_k^T.
    double scale = 0.0;
    // The tolerance grows with the largest entry and with n, since float rounding in each sum
    // grows with both.
    for (float x : s) scale = std::max(scale, double(std::fabs(x)));
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        double dot = 0.0, sum = 0.0;
        for (int k = 0; k < n; ++k) {
          dot += double(vectors[i][k]) * vectors[j][k];
          // Row k of vectors is used as eigenvector k, so this rebuilds S entry by entry.
          sum += double(values[k]) * vectors[k][i] * vectors[k][j];
        }
        EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-5);
        EXPECT_NEAR(sum, s[i * n + j], 1e-5 * scale * n);
      }
    }
  }
}

TEST(Matrix, InverseOfASymmetricMatrix) {
  Matrix in(2, 2, {2, 1, 1, 2}), out(2, 2);
  float values[2];
  square_matrix_invert(2, in.p(), out.p(), values, 1e6f);
  // The eigenvalues of [[2, 1], [1, 2]] are 3 and 1, and its inverse is [[2, -1], [-1, 2]] / 3.
  EXPECT_NEAR(values[0], 3.0f, 1e-6f);
  EXPECT_NEAR(values[1], 1.0f, 1e-6f);
  expect_matrix_near(out, {2.0f / 3, -1.0f / 3, -1.0f / 3, 2.0f / 3}, 1e-6f);
}

TEST(Matrix, InverseDropsComponentsBelowTheRatio) {
  Matrix in(2, 2, {1, 0, 0, 1e-9f}), out(2, 2);
  float values[2];
  // The ratio of the values, 1 / 1e-9 = 1e9, exceeds 1e6, so the small component is dropped rather
  // than inverted to 1e9.
  square_matrix_invert(2, in.p(), out.p(), values, 1e6f);
  expect_matrix_near(out, {1, 0, 0, 0}, 1e-6f);
}

TEST(Matrix, InversesOfAZeroMatrixAreZero) {
  Matrix in(3, 3), out(3, 3, {7, 7, 7, 7, 7, 7, 7, 7, 7});
  float values[3];
  // With every value zero each component is dropped, so the 7s are overwritten with zeros; invertM
  // does the same in place.
  square_matrix_invert(3, in.p(), out.p(), values, 1e6f);
  expect_matrix_near(out, std::vector<float>(9, 0.0f), 0.0f);
  invertM(3, in.p(), 1e6f);
  expect_matrix_near(in, std::vector<float>(9, 0.0f), 0.0f);
}

TEST(Matrix, InverseTimesMatrixIsTheIdentity) {
  const int n = 8;
  const std::vector<float> s = random_spd(n, 5);
  Matrix in(n, n, s), out(n, n), product(n, n);
  std::vector<float> values(n);
  square_matrix_invert(n, in.p(), out.p(), values.data(), 1e6f);
  square_matrix_multiply(n, in.p(), out.p(), product.p());
  std::vector<float> identity(n * n, 0.0f);
  for (int i = 0; i < n; ++i) identity[i * n + i] = 1.0f;
  expect_matrix_near(product, identity, 1e-4f);
}

TEST(Matrix, InvertMOfAGeneralMatrix) {
  const int n = 5;
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> values(n * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) values[i * n + j] = dist(gen) + (i == j ? 3.0f : 0.0f);
  Matrix m(n, n, values), original(n, n, values), product(n, n), ev(1, n);
  // invertM_ev inverts m in place and returns the same row pointers, while ev receives the n
  // singular values in its single row.
  EXPECT_EQ(invertM_ev(n, m.p(), 1e6f, ev.p()), m.p());
  square_matrix_multiply(n, original.p(), m.p(), product.p());
  std::vector<float> identity(n * n, 0.0f);
  for (int i = 0; i < n; ++i) identity[i * n + i] = 1.0f;
  expect_matrix_near(product, identity, 1e-5f);
  float product_of_values = 1.0f;
  for (int k = 0; k < n; ++k) {
    EXPECT_GT(ev[0][k], 0.0f);
    product_of_values *= ev[0][k];
  }
  // |det| is the product of the singular values.
  Matrix again(n, n, values);
  float det = 1.0f;  // by elimination without pivoting (diagonally dominant)
  // Row operations leave the determinant unchanged, so det is the product of the pivots once
  // elimination is done.
  for (int c = 0; c < n; ++c) {
    det *= again[c][c];
    for (int r = c + 1; r < n; ++r) {
      const float f = again[r][c] / again[c][c];
      for (int k = c; k < n; ++k) again[r][k] -= f * again[c][k];
    }
  }
  EXPECT_NEAR(product_of_values, std::fabs(det), 1e-4f * std::fabs(det));
}

// invertM measures the ratio against the first singular value in the
// decomposition's own order, which for diag(1e-9, 1) is the small one: both
// components stay, where square_matrix_invert keeps only the large one.
TEST(Matrix, InvertMRatioIsRelativeToTheFirstUnsortedValue) {
  Matrix m(2, 2, {1e-9f, 0, 0, 1}), ev(1, 2);
  invertM_ev(2, m.p(), 1e6f, ev.p());
  // The values stay in the decomposition's order, small one first.
  EXPECT_FLOAT_EQ(ev[0][0], 1e-9f);
  EXPECT_FLOAT_EQ(ev[0][1], 1.0f);
  // The 1e9 entry is only checked to within 1e3, and the next line checks the unit entry tightly.
  expect_matrix_near(m, {1e9f, 0, 0, 1}, 1e3f);
  EXPECT_NEAR(m[1][1], 1.0f, 1e-6f);

  Matrix in(2, 2, {1e-9f, 0, 0, 1}), out(2, 2);
  float values[2];
  square_matrix_invert(2, in.p(), out.p(), values, 1e6f);
  // Here the values are sorted first, so the ratio is measured against 1 and the 1e-9 component is
  // dropped, leaving only 1 at [1][1].
  expect_matrix_near(out, {0, 0, 0, 1}, 1e-6f);
}

}  // namespace
