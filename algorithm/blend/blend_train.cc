// Gaussian-mixture EM training: counts and starting centres from a cluster
// parameter file, the E-step per pattern and the M-step per pass.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

#include "allocate.h"
#include "blend.h"
#include "blend_internal.h"
#include "clust_param.h"
#include "distance.h"
#include "errors.h"
#include "gauss_out.h"
#include "nearest.h"

namespace {

constexpr float kTinyWeight = 1e-30f;
constexpr double kLn10 = 2.302585092994046;
// exp(-104.5) is about 4.4e-46, below 2^-150 (7.0e-46), half the smallest
// float.
constexpr double kNoPosterior = -104.5;

int int_field(int clus_model, const char *name) {
  return *static_cast<int *>(cluster_param(clus_model, name, 0));
}

// The stored ratio is smallest/largest (1e-6 on reading); the inversion
// wants largest/smallest.
float max_ratio_of(const BLEND_PARAMS *bp) {
  const float r = bp->eigen_ratio;
  return r > 0.0f && r < 1.0f ? static_cast<float>(1.0 / static_cast<double>(r)) : r;
}

// sums[k] += t x x[k] and sums[k] += x[k] x t: the accumulators never
// overlap the inputs or the products, which lets the loops run four floats
// at a time without checking.
void add_weighted(float *__restrict sums, float t, const float *__restrict x, int n) {
  for (int k = 0; k < n; k++) sums[k] += t * x[k];
}
void add_weighted_products(float *__restrict sums, const float *__restrict x, float t, int n) {
  for (int k = 0; k < n; k++) sums[k] += x[k] * t;
}

// ---- starting covariances ----

// Diagonal starting covariance of per-input variances v [ninputs]: inverse
// diagonal and log determinant. The inverse matrix of a full model must
// have been zeroed.
void set_diagonal(const BlendCov &cov, const float *v, int n, int full_flag) {
  float log_det = 0.0f;
  for (int k = 0; k < n; k++) {
    log_det += static_cast<float>(std::log10(static_cast<double>(v[k])));
    const float inverse = static_cast<float>(1.0 / static_cast<double>(v[k]));
    if (full_flag)
      cov.inv_covar[k][k] = inverse;
    else
      cov.diag_inv_var[k] = inverse;
  }
  *cov.log_det_covar = log_det;
}

void zero_inverse(const BlendCov &cov, int n) {
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) cov.inv_covar[i][j] = 0.0f;
}

// Mean = centre; the floored variances times var_spread go into v.
void start_gaussian(gauss_desc *holder, float *center, float *variance, float minimum_variance,
                    float var_spread, int n, float *v) {
  for (int k = 0; k < n; k++) {
    holder->means[k] = center[k];
    check_minimum_var(&variance[k], minimum_variance);
    v[k] = variance[k] * var_spread;
  }
}

// ---- the M-step's covariances ----

// Floors the diagonal of the covariance held in the accumulator, inverts it
// into the inverse and empties the accumulator. Returns the inversion's -1
// for an ill-conditioned matrix, else 0.
int finish_covariance(BLEND_PARAMS *bp, const BlendCov &cov) {
  const int n = bp->ninputs;
  if (!bp->full_flag) {
    float log_det = 0.0f;
    for (int k = 0; k < n; k++) {
      float &v = cov.diag_new_var[k];
      check_minimum_var(&v, bp->minimum_variance);
      log_det += static_cast<float>(std::log10(static_cast<double>(v)));
      cov.diag_inv_var[k] = 1.0f / v;
      v = 0.0f;
    }
    *cov.log_det_covar = log_det;
    return 0;
  }
  for (int i = 0; i < n; i++) {
    check_minimum_var(&cov.new_covar[i][i], bp->minimum_variance);
    for (int j = 0; j < n; j++) {
      cov.inv_covar[i][j] = cov.new_covar[i][j];
      cov.new_covar[i][j] = 0.0f;
    }
  }
  std::vector<float> eigenvalues(static_cast<size_t>(n));
  return invert_and_calc_det(n, cov.inv_covar, eigenvalues.data(), max_ratio_of(bp),
                             cov.log_det_covar);
}

