// Products, transpose, symmetric decomposition and pseudo-inverses.
#include "matrix.h"

#include <cmath>
#include <utility>

#include "allocate.h"
#include "svdcmp.h"

namespace {

// The singular value decomposition of an n x n matrix in the 1-based arrays
// svdcmp works on: u[1..n][1..n] holds U, w[1..n] the singular values and
// v[1..n][1..n] V. The arrays are freed with the object.
struct OneBasedSvd {
  float **u;
  float **v;
  float *w;

  OneBasedSvd(int n, const float *const *m)
      : u(allocate_matrix(n + 1, n + 1)), v(allocate_matrix(n + 1, n + 1)),
        w(allocate_vector(n + 1)) {
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) u[i + 1][j + 1] = m[i][j];
    svdcmp(u, n, n, w, v);
  }
  ~OneBasedSvd() {
    deallocate_vector(w);
    deallocate_matrix(v);
    deallocate_matrix(u);
  }
  OneBasedSvd(const OneBasedSvd &) = delete;
  OneBasedSvd &operator=(const OneBasedSvd &) = delete;
};

}  // namespace

void matrix_vector_multiply(const float *const *matrix, const float *vector, float *result,
                            int rows, int columns) {
  for (int i = 0; i < rows; ++i) {
    float sum = 0.0f;
    for (int j = 0; j < columns; ++j) sum += matrix[i][j] * vector[j];
    result[i] = sum;
  }
}

void transposed_matrix_vector_multiply(const float *const *matrix, const float *vector,
                                       float *result, int rows, int columns) {
  for (int j = 0; j < rows; ++j) {
    float sum = 0.0f;
    for (int i = 0; i < columns; ++i) sum += vector[i] * matrix[i][j];
    result[j] = sum;
  }
}

void square_matrix_multiply(int ninputs, const float *const *input_matrix_1,
                            const float *const *input_matrix_2, float **output_matrix) {
  for (int i = 0; i < ninputs; ++i) {
    for (int j = 0; j < ninputs; ++j) {
      output_matrix[i][j] = 0.0f;
      for (int k = 0; k < ninputs; ++k)
        output_matrix[i][j] += input_matrix_1[i][k] * input_matrix_2[k][j];
    }
  }
}

void square_matrix_transpose(int ninputs, const float *const *input_matrix, float **output_matrix) {
  for (int i = 0; i < ninputs; ++i) {
    for (int j = i + 1; j < ninputs; ++j) {
      // Read input[j][i] before output[j][i] is written: they are the same
      // element when one matrix is passed twice.
      const float upper = output_matrix[i][j];
      output_matrix[i][j] = input_matrix[j][i];
      output_matrix[j][i] = upper;
    }
  }
}

void square_normalize_and_sort(int ninputs, float **eigenvectors, float *eigenvalues) {
  for (int i = 0; i < ninputs; ++i) {
    float sum = 0.0f;
    for (int j = 0; j < ninputs; ++j) sum += eigenvectors[i][j] * eigenvectors[i][j];
    const float length = std::sqrt(sum);
    // A zero row has no direction; dividing would only fill it with NaN.
    if (length == 0.0f) continue;
    for (int j = 0; j < ninputs; ++j) eigenvectors[i][j] /= length;
  }
  // Bubble sort: stable, and it moves row contents, so the matrix stays one
  // block with row 0 at its start.
  for (int pass = 0; pass < ninputs - 1; ++pass) {
    for (int j = 0; j < ninputs - 1; ++j) {
      if (eigenvalues[j + 1] > eigenvalues[j]) {
        std::swap(eigenvalues[j], eigenvalues[j + 1]);
        for (int c = 0; c < ninputs; ++c) std::swap(eigenvectors[j][c], eigenvectors[j + 1][c]);
      }
    }
  }
}

void square_singular_value_decomposition(int ninputs, const float *const *input_matrix,
                                         float **eigenvectors, float *eigenvalues) {
  const int n = ninputs;
  {
    const OneBasedSvd svd(n, input_matrix);
    // Row k of the result is column k of U.
    for (int i = 1; i <= n; ++i) {
      eigenvalues[i - 1] = svd.w[i];
      for (int j = 1; j <= n; ++j) eigenvectors[j - 1][i - 1] = svd.u[i][j];
    }
  }
  float trace = 0.0f;
  for (int i = 0; i < n; ++i) trace += eigenvectors[i][i];
  if (trace < -1e-5f) {
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) eigenvectors[i][j] = -eigenvectors[i][j];
  }
  square_normalize_and_sort(n, eigenvectors, eigenvalues);
}

void square_matrix_invert(int ninputs, const float *const *input_matrix, float **output_matrix,
                          float *eigenvalues, float max_ratio) {
  const int n = ninputs;
  if (n < 1) return;
  float **vectors = allocate_matrix(n, n);
  square_singular_value_decomposition(n, input_matrix, vectors, eigenvalues);
  const float threshold = eigenvalues[0] / max_ratio;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < n; ++k) {
        // An eigenvalue of 0 passes the ratio test when the largest is 0 too
        // (or max_ratio is not positive); it has no inverse and is dropped.
        if (eigenvalues[k] >= threshold && eigenvalues[k] != 0.0f)
          sum += vectors[k][i] / eigenvalues[k] * vectors[k][j];
      }
      output_matrix[i][j] = sum;
    }
  }
  deallocate_matrix(vectors);
}

namespace {

// M = V diag(1/w) U^T over the components kept by the ratio to w[1]; the
// singular values go to values[0 .. n-1] when values is not NULL.
float **invert_in_place(int n, float **m, float max_ratio, float *values) {
  const OneBasedSvd svd(n, m);
  const float *const *work = svd.u;
  const float *const *v = svd.v;
  const float *w = svd.w;
  if (n >= 1) {
    const float threshold = w[1] / max_ratio;
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        float sum = 0.0f;
        for (int k = 1; k <= n; ++k) {
          if (w[k] >= threshold && w[k] != 0.0f) sum += v[i][k] / w[k] * work[j][k];
        }
        m[i - 1][j - 1] = sum;
      }
    }
  }
  if (values != nullptr)
    for (int k = 1; k <= n; ++k) values[k - 1] = w[k];
  return m;
}

}  // namespace

float **invertM(int nhidden, float **M_matrix, float max_ratio) {
  return invert_in_place(nhidden, M_matrix, max_ratio, nullptr);
}

float **invertM_ev(int nhidden, float **M_matrix, float max_ratio, float **eigenvalues) {
  return invert_in_place(nhidden, M_matrix, max_ratio, eigenvalues[0]);
}
