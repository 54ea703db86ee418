// Gaussian-mixture models: build, reset, free, priors, evaluation, the
// named-field lookup and the model file.
#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "allocate.h"
#include "blend.h"
#include "blend_internal.h"
#include "distance.h"
#include "errors.h"
#include "files.h"
#include "gauss_out.h"
#include "model.h"
#include "nearest.h"
#include "param_util.h"

namespace {

MODEL_REGISTRY blendpp{};

// Minimum variance and eigen ratio of a model read from a file, which does
// not store them.
constexpr float kReadMinimumVariance = 1e-5f;
constexpr float kReadEigenRatio = 1e-6f;

gauss_desc *new_gaussians(int n, const char *for_message) {
  if (n <= 0) return nullptr;
  auto *g = static_cast<gauss_desc *>(nn_malloc(sizeof(gauss_desc) * static_cast<size_t>(n),
                                                for_message));
  std::memset(static_cast<void *>(g), 0, sizeof(gauss_desc) * static_cast<size_t>(n));
  return g;
}

// Gives a covariance holder its inverse and accumulator: matrices when full,
// vectors when diagonal.
template <typename Holder>
void allocate_cov(Holder *h, int ninputs, int full_flag) {
  if (full_flag) {
    h->inv_covar = allocate_matrix(ninputs, ninputs);
    h->new_covar = allocate_matrix(ninputs, ninputs);
  } else {
    h->diag_inv_var = allocate_vector(ninputs);
    h->diag_new_var = allocate_vector(ninputs);
  }
}

template <typename Holder>
void free_cov(Holder *h) {
  deallocate_matrix(h->inv_covar);
  deallocate_matrix(h->new_covar);
  deallocate_vector(h->diag_inv_var);
  deallocate_vector(h->diag_new_var);
}

void free_gaussians(gauss_desc *gs, int n, const char *for_message) {
  if (gs == nullptr) return;
  for (int g = 0; g < n; g++) {
    deallocate_vector(gs[g].means);
    deallocate_vector(gs[g].new_means);
    free_cov(&gs[g]);
  }
  nn_free(gs, for_message);
}

bool class_ok(const BLEND_PARAMS *bp, int c) { return c >= 0 && c < bp->noutputs; }
bool gauss_ok(const BLEND_PARAMS *bp, int c, int g) {
  return class_ok(bp, c) && g >= 0 && g < bp->class_mix[c].ngauss;
}
bool tied_ok(const BLEND_PARAMS *bp, int g) {
  return bp->tied_gaussian != nullptr && g >= 0 && g < bp->ngauss;
}

// ---- model file ----

// One covariance block: the inverse matrix, the inverse variances and the
// log determinant; the entry the model's kind does not use is written from
// the zeroed scratch of that shape.
void write_cov_block(FILE *fp, const BlendCov &cov, int n, int full_flag, float **unused_matrix,
                     float *unused_vector) {
  PARAM block[] = {
      {"inv_covar", PARAM_FLOAT_MATRIX, full_flag ? cov.inv_covar[0] : unused_matrix[0], n, n},
      {"diag_inv_var", PARAM_FLOAT_VECTOR, full_flag ? unused_vector : cov.diag_inv_var, n, 0},
      {"log_det_covar", PARAM_FLOAT, cov.log_det_covar, 0, 0},
  };
  param_putblk(fp, block, 3);
}

void write_vector_block(FILE *fp, const char *label, float *v, int n) {
  PARAM block[] = {{label, PARAM_FLOAT_VECTOR, v, n, 0}};
  param_putblk(fp, block, 1);
}

// Calls use(c, g) for every Gaussian whose mean has a block of its own, in
// file order: the shared ones (c is -1) when tied, else class by class.
template <typename Use>
void each_mean(bool tied, int ngauss, int noutputs, const int *counts, Use use) {
  if (tied) {
    for (int g = 0; g < ngauss; g++)
      if (!use(-1, g)) return;
    return;
  }
  for (int c = 0; c < noutputs; c++)
    for (int g = 0; g < counts[c]; g++)
      if (!use(c, g)) return;
}

// Calls use(c, g) for every covariance block in file order: the model's
// (both -1), one per class (g is -1), one per shared Gaussian (c is -1) or
// one per Gaussian of each class.
template <typename Use>
void each_cov(int grand_flag, bool tied, int ngauss, int noutputs, const int *counts, Use use) {
  if (grand_flag == 2) {
    use(-1, -1);
  } else if (grand_flag == 1) {
    for (int c = 0; c < noutputs; c++)
      if (!use(c, -1)) return;
  } else {
    each_mean(tied, ngauss, noutputs, counts, use);
  }
}

// The covariance a block of each_cov stands for.
BlendCov cov_at(BLEND_PARAMS *bp, int c, int g) {
  if (c < 0 && g < 0) return blend_cov_of(bp);
  if (g < 0) return blend_cov_of(&bp->class_mix[c]);
  if (c < 0) return blend_cov_of(&bp->tied_gaussian[g]);
  return blend_cov_of(&bp->class_mix[c].gaussian[g]);
}

// The record a mean block of each_mean stands for.
gauss_desc *mean_at(BLEND_PARAMS *bp, int c, int g) {
  return c < 0 ? &bp->tied_gaussian[g] : &bp->class_mix[c].gaussian[g];
}

// Blocks 3 to 5 of the file, each after its caption line.
void write_blocks(FILE *fp, BLEND_PARAMS *bp) {
  const int n = bp->ninputs;
  std::vector<int> counts(static_cast<size_t>(bp->noutputs));
  int most = 0;
  for (int c = 0; c < bp->noutputs; c++) {
    counts[static_cast<size_t>(c)] = bp->class_mix[c].ngauss;
    most = std::max(most, bp->class_mix[c].ngauss);
  }
  std::vector<float> log_weights(static_cast<size_t>(most) + 1);
  for (int c = 0; c < bp->noutputs; c++) {
    class_gauss &cm = bp->class_mix[c];
    std::fprintf(fp, "log weights, class %d\n", c);
    for (int g = 0; g < cm.ngauss; g++) log_weights[static_cast<size_t>(g)] = cm.gaussian[g].log_weight;
    write_vector_block(fp, "log_weights", log_weights.data(), cm.ngauss);
  }
  each_mean(bp->tied_flag, bp->ngauss, bp->noutputs, counts.data(), [&](int c, int g) {
    if (c < 0)
      std::fprintf(fp, "tied means. gaussian %d\n", g);
    else
      std::fprintf(fp, "means, class %d gaussian %d\n", c, g);
    write_vector_block(fp, "means", mean_at(bp, c, g)->means, n);
    return true;
  });
  // Scratch for the unused entry (the library's allocators: a size that
  // cannot be had ends the program with their message).
  float **unused_matrix = bp->full_flag ? nullptr : allocate_matrix(n, n);
  float *unused_vector = bp->full_flag ? allocate_vector(n) : nullptr;
  each_cov(bp->grand_flag, bp->tied_flag, bp->ngauss, bp->noutputs, counts.data(), [&](int c, int g) {
    if (c < 0 && g < 0)
      std::fprintf(fp, "grand overall covariances\n");
    else if (g < 0)
      std::fprintf(fp, "grand covariances. class %d\n", c);
    else if (c < 0)
      std::fprintf(fp, "tied covariances. gauss %d\n", g);
    else
      std::fprintf(fp, "covariances. class %d gauss %d\n", c, g);
    write_cov_block(fp, cov_at(bp, c, g), n, bp->full_flag, unused_matrix, unused_vector);
    return true;
  });
  deallocate_matrix(unused_matrix);
  deallocate_vector(unused_vector);
}

// One covariance block as the file held it: the entry the model uses.
struct CovBlock {
  float log_det = 0.0f;
  ParamFileArray values;
};

// Everything after the sizes, read before the model is built. Each block
// must hold what the sizes declare before the next is read, so that a count
// the file does not back with blocks costs nothing.
class FileModel {
 public:
  void clear() {
    for (ParamFileArray *a : {&features_, &counts_, &class_cnt_, &unused_}) a->clear();
    log_weights_.clear();
    means_.clear();
    covs_.clear();
  }