// Turns the accumulator's entry (i, j) into second moment / count - the
// subtracted term; only the diagonal for a diagonal model.
template <typename Minus>
void central_moments(BLEND_PARAMS *bp, const BlendCov &cov, float count, bool divide_first,
                     Minus minus) {
  const int n = bp->ninputs;
  for (int i = 0; i < n; i++) {
    for (int j = bp->full_flag ? 0 : i; j < (bp->full_flag ? n : i + 1); j++) {
      float &s = bp->full_flag ? cov.new_covar[i][j] : cov.diag_new_var[i];
      s = divide_first ? s / count - minus(i, j) : (s - minus(i, j)) / count;
    }
  }
}

void zero_accumulator(BLEND_PARAMS *bp, const BlendCov &cov) {
  const int n = bp->ninputs;
  for (int i = 0; i < n; i++) {
    if (bp->full_flag) {
      for (int j = 0; j < n; j++) cov.new_covar[i][j] = 0.0f;
    } else {
      cov.diag_new_var[i] = 0.0f;
    }
  }
}

}  // namespace

int check_minimum_var(float *covar_entry, float minimum_variance) {
  if (*covar_entry < minimum_variance) {
    *covar_entry = minimum_variance;
    return -1;
  }
  return 0;
}

int blend_read_centers(const char *param_path, FILE *param_file, int *pninputs, int *pnoutputs,
                       int **ngauss_param, int **pfeatures, int tied_flag) {
  int file_noutputs = 0, file_ncenters = 0;
  const int clus = cluster_read_paramfile(param_file, pninputs, &file_noutputs, &file_ncenters,
                                          pfeatures);
  if (clus < 0) fatal_error("blend: read error %d on cluster parameter file %s", clus, param_path);
  const int ncenters = int_field(clus, "ncenters");
  if (ncenters < 1) fatal_error("blend_read_cluster: No centers from clustering");
  if (int_field(clus, "cluster_by_class")) {
    const int *per_class = *static_cast<int **>(cluster_param(clus, "ncenters_list", 0));
    *pnoutputs = file_noutputs;
    *ngauss_param = allocate_ivector(file_noutputs);
    for (int c = 0; c < file_noutputs; c++) {
      // An untied class takes its own centres; with none it would have no
      // Gaussian to start.
      if (!tied_flag && per_class[c] < 1)
        fatal_error("blend_read_centers: class %d has no centers", c);
      (*ngauss_param)[c] = tied_flag ? ncenters : per_class[c];
    }
  } else {
    // Every one of the caller's classes starts from the same centres.
    if (*pnoutputs < 1)
      fatal_error("blend_read_centers: %d classes; at least one is needed", *pnoutputs);
    *ngauss_param = allocate_ivector(*pnoutputs);
    for (int c = 0; c < *pnoutputs; c++) (*ngauss_param)[c] = ncenters;
  }
  return clus;
}

