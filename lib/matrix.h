// Small dense linear algebra on float row-pointer matrices: products,
// transpose, the decomposition of a symmetric matrix into sorted unit
// eigenvectors, and pseudo-inverses.
#ifndef TESSALY_MATRIX_H
#define TESSALY_MATRIX_H

// result[i] = sum over j < columns of matrix[i][j] x vector[j], for i < rows.
void matrix_vector_multiply(const float *const *matrix, const float *vector, float *result,
                            int rows, int columns);

// result[j] = sum over i < columns of vector[i] x matrix[i][j], for j < rows:
// the product with the transpose of a columns x rows matrix (the names of the
// two counts are swapped against the matrix's shape).
void transposed_matrix_vector_multiply(const float *const *matrix, const float *vector,
                                       float *result, int rows, int columns);

// output = input_matrix_1 x input_matrix_2 (ninputs x ninputs); output must be
// a third matrix.
void square_matrix_multiply(int ninputs, const float *const *input_matrix_1,
                            const float *const *input_matrix_2, float **output_matrix);

// For every i < j: output[i][j] takes input[j][i] and output[j][i] takes the
// value output[i][j] held before; the diagonal is untouched. Passing one
// matrix twice transposes it in place, which is how it is meant to be used.
void square_matrix_transpose(int ninputs, const float *const *input_matrix, float **output_matrix);

// Divides each row of eigenvectors by its length (a zero row stays zero), then
// orders eigenvalues descending, moving the row contents with their values;
// equal values keep their order.
void square_normalize_and_sort(int ninputs, float **eigenvectors, float *eigenvalues);

// Decomposes a square (symmetric) matrix: eigenvalues[k] receives the k-th
// largest singular value and row k of eigenvectors (ninputs x ninputs, the
// caller's) the matching unit left singular vector, i.e. the eigenvector for a
// symmetric positive semi-definite input. When the diagonal of the vectors
// sums below -1e-5 before sorting, every vector is negated. Fatal only if the
// decomposition fails to converge.
void square_singular_value_decomposition(int ninputs, const float *const *input_matrix,
                                         float **eigenvectors, float *eigenvalues);

// Pseudo-inverse of a symmetric matrix into output_matrix (the caller's):
// output[i][j] = sum over the components k with eigenvalues[k] >=
// eigenvalues[0] / max_ratio of vectors[k][i] vectors[k][j] / eigenvalues[k];
// components below the ratio, and components with eigenvalue 0, are dropped.
// eigenvalues (ninputs floats) receives the sorted singular values.
void square_matrix_invert(int ninputs, const float *const *input_matrix, float **output_matrix,
                          float *eigenvalues, float max_ratio);

// Replaces M_matrix (nhidden x nhidden) by its pseudo-inverse V diag(1/w) U^T,
// keeping the components with w[k] >= w[1] / max_ratio, w[1] being the first
// singular value in the decomposition's own (unsorted) order; components
// with w 0 are dropped. Returns M_matrix.
float **invertM(int nhidden, float **M_matrix, float max_ratio);

// As invertM; also writes the singular values, in the same unsorted order,
// into eigenvalues[0][0 .. nhidden-1].
float **invertM_ev(int nhidden, float **M_matrix, float max_ratio, float **eigenvalues);

#endif