  // Reads what follows the sizes. Returns 0, the block reader's negative
  // code or BLEND_BAD_SIZES.
  int read(FILE *fp, int ninputs, int noutputs, int ngauss, int tied_flag, int grand_flag,
           int full_flag) {
    clear();
    n_ = ninputs;
    noutputs_ = noutputs;
    ngauss_ = ngauss;
    tied_ = tied_flag != 0;
    grand_ = grand_flag;
    full_ = full_flag != 0;
    PARAM lists[] = {
        {"features", PARAM_INT_VECTOR | PARAM_GROWN, &features_.array, n_ + 1, 0},
        {"ngauss", PARAM_INT_VECTOR | PARAM_GROWN, &counts_.array, noutputs_, 0},
        {"class_cnt", PARAM_FLOAT_VECTOR | PARAM_GROWN, &class_cnt_.array, noutputs_, 0},
    };
    int r = param_getblk(fp, lists, 3);
    if (r < 0) return r;
    if (!features_fit() || !counts_fit() || !class_cnt_.holds(noutputs_, 1)) return BLEND_BAD_SIZES;
    // A shorter weights vector in the file leaves the weights init gives.
    for (int c = 0; c < noutputs_; c++) {
      ParamFileArray &weights = log_weights_.emplace_back();
      PARAM block[] = {{"log_weights", PARAM_FLOAT_VECTOR | PARAM_GROWN, &weights.array, count(c), 0}};
      r = param_getblk(fp, block, 1);
      if (r < 0) return r;
    }
    each_mean(tied_, ngauss_, noutputs_, counts(), [&](int, int) {
      ParamFileArray &mean = means_.emplace_back();
      PARAM block[] = {{"means", PARAM_FLOAT_VECTOR | PARAM_GROWN, &mean.array, n_, 0}};
      r = param_getblk(fp, block, 1);
      if (r >= 0 && !mean.holds(n_, 1)) r = BLEND_BAD_SIZES;
      return r >= 0;
    });
    if (r < 0) return r;
    each_cov(grand_, tied_, ngauss_, noutputs_, counts(), [&](int, int) {
      CovBlock &cov = covs_.emplace_back();
      ParamFileArray &matrix = full_ ? cov.values : unused_;
      ParamFileArray &vector = full_ ? unused_ : cov.values;
      PARAM block[] = {
          {"inv_covar", PARAM_FLOAT_MATRIX | PARAM_GROWN, &matrix.array, n_, n_},
          {"diag_inv_var", PARAM_FLOAT_VECTOR | PARAM_GROWN, &vector.array, n_, 0},
          {"log_det_covar", PARAM_FLOAT, &cov.log_det, 0, 0},
      };
      r = param_getblk(fp, block, 3);
      unused_.clear();
      if (r >= 0 && !cov.values.holds(n_, full_ ? n_ : 1)) r = BLEND_BAD_SIZES;
      return r >= 0;
    });
    return r < 0 ? r : 0;
  }

