// The process-wide input normalization and its parameter blocks.
#include "norm_subs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "allocate.h"
#include "errors.h"
#include "files.h"
#include "matrix.h"
#include "param_util.h"
#include "read_place.h"

namespace {

// Eigenvalues below the largest divided by this carry no information.
constexpr float max_ratio = 1e6f;
// Floor of an estimated variance.
constexpr double min_variance = 1e-30;

int normalization = NONE;
int ninputs = 0;
int nclasses = 0;
int total_trials = 0;
int total_trials2 = 0;
int max_features = 0;
int calculation_needed = 0;
int calculation_needed2 = 0;

float *means = nullptr;                    // [ninputs]
float *sdevs = nullptr;                    // [ninputs]
double *input_total = nullptr;             // [ninputs] SIMPLE first-pass sums
double *input_sq_total = nullptr;          // [ninputs]
std::vector<double> input_total2;          // [ninputs] second-pass sums
std::vector<double> input_sq_total2;       // [ninputs]
float *eigenvalues = nullptr;              // [ninputs] PCA, LDA
float **transform_matrix = nullptr;        // [ninputs][ninputs]; row k = feature k
float *feature_means = nullptr;            // [ninputs] running sums of the inputs
float **grand_covariances = nullptr;       // [ninputs][ninputs] running sums of products
int *class_trials = nullptr;               // [nclasses] LDA
float **class_means = nullptr;             // [nclasses][ninputs]
float **input_total_per_class = nullptr;   // [nclasses][ninputs]
float **within_scatter_matrix = nullptr;   // [ninputs][ninputs]
float **between_scatter_matrix = nullptr;  // [ninputs][ninputs]
float ***cv_class = nullptr;               // [cv_class_count] of [ninputs][ninputs]
int cv_class_count = 0;                    // nclasses when the arrays were built
float **atranspose = nullptr;              // [ninputs][ninputs] LDA work
float **lminushalf = nullptr;              // [ninputs][ninputs]
float **tmp_array1 = nullptr;              // [ninputs][ninputs] PCA, LDA work
float **tmp_array2 = nullptr;              // [ninputs][ninputs]
float *tmp_inputs = nullptr;               // [ninputs] copy of the vector being transformed
// The first-pass work arrays of PCA and LDA (grand_covariances, the class
// statistics, the scatter and work matrices) exist: an estimate made them.
// A normalization read from a file is only applied, so its read makes none
// of them, and an LDA block's nclasses costs nothing until an estimate.
bool estimation_arrays = false;

PARAM normscalars[] = {
    {"normalization", PARAM_INT, nullptr, 0, 0}, {"ninputs", PARAM_INT, nullptr, 0, 0},
    {"nclasses", PARAM_INT, nullptr, 0, 0},      {"total_trials", PARAM_INT, nullptr, 0, 0},
    {"max_features", PARAM_INT, nullptr, 0, 0},
};
constexpr int n_normscalars = sizeof normscalars / sizeof normscalars[0];

PARAM pcaarrays[] = {
    {"eigenvalues", PARAM_FLOAT_VECTOR, nullptr, 0, 0},
    {"transform_matrix", PARAM_FLOAT_MATRIX, nullptr, 0, 0},
};
constexpr int n_pcaarrays = sizeof pcaarrays / sizeof pcaarrays[0];

PARAM normarrays[] = {
    {"means", PARAM_FLOAT_VECTOR, nullptr, 0, 0},
    {"sdevs", PARAM_FLOAT_VECTOR, nullptr, 0, 0},
};
constexpr int n_normarrays = sizeof normarrays / sizeof normarrays[0];

bool estimated_kind(int kind) { return kind == SIMPLE || kind == PCA || kind == LDA; }
bool transformed_kind(int kind) { return kind == PCA || kind == LDA; }

// A square work matrix released with its scope.
struct WorkMatrix {
  float **m;
  explicit WorkMatrix(int n) : m(allocate_matrix(n, n)) {}
  ~WorkMatrix() { deallocate_matrix(m); }
  WorkMatrix(const WorkMatrix &) = delete;
  WorkMatrix &operator=(const WorkMatrix &) = delete;
};

void free_matrix(float **&m) {
  deallocate_matrix(m);
  m = nullptr;
}

void free_arrays() {
  deallocate_vector(means);
  deallocate_vector(sdevs);
  deallocate_dvector(input_total);
  deallocate_dvector(input_sq_total);
  deallocate_vector(eigenvalues);
  deallocate_vector(feature_means);
  deallocate_vector(tmp_inputs);
  deallocate_ivector(class_trials);
  means = sdevs = eigenvalues = feature_means = tmp_inputs = nullptr;
  input_total = input_sq_total = nullptr;
  class_trials = nullptr;
  free_matrix(transform_matrix);
  free_matrix(grand_covariances);
  free_matrix(class_means);
  free_matrix(input_total_per_class);
  free_matrix(within_scatter_matrix);
  free_matrix(between_scatter_matrix);
  free_matrix(atranspose);
  free_matrix(lminushalf);
  free_matrix(tmp_array1);
  free_matrix(tmp_array2);
  for (int c = 0; c < cv_class_count; c++) deallocate_matrix(cv_class[c]);
  deallocate_pvector(reinterpret_cast<void **>(cv_class));
  cv_class = nullptr;
  cv_class_count = 0;
  estimation_arrays = false;
  input_total2.clear();
  input_sq_total2.clear();
}

void clear_sums() {
  const int n = ninputs;
  for (int i = 0; i < n; i++) input_total[i] = input_sq_total[i] = 0.0;
  std::fill(input_total2.begin(), input_total2.end(), 0.0);
  std::fill(input_sq_total2.begin(), input_sq_total2.end(), 0.0);
  total_trials2 = 0;
  if (!transformed_kind(normalization)) return;
  const size_t nn = static_cast<size_t>(n) * static_cast<size_t>(n);
  std::memset(feature_means, 0, sizeof(float) * static_cast<size_t>(n));
  if (!estimation_arrays) return;  // made zeroed when an estimate needs them
  std::memset(grand_covariances[0], 0, sizeof(float) * nn);
  if (normalization != LDA) return;
  for (int c = 0; c < nclasses; c++) {
    class_trials[c] = 0;
    std::memset(input_total_per_class[c], 0, sizeof(float) * static_cast<size_t>(n));
    std::memset(cv_class[c][0], 0, sizeof(float) * nn);
  }
}

// Steps shared by norm_init and the block reader: n > 0 keeps the stored
// means in force and re-seeds the running sums from them. reset_when_empty
// is the estimator's choice for n <= 0; the reader never resets, because a
// stored block must keep its contents.
void start_estimate(int n, bool reset_when_empty) {
  total_trials = n;
  if (!estimated_kind(normalization)) return;
  if (transformed_kind(normalization)) calculation_needed = calculation_needed2 = 0;
  if (n > 0 || !reset_when_empty) {
    clear_sums();
    const double dn = n > 0 ? n : 0;
    for (int i = 0; i < ninputs; i++) {
      const double m = means[i];
      const double s = sdevs[i];
      if (normalization == SIMPLE) {
        input_total[i] = m * dn;
        input_sq_total[i] = (s * s + m * m) * dn;
      } else {
        feature_means[i] = static_cast<float>(m * dn);
      }
    }
    calculation_needed = 0;
    return;
  }
  for (int i = 0; i < ninputs; i++) {
    means[i] = 0.0f;
    sdevs[i] = 1.0f;
  }
  clear_sums();
  total_trials = 0;
  calculation_needed = 1;
}

// The trial count an update of routine divides by: trials, or 1 with a
// warning when norm_inc was never called.
int update_count(const char *routine, int trials) {
  if (trials >= 1) return trials;
  warning("%s: norm_inc must be called at least once before %s can be called , total_trials=%d",
          routine, routine, trials);
  return 1;
}

// Mean and deviation of one input from a sum and a sum of squares over
// count patterns, with the variance floor and its warning.
void mean_and_sdev(const char *who, int i, double sum, double sq_sum, double count) {
  const double mean = sum / count;
  double variance = sq_sum / count - mean * mean;
  if (variance < min_variance) {
    warning("%s: variance %g for feature %d %s %g%s %g", who, variance, i, "smaller than",
            min_variance, "; is being set to", min_variance);
    variance = min_variance;
  }
  means[i] = static_cast<float>(mean);
  sdevs[i] = static_cast<float>(std::sqrt(variance));
}

// The arrays of the first pass of PCA and LDA, zeroed, made when an
// estimate first needs them.
void build_estimation_arrays() {
  if (estimation_arrays || !transformed_kind(normalization)) return;
  estimation_arrays = true;
  const int n = ninputs;
  grand_covariances = allocate_matrix(n, n);
  tmp_array1 = allocate_matrix(n, n);
  tmp_array2 = allocate_matrix(n, n);
  if (normalization != LDA) return;
  class_trials = allocate_ivector(nclasses);
  class_means = allocate_matrix(nclasses, n);
  input_total_per_class = allocate_matrix(nclasses, n);
  within_scatter_matrix = allocate_matrix(n, n);
  between_scatter_matrix = allocate_matrix(n, n);
  atranspose = allocate_matrix(n, n);
  lminushalf = allocate_matrix(n, n);
  cv_class = reinterpret_cast<float ***>(allocate_pvector(nclasses));
  cv_class_count = nclasses;
  for (int c = 0; c < nclasses; c++) cv_class[c] = allocate_matrix(n, n);
}

// The arrays a stored normalization is applied with, zeroed.
void build_stored_arrays() {
  if (!estimated_kind(normalization)) return;
  const int n = ninputs;
  means = allocate_vector(n);
  sdevs = allocate_vector(n);
  input_total = allocate_dvector(n);
  input_sq_total = allocate_dvector(n);
  input_total2.assign(static_cast<size_t>(n > 0 ? n : 0), 0.0);
  input_sq_total2.assign(static_cast<size_t>(n > 0 ? n : 0), 0.0);
  if (!transformed_kind(normalization)) return;
  eigenvalues = allocate_vector(n);
  transform_matrix = allocate_matrix(n, n);
  feature_means = allocate_vector(n);
  tmp_inputs = allocate_vector(n);
}

void update_pca(int count) {
  build_estimation_arrays();
  const int n = ninputs;
  const float fcount = static_cast<float>(count);
  std::vector<float> m(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) m[i] = feature_means[i] / fcount;
  float **cov = tmp_array1;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) cov[i][j] = grand_covariances[i][j] / fcount - m[i] * m[j];
  make_transform_matrix(n, cov, transform_matrix, eigenvalues, max_ratio, &max_features);
}

