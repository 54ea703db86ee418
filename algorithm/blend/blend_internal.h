// State shared by the Gaussian-mixture module's files: the registry lookup
// and where each part of a Gaussian lives in every mode.
#ifndef TESSALY_BLEND_INTERNAL_H
#define TESSALY_BLEND_INTERNAL_H

#include "blend.h"

// The most negative finite float: the log10 of a sum that has no term yet.
constexpr float kBlendLogZero = -3.4028235e38f;

// The record of a live handle.
BLEND_PARAMS *blend_get(int model);

// One covariance as stored: inverse and accumulator (matrices when full,
// vectors when diagonal) and the log10 determinant.
struct BlendCov {
  float **inv_covar;
  float **new_covar;
  float *diag_inv_var;
  float *diag_new_var;
  float *log_det_covar;
};

template <typename Holder>
BlendCov blend_cov_of(Holder *h) {
  return {h->inv_covar, h->new_covar, h->diag_inv_var, h->diag_new_var, &h->log_det_covar};
}

// The covariance shared by a whole class or model (grand_flag 1 or 2):
// the model's (2) or class c's (1).
inline BlendCov blend_shared_cov(BLEND_PARAMS *bp, int c) {
  return bp->grand_flag == 2 ? blend_cov_of(bp) : blend_cov_of(&bp->class_mix[c]);
}

// The record holding the mean of Gaussian g of class c: shared Gaussian g
// when tied, else the class's own.
gauss_desc *blend_mean_holder(BLEND_PARAMS *bp, int c, int g);

// The work space of evaluation and training, made at the first use and
// kept in scratch: [ninputs x ninputs] (full) or [ninputs] products of the
// inputs, the posteriors of one class's Gaussians, and the densities of
// every Gaussian, class after class.
struct BlendWork {
  float *products;
  float *posteriors;
  float *densities;
};
BlendWork blend_work(BLEND_PARAMS *bp);

// sums[k] = log10 of the mixture density of inputs under class k, for
// every class k: the log additions, in increasing g, of each Gaussian's
// log weight plus log10 density. Gaussian g of class c (none when c is -1)
// also keeps its term in weighted_gauss_output.
void blend_log_sums(BLEND_PARAMS *bp, const float *inputs, int c, float *sums);

#endif