  const int *counts() const { return static_cast<const int *>(counts_.array.data); }
  // The file's feature list (a count of 0 when it has none).
  std::vector<int> features() const {
    std::vector<int> list(static_cast<size_t>(std::max(features_.array.nslots, 1LL)));
    for (long long i = 0; i < features_.array.nslots; i++)
      list[static_cast<size_t>(i)] = features_.at<int>(i);
    return list;
  }

  // Into a model built and initialised with these sizes.
  void copy_to(BLEND_PARAMS *bp) const {
    class_cnt_.copy_to(bp->class_cnt);
    for (int c = 0; c < noutputs_; c++) {
      const ParamFileArray &weights = log_weights_[static_cast<size_t>(c)];
      for (long long g = 0; g < weights.array.nslots && g < count(c); g++)
        bp->class_mix[c].gaussian[g].log_weight = weights.at<float>(g);
    }
    size_t block = 0;
    each_mean(tied_, ngauss_, noutputs_, counts(), [&](int c, int g) {
      means_[block++].copy_to(mean_at(bp, c, g)->means);
      return true;
    });
    block = 0;
    each_cov(grand_, tied_, ngauss_, noutputs_, counts(), [&](int c, int g) {
      const BlendCov cov = cov_at(bp, c, g);
      const CovBlock &from = covs_[block++];
      *cov.log_det_covar = from.log_det;
      from.values.copy_to(full_ ? cov.inv_covar[0] : cov.diag_inv_var);
      return true;
    });
  }