void blend_initialize_cluster_centers(int model, int clus_model, float var_spread) {
  BLEND_PARAMS *bp = blend_get(model);
  const int n = bp->ninputs;
  const int clus_inputs = int_field(clus_model, "ninputs");
  const int clus_classes = int_field(clus_model, "noutputs");
  const int ncenters = int_field(clus_model, "ncenters");
  const bool by_class = int_field(clus_model, "cluster_by_class") != 0;
  const int *per_class = *static_cast<int **>(cluster_param(clus_model, "ncenters_list", 0));
  if (clus_inputs != n)
    fatal_error("blend_initialize_cluster_centers: clustering has %d inputs, model %d", clus_inputs, n);

  // Class c's rows: the class's own in a by-class clustering, else all.
  auto centers_of = [&](int c) {
    return *static_cast<float ***>(cluster_param(clus_model, "pcenter", by_class ? c : 0));
  };
  auto variances_of = [&](int c) {
    return *static_cast<float ***>(cluster_param(clus_model, "pvariance", by_class ? c : 0));
  };

  std::vector<float> v(static_cast<size_t>(n));
  std::vector<float> sums(static_cast<size_t>(n));
  const float floor = bp->minimum_variance;

  if (bp->tied_flag) {
    for (int c = 0; c < bp->noutputs; c++) {
      if (bp->class_mix[c].ngauss != bp->ngauss)
        fatal_error("blend_initialize_cluster_centers: class %d has %d gaussians, not the %d tied ones",
                    c, bp->class_mix[c].ngauss, bp->ngauss);
    }
    if (bp->ngauss != ncenters)
      fatal_error("blend_initialize_cluster_centers: %d tied gaussians but %d centers", bp->ngauss,
                  ncenters);
    // The covariances set at the end: the model's, or every class's.
    std::vector<BlendCov> targets;
    if (bp->grand_flag == 2) targets.push_back(blend_cov_of(bp));
    if (bp->grand_flag == 1)
      for (int c = 0; c < bp->noutputs; c++) targets.push_back(blend_cov_of(&bp->class_mix[c]));
    if (bp->full_flag) {
      for (const BlendCov &t : targets) zero_inverse(t, n);
      if (bp->grand_flag == 0)
        for (int g = 0; g < bp->ngauss; g++) zero_inverse(blend_cov_of(&bp->tied_gaussian[g]), n);
    }
    // Shared Gaussians 0, 1, ... take the centres class after class.
    int c = 0, row = 0;
    for (int g = 0; g < bp->ngauss; g++) {
      if (by_class) {
        while (row >= per_class[c]) {
          c++;
          row = 0;
        }
      }
      gauss_desc *gd = &bp->tied_gaussian[g];
      const int r = by_class ? row++ : g;
      start_gaussian(gd, centers_of(c)[r], variances_of(c)[r], floor, var_spread, n, v.data());
      if (bp->grand_flag == 0) {
        set_diagonal(blend_cov_of(gd), v.data(), n, bp->full_flag);
      } else {
        for (int k = 0; k < n; k++) sums[static_cast<size_t>(k)] += v[static_cast<size_t>(k)];
      }
    }
    if (bp->grand_flag != 0) {
      for (float &s : sums) s /= static_cast<float>(bp->ngauss);
      for (const BlendCov &t : targets) set_diagonal(t, sums.data(), n, bp->full_flag);
    }
    return;
  }

  if (by_class && clus_classes != bp->noutputs)
    fatal_error("blend_initialize_cluster_centers: clustering has %d classes, model %d", clus_classes,
                bp->noutputs);
  for (int c = 0; c < bp->noutputs; c++) {
    const int have = by_class ? per_class[c] : ncenters;
    const int want = bp->class_mix[c].ngauss;
    if (want < 1 || have < 1) fatal_error("blend_initialize_cluster_centers: class %d has no centers", c);
    if (want != have)
      fatal_error("blend_initialize_cluster_centers: class %d has %d gaussians but %d centers", c,
                  want, have);
  }
  if (bp->full_flag) {
    if (bp->grand_flag == 2) zero_inverse(blend_cov_of(bp), n);
    for (int c = 0; c < bp->noutputs; c++) {
      class_gauss &cm = bp->class_mix[c];
      if (bp->grand_flag == 1) zero_inverse(blend_cov_of(&cm), n);
      if (bp->grand_flag == 0)
        for (int g = 0; g < cm.ngauss; g++) zero_inverse(blend_cov_of(&cm.gaussian[g]), n);
    }
  }
  std::vector<float> grand_sums(static_cast<size_t>(n));
  for (int c = 0; c < bp->noutputs; c++) {
    class_gauss &cm = bp->class_mix[c];
    std::fill(sums.begin(), sums.end(), 0.0f);
    for (int g = 0; g < cm.ngauss; g++) {
      gauss_desc *gd = &cm.gaussian[g];
      start_gaussian(gd, centers_of(c)[g], variances_of(c)[g], floor, var_spread, n, v.data());
      if (bp->grand_flag == 0) {
        set_diagonal(blend_cov_of(gd), v.data(), n, bp->full_flag);
      } else {
        for (int k = 0; k < n; k++) sums[static_cast<size_t>(k)] += v[static_cast<size_t>(k)];
      }
    }
    if (bp->grand_flag == 0) continue;
    for (float &s : sums) s /= static_cast<float>(cm.ngauss);
    if (bp->grand_flag == 1) {
      set_diagonal(blend_cov_of(&cm), sums.data(), n, bp->full_flag);
    } else {
      for (int k = 0; k < n; k++) grand_sums[static_cast<size_t>(k)] += sums[static_cast<size_t>(k)];
    }
  }
  if (bp->grand_flag == 2) {
    for (float &s : grand_sums) s /= static_cast<float>(bp->noutputs);
    set_diagonal(blend_cov_of(bp), grand_sums.data(), n, bp->full_flag);
  }
}

