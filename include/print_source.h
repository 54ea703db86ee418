// Numeric arrays printed on standard output as static initialised C arrays,
// for the classifier source that the model-to-C converters generate.
#ifndef TESSALY_PRINT_SOURCE_H
#define TESSALY_PRINT_SOURCE_H

// Every printer writes with printf and cannot fail. A size name (iname,
// jname) may be NULL: the decimal size is printed in its place. Values are
// printed "%14.6e, " (floats) or "%6d, " (ints), each followed by a comma,
// four floats or eight ints to a line.

// The isize values of vector, a line break and a blank before value i when
// i > 0 is a multiple of 4.
void print_vector(const float *vector, int isize);

// The same for ints, breaking before every multiple of 8.
void print_ivector(const int *vector, int isize);

// "static float NAME[SIZE] = {" and the values of vector[0..isize-1].
void print_vector_initialization(const char *vector_name, const float *vector, int isize,
                                 const char *iname);

// "static float NAME[ROWS][COLS] = {" and one braced line per row of the
// isize x jsize matrix.
void print_matrix_initialization(const char *matrix_name, const float *const *matrix, int isize,
                                 int jsize, const char *iname, const char *jname);

// As print_vector_initialization with the values vector[features[i]] for
// i < isize; features points at the first index (a counted list past its
// count) and must hold isize valid indices into vector.
void print_sampled_vector_initialization(const char *vector_name, const float *vector, int isize,
                                         const char *iname, const int *features);

// The rows matrix[features[i]] for i < isize, jsize values each; both names
// are printed only when both are given.
void print_sampled_matrix_initialization(const char *matrix_name, const float *const *matrix,
                                         int isize, int jsize, const char *iname,
                                         const char *jname, const int *features);

// "static int NAME[ROWS][COLS] = {" and the isize rows of jsize ints; both
// names are printed only when both are given.
void print_imatrix_initialization(const char *matrix_name, const int *const *matrix, int isize,
                                  int jsize, const char *iname, const char *jname);

// "static int NAME[SIZE] = {" and the values of vector[0..isize-1].
void print_ivector_initialization(const char *vector_name, const int *vector, int isize,
                                  const char *iname);

#endif