void update_lda(int count) {
  build_estimation_arrays();
  const int n = ninputs;
  const float fcount = static_cast<float>(count);
  std::vector<float> m(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) m[i] = feature_means[i] / fcount;
  for (int c = 0; c < nclasses; c++) {
    if (class_trials[c] == 0) continue;
    const float ct = static_cast<float>(class_trials[c]);
    for (int i = 0; i < n; i++) class_means[c][i] = input_total_per_class[c][i] / ct;
  }

  // Within: the plain sum of the class covariances. Between: the spread of
  // the class means, weighted by class size. A class without patterns adds
  // nothing to either (it would otherwise divide by zero).
  float **w = within_scatter_matrix;
  float **b = between_scatter_matrix;
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) w[j][i] = b[j][i] = 0.0f;
  for (int c = 0; c < nclasses; c++) {
    if (class_trials[c] == 0) continue;
    const float ct = static_cast<float>(class_trials[c]);
    const float *cm = class_means[c];
    for (int j = 0; j < n; j++)
      for (int i = 0; i < n; i++) {
        w[j][i] += cv_class[c][j][i] / ct - cm[j] * cm[i];
        b[j][i] += ct * (cm[j] - m[j]) * (cm[i] - m[i]);
      }
  }
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) b[j][i] /= fcount;

  // Whiten the within-class scatter: E holds its eigenvectors, L = Lambda^-1/2
  // over the informative ones.
  float **e = atranspose;
  make_transform_matrix(n, w, e, eigenvalues, max_ratio, &max_features);
  float **l = lminushalf;
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) l[j][i] = 0.0f;
  for (int k = 0; k < max_features; k++) l[k][k] = 1.0f / std::sqrt(eigenvalues[k]);

  // S = L E B E^T L.
  WorkMatrix et(n);
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) et.m[j][i] = e[j][i];
  square_matrix_transpose(n, et.m, et.m);
  float **t1 = tmp_array1;
  float **t2 = tmp_array2;
  square_matrix_multiply(n, l, e, t1);
  square_matrix_multiply(n, t1, b, t2);
  square_matrix_multiply(n, t2, et.m, t1);
  square_matrix_multiply(n, t1, l, t2);

  // V: the eigenvectors of S; T = (E^T L V^T)^T.
  WorkMatrix v(n);
  make_transform_matrix(n, t2, v.m, eigenvalues, max_ratio, &max_features);
  square_matrix_transpose(n, v.m, v.m);
  square_matrix_multiply(n, et.m, l, t1);
  square_matrix_multiply(n, t1, v.m, transform_matrix);
  square_matrix_transpose(n, transform_matrix, transform_matrix);
  square_normalize_and_sort(n, transform_matrix, eigenvalues);
  for (int k = max_features; k < n; k++)
    for (int i = 0; i < n; i++) transform_matrix[k][i] = 0.0f;
}