 private:
  int count(int c) const { return counts()[c]; }

  // A count within 0..ninputs and as many entries, none negative. A model
  // without Gaussians has no other block of ninputs values, so only the
  // list's own entries may back its count.
  bool features_fit() const {
    const int count = features_.at<int>(0);
    if (count < 0 || count > n_ || (count > 0 && features_.array.nslots <= count)) return false;
    for (int i = 1; i <= count; i++)
      if (features_.at<int>(i) < 0) return false;
    return true;
  }

  // Every class's count is there; the shared Gaussians are as many as block
  // 1 says, and a tied class with another count would index past them.
  bool counts_fit() const {
    if (!counts_.holds(noutputs_, 1)) return false;
    for (int c = 0; c < noutputs_; c++)
      if (count(c) < 0 || (tied_ && count(c) != ngauss_)) return false;
    return true;
  }

  int n_ = 0, noutputs_ = 0, ngauss_ = 0;
  bool tied_ = false;
  int grand_ = 0;
  bool full_ = false;
  ParamFileArray features_, counts_, class_cnt_;
  std::vector<ParamFileArray> log_weights_;  // per class
  std::vector<ParamFileArray> means_;        // per mean block, in file order
  std::vector<CovBlock> covs_;          // per covariance block, in file order
  ParamFileArray unused_;  // a covariance block's entry the model's kind does not use
};
}  // namespace

// ---- shared with the training file ----

BLEND_PARAMS *blend_get(int model) {
  assert(model >= 0 && model < blendpp.length && blendpp.list[model] != nullptr);
  return reinterpret_cast<BLEND_PARAMS *>(blendpp.list[model]);
}

gauss_desc *blend_mean_holder(BLEND_PARAMS *bp, int c, int g) {
  return bp->tied_flag ? &bp->tied_gaussian[g] : &bp->class_mix[c].gaussian[g];
}

namespace {

// Gaussians whose densities are computed in one call.
constexpr int kDensityBatch = 16;

}  // namespace

BlendWork blend_work(BLEND_PARAMS *bp) {
  const int n = bp->ninputs;
  const int products = bp->full_flag ? n * n : n;
  int most = 0, total = 0;
  for (int k = 0; k < bp->noutputs; k++) {
    most = std::max(most, bp->class_mix[k].ngauss);
    total += bp->class_mix[k].ngauss;
  }
  if (bp->scratch == nullptr) bp->scratch = allocate_vector(products + most + total);
  return {bp->scratch, bp->scratch + products, bp->scratch + products + most};
}

float blend_log10_sum(const float *terms, int count) {
  // The largest term m, never below the sum's start.
  float m = kBlendLogZero;
  bool nan = false;
  for (int g = 0; g < count; g++) {
    if (terms[g] > m) m = terms[g];
    nan = nan || std::isnan(terms[g]);
  }
  if (nan) return std::numeric_limits<float>::quiet_NaN();
  // Nothing above the start, or an infinite term: the sum is that term, as
  // the log additions give it.
  if (m == kBlendLogZero || std::isinf(m)) return m;
  // The powers two at a time, added in order of g.
  double sum = 0.0;
  int g = 0;
  for (; g + 2 <= count; g += 2) {
    const BlendPair x = {static_cast<double>(terms[g] - m) * kBlendLn10,
                         static_cast<double>(terms[g + 1] - m) * kBlendLn10};
    const BlendPair power = blend_exp_pair(x);
    sum += power[0];
    sum += power[1];
  }
  if (g < count) sum += blend_exp(static_cast<double>(terms[g] - m) * kBlendLn10);
  return static_cast<float>(static_cast<double>(m) + std::log10(sum));
}

