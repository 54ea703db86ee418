// Gaussian classifiers: build, one-pass training, update, priors,
// classification, the named-field lookup and the model file.
#include <cassert>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "allocate.h"
#include "errors.h"
#include "files.h"
#include "gauss.h"
#include "gauss_out.h"
#include "model.h"
#include "nearest.h"
#include "param_util.h"

namespace {

MODEL_REGISTRY gausspp{};

GAUSS_PARAMS *get(int model) {
  assert(model >= 0 && model < gausspp.length && gausspp.list[model] != nullptr);
  return reinterpret_cast<GAUSS_PARAMS *>(gausspp.list[model]);
}

// The covariance in use for class c: its own, or the shared one.
struct Cov {
  float *log_det;
  float *var;
  float **covar;
};
Cov cov_of(GAUSS_PARAMS *gp, int c) {
  if (gp->per_class) return {&gp->cv_class[c].log_det, gp->cv_class[c].var, gp->cv_class[c].covar};
  return {&gp->log_det, gp->var, gp->covar};
}

// Floors the diagonal, then inverts: full ones through the eigen
// decomposition, diagonal ones entry by entry with their log determinant.
void floor_diagonal(const Cov &cov, int n, float minimum_variance) {
  for (int j = 0; j < n; j++) {
    float &v = cov.covar != nullptr ? cov.covar[j][j] : cov.var[j];
    if (v < minimum_variance) v = minimum_variance;
  }
}

void invert(const Cov &cov, int n, float max_ratio, float *eigenvalues) {
  if (cov.covar != nullptr) {
    // An ill-conditioned matrix has already been warned about and floored.
    invert_and_calc_det(n, cov.covar, eigenvalues, max_ratio, cov.log_det);
    return;
  }
  // Each term is added to the float sum in double and the sum rounded back
  // to float once per entry, not the term rounded to float first.
  *cov.log_det = 0.0f;
  for (int j = 0; j < n; j++) {
    const float v = cov.var[j];
    if (v > 1e-30f)
      *cov.log_det = static_cast<float>(static_cast<double>(*cov.log_det) +
                                        std::log10(static_cast<double>(v)));
    cov.var[j] = 1.0f / v;
  }
}

// The blocks after the first two as the writer puts them: one mean per
// class, then the covariances (one per class, or the shared one).
void write_blocks(FILE *fp, GAUSS_PARAMS *gp) {
  const int n = gp->ninputs;
  for (int c = 0; c < gp->noutputs; c++) {
    PARAM mean[] = {{"mean", PARAM_FLOAT_VECTOR, gp->cv_class[c].mean, n, 0}};
    param_putblk(fp, mean, 1);
  }
  const int ncov = gp->per_class ? gp->noutputs : 1;
  for (int c = 0; c < ncov; c++) {
    const Cov cov = cov_of(gp, c);
    PARAM covariance[] = {
        {"log_det", PARAM_FLOAT, cov.log_det, 0, 0},
        gp->full_covar ? PARAM{"inv_covar", PARAM_FLOAT_MATRIX, cov.covar[0], n, n}
                       : PARAM{"inv_var", PARAM_FLOAT_VECTOR, cov.var, n, 0},
    };
    param_putblk(fp, covariance, 2);
  }
}

// One covariance block as the file held it.
struct CovBlock {
  float log_det = 0.0f;
  ParamFileArray values;  // the inverse matrix (full) or inverse variances
};

// Everything after the sizes, read before the model is built. Each block
// must hold what the sizes declare before the next is read, so that a count
// the file does not back with blocks costs nothing.
struct FileModel {
  ParamFileArray features, class_trials;
  std::vector<ParamFileArray> means;
  std::vector<CovBlock> covs;

  void clear() {
    features.clear();
    class_trials.clear();
    means.clear();
    covs.clear();
  }