// Refuses a stored block that norm_apply could not use.
bool stored_block_usable() {
  if (ninputs < 1 || max_features < 0 || max_features > ninputs) return false;
  if (normalization == LDA && nclasses < 0) return false;
  return true;
}

bool stored_arrays_usable() {
  for (int i = 0; i < ninputs; i++) {
    if (!std::isfinite(means[i])) return false;
    if (!std::isfinite(sdevs[i]) || !(sdevs[i] > 0.0f)) return false;
  }
  return true;
}

// The arrays of a stored normalization as its blocks hold them.
class FileArrays {
 public:
  // False when a block is missing.
  bool read(FILE *fp, int kind) {
    PARAM pca[] = {
        {"eigenvalues", PARAM_FLOAT_VECTOR | PARAM_GROWN, &eigen_.array, ninputs, 0},
        {"transform_matrix", PARAM_FLOAT_MATRIX | PARAM_GROWN, &transform_.array, ninputs, ninputs},
    };
    PARAM simple[] = {
        {"means", PARAM_FLOAT_VECTOR | PARAM_GROWN, &means_.array, ninputs, 0},
        {"sdevs", PARAM_FLOAT_VECTOR | PARAM_GROWN, &sdevs_.array, ninputs, 0},
    };
    if (transformed_kind(kind) && param_getblk(fp, pca, 2) < 0) return false;
    return param_getblk(fp, simple, 2) >= 0;
  }