void blend_log_sums(BLEND_PARAMS *bp, const float *inputs, int c, float *sums) {
  const int noutputs = bp->noutputs;
  float *const densities = blend_work(bp).densities;
  // Every density first, class by class: they depend on nothing else.
  GAUSS_REF refs[kDensityBatch];
  float *d = densities;
  for (int k = 0; k < noutputs; k++) {
    const class_gauss &cm = bp->class_mix[k];
    const gauss_desc *holders = bp->tied_flag ? bp->tied_gaussian : cm.gaussian;
    // The covariance of the class or the model, when the mode shares one.
    const BlendCov shared = blend_shared_cov(bp, k);
    for (int first = 0; first < cm.ngauss; first += kDensityBatch) {
      const int count = std::min(kDensityBatch, cm.ngauss - first);
      for (int i = 0; i < count; i++) {
        const gauss_desc &h = holders[first + i];
        refs[i] = bp->grand_flag == 0
                      ? GAUSS_REF{h.means, h.inv_covar, h.diag_inv_var, h.log_det_covar}
                      : GAUSS_REF{h.means, shared.inv_covar, shared.diag_inv_var, *shared.log_det_covar};
      }
      if (bp->full_flag)
        get_log_gauss_outputs_full(bp->ninputs, inputs, count, refs, d + first);
      else
        get_log_gauss_outputs_diag(bp->ninputs, inputs, count, refs, d + first);
    }
    d += cm.ngauss;
  }
  // Each class's terms, log weight plus log density, replace the densities.
  d = densities;
  for (int k = 0; k < noutputs; k++) {
    class_gauss &cm = bp->class_mix[k];
    for (int g = 0; g < cm.ngauss; g++) {
      gauss_desc &gd = cm.gaussian[g];
      if (k == c) {
        gd.weighted_gauss_output = gd.log_weight + d[g];
        d[g] = gd.weighted_gauss_output;
      } else {
        d[g] = d[g] + gd.log_weight;
      }
    }
    sums[k] = blend_log10_sum(d, cm.ngauss);
    d += cm.ngauss;
  }
}

// ---- public ----

int blend_build(int ninputs, int noutputs, const int *ngauss_param, int tied_flag, int grand_flag,
                int full_flag) {
  const int model = model_get_number(&blendpp, static_cast<int>(sizeof(BLEND_PARAMS)));
  BLEND_PARAMS *bp = blend_get(model);
  bp->tied_flag = tied_flag;
  bp->grand_flag = grand_flag;
  bp->full_flag = full_flag;
  bp->ninputs = ninputs;
  bp->noutputs = noutputs;
  bp->features = allocate_ivector(ninputs + 1);
  bp->class_cnt = allocate_vector(noutputs);
  bp->log_class_priors = allocate_vector(noutputs);
  bp->outputs = allocate_vector(noutputs);
  bp->scratch = nullptr;  // made by the first training step
  bp->ngauss = noutputs > 0 ? ngauss_param[0] : 0;

  bp->class_mix = static_cast<class_gauss *>(
      nn_malloc(sizeof(class_gauss) * static_cast<size_t>(noutputs > 0 ? noutputs : 0),
                "for class_mix structures"));
  // Zeroed, so that a build stopped part way frees only what it made.
  std::memset(static_cast<void *>(bp->class_mix), 0,
              sizeof(class_gauss) * static_cast<size_t>(noutputs > 0 ? noutputs : 0));
  for (int c = 0; c < noutputs; c++) {
    class_gauss &cm = bp->class_mix[c];
    cm.ngauss = ngauss_param[c];
    cm.gaussian = new_gaussians(cm.ngauss, "for holding weights");
    // Per-class covariances whenever grand_flag is 1, tied or not: evaluation,
    // training and the file look for them there.
    if (grand_flag == 1) allocate_cov(&cm, ninputs, full_flag);
    // Over shared means a class covariance needs the class's own weighted
    // input sums, which the class's records then carry.
    if (tied_flag && grand_flag == 1)
      for (int g = 0; g < cm.ngauss; g++) cm.gaussian[g].new_means = allocate_vector(ninputs);
  }
  if (tied_flag) {
    bp->tied_gaussian = new_gaussians(bp->ngauss, "for holding means");
    for (int g = 0; g < bp->ngauss; g++) {
      gauss_desc &gd = bp->tied_gaussian[g];
      gd.means = allocate_vector(ninputs);
      gd.new_means = allocate_vector(ninputs);
      if (grand_flag == 0) allocate_cov(&gd, ninputs, full_flag);
    }
  } else {
    for (int c = 0; c < noutputs; c++) {
      class_gauss &cm = bp->class_mix[c];
      for (int g = 0; g < cm.ngauss; g++) {
        cm.gaussian[g].means = allocate_vector(ninputs);
        cm.gaussian[g].new_means = allocate_vector(ninputs);
        if (grand_flag == 0) allocate_cov(&cm.gaussian[g], ninputs, full_flag);
      }
    }
  }
  if (grand_flag == 2) allocate_cov(bp, ninputs, full_flag);
  return model;
}

