// Base-10 logarithms of multivariate normal densities (full, diagonal,
// spherical and one-input forms) and the covariance inversion that feeds them.
#ifndef TESSALY_GAUSS_OUT_H
#define TESSALY_GAUSS_OUT_H

// Every density is -0.5 x (d x log10(e) + log10 det(covariance) + ninputs x
// log10(2 pi)), d being the squared Mahalanobis distance of inputs from
// means; sums accumulate in float and each product with a constant is formed
// in double and rounded to float. log_det_covar is always the log10
// determinant of the covariance, as invert_and_calc_det gives it. None of
// these can fail.

// With a full inverse covariance inv_covar [ninputs][ninputs].
float get_log_gauss_output_full(int ninputs, const float *inputs, const float *means,
                                const float *const *inv_covar, float log_det_covar);

// With a diagonal covariance given as inverse variances inv_var [ninputs].
float get_log_gauss_output_diag(int ninputs, const float *inputs, const float *means,
                                const float *inv_var, float log_det_covar);

// With one inverse variance for every input; the determinant follows from it.
float get_log_gauss_output_sphere(int ninputs, const float *inputs, const float *means,
                                  float inv_var);

// Of one input.
float get_log_gauss_output_scalar(float input, float mean, float inv_var);

// One Gaussian of a batch: mean, inverse covariance in the form the batch
// uses, and log10 determinant of the covariance.
struct GAUSS_REF {
  const float *means;             // [ninputs]
  const float *const *inv_covar;  // [ninputs][ninputs] for the full form; else unused
  const float *inv_var;           // [ninputs] for the diagonal form; else unused
  float log_det_covar;            // log10 determinant of the covariance
};

// outputs[g] = the full or diagonal form above for inputs under gaussians[g],
// for g = 0 .. count-1: the same values bit for bit, computed several
// Gaussians at a time. Cannot fail.
void get_log_gauss_outputs_full(int ninputs, const float *inputs, int count,
                                const GAUSS_REF *gaussians, float *outputs);
void get_log_gauss_outputs_diag(int ninputs, const float *inputs, int count,
                                const GAUSS_REF *gaussians, float *outputs);

// Replaces the covariance in inv_covar [ninputs][ninputs] by its
// pseudo-inverse, keeping the components whose eigenvalue is at least the
// largest divided by max_ratio (largest/smallest, e.g. 1e6). eigenvalues
// [ninputs] receives the eigenvalues, largest first, each dropped one raised
// to that floor, and *p_log_det the log10 determinant over them. Returns 0,
// or -1 when an eigenvalue was raised (one warning per raised value).
int invert_and_calc_det(int ninputs, float **inv_covar, float *eigenvalues, float max_ratio,
                        float *p_log_det);

// The dot product of v1 and v2 [n], summed in float from index 0 up; 0 for
// n 0.
float vector_vector_multiply(const float *v1, const float *v2, int n);

#endif