  // Every array holds all its values (the writer always names the last).
  bool complete(int kind) const {
    if (!means_.holds(ninputs) || !sdevs_.holds(ninputs)) return false;
    return !transformed_kind(kind) || (eigen_.holds(ninputs) && transform_.holds(ninputs, ninputs));
  }

  void copy_to_state(int kind) const {
    means_.copy_to(means);
    sdevs_.copy_to(sdevs);
    if (!transformed_kind(kind)) return;
    eigen_.copy_to(eigenvalues);
    transform_.copy_to(transform_matrix[0]);
  }

  void clear() {
    for (ParamFileArray *a : {&eigen_, &transform_, &means_, &sdevs_}) a->clear();
  }

 private:
  ParamFileArray eigen_, transform_, means_, sdevs_;
};

void bind_scalars() {
  param_setvarptr("normalization", &normalization, normscalars, n_normscalars);
  param_setvarptr("ninputs", &ninputs, normscalars, n_normscalars);
  param_setvarptr("nclasses", &nclasses, normscalars, n_normscalars);
  param_setvarptr("total_trials", &total_trials, normscalars, n_normscalars);
  param_setvarptr("max_features", &max_features, normscalars, n_normscalars);
}

void bind_arrays() {
  param_setvarptr("eigenvalues", eigenvalues, pcaarrays, n_pcaarrays);
  param_setdim("eigenvalues", ninputs, 0, pcaarrays, n_pcaarrays);
  param_setvarptr("transform_matrix", transform_matrix ? transform_matrix[0] : nullptr, pcaarrays,
                  n_pcaarrays);
  param_setdim("transform_matrix", ninputs, ninputs, pcaarrays, n_pcaarrays);
  param_setvarptr("means", means, normarrays, n_normarrays);
  param_setdim("means", ninputs, 0, normarrays, n_normarrays);
  param_setvarptr("sdevs", sdevs, normarrays, n_normarrays);
  param_setdim("sdevs", ninputs, 0, normarrays, n_normarrays);
}

}  // namespace

