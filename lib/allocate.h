// Memory allocation: general blocks, zero-filled typed vectors and row-pointer
// matrices over one contiguous block. Every failure is fatal (never NULL): a
// byte count that overflows or a negative count fails like a refused request,
// and a zero-size request still gives a freeable block. A program linked with
// this module also gets, before main, a new handler and a terminate handler
// that turn a failed allocation of the C++ library (std::bad_alloc,
// std::length_error) and any other uncaught exception into a fatal error
// ("operator new: Can't allocate memory ..."), exit 255, never an abort.
#ifndef TESSALY_ALLOCATE_H
#define TESSALY_ALLOCATE_H

#include <cstddef>

// n bytes, not zeroed; for_message is the purpose text of the failure
// message "nn_malloc: Can't allocate %zu bytes %s". Free with nn_free.
void *nn_malloc(size_t n, const char *for_message);
// ptr resized to n bytes; failure fatal "nn_realloc: Can't reallocate ...".
void *nn_realloc(void *ptr, size_t n, const char *for_message);
// Frees p (NULL is ignored); for_message is not used.
void nn_free(void *p, const char *for_message);
// A copy of str for nn_free; fatal when it cannot be allocated.
char *nn_strdup(const char *str);

// New int vector holding 0, 1, .. n-1 (free with deallocate_ivector).
int *allocate_iindex(int n);

// Frees array[length-1] .. array[0] with nn_free, then the array (pass
// count + 1 for a counted string list so that the count text goes too).
void deallocate_string_vector(char **array, int length);

// Typed vectors of n elements, zero-filled (pointers NULL); free with the
// matching deallocate call. n is wide so that a size computed from a count
// in a file or option (count + 1) reaches the check instead of wrapping;
// vectors are indexed by int, so more than INT_MAX elements are refused like
// a failed allocation. Reallocation to newn elements keeps the first ones
// and zeroes the added tail; its failure message names the old count n.
float *allocate_vector(long long n);
float *reallocate_vector(float *v, unsigned int n, unsigned int newn);
void deallocate_vector(float *v);
double *allocate_dvector(long long n);
double *reallocate_dvector(double *v, unsigned int n, unsigned int newn);
void deallocate_dvector(double *v);
int *allocate_ivector(long long n);
int *reallocate_ivector(int *v, unsigned int n, unsigned int newn);
void deallocate_ivector(int *v);
void **allocate_pvector(long long n);
void **reallocate_pvector(void **v, unsigned int n, unsigned int newn);
void deallocate_pvector(void **v);
// Records of size bytes; reallocation leaves added records uninitialised.
void *allocate_structvector(long long n, int size);
void *reallocate_structvector(void *v, unsigned int n, unsigned int newn, int size);
void deallocate_structvector(void *v);

// Matrices: a row-pointer array (one entry when nrow is 0) over one
// zero-filled block of nrow x ncol elements; row 0 is the whole block.
// reallocate_* returns NULL for NULL, keeps the first rows, zeroes added rows
// (records: uninitialised), may move everything, and is fatal ("Matrix is not
// contiguous") for a matrix grown by the _noncontig form. The _noncontig forms
// add a new block for the added rows so that existing rows keep their
// addresses; asked to shrink they warn and return the matrix unchanged.
// deallocate_* ignores NULL and frees every block of the matrix.
float **allocate_matrix(int nrow, int ncol);
float **reallocate_matrix(float **row_pointers, int nrow, int ncol, int newrow);
float **reallocate_matrix_noncontig(float **row_pointers, int nrow, int ncol, int newrow);
void deallocate_matrix(float **m);
double **allocate_dmatrix(int nrow, int ncol);
double **reallocate_dmatrix(double **row_pointers, int nrow, int ncol, int newrow);
double **reallocate_dmatrix_noncontig(double **row_pointers, int nrow, int ncol, int newrow);
void deallocate_dmatrix(double **m);
int **allocate_imatrix(int nrow, int ncol);
int **reallocate_imatrix(int **row_pointers, int nrow, int ncol, int newrow);
int **reallocate_imatrix_noncontig(int **row_pointers, int nrow, int ncol, int newrow);
void deallocate_imatrix(int **m);
void ***allocate_pmatrix(int nrow, int ncol);
void ***reallocate_pmatrix(void ***row_pointers, int nrow, int ncol, int newrow);
void ***reallocate_pmatrix_noncontig(void ***row_pointers, int nrow, int ncol, int newrow);
void deallocate_pmatrix(void ***m);
// Records of size bytes: row i starts i x ncol x size bytes into the block.
void **allocate_structmatrix(int nrow, int ncol, int size);
void **reallocate_structmatrix(void **row_pointers, int nrow, int ncol, int newrow, int size);
void **reallocate_structmatrix_noncontig(void **row_pointers, int nrow, int ncol, int newrow, int size);
void deallocate_structmatrix(void **m);

// Offset-indexed float family (unused by the programs): a zeroed vector
// addressed v[nlow] .. v[nhigh], and a matrix addressed m[row_low] ..
// m[row_high], each row [col_low] .. [col_high], over one zeroed block. Free
// with the nr_deallocate call given the same bounds.
float *nr_allocate_vector(int nlow, int nhigh);
void nr_deallocate_vector(float *v, int nlow, int nhigh);
float **nr_allocate_matrix(int row_low, int row_high, int col_low, int col_high);
void nr_deallocate_matrix(float **m, int row_low, int row_high, int col_low, int col_high);

#endif