int blend_batch_ctrain(int model, const float *inputs, int desired_class) {
  BLEND_PARAMS *bp = blend_get(model);
  const int c = desired_class;
  assert(c >= 0 && c < bp->noutputs);
  const int n = bp->ninputs;
  class_gauss &cm = bp->class_mix[c];
  cm.npatterns++;
  bp->npatterns++;
  bp->total_npatterns += 1.0f;
  bp->class_cnt[c] += 1.0f;

  const BlendWork work = blend_work(bp);
  float *xx = work.products;
  float *posterior = work.posteriors;

  // Every class's output, as blend_classify gives it; class c's sum is the
  // pattern's likelihood.
  float *out = bp->outputs;
  blend_log_sums(bp, inputs, c, out);
  const float log_total_pdf = out[c];
  cm.ave_logl += log_total_pdf;
  for (int k = 0; k < bp->noutputs; k++) out[k] = out[k] + bp->log_class_priors[k];

  // The products x_k x_l once per pattern, for every accumulator.
  if (bp->full_flag) {
    for (int k = 0; k < n; k++)
      for (int l = 0; l < n; l++) xx[k * n + l] = inputs[k] * inputs[l];
  } else {
    for (int k = 0; k < n; k++) xx[k] = inputs[k] * inputs[k];
  }
  // tau = e^x, x = (weighted output - likelihood) ln 10, two at a time.
  // Below kNoPosterior the exponential is under half the smallest float
  // and rounds to +0 exactly. A NaN stays NaN.
  auto exponent = [&](int g) {
    return static_cast<double>(cm.gaussian[g].weighted_gauss_output - log_total_pdf) * kLn10;
  };
  auto posterior_of = [](double x, double power) {
    return x < kNoPosterior ? 0.0f : x != x ? static_cast<float>(x) : static_cast<float>(power);
  };
  int g = 0;
  for (; g + 2 <= cm.ngauss; g += 2) {
    const BlendPair x = {exponent(g), exponent(g + 1)};
    // A NaN lane is not given to the exponential; its result is not used.
    const BlendPair safe = {x[0] != x[0] ? 0.0 : x[0], x[1] != x[1] ? 0.0 : x[1]};
    const BlendPair power = blend_exp_pair(safe);
    posterior[g] = posterior_of(x[0], power[0]);
    posterior[g + 1] = posterior_of(x[1], power[1]);
  }
  if (g < cm.ngauss) {
    const double x = exponent(g);
    posterior[g] = posterior_of(x, x != x ? 0.0 : blend_exp(x));
  }
  // Matrices are one contiguous block each: the accumulators are added to
  // as flat vectors of n x n entries.
  const int nn = bp->full_flag ? n * n : n;
  // A posterior of exactly 0 adds only zeros (+0 or -0) to the sums, which
  // leaves every sum as it is: a sum starts at +0 and so is never -0. That
  // holds while the pattern's products are finite (0 x inf is NaN); squares
  // among them make the inputs finite too.
  bool finite = true;
  for (int k = 0; k < nn; k++) finite = finite && std::isfinite(xx[k]);
  gauss_desc *holders = bp->tied_flag ? bp->tied_gaussian : cm.gaussian;
  for (int g = 0; g < cm.ngauss; g++) {
    gauss_desc &gd = cm.gaussian[g];
    const float tau = posterior[g];
    if (tau == 0.0f && finite) continue;
    gd.new_weight += tau;
    add_weighted(holders[g].new_means, tau, inputs, n);
    if (bp->tied_flag && bp->grand_flag == 1) add_weighted(gd.new_means, tau, inputs, n);
    if (bp->grand_flag != 0) continue;
    add_weighted_products(bp->full_flag ? holders[g].new_covar[0] : holders[g].diag_new_var, xx, tau,
                          nn);
  }
  if (bp->grand_flag != 0) {
    const BlendCov cov = blend_shared_cov(bp, c);
    float *acc = bp->full_flag ? cov.new_covar[0] : cov.diag_new_var;
    for (int k = 0; k < nn; k++) acc[k] += xx[k];
  }

  return max_pick(bp->outputs, bp->noutputs);
}