  // Returns 0, the block reader's negative code or GAUSS_BAD_SIZES.
  int read(FILE *fp, int n, int noutputs, int per_class, int full) {
    clear();
    PARAM lists[] = {
        {"features", PARAM_INT_VECTOR | PARAM_GROWN, &features.array, n + 1, 0},
        {"class_trials", PARAM_INT_VECTOR | PARAM_GROWN, &class_trials.array, noutputs, 0},
    };
    int r = param_getblk(fp, lists, 2);
    if (r < 0) return r;
    if (!features_fit(n) || !class_trials.holds(noutputs, 1)) return GAUSS_BAD_SIZES;
    for (int c = 0; c < noutputs; c++) {
      ParamFileArray &mean = means.emplace_back();
      PARAM block[] = {{"mean", PARAM_FLOAT_VECTOR | PARAM_GROWN, &mean.array, n, 0}};
      r = param_getblk(fp, block, 1);
      if (r < 0) return r;
      if (!mean.holds(n, 1)) return GAUSS_BAD_SIZES;
    }
    const int ncov = per_class ? noutputs : 1;
    for (int c = 0; c < ncov; c++) {
      CovBlock &cov = covs.emplace_back();
      PARAM block[] = {
          {"log_det", PARAM_FLOAT, &cov.log_det, 0, 0},
          full ? PARAM{"inv_covar", PARAM_FLOAT_MATRIX | PARAM_GROWN, &cov.values.array, n, n}
               : PARAM{"inv_var", PARAM_FLOAT_VECTOR | PARAM_GROWN, &cov.values.array, n, 0},
      };
      r = param_getblk(fp, block, 2);
      if (r < 0) return r;
      if (!cov.values.holds(n, full ? n : 1)) return GAUSS_BAD_SIZES;
    }
    return 0;
  }

  // The writer copies features[0]+1 entries out of a list of ninputs+1;
  // those the file leaves out are 0.
  bool features_fit(int n) const {
    const int count = features.at<int>(0);
    if (count < 0 || count > n) return false;
    for (long long i = 1; i <= count && i < features.array.nslots; i++)
      if (features.at<int>(i) < 0) return false;
    return true;
  }

  void copy_to(GAUSS_PARAMS *gp) const {
    if (features.array.nslots > 0)
      std::memcpy(gp->features, features.array.data,
                  sizeof(int) * static_cast<size_t>(features.array.nslots));
    std::memcpy(gp->class_trials, class_trials.array.data,
                sizeof(int) * static_cast<size_t>(gp->noutputs));
    for (int c = 0; c < gp->noutputs; c++) means[static_cast<size_t>(c)].copy_to(gp->cv_class[c].mean);
    for (size_t c = 0; c < covs.size(); c++) {
      const Cov cov = cov_of(gp, static_cast<int>(c));
      *cov.log_det = covs[c].log_det;
      covs[c].values.copy_to(cov.covar != nullptr ? cov.covar[0] : cov.var);
    }
  }
};

}  // namespace

int gauss_build(int ninputs, int noutputs, int per_class_variance, int full_covar) {
  const int model = model_get_number(&gausspp, static_cast<int>(sizeof(GAUSS_PARAMS)));
  GAUSS_PARAMS *gp = get(model);
  gp->ninputs = ninputs;
  gp->noutputs = noutputs;
  gp->per_class = per_class_variance;
  gp->full_covar = full_covar;
  gp->features = allocate_ivector(ninputs + 1);
  gp->class_trials = allocate_ivector(noutputs);
  gp->cv_class = static_cast<PCLCOV *>(
      nn_malloc(sizeof(PCLCOV) * static_cast<size_t>(noutputs > 0 ? noutputs : 0),
                "for covariance structure"));
  // Zeroed, so that a build stopped part way frees only what it made.
  std::memset(static_cast<void *>(gp->cv_class), 0,
              sizeof(PCLCOV) * static_cast<size_t>(noutputs > 0 ? noutputs : 0));
  for (int c = 0; c < noutputs; c++) {
    PCLCOV &pc = gp->cv_class[c];
    pc.mean = allocate_vector(ninputs);
    pc.log_det = 0.0f;
    pc.var = full_covar ? nullptr : allocate_vector(ninputs);
    pc.covar = full_covar ? allocate_matrix(ninputs, ninputs) : nullptr;
  }
  if (!per_class_variance) {
    if (full_covar)
      gp->covar = allocate_matrix(ninputs, ninputs);
    else
      gp->var = allocate_vector(ninputs);
  }
  return model;
}

void gauss_init(int model, const int *nn_features, float minimum_variance) {
  GAUSS_PARAMS *gp = get(model);
  const int n = gp->ninputs;
  int count = nn_features != nullptr ? nn_features[0] : 0;
  if (count < 0) count = 0;
  if (count > n) count = n;
  gp->features[0] = count;
  for (int i = 1; i <= count; i++) gp->features[i] = nn_features[i];
  gp->minimum_variance = minimum_variance;
  gp->total_trials = 0;
  auto zero = [n](float *v, float **m) {
    for (int i = 0; i < n; i++) {
      if (v != nullptr) v[i] = 0.0f;
      if (m != nullptr)
        for (int j = 0; j < n; j++) m[i][j] = 0.0f;
    }
  };
  for (int c = 0; c < gp->noutputs; c++) {
    PCLCOV &pc = gp->cv_class[c];
    gp->class_trials[c] = 0;
    zero(pc.mean, nullptr);
    zero(pc.var, pc.covar);
    pc.log_det = 0.0f;
  }
  zero(gp->var, gp->covar);
  gp->log_det = 0.0f;
}