void blend_init(int model, const int *nn_features, float minimum_variance, float eigen_ratio) {
  BLEND_PARAMS *bp = blend_get(model);
  bp->minimum_variance = minimum_variance;
  bp->eigen_ratio = eigen_ratio;
  // The list holds ninputs entries after its count: a longer count is cut,
  // never copied past the end.
  int count = nn_features != nullptr ? nn_features[0] : 0;
  if (count < 0) count = 0;
  if (count > bp->ninputs) count = bp->ninputs;
  bp->features[0] = count;
  for (int i = 1; i <= count; i++) bp->features[i] = nn_features[i];
  for (int c = 0; c < bp->noutputs; c++) {
    bp->class_cnt[c] = 0.0f;
    bp->log_class_priors[c] = 0.0f;
  }
  bp->total_npatterns = 0.0f;
  bp->npatterns = 0;
  for (int c = 0; c < bp->noutputs; c++) {
    class_gauss &cm = bp->class_mix[c];
    cm.npatterns = 0;
    cm.ave_logl = 0.0f;
    for (int g = 0; g < cm.ngauss; g++) {
      gauss_desc &gd = cm.gaussian[g];
      gd.weighted_gauss_output = 0.0f;
      gd.new_weight = 0.0f;
      gd.weight = static_cast<float>(1.0 / cm.ngauss);
      gd.log_weight = static_cast<float>(std::log10(1.0 / cm.ngauss));
    }
    if (bp->grand_flag == 1) cm.log_det_covar = 0.0f;
  }
  if (bp->grand_flag == 2) {
    bp->log_det_covar = 0.0f;
  } else if (bp->grand_flag == 0) {
    if (bp->tied_flag) {
      for (int g = 0; g < bp->ngauss; g++) bp->tied_gaussian[g].log_det_covar = 0.0f;
    } else {
      for (int c = 0; c < bp->noutputs; c++)
        for (int g = 0; g < bp->class_mix[c].ngauss; g++)
          bp->class_mix[c].gaussian[g].log_det_covar = 0.0f;
    }
  }
}

int blend_free(int model) {
  BLEND_PARAMS *bp = blend_get(model);
  free_gaussians(bp->tied_gaussian, bp->ngauss, "for holding tied means");
  // A model whose build stopped part way has no class table yet.
  for (int c = 0; bp->class_mix != nullptr && c < bp->noutputs; c++) {
    class_gauss &cm = bp->class_mix[c];
    free_gaussians(cm.gaussian, cm.ngauss, "for storing weights");
    free_cov(&cm);
  }
  nn_free(bp->class_mix, "for storing class weights");
  free_cov(bp);
  deallocate_ivector(bp->features);
  deallocate_vector(bp->class_cnt);
  deallocate_vector(bp->log_class_priors);
  deallocate_vector(bp->outputs);
  deallocate_vector(bp->scratch);
  nn_free(bp, "for blend parameter structure");
  model_free_number(&blendpp, model);
  return model;
}