void make_transform_matrix(int n, float **a, float **t, float *values, float ratio, int *max) {
  square_singular_value_decomposition(n, a, t, values);
  *max = n;
  if (n < 1) return;
  const float cut = values[0] / ratio;
  for (int i = 0; i < n; i++) {
    if (values[i] < cut) {
      *max = i;
      return;
    }
  }
}

void norm_build(int ninputs_param, int nclasses_param, int normalization_param) {
  free_arrays();
  normalization = normalization_param;
  ninputs = ninputs_param;
  nclasses = nclasses_param;
  total_trials = total_trials2 = 0;
  max_features = ninputs_param;
  calculation_needed = calculation_needed2 = 0;
  build_stored_arrays();
  build_estimation_arrays();
}

void norm_free(void) {
  free_arrays();
  normalization = NONE;
  calculation_needed = calculation_needed2 = 0;
}

void norm_setup_none(int n_inputs, int n_outputs) {
  // Arrays built for other sizes cannot serve the new ones.
  if (means != nullptr && (n_inputs != ninputs || n_outputs != nclasses)) norm_free();
  ninputs = n_inputs;
  nclasses = n_outputs;
}

void norm_init(int total_trials_param) { start_estimate(total_trials_param, true); }

void norm_inc(const float *inputs, int class_) {
  total_trials++;
  calculation_needed = 1;
  const int n = ninputs;
  switch (normalization) {
    case SIMPLE:
      for (int i = 0; i < n; i++) {
        const double x = inputs[i];
        input_total[i] += x;
        input_sq_total[i] += x * x;
      }
      break;
    case PCA:
      build_estimation_arrays();
      for (int i = 0; i < n; i++) {
        feature_means[i] += inputs[i];
        for (int j = 0; j < n; j++) grand_covariances[i][j] += inputs[i] * inputs[j];
      }
      break;
    case LDA:
      if (class_ < 0 || class_ >= nclasses)
        fatal_error("norm_inc: class %d out of range, nclasses = %d", class_, nclasses);
      build_estimation_arrays();
      class_trials[class_]++;
      for (int i = 0; i < n; i++) {
        feature_means[i] += inputs[i];
        input_total_per_class[class_][i] += inputs[i];
        for (int j = 0; j < n; j++) cv_class[class_][i][j] += inputs[i] * inputs[j];
      }
      break;
    default:
      break;
  }
}

void norm_update(void) {
  calculation_needed = 0;
  const int count = update_count("norm_update", total_trials);
  switch (normalization) {
    case SIMPLE:
      for (int i = 0; i < ninputs; i++)
        mean_and_sdev("norm_update", i, input_total[i], input_sq_total[i], count);
      max_features = ninputs;
      break;
    case PCA:
      update_pca(count);
      break;
    case LDA:
      update_lda(count);
      break;
    default:
      break;
  }
}

void norm_inc2(const float *inputs, int /*class_*/) {
  total_trials2++;
  calculation_needed2 = 1;
  if (!estimated_kind(normalization)) return;
  for (int i = 0; i < max_features; i++) {
    const double x = inputs[i];
    input_total2[i] += x;
    input_sq_total2[i] += x * x;
  }
}

void norm_update2(void) {
  calculation_needed2 = 0;
  const int count = update_count("norm_update2", total_trials2);
  if (!estimated_kind(normalization)) return;
  for (int i = 0; i < max_features; i++)
    mean_and_sdev("norm_update2", i, input_total2[i], input_sq_total2[i], count);
}

void norm_apply(float *inputs) {
  if (!estimated_kind(normalization)) return;
  if (calculation_needed) norm_update();
  const int n = ninputs;
  if (transformed_kind(normalization)) {
    std::memcpy(tmp_inputs, inputs, sizeof(float) * static_cast<size_t>(n));
    matrix_vector_multiply(transform_matrix, tmp_inputs, inputs, n, n);
  }
  for (int i = 0; i < n; i++) inputs[i] = (inputs[i] - means[i]) / sdevs[i];
}

