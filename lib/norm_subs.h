// The process-wide input normalization (none, simple, PCA, LDA): estimation,
// application to raw input vectors, and its parameter blocks.
#ifndef TESSALY_NORM_SUBS_H
#define TESSALY_NORM_SUBS_H

#include <cstdio>

// Normalization kinds; any other kind behaves like NONE.
enum NORM_TYPE { NONE = 0, SIMPLE = 1, PCA = 2, LDA = 3 };

// Sets the kind and sizes and allocates the zeroed arrays of that kind and of
// every simpler kind (any previous arrays are freed first). Allocation
// failure is fatal.
void norm_build(int ninputs_param, int nclasses_param, int normalization_param);

// Frees the arrays; the kind goes back to NONE so that a later norm_apply
// changes nothing. Cannot fail.
void norm_free(void);

// Sets the input and class counts only (runs without normalization); the kind
// is left as it is, unless a normalization of other sizes is in force: that
// one is freed (kind NONE), since its arrays do not fit the new sizes.
void norm_setup_none(int n_inputs, int n_outputs);

// Starts (n <= 0: means 0, deviations 1, sums cleared, first pass pending) or
// resumes (n > 0: stored means kept, running sums re-seeded from them; PCA
// and LDA covariance sums start fresh) an estimate of total_trials_param
// patterns.
void norm_init(int total_trials_param);

// Adds one raw pattern of ninputs values (and its class, for LDA) to the
// first pass.
void norm_inc(const float *inputs, int class_);

// Computes the first-pass result; warns (and uses the floors) on too few
// patterns or tiny variances.
void norm_update(void);

// Adds one transformed pattern to the second pass; the class is not used.
void norm_inc2(const float *inputs, int class_);

// Computes the second-pass means and deviations of features
// 0..max_features-1.
void norm_update2(void);

// Normalizes ninputs raw values in place (recomputing first when a first pass
// is pending). Allocates nothing.
void norm_apply(float *inputs);

// Reads the normalization blocks from fp, stores the kind through
// normalization_param and sets the state, keeping the stored means,
// deviations and transform whatever total_trials says. Returns 0, -1 when a
// block is missing, or -2 for a block of kind 1..3 whose sizes or deviations
// are unusable (ninputs < 1, max_features outside 0..ninputs, a deviation not
// positive and finite). Format errors exit with status 1 (block reader).
int norm_read_paramfile(FILE *fp, int *normalization_param);

// Writes the current state as blocks. Returns 0, or -1 when the stream
// reports a write error.
int norm_write_paramfile(FILE *fp);

// Opens and reads a normalization file and returns its kind. A missing file
// or a read error is fatal.
int read_norm_file(const char *norm_filename);

// The address of a state variable: "ninputs", "nclasses", "normalization",
// "max_features" (int *), "eigenvalues", "means", "sdevs" (float **),
// "transform" (float ***). Any other name warns and returns NULL.
void *norm_param(const char *param_name);

// The current kind.
int norm_normalization(void);

// The means and deviations (ninputs each), after a pending recomputation;
// owned by the module, NULL when the kind has none.
float *norm_mean(void);
float *norm_sdev(void);

// The address of the first-pass pending flag.
int *norm_calc_needed(void);

// "None", "Simple", "PCA" or "LDA" (any kind outside 1..3 gives "None"), in a
// static buffer that the next call overwrites.
char *norm_description(int normalization_param);

// Eigen-decomposes the symmetric n x n matrix a into the rows of t (unit
// vectors, by descending value) and values; *max gets the first index whose
// value is below values[0] / ratio, or n.
void make_transform_matrix(int n, float **a, float **t, float *values, float ratio, int *max);

#endif