void blend_test_init(int model, int adjust_priors, const float *priors_list) {
  BLEND_PARAMS *bp = blend_get(model);
  for (int c = 0; c < bp->noutputs; c++) {
    if (adjust_priors) {
      bp->log_class_priors[c] = static_cast<float>(std::log10(static_cast<double>(priors_list[c])));
    } else if (bp->class_cnt[c] == 0.0f) {
      bp->log_class_priors[c] = 0.0f;
    } else {
      const double prior =
          static_cast<double>(bp->class_cnt[c]) / static_cast<double>(bp->total_npatterns);
      bp->log_class_priors[c] = static_cast<float>(std::log10(prior));
    }
  }
}

void blend_eval(int model, const float *inputs) {
  BLEND_PARAMS *bp = blend_get(model);
  blend_log_sums(bp, inputs, -1, bp->outputs);
  for (int c = 0; c < bp->noutputs; c++) bp->outputs[c] = bp->outputs[c] + bp->log_class_priors[c];
}

int blend_classify(int model, const float *inputs) {
  blend_eval(model, inputs);
  const BLEND_PARAMS *bp = blend_get(model);
  return max_pick(bp->outputs, bp->noutputs);
}

int blend_read_model(FILE *fp) {
  int ninputs = 0, noutputs = 0, ngauss = 0, tied_flag = 0, grand_flag = 0, full_flag = 0;
  float total_npat = 0.0f;
  PARAM sizes[] = {
      {"ninputs", PARAM_INT, &ninputs, 0, 0},       {"noutputs", PARAM_INT, &noutputs, 0, 0},
      {"ngauss", PARAM_INT, &ngauss, 0, 0},         {"tied_flag", PARAM_INT, &tied_flag, 0, 0},
      {"grand_flag", PARAM_INT, &grand_flag, 0, 0}, {"full_flag", PARAM_INT, &full_flag, 0, 0},
      {"total_npat", PARAM_FLOAT, &total_npat, 0, 0},
  };
  int r = param_getblk(fp, sizes, 7);
  if (r < 0) return r;
  if (ninputs < 1 || ninputs == INT_MAX || noutputs < 1 || ngauss < 0 || grand_flag < 0 ||
      grand_flag > 2)
    return BLEND_BAD_SIZES;

  // The model is built only once the file has held all of it. What the file
  // held is kept in a static, so that a read ended by an exit that a caller
  // traps leaves it for the next read to free.
  static FileModel file;
  r = file.read(fp, ninputs, noutputs, ngauss, tied_flag, grand_flag, full_flag);
  if (r < 0) {
    file.clear();
    return r;
  }
  const int model = blend_build(ninputs, noutputs, file.counts(), tied_flag, grand_flag, full_flag);
  blend_init(model, file.features().data(), kReadMinimumVariance, kReadEigenRatio);
  BLEND_PARAMS *bp = blend_get(model);
  bp->total_npatterns = total_npat;
  file.copy_to(bp);
  file.clear();
  return model;
}

int blend_write_model(int model, FILE *fp) {
  BLEND_PARAMS *bp = blend_get(model);
  PARAM sizes[] = {
      {"ninputs", PARAM_INT, &bp->ninputs, 0, 0},
      {"noutputs", PARAM_INT, &bp->noutputs, 0, 0},
      {"ngauss", PARAM_INT, &bp->ngauss, 0, 0},
      {"tied_flag", PARAM_INT, &bp->tied_flag, 0, 0},
      {"grand_flag", PARAM_INT, &bp->grand_flag, 0, 0},
      {"full_flag", PARAM_INT, &bp->full_flag, 0, 0},
      {"total_npat", PARAM_FLOAT, &bp->total_npatterns, 0, 0},
  };
  param_putblk(fp, sizes, 7);
  std::vector<int> counts(static_cast<size_t>(bp->noutputs));
  for (int c = 0; c < bp->noutputs; c++) counts[static_cast<size_t>(c)] = bp->class_mix[c].ngauss;
  PARAM lists[] = {
      {"features", PARAM_INT_VECTOR, bp->features, bp->features[0] + 1, 0},
      {"ngauss", PARAM_INT_VECTOR, counts.data(), bp->noutputs, 0},
      {"class_cnt", PARAM_FLOAT_VECTOR, bp->class_cnt, bp->noutputs, 0},
  };
  param_putblk(fp, lists, 3);
  write_blocks(fp, bp);
  return nn_fwrite_status(fp);
}