int norm_read_paramfile(FILE *fp, int *normalization_param) {
  int kind = 0, nin = 0, ncl = 0, trials = 0, maxf = 0;
  param_setvarptr("normalization", &kind, normscalars, n_normscalars);
  param_setvarptr("ninputs", &nin, normscalars, n_normscalars);
  param_setvarptr("nclasses", &ncl, normscalars, n_normscalars);
  param_setvarptr("total_trials", &trials, normscalars, n_normscalars);
  param_setvarptr("max_features", &maxf, normscalars, n_normscalars);
  const int rc = param_getblk(fp, normscalars, n_normscalars);
  if (rc < 0) return rc;
  *normalization_param = kind;

  // One normalization per process: the block read last replaces the old one.
  free_arrays();
  normalization = kind;
  ninputs = nin;
  nclasses = ncl;
  total_trials = trials;
  max_features = maxf;
  calculation_needed = calculation_needed2 = 0;
  if (kind <= 0 || !estimated_kind(kind)) return 0;
  if (!stored_block_usable()) {
    norm_free();
    return -2;
  }
  // The arrays are read before anything is built, into storage that grows
  // with their entries, and must hold every value the header declares: a
  // few bytes that claim millions of inputs cost nothing. They live outside
  // this call: a format error ends the program in the middle of a read, and
  // whatever that left is freed when the next read starts.
  static FileArrays file;
  file.clear();
  if (!file.read(fp, kind)) {
    file.clear();
    norm_free();
    return -1;
  }
  if (!file.complete(kind)) {
    file.clear();
    norm_free();
    return -2;
  }
  build_stored_arrays();
  file.copy_to_state(kind);
  file.clear();
  if (!stored_arrays_usable()) {
    norm_free();
    return -2;
  }
  start_estimate(trials, false);
  return 0;
}

int norm_write_paramfile(FILE *fp) {
  bind_scalars();
  param_putblk(fp, normscalars, n_normscalars);
  if (estimated_kind(normalization) && means != nullptr) {
    bind_arrays();
    if (transformed_kind(normalization)) param_putblk(fp, pcaarrays, n_pcaarrays);
    param_putblk(fp, normarrays, n_normarrays);
  }
  return nn_fwrite_status(fp);
}

int read_norm_file(const char *norm_filename) {
  FILE *fp = nn_fopen(norm_filename, "r", "for read of normalization information");
  read_place_enter(fp, norm_filename);
  int kind = 0;
  const int rc = norm_read_paramfile(fp, &kind);
  if (rc < 0)
    fatal_error("read_norm_file: read error %d %s %s", rc, "on normalization parameter file",
                norm_filename);
  read_place_leave();
  nn_fclose(fp, norm_filename, "for read of normalization information");
  return kind;
}

void *norm_param(const char *param_name) {
  if (std::strcmp(param_name, "ninputs") == 0) return &ninputs;
  if (std::strcmp(param_name, "nclasses") == 0) return &nclasses;
  if (std::strcmp(param_name, "normalization") == 0) return &normalization;
  if (std::strcmp(param_name, "max_features") == 0) return &max_features;
  if (std::strcmp(param_name, "eigenvalues") == 0) return &eigenvalues;
  if (std::strcmp(param_name, "transform") == 0) return &transform_matrix;
  if (std::strcmp(param_name, "means") == 0) return &means;
  if (std::strcmp(param_name, "sdevs") == 0) return &sdevs;
  warning("norm_param: Requested parameter %s not defined", param_name);
  return nullptr;
}

int norm_normalization(void) { return normalization; }

float *norm_mean(void) {
  if (estimated_kind(normalization) && calculation_needed) norm_update();
  return means;
}

float *norm_sdev(void) {
  if (estimated_kind(normalization) && calculation_needed) norm_update();
  return sdevs;
}

int *norm_calc_needed(void) { return &calculation_needed; }

char *norm_description(int normalization_param) {
  static char description[256];
  const char *name = "None";
  if (normalization_param == SIMPLE) name = "Simple";
  if (normalization_param == PCA) name = "PCA";
  if (normalization_param == LDA) name = "LDA";
  std::snprintf(description, sizeof description, "%s", name);
  return description;
}
