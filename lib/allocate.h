// Memory allocation: general blocks, zero-filled typed vectors and row-pointer
// matrices over one contiguous block. Every failure is fatal (never NULL).
#ifndef TESSALY_ALLOCATE_H
#define TESSALY_ALLOCATE_H

#include <cstddef>

// General calls; for_message only serves the failure message.
void *nn_malloc(size_t n, const char *for_message);   // not zeroed
void *nn_realloc(void *ptr, size_t n, const char *for_message);
void nn_free(void *p, const char *for_message);
char *nn_strdup(const char *str);

// int vector holding 0, 1, .. n-1.
int *allocate_iindex(int n);

// Frees array[length-1] .. array[0], then the array (pass count + 1 for a
// counted string list so that the count text goes too).
void deallocate_string_vector(char **array, int length);

// Typed vectors: zero-filled; reallocation zeroes the added tail.
float *allocate_vector(int n);
float *reallocate_vector(float *v, unsigned int n, unsigned int newn);
void deallocate_vector(float *v);
double *allocate_dvector(int n);
double *reallocate_dvector(double *v, unsigned int n, unsigned int newn);
void deallocate_dvector(double *v);
int *allocate_ivector(int n);
int *reallocate_ivector(int *v, unsigned int n, unsigned int newn);
void deallocate_ivector(int *v);
void **allocate_pvector(int n);
void **reallocate_pvector(void **v, unsigned int n, unsigned int newn);
void deallocate_pvector(void **v);
// Records of size bytes; reallocation leaves added records uninitialised.
void *allocate_structvector(int n, int size);
void *reallocate_structvector(void *v, unsigned int n, unsigned int newn, int size);
void deallocate_structvector(void *v);

// Matrices: a row-pointer array (one entry when nrow is 0) over one
// zero-filled block; row 0 is the whole block. Reallocation keeps the first
// rows, zeroes added rows (records: uninitialised) and refuses a matrix that
// was grown non-contiguously. The _noncontig forms grow without moving the
// existing rows. Freeing ignores NULL.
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
void **allocate_structmatrix(int nrow, int ncol, int size);
void **reallocate_structmatrix(void **row_pointers, int nrow, int ncol, int newrow, int size);
void **reallocate_structmatrix_noncontig(void **row_pointers, int nrow, int ncol, int newrow, int size);
void deallocate_structmatrix(void **m);

// Offset-indexed float family (unused by the programs): v[nlow] .. v[nhigh].
float *nr_allocate_vector(int nlow, int nhigh);
void nr_deallocate_vector(float *v, int nlow, int nhigh);
float **nr_allocate_matrix(int row_low, int row_high, int col_low, int col_high);
void nr_deallocate_matrix(float **m, int row_low, int row_high, int col_low, int col_high);

#endif