int gauss_free(int model) {
  GAUSS_PARAMS *gp = get(model);
  // A model whose build stopped part way has no class table yet.
  for (int c = 0; gp->cv_class != nullptr && c < gp->noutputs; c++) {
    deallocate_vector(gp->cv_class[c].mean);
    deallocate_vector(gp->cv_class[c].var);
    deallocate_matrix(gp->cv_class[c].covar);
  }
  nn_free(gp->cv_class, "gauss per class variance structure");
  deallocate_ivector(gp->features);
  deallocate_ivector(gp->class_trials);
  deallocate_vector(gp->var);
  deallocate_matrix(gp->covar);
  deallocate_vector(gp->outputs);
  deallocate_vector(gp->log_class_priors);
  nn_free(gp, "gauss model");
  model_free_number(&gausspp, model);
  return model;
}

void gauss_batch_ctrain(int model, const float *inputs, int desired_class) {
  GAUSS_PARAMS *gp = get(model);
  // The training program's database checks the class.
  assert(desired_class >= 0 && desired_class < gp->noutputs);
  const int n = gp->ninputs;
  PCLCOV &pc = gp->cv_class[desired_class];
  gp->total_trials++;
  const float count = static_cast<float>(++gp->class_trials[desired_class]);
  const double f = (static_cast<double>(count) - 1.0) / static_cast<double>(count);
  const float *m = pc.mean;  // the mean before this pattern
  if (pc.covar != nullptr) {
    for (int i = 0; i < n; i++) {
      const float di = inputs[i] - m[i];
      for (int j = 0; j < n; j++) {
        const float sum = pc.covar[i][j] + di * (inputs[j] - m[j]) / count;
        pc.covar[i][j] = static_cast<float>(static_cast<double>(sum) * f);
      }
    }
  } else {
    for (int i = 0; i < n; i++) {
      const float di = inputs[i] - m[i];
      const float sum = pc.var[i] + di * (di / count);
      pc.var[i] = static_cast<float>(static_cast<double>(sum) * f);
    }
  }
  for (int i = 0; i < n; i++)
    pc.mean[i] = static_cast<float>(static_cast<double>(pc.mean[i]) * f + inputs[i] / count);
}

int gauss_batch_update(int model, float max_ratio) {
  GAUSS_PARAMS *gp = get(model);
  const int n = gp->ninputs;
  std::vector<float> eigenvalues(static_cast<size_t>(n));
  if (gp->per_class) {
    for (int c = 0; c < gp->noutputs; c++) {
      const Cov cov = cov_of(gp, c);
      floor_diagonal(cov, n, gp->minimum_variance);
      invert(cov, n, max_ratio, eigenvalues.data());
    }
    return model;
  }
  // The shared covariance is the plain mean of the class covariances, not
  // weighted by the class counts.
  const float classes = static_cast<float>(gp->noutputs);
  for (int i = 0; i < n; i++) {
    if (gp->covar != nullptr) {
      for (int j = 0; j < n; j++) {
        float sum = 0.0f;
        for (int c = 0; c < gp->noutputs; c++) sum += gp->cv_class[c].covar[i][j];
        gp->covar[i][j] = sum / classes;
      }
    } else {
      float sum = 0.0f;
      for (int c = 0; c < gp->noutputs; c++) sum += gp->cv_class[c].var[i];
      gp->var[i] = sum / classes;
    }
  }
  const Cov shared = cov_of(gp, 0);
  floor_diagonal(shared, n, gp->minimum_variance);
  invert(shared, n, max_ratio, eigenvalues.data());
  return model;
}

void gauss_test_build(int model) {
  GAUSS_PARAMS *gp = get(model);
  deallocate_vector(gp->outputs);
  deallocate_vector(gp->log_class_priors);
  gp->outputs = allocate_vector(gp->noutputs);
  gp->log_class_priors = allocate_vector(gp->noutputs);
}

void gauss_test_free(int model) {
  GAUSS_PARAMS *gp = get(model);
  deallocate_vector(gp->outputs);
  deallocate_vector(gp->log_class_priors);
  gp->outputs = nullptr;
  gp->log_class_priors = nullptr;
}

void gauss_test_init(int model, int adjust_priors, const float *priors_list) {
  GAUSS_PARAMS *gp = get(model);
  for (int i = 0; i < gp->noutputs; i++) {
    if (adjust_priors) {
      gp->log_class_priors[i] = static_cast<float>(std::log10(static_cast<double>(priors_list[i])));
    } else if (gp->class_trials[i] == 0) {
      gp->log_class_priors[i] = 0.0f;
    } else {
      const double prior =
          static_cast<double>(gp->class_trials[i]) / static_cast<double>(gp->total_trials);
      gp->log_class_priors[i] = static_cast<float>(std::log10(prior));
    }
  }
}

