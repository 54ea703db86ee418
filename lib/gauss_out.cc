// Gaussian log10 densities and covariance inversion.
#include "gauss_out.h"

#include <cmath>

#include "distance.h"
#include "errors.h"
#include "matrix.h"

namespace {

constexpr double L_E = 0.4342944819032518;  // log10(e)
constexpr double L_2PI = 0.798179868358;    // log10(2 pi), as stored

// -0.5 x (d x log10 e + log_det + ninputs x log10 2pi) with the roundings
// the stored models were made with: the scaled distance is rounded to float,
// added in double to the determinant term, rounded, halved in double and
// rounded again.
float log_density(float d, float log_det_covar, int ninputs) {
  const float t = static_cast<float>(static_cast<double>(d) * L_E);
  const double rest = static_cast<double>(log_det_covar) + ninputs * L_2PI;
  const float sum = static_cast<float>(static_cast<double>(t) + rest);
  return static_cast<float>(-0.5 * static_cast<double>(sum));
}

// The same where the determinant term comes from one inverse variance.
float log_density_inv_var(float d, float inv_var, int ninputs) {
  const float t = static_cast<float>(static_cast<double>(d) * L_E * static_cast<double>(inv_var));
  const double rest = ninputs * (L_2PI - std::log10(static_cast<double>(inv_var)));
  const float sum = static_cast<float>(static_cast<double>(t) + rest);
  return static_cast<float>(-0.5 * static_cast<double>(sum));
}

// The batches work on this many Gaussians side by side: their sums are
// independent, so the processor overlaps them instead of waiting on one
// sum's additions. Up to kHoistedInputs inputs the differences from each
// mean are formed once instead of once per row.
constexpr int kBatch = 4;
constexpr int kHoistedInputs = 64;

// G Gaussians of the full form, each with exactly the single form's sums.
template <int G>
void full_group(int n, const float *inputs, const GAUSS_REF *gs, float *outputs) {
  float diff[G][kHoistedInputs];
  for (int g = 0; g < G; g++)
    for (int j = 0; j < n; j++) diff[g][j] = inputs[j] - gs[g].means[j];
  float d[G] = {};
  for (int i = 0; i < n; i++) {
    const float *row[G];
    float inner[G] = {};
    for (int g = 0; g < G; g++) row[g] = gs[g].inv_covar[i];
    for (int j = 0; j < n; j++)
      for (int g = 0; g < G; g++) inner[g] += diff[g][j] * row[g][j];
    for (int g = 0; g < G; g++) d[g] += diff[g][i] * inner[g];
  }
  for (int g = 0; g < G; g++) outputs[g] = log_density(d[g], gs[g].log_det_covar, n);
}

// G Gaussians of the diagonal form; each sum is l2dist_weight's.
template <int G>
void diag_group(int n, const float *inputs, const GAUSS_REF *gs, float *outputs) {
  float d[G] = {};
  for (int k = 0; k < n; k++) {
    for (int g = 0; g < G; g++) {
      const float diff = inputs[k] - gs[g].means[k];
      d[g] += diff * diff * gs[g].inv_var[k];
    }
  }
  for (int g = 0; g < G; g++) outputs[g] = log_density(d[g], gs[g].log_det_covar, n);
}

}  // namespace

void get_log_gauss_outputs_full(int ninputs, const float *inputs, int count,
                                const GAUSS_REF *gaussians, float *outputs) {
  int g = 0;
  if (ninputs <= kHoistedInputs) {
    for (; g + kBatch <= count; g += kBatch)
      full_group<kBatch>(ninputs, inputs, gaussians + g, outputs + g);
    for (; g + 2 <= count; g += 2) full_group<2>(ninputs, inputs, gaussians + g, outputs + g);
    for (; g < count; g++) full_group<1>(ninputs, inputs, gaussians + g, outputs + g);
    return;
  }
  for (; g < count; g++)
    outputs[g] = get_log_gauss_output_full(ninputs, inputs, gaussians[g].means,
                                           gaussians[g].inv_covar, gaussians[g].log_det_covar);
}

void get_log_gauss_outputs_diag(int ninputs, const float *inputs, int count,
                                const GAUSS_REF *gaussians, float *outputs) {
  int g = 0;
  for (; g + kBatch <= count; g += kBatch)
    diag_group<kBatch>(ninputs, inputs, gaussians + g, outputs + g);
  for (; g + 2 <= count; g += 2) diag_group<2>(ninputs, inputs, gaussians + g, outputs + g);
  for (; g < count; g++) diag_group<1>(ninputs, inputs, gaussians + g, outputs + g);
}

float get_log_gauss_output_full(int ninputs, const float *inputs, const float *means,
                                const float *const *inv_covar, float log_det_covar) {
  float d = 0.0f;
  for (int i = 0; i < ninputs; i++) {
    const float *row = inv_covar[i];
    float inner = 0.0f;
    for (int j = 0; j < ninputs; j++) inner += (inputs[j] - means[j]) * row[j];
    d += (inputs[i] - means[i]) * inner;
  }
  return log_density(d, log_det_covar, ninputs);
}

float get_log_gauss_output_diag(int ninputs, const float *inputs, const float *means,
                                const float *inv_var, float log_det_covar) {
  return log_density(l2dist_weight(ninputs, inputs, means, inv_var), log_det_covar, ninputs);
}

float get_log_gauss_output_sphere(int ninputs, const float *inputs, const float *means,
                                  float inv_var) {
  return log_density_inv_var(l2dist(ninputs, inputs, means), inv_var, ninputs);
}

float get_log_gauss_output_scalar(float input, float mean, float inv_var) {
  const float diff = input - mean;
  return log_density_inv_var(diff * diff, inv_var, 1);
}

int invert_and_calc_det(int ninputs, float **inv_covar, float *eigenvalues, float max_ratio,
                        float *p_log_det) {
  square_matrix_invert(ninputs, inv_covar, inv_covar, eigenvalues, max_ratio);
  *p_log_det = 0.0f;
  int result = 0;
  for (int i = 0; i < ninputs; i++) {
    // The dropped directions count in the determinant with the floor value,
    // so that it agrees with the pseudo-inverse and stays finite.
    const float floor = eigenvalues[0] / max_ratio;
    if (i > 0 && eigenvalues[i] < floor) {
      warning("invert_and_calc_det:%s \n%s.", " ill-conditioned matrix,",
              "ignoring eigenvector with low eigenvalue");
      eigenvalues[i] = floor;
      result = -1;
    }
    *p_log_det += static_cast<float>(std::log10(static_cast<double>(eigenvalues[i])));
  }
  return result;
}

float vector_vector_multiply(const float *v1, const float *v2, int n) {
  float sum = 0.0f;
  for (int i = 0; i < n; i++) sum += v1[i] * v2[i];
  return sum;
}