void blend_batch_update(int model) {
  BLEND_PARAMS *bp = blend_get(model);
  const int N = bp->npatterns;
  if (N < 1) return;
  const int n = bp->ninputs;

  // Weights and the pass's likelihood.
  float logl = 0.0f;
  for (int c = 0; c < bp->noutputs; c++) {
    class_gauss &cm = bp->class_mix[c];
    for (int g = 0; g < cm.ngauss; g++) {
      gauss_desc &gd = cm.gaussian[g];
      if (cm.npatterns > 0) gd.weight = gd.new_weight / static_cast<float>(cm.npatterns);
      if (gd.weight < kTinyWeight) gd.weight = kTinyWeight;
      if (gd.new_weight < kTinyWeight) gd.new_weight = kTinyWeight;
      gd.log_weight = static_cast<float>(std::log10(static_cast<double>(gd.weight)));
    }
    logl += cm.ave_logl;
    cm.ave_logl = 0.0f;
  }
  bp->ave_logl = logl / static_cast<float>(N);

  // Means, with the posterior mass n_g of every Gaussian that holds one.
  std::vector<float> tied_mass;
  auto new_mean = [n](gauss_desc &gd, float mass) {
    for (int k = 0; k < n; k++) {
      gd.means[k] = gd.new_means[k] / mass;
      gd.new_means[k] = 0.0f;
    }
  };
  if (bp->tied_flag) {
    tied_mass.assign(static_cast<size_t>(bp->ngauss), 0.0f);
    for (int g = 0; g < bp->ngauss; g++) {
      float &mass = tied_mass[static_cast<size_t>(g)];
      for (int c = 0; c < bp->noutputs; c++) mass += bp->class_mix[c].gaussian[g].new_weight;
      new_mean(bp->tied_gaussian[g], mass);
    }
  } else {
    for (int c = 0; c < bp->noutputs; c++)
      for (int g = 0; g < bp->class_mix[c].ngauss; g++)
        new_mean(bp->class_mix[c].gaussian[g], bp->class_mix[c].gaussian[g].new_weight);
  }
  auto mass_of = [&](int c, int g) {
    return bp->tied_flag ? tied_mass[static_cast<size_t>(g)] : bp->class_mix[c].gaussian[g].new_weight;
  };

  // Covariances.
  if (bp->grand_flag == 2) {
    const BlendCov cov = blend_cov_of(bp);
    // Sum over the Gaussians that hold means: the shared ones, or every
    // Gaussian of every class.
    auto minus = [&](int i, int j) {
      float sum = 0.0f;
      if (bp->tied_flag) {
        for (int g = 0; g < bp->ngauss; g++) {
          const float *m = bp->tied_gaussian[g].means;
          sum += tied_mass[static_cast<size_t>(g)] * m[i] * m[j];
        }
      } else {
        for (int c = 0; c < bp->noutputs; c++)
          for (int g = 0; g < bp->class_mix[c].ngauss; g++) {
            const float *m = bp->class_mix[c].gaussian[g].means;
            sum += bp->class_mix[c].gaussian[g].new_weight * m[i] * m[j];
          }
      }
      return sum;
    };
    central_moments(bp, cov, static_cast<float>(N), false, minus);
    if (finish_covariance(bp, cov) < 0) warning("ill-conditioned matrix");
  } else if (bp->grand_flag == 1) {
    for (int c = 0; c < bp->noutputs; c++) {
      class_gauss &cm = bp->class_mix[c];
      const BlendCov cov = blend_cov_of(&cm);
      // A class without patterns in this pass keeps its covariance.
      if (cm.npatterns == 0) {
        zero_accumulator(bp, cov);
        continue;
      }
      const float count = static_cast<float>(cm.npatterns);
      auto minus = [&](int i, int j) {
        float sum = 0.0f;
        for (int g = 0; g < cm.ngauss; g++) {
          const float *m = blend_mean_holder(bp, c, g)->means;
          sum += cm.gaussian[g].weight * m[i] * m[j];
        }
        return sum;
      };
      // Shared means are not the class's own weighted means, so the class's
      // spread about them keeps the cross terms with the class's weighted
      // input sums s_g: sum over g of (s_g m' + m s_g' - n_g m m') / N_c.
      auto minus_tied = [&](int i, int j) {
        float sum = 0.0f;
        for (int g = 0; g < cm.ngauss; g++) {
          const float *m = bp->tied_gaussian[g].means;
          const float *s = cm.gaussian[g].new_means;
          sum += s[i] * m[j] + m[i] * s[j] - cm.gaussian[g].new_weight * m[i] * m[j];
        }
        return sum / count;
      };
      if (bp->tied_flag) {
        central_moments(bp, cov, count, true, minus_tied);
        for (int g = 0; g < cm.ngauss; g++)
          for (int k = 0; k < n; k++) cm.gaussian[g].new_means[k] = 0.0f;
      } else {
        central_moments(bp, cov, count, true, minus);
      }
      if (finish_covariance(bp, cov) < 0) warning("ill-conditioned matrix: class %d", c);
    }
  } else {
    auto finish_own = [&](gauss_desc &gd, float mass) {
      const BlendCov cov = blend_cov_of(&gd);
      central_moments(bp, cov, mass, true, [&](int i, int j) { return gd.means[i] * gd.means[j]; });
      return finish_covariance(bp, cov);
    };
    if (bp->tied_flag) {
      for (int g = 0; g < bp->ngauss; g++)
        if (finish_own(bp->tied_gaussian[g], mass_of(0, g)) < 0)
          warning("ill-conditioned matrix: matrix %d", g);
    } else {
      for (int c = 0; c < bp->noutputs; c++)
        for (int g = 0; g < bp->class_mix[c].ngauss; g++)
          if (finish_own(bp->class_mix[c].gaussian[g], mass_of(c, g)) < 0)
            warning("%s: class %d matrix %d", "ill-conditioned matrix", c, g);
    }
  }

  // Priors and the counters of the next pass.
  for (int c = 0; c < bp->noutputs; c++) {
    class_gauss &cm = bp->class_mix[c];
    for (int g = 0; g < cm.ngauss; g++) cm.gaussian[g].new_weight = 0.0f;
    bp->log_class_priors[c] =
        cm.npatterns > 0
            ? static_cast<float>(std::log10(static_cast<double>(cm.npatterns) / static_cast<double>(N)))
            : kTinyWeight;
    cm.npatterns = 0;
  }
  bp->npatterns = 0;
}