void gauss_eval(int model, const float *inputs) {
  GAUSS_PARAMS *gp = get(model);
  for (int i = 0; i < gp->noutputs; i++) {
    const Cov cov = cov_of(gp, i);
    const float *mean = gp->cv_class[i].mean;
    const float d =
        cov.covar != nullptr
            ? get_log_gauss_output_full(gp->ninputs, inputs, mean, cov.covar, *cov.log_det)
            : get_log_gauss_output_diag(gp->ninputs, inputs, mean, cov.var, *cov.log_det);
    gp->outputs[i] = d + gp->log_class_priors[i];
  }
}

int gauss_classify(int model, const float *inputs) {
  gauss_eval(model, inputs);
  const GAUSS_PARAMS *gp = get(model);
  return max_pick(gp->outputs, gp->noutputs);
}

int gauss_write_model(int model, FILE *fp) {
  GAUSS_PARAMS *gp = get(model);
  PARAM sizes[] = {
      {"ninputs", PARAM_INT, &gp->ninputs, 0, 0},
      {"noutputs", PARAM_INT, &gp->noutputs, 0, 0},
      {"total_trials", PARAM_INT, &gp->total_trials, 0, 0},
      {"full_covar", PARAM_INT, &gp->full_covar, 0, 0},
      {"per_class", PARAM_INT, &gp->per_class, 0, 0},
  };
  param_putblk(fp, sizes, 5);
  PARAM lists[] = {
      {"features", PARAM_INT_VECTOR, gp->features, gp->features[0] + 1, 0},
      {"class_trials", PARAM_INT_VECTOR, gp->class_trials, gp->noutputs, 0},
  };
  param_putblk(fp, lists, 2);
  write_blocks(fp, gp);
  return nn_fwrite_status(fp);
}

int gauss_read_model(FILE *fp) {
  int ninputs = 0, noutputs = 0, total_trials = 0, full_covar = 0, per_class = 0;
  PARAM sizes[] = {
      {"ninputs", PARAM_INT, &ninputs, 0, 0},
      {"noutputs", PARAM_INT, &noutputs, 0, 0},
      {"total_trials", PARAM_INT, &total_trials, 0, 0},
      {"full_covar", PARAM_INT, &full_covar, 0, 0},
      {"per_class", PARAM_INT, &per_class, 0, 0},
  };
  int r = param_getblk(fp, sizes, 5);
  if (r < 0) return r;
  if (ninputs < 1 || ninputs == INT_MAX || noutputs < 1) return GAUSS_BAD_SIZES;
  // The model is built only once the file has held all of it. What the file
  // held is kept in a static, so that a read ended by an exit that a caller
  // traps leaves it for the next read to free.
  static FileModel file;
  r = file.read(fp, ninputs, noutputs, per_class, full_covar);
  if (r < 0) {
    file.clear();
    return r;
  }
  const int model = gauss_build(ninputs, noutputs, per_class, full_covar);
  GAUSS_PARAMS *gp = get(model);
  gp->total_trials = total_trials;
  file.copy_to(gp);
  file.clear();
  return model;
}

void *gauss_param(int model, const char *name, int class_) {
  GAUSS_PARAMS *gp = get(model);
  auto is = [name](const char *s) { return std::strcmp(name, s) == 0; };
  const bool class_ok = class_ >= 0 && class_ < gp->noutputs;
  auto no_such = [&]() -> void * {
    warning("gauss_param: class %d out of range for %s", class_, name);
    return nullptr;
  };
  if (is("features")) return &gp->features;
  if (is("ninputs")) return &gp->ninputs;
  if (is("noutputs")) return &gp->noutputs;
  if (is("outputs")) return &gp->outputs;
  if (is("total_trials")) return &gp->total_trials;
  if (is("class_trials")) return class_ok ? &gp->class_trials[class_] : no_such();
  if (is("covariance")) return &gp->covar;
  if (is("variance")) return &gp->var;
  if (is("per_class_covariance")) return class_ok ? &gp->cv_class[class_].covar : no_such();
  if (is("per_class_variance")) return class_ok ? &gp->cv_class[class_].var : no_such();
  if (is("per_class_determinant")) return class_ok ? &gp->cv_class[class_].log_det : no_such();
  if (is("mean")) return class_ok ? &gp->cv_class[class_].mean : no_such();
  if (is("determinant")) return &gp->log_det;
  if (is("full_covar")) return &gp->full_covar;
  if (is("per_class")) return &gp->per_class;
  warning("gauss_param: parameter %s not defined", name);
  return nullptr;
}
