// State shared by the Gaussian-mixture module's files: the registry lookup
// and where each part of a Gaussian lives in every mode.
#ifndef TESSALY_BLEND_INTERNAL_H
#define TESSALY_BLEND_INTERNAL_H

#include "blend.h"

// The most negative finite float: the log10 of a sum that has no term yet.
constexpr float kBlendLogZero = -3.4028235e38f;

// ln 10: 10^x = exp(x x kBlendLn10).
constexpr double kBlendLn10 = 2.302585092994046;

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

// Two doubles side by side: the exponentials below are taken two at a time.
typedef double BlendPair __attribute__((vector_size(16)));
typedef long long BlendPairBits __attribute__((vector_size(16)));

// e^x of both lanes in double for x from -700 up to 709, within two units
// in the last place: 2^k times a degree-13 polynomial of the rest
// r = x - k ln 2, |r| <= ln 2 / 2, evaluated in Estrin's order so that its
// steps do not all wait on each other. Below -700 it gives e^-700 (about
// 1e-304), where every caller's result no longer changes; x must not be
// NaN. No branches or calls: a loop over many values runs at full speed.
inline BlendPair blend_exp_pair(BlendPair x) {
  constexpr double kLog2e = 1.4426950408889634;
  constexpr double kLn2Hi = 6.93147180369123816490e-01;  // ln 2 with 21 trailing zero bits
  constexpr double kLn2Lo = 1.90821492927058770002e-10;  // ln 2 - kLn2Hi
  constexpr double kRound = 6755399441055744.0;          // 1.5 x 2^52: adding it rounds to an integer
  constexpr long long kRoundBits = 0x4338000000000000LL;  // its bits
  const BlendPair floor = {-700.0, -700.0};
  x = x < floor ? floor : x;
  const BlendPair shifted = x * kLog2e + kRound;
  const BlendPair k = shifted - kRound;
  const BlendPair r = (x - k * kLn2Hi) - k * kLn2Lo;
  // The coefficients 1/i! in pairs (i, i + 1), then the pairs joined by
  // powers of r.
  const BlendPair p01 = 1.0 + r;
  const BlendPair p23 = 1.0 / 2 + r * (1.0 / 6);
  const BlendPair p45 = 1.0 / 24 + r * (1.0 / 120);
  const BlendPair p67 = 1.0 / 720 + r * (1.0 / 5040);
  const BlendPair p89 = 1.0 / 40320 + r * (1.0 / 362880);
  const BlendPair p1011 = 1.0 / 3628800 + r * (1.0 / 39916800);
  const BlendPair p1213 = 1.0 / 479001600 + r * (1.0 / 6227020800.0);
  const BlendPair r2 = r * r;
  const BlendPair r4 = r2 * r2;
  const BlendPair r8 = r4 * r4;
  const BlendPair low = (p01 + r2 * p23) + r4 * (p45 + r2 * p67);
  const BlendPair high = (p89 + r2 * p1011) + r4 * p1213;
  const BlendPair poly = low + r8 * high;
  // 2^k, made from k's bits in the low mantissa of shifted.
  const BlendPairBits scale_bits = ((BlendPairBits)shifted - kRoundBits + 1023) << 52;
  return poly * (BlendPair)scale_bits;
}

// e^x of one value, as blend_exp_pair.
inline double blend_exp(double x) { return blend_exp_pair(BlendPair{x, x})[0]; }

// log10 of the sum of the powers of ten of terms[0 .. count-1]: the
// largest term m plus log10 of the sum of 10^(term - m), taken in double
// and rounded once. This is the chain of log additions that starts at
// kBlendLogZero and adds the terms in turn, without the rounding of every
// step: the two differ by float rounding only (see the tests). No terms, or
// none above kBlendLogZero, give kBlendLogZero; an infinite largest term
// gives itself; a NaN term gives NaN.
float blend_log10_sum(const float *terms, int count);

// sums[k] = log10 of the mixture density of inputs under class k, for
// every class k: blend_log10_sum of each Gaussian's log weight plus log10
// density. Gaussian g of class c (none when c is -1)
// also keeps its term in weighted_gauss_output.
void blend_log_sums(BLEND_PARAMS *bp, const float *inputs, int c, float *sums);

#endif