void *blend_param(int model, const char *name, int class_, int g) {
  BLEND_PARAMS *bp = blend_get(model);
  auto is = [name](const char *s) { return std::strcmp(name, s) == 0; };
  // A class, a class's Gaussian or a shared Gaussian the model does not have.
  auto no_such = [&]() -> void * {
    warning("blend_param: class %d gaussian %d out of range for %s", class_, g, name);
    return nullptr;
  };
  if (is("features")) return &bp->features;
  if (is("ninputs")) return &bp->ninputs;
  if (is("noutputs")) return &bp->noutputs;
  if (is("outputs")) return &bp->outputs;
  if (is("total_trials")) return &bp->total_npatterns;
  if (is("class_trials")) return class_ok(bp, class_) ? &bp->class_cnt[class_] : no_such();
  if (is("minimum_variance")) return &bp->minimum_variance;
  if (is("eigen_ratio")) return &bp->eigen_ratio;
  if (is("tied_flag")) return &bp->tied_flag;
  if (is("grand_flag")) return &bp->grand_flag;
  if (is("full_flag")) return &bp->full_flag;
  if (is("class_ngauss"))
    return class_ok(bp, class_) ? &bp->class_mix[class_].ngauss : no_such();
  if (is("ngauss")) return &bp->ngauss;
  if (is("class_means"))
    return gauss_ok(bp, class_, g) ? &bp->class_mix[class_].gaussian[g].means
                                   : no_such();
  if (is("tied_means")) return tied_ok(bp, g) ? &bp->tied_gaussian[g].means : no_such();
  if (is("full_var")) return &bp->inv_covar;
  if (is("diag_var")) return &bp->diag_inv_var;
  if (is("determinant")) return &bp->log_det_covar;
  if (is("class_full_var") || is("class_diag_var") || is("class_determinant")) {
    if (!class_ok(bp, class_)) return no_such();
    class_gauss &cm = bp->class_mix[class_];
    if (is("class_full_var")) return &cm.inv_covar;
    if (is("class_diag_var")) return &cm.diag_inv_var;
    return &cm.log_det_covar;
  }
  if (is("per_class_full_var") || is("per_class_diag_var") || is("per_class_determinant")) {
    if (!gauss_ok(bp, class_, g)) return no_such();
    gauss_desc &gd = bp->class_mix[class_].gaussian[g];
    if (is("per_class_full_var")) return &gd.inv_covar;
    if (is("per_class_diag_var")) return &gd.diag_inv_var;
    return &gd.log_det_covar;
  }
  if (is("tied_full_var") || is("tied_diag_var") || is("tied_determinant")) {
    if (!tied_ok(bp, g)) return no_such();
    gauss_desc &gd = bp->tied_gaussian[g];
    if (is("tied_full_var")) return &gd.inv_covar;
    if (is("tied_diag_var")) return &gd.diag_inv_var;
    return &gd.log_det_covar;
  }
  if (is("ave_logl")) return &bp->ave_logl;
  if (is("class_ave_logl")) return class_ok(bp, class_) ? &bp->class_mix[class_].ave_logl : no_such();
  if (is("log_weight"))
    return gauss_ok(bp, class_, g) ? &bp->class_mix[class_].gaussian[g].log_weight
                                   : no_such();
  warning("blend_param: Parameter %s not defined", name);
  return nullptr;
}
