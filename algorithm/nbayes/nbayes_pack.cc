// Naive-Bayes models: per-feature histograms, two-pass training, log10
// scores and the model file.
#include "nbayes_pack.h"

#include <cassert>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "allocate.h"
#include "errors.h"
#include "files.h"
#include "model.h"
#include "nearest.h"
#include "param_util.h"

namespace {

// Registry of live models; a model number indexes its list, and each filled slot holds one
// NBAYES_PARAMS block.
MODEL_REGISTRY nbpp{};

// Largest finite float; nbayes_train_init seeds each feature's minimum with it and its maximum
// with its negation, so the first pattern replaces both.
constexpr float kLargest = 3.4028235e38f;
// Narrowest bin of continuous data.
constexpr float kMinWidth = 1e-9f;

// Every public entry point goes through here, so an unknown or freed model number fails the
// assertion rather than reaching an empty slot.
NBAYES_PARAMS *get(int model) {
  assert(model >= 0 && model < nbpp.length && nbpp.list[model] != nullptr);
  return reinterpret_cast<NBAYES_PARAMS *>(nbpp.list[model]);
}

void zero(float *v, int n) {
  if (n > 0) std::memset(v, 0, sizeof(float) * static_cast<size_t>(n));
}

// Each feature's table is zeroed from row 0 over all (nbins + 1) * noutputs values, which relies
// on the matrix rows being one contiguous block; nbayes_read_model's memcpy relies on the same
// layout.
void clear_counts(NBAYES_PARAMS *np) {
  zero(np->class_cnt, np->noutputs);
  np->total_npatterns = 0.0f;
  for (int i = 0; i < np->ninputs; i++)
    zero(np->prob_list[i][0], (np->nbins[i] + 1) * np->noutputs);
}

// The bin a training value counts in: continuous values outside the range
// count in the first or last bin.
int training_bin(const NBAYES_PARAMS *np, int i, float x) {
  // Discrete values use nbayes_get_bin unchanged, so one outside the ends lands in row n, the
  // extra row kept for unseen values.
  const int n = np->nbins[i];
  const float *ends = np->bin_ends[i];
  if (!np->discreteData) {
    if (x <= ends[0]) return 0;
    // A value equal to ends[n] is not caught here but still gets n - 1 from nbayes_get_bin,
    // because its loop stops at the first end not below x.
    if (x > ends[n]) return n - 1;
  }
  return nbayes_get_bin(x, ends, n);
}

// One block holding one float vector.
void put_vector(FILE *fp, const char *label, float *v, int n) {
  // The table entry takes the label, type, data, count and a zero final field.
  PARAM tab[] = {{label, PARAM_FLOAT_VECTOR, v, n, 0}};
  param_putblk(fp, tab, 1);
}

// The per-bin class vectors, then the bin ends, each after its comment
// line.
void put_bins(FILE *fp, NBAYES_PARAMS *np) {
  // Writes every class vector first, then every bin-end vector; nbayes_read_model reads the blocks
  // back in this order.
  for (int i = 0; i < np->ninputs; i++) {
    for (int j = 0; j <= np->nbins[i]; j++) {
      std::fprintf(fp, "LOG LIKELIHOODS FOR INPUT FEATURE %d, BIN %d\n", i, j);
      put_vector(fp, "prob_list", np->prob_list[i][j], np->noutputs);
    }
  }
  for (int i = 0; i < np->ninputs; i++) {
    std::fprintf(fp, "BIN_ENDS FOR INPUT %d\n", i);
    put_vector(fp, "bin_ends", np->bin_ends[i], np->nbins[i] + 1);
  }
}

// The arrays of a model file as the reader reads them, so that a read costs
// what the file holds, never the sizes it declares. They live outside the
// reader: a format error ends the program in the middle of a read, and
// whatever that left is freed when the next read starts.
ParamFileArray file_class_cnt, file_nbins, file_vector;
// The class vectors of every feature's bins, then every feature's bin ends,
// in file order.
std::vector<float> file_probs, file_ends;

// The float vector of a file array as n values (0 where the file named
// none) after those in to.
void append_to(std::vector<float> *to, const ParamFileArray &from, int n) {
  // New slots are zero-filled before copy_to runs, so a file vector shorter than n leaves zeros in
  // its tail.
  const size_t start = to->size();
  to->resize(start + static_cast<size_t>(n), 0.0f);
  from.copy_to(to->data() + start);
}

void clear_file_arrays() {
  // Emptying the arrays alone would keep their capacity.
  for (ParamFileArray *a : {&file_class_cnt, &file_nbins, &file_vector}) a->clear();
  // Their memory too: the next model may be far smaller.
  std::vector<float>().swap(file_probs);
  std::vector<float>().swap(file_ends);
}

// One block holding one float vector of at most n values, read into a file
// array.
int get_vector(FILE *fp, const char *label, ParamFileArray *to, int n) {
  to->clear();
  // PARAM_GROWN lets the reader size the array from what the block holds, capped at n.
  PARAM tab[] = {{label, PARAM_FLOAT_VECTOR | PARAM_GROWN, &to->array, n, 0}};
  return param_getblk(fp, tab, 1);
}

}  // namespace

// Creates an empty model with nbins[i] + 1 bin ends and an (nbins[i] + 1) x noutputs table per
// feature; the last row collects values outside every bin. The sizes are not checked here.
int nbayes_build(int ninputs, int noutputs, const int *nbins) {
  const int model = model_get_number(&nbpp, static_cast<int>(sizeof(NBAYES_PARAMS)));
  NBAYES_PARAMS *np = get(model);
  np->ninputs = ninputs;
  np->noutputs = noutputs;
  np->class_cnt = allocate_vector(noutputs);
  np->nbins = allocate_ivector(ninputs);
  np->bin_ends = reinterpret_cast<float **>(allocate_pvector(ninputs));
  np->prob_list = reinterpret_cast<float ***>(allocate_pvector(ninputs));
  for (int i = 0; i < ninputs; i++) {
    np->nbins[i] = nbins[i];
    np->bin_ends[i] = allocate_vector(nbins[i] + 1);
    np->prob_list[i] = allocate_matrix(nbins[i] + 1, noutputs);
  }
  return model;
}

// Starts the first training pass; bin_min, bin_max and bin_width are allocated only once and
// reused when the model is retrained.
void nbayes_train_init(int model, int ignore_unseen, int unity_laplace) {
  NBAYES_PARAMS *np = get(model);
  if (np->bin_min == nullptr) {
    np->bin_min = allocate_vector(np->ninputs);
    np->bin_max = allocate_vector(np->ninputs);
    np->bin_width = allocate_vector(np->ninputs);
  }
  clear_counts(np);
  for (int i = 0; i < np->ninputs; i++) {
    np->bin_min[i] = kLargest;
    np->bin_max[i] = -kLargest;
  }
  np->ignore_unseen = ignore_unseen;
  np->unity_laplace = unity_laplace;
}

// First pass: counts classes and widens each feature's observed range; the bins are not known yet,
// so nothing is histogrammed.
void nbayes_inc_train1(int model, const float *inputs, int desired_class) {
  NBAYES_PARAMS *np = get(model);
  assert(desired_class >= 0 && desired_class < np->noutputs);
  np->class_cnt[desired_class] += 1.0f;
  np->total_npatterns += 1.0f;
  for (int i = 0; i < np->ninputs; i++) {
    if (inputs[i] < np->bin_min[i]) np->bin_min[i] = inputs[i];
    if (inputs[i] > np->bin_max[i]) np->bin_max[i] = inputs[i];
  }
}

// Turns the first pass's ranges into bin ends. Discrete features get unit-wide bins centred on the
// integers 0..n-1; for n = 3 the ends are -0.5, 0.5, 1.5, 2.5.
void nbayes_finish_train1(int model, int discreteData, float rangeFactor) {
  NBAYES_PARAMS *np = get(model);
  np->discreteData = discreteData;
  for (int i = 0; i < np->ninputs; i++) {
    const int n = np->nbins[i];
    float *ends = np->bin_ends[i];
    if (discreteData) {
      np->bin_width[i] = 1.0f;
      // Only the warning depends on bin_max here; the ends below are fixed by n whatever the data
      // held.
      if (np->bin_max[i] > static_cast<float>(n)) {
        warning("There were more discrete values than bins to hold them.\n"
                "Values over %d will be ignored",
                n);
        np->bin_max[i] = static_cast<float>(n);
      }
      np->bin_min[i] = -0.5f;
      for (int j = 0; j <= n; j++) ends[j] = -0.5f + static_cast<float>(j);
      continue;
    }
    // Scales the observed range about its middle by rangeFactor: min 2, max 6 and factor 1.5 give
    // half 2, middle 4, range 1..7, and for n = 3 width 2 with ends 1, 3, 5, 7.
    float half = (np->bin_max[i] - np->bin_min[i]) / 2.0f;
    const float middle = np->bin_min[i] + half;
    half *= rangeFactor;
    np->bin_min[i] = middle - half;
    np->bin_max[i] = middle + half;
    float width = (np->bin_max[i] - np->bin_min[i]) / static_cast<float>(n);
    // When all values are equal the width would be 0, and nbayes_finish_train2 divides by it.
    if (width < kMinWidth) width = kMinWidth;
    np->bin_width[i] = width;
    float end = np->bin_min[i];
    for (int j = 0; j < n; j++, end += width) ends[j] = end;
    // The last end is set directly instead of adding width once more, so rounding in the sum
    // cannot leave it short of bin_max.
    ends[n] = np->bin_max[i];
  }
  // The second pass recounts every class, so the first pass's counts are dropped here.
  zero(np->class_cnt, np->noutputs);
  np->total_npatterns = 0.0f;
}

// Second pass: needs the bin ends from nbayes_finish_train1, and adds one count per feature to the
// row of its bin and the column of the class.
void nbayes_inc_train2(int model, const float *inputs, int desired_class) {
  NBAYES_PARAMS *np = get(model);
  assert(desired_class >= 0 && desired_class < np->noutputs);
  np->class_cnt[desired_class] += 1.0f;
  np->total_npatterns += 1.0f;
  for (int i = 0; i < np->ninputs; i++)
    np->prob_list[i][training_bin(np, i, inputs[i])][desired_class] += 1.0f;
}

void nbayes_finish_train2(int model) {
  NBAYES_PARAMS *np = get(model);
  // Without patterns, q below would divide by zero, so the tables are left as raw counts.
  if (!np->unity_laplace && !(np->total_npatterns > 0.0f)) {
    warning("nbayes_finish_train2: no training patterns, densities not computed");
    return;
  }
  // u is 1 when the unseen row also gets a smoothed density, which widens the denominator by one
  // bin.
  const int u = np->ignore_unseen ? 0 : 1;
  // q is the pseudo-count added to every bin: 1 for add-one smoothing, otherwise 1 / total
  // patterns.
  const float q = np->unity_laplace ? 1.0f : 1.0f / np->total_npatterns;
  for (int i = 0; i < np->ninputs; i++) {
    const int n = np->nbins[i];
    for (int j = 0; j < n + u; j++) {
      for (int k = 0; k < np->noutputs; k++) {
        float &v = np->prob_list[i][j][k];
        // Smoothed share of class k's patterns in this bin: with n = 4, u = 1, q = 1, a count of 2
        // and class_cnt 10, p = 3 / 15 = 0.2.
        float p = (v + q) / (static_cast<float>(n + u) * q + np->class_cnt[k]);
        // Dividing by bin width turns the share into a density; width 0.5 makes 0.2 into 0.4,
        // stored as log10 0.4 ≈ -0.398.
        p = p / np->bin_width[i];
        v = static_cast<float>(std::log10(static_cast<double>(p)));
      }
    }
    // A zero unseen row means a value outside every bin adds nothing to any class's log score.
    if (np->ignore_unseen) zero(np->prob_list[i][n], np->noutputs);
  }
}

// Score and prior vectors are allocated on first use, so the test calls work on a model just read
// from a file.
void nbayes_test_alloc(int model) {
  NBAYES_PARAMS *np = get(model);
  if (np->outputs == nullptr) np->outputs = allocate_vector(np->noutputs);
  if (np->log_class_priors == nullptr) np->log_class_priors = allocate_vector(np->noutputs);
}

// Log10 priors come from priors_list, which must then hold noutputs values, or from the training
// class frequencies; a class never seen keeps prior 0.
void nbayes_test_init(int model, int adjust_priors, const float *priors_list) {
  nbayes_test_alloc(model);
  NBAYES_PARAMS *np = get(model);
  for (int c = 0; c < np->noutputs; c++) {
    double prior = 0.0;
    if (adjust_priors)
      prior = std::log10(static_cast<double>(priors_list[c]));
    else if (np->class_cnt[c] > 0.0f && np->total_npatterns > 0.0f)
      prior = std::log10(static_cast<double>(np->class_cnt[c] / np->total_npatterns));
    np->log_class_priors[c] = static_cast<float>(prior);
  }
}

// Scores each class as the sum of its log10 densities over all features. Returns 1 when at least
// one feature fell inside its bins.
int nbayes_eval(int model, const float *inputs) {
  nbayes_test_alloc(model);
  NBAYES_PARAMS *np = get(model);
  float *out = np->outputs;
  zero(out, np->noutputs);
  int known = 0;
  for (int i = 0; i < np->ninputs; i++) {
    const int b = nbayes_get_bin(inputs[i], np->bin_ends[i], np->nbins[i]);
    const float *densities = np->prob_list[i][b];
    for (int c = 0; c < np->noutputs; c++) out[c] += densities[c];
    if (b != np->nbins[i]) known = 1;
  }
  for (int c = 0; c < np->noutputs; c++)
    if (out[c] != 0.0f) out[c] += np->log_class_priors[c];
  return known;
}

int nbayes_classify(int model, const float *inputs) {
  // -1 means every feature fell outside its bins; otherwise the result is the index max_pick
  // returns for the scores.
  if (!nbayes_eval(model, inputs)) return -1;
  const NBAYES_PARAMS *np = get(model);
  return max_pick(np->outputs, np->noutputs);
}

// Bins are open below and closed above, except bin 0, which also takes bin_ends[0]. With ends {0,
// 1, 2} and nbins 2, x = 1.5 passes ends 0 and 1 and stops at 2, giving bin 1; x = 1 gives bin 0;
// x = 5 runs past every end and gives nbins.
int nbayes_get_bin(float x, const float *bin_ends, int nbins) {
  if (x < bin_ends[0]) return nbins;
  if (x == bin_ends[0]) return 0;
  int b = 0;
  while (b <= nbins && x > bin_ends[b]) b++;
  // Only a NaN, which compares false everywhere, stops before the first end.
  return b == 0 ? nbins : b - 1;
}

// Returns the new model number, or a negative code from the parameter reader or NBAYES_BAD_SIZES;
// on any failure no model is built and the file arrays are released.
int nbayes_read_model(FILE *fp) {
  clear_file_arrays();
  int ninputs = 0, noutputs = 0;
  float total = 0.0f;
  PARAM scalars[] = {
      {"ninputs", PARAM_INT, &ninputs, 0, 0},
      {"noutputs", PARAM_INT, &noutputs, 0, 0},
      {"total_npat", PARAM_FLOAT, &total, 0, 0},
  };
  int r = param_getblk(fp, scalars, 3);
  if (r < 0) return r;
  // A counted list of class priors holds noutputs + 1 entries.
  if (ninputs < 1 || noutputs < 1 || noutputs == INT_MAX) return NBAYES_BAD_SIZES;
  PARAM counts[] = {
      {"class_cnt", PARAM_FLOAT_VECTOR | PARAM_GROWN, &file_class_cnt.array, noutputs, 0},
      {"nbins", PARAM_INT_VECTOR | PARAM_GROWN, &file_nbins.array, ninputs, 0},
  };
  r = param_getblk(fp, counts, 2);
  // A feature has nbins + 1 bin ends and class vectors.
  if (r >= 0 && !file_nbins.holds(ninputs)) r = NBAYES_BAD_SIZES;
  for (int i = 0; r >= 0 && i < ninputs; i++) {
    const int n = file_nbins.at<int>(i);
    // Rejected because nbins + 1 bin ends and class vectors are counted per feature.
    if (n < 1 || n == INT_MAX) r = NBAYES_BAD_SIZES;
  }
  // Every block is read before the model is built, and each class vector
  // must hold noutputs values: what the reader allocates follows the
  // blocks the file holds, never the counts it declares.
  for (int i = 0; r >= 0 && i < ninputs; i++) {
    for (int j = 0; r >= 0 && j <= file_nbins.at<int>(i); j++) {
      r = get_vector(fp, "prob_list", &file_vector, noutputs);
      if (r >= 0 && !file_vector.holds(noutputs)) r = NBAYES_BAD_SIZES;
      if (r >= 0) append_to(&file_probs, file_vector, noutputs);
    }
  }
  for (int i = 0; r >= 0 && i < ninputs; i++) {
    const int nends = file_nbins.at<int>(i) + 1;
    r = get_vector(fp, "bin_ends", &file_vector, nends);
    if (r >= 0) append_to(&file_ends, file_vector, nends);
  }
  if (r < 0) {
    clear_file_arrays();
    return r;
  }

  // Building only after every block has been read means a failed read never leaves a half-filled
  // model in the registry.
  const int model = nbayes_build(ninputs, noutputs, static_cast<const int *>(file_nbins.array.data));
  NBAYES_PARAMS *np = get(model);
  np->total_npatterns = total;
  file_class_cnt.copy_to(np->class_cnt);
  const float *probs = file_probs.data();
  const float *ends = file_ends.data();
  // file_probs and file_ends hold the features back to back, so each feature takes the next (nbins
  // + 1) * noutputs values and nbins + 1 ends.
  for (int i = 0; i < ninputs; i++) {
    const size_t nends = static_cast<size_t>(np->nbins[i]) + 1;
    const size_t nprobs = nends * static_cast<size_t>(noutputs);
    std::memcpy(np->prob_list[i][0], probs, sizeof(float) * nprobs);
    std::memcpy(np->bin_ends[i], ends, sizeof(float) * nends);
    probs += nprobs;
    ends += nends;
  }
  clear_file_arrays();
  return model;
}

// Writes the scalars, the class counts and bin counts, then the bins, in the order
// nbayes_read_model expects; returns nn_fwrite_status for the stream.
int nbayes_write_model(int model, FILE *fp) {
  NBAYES_PARAMS *np = get(model);
  PARAM scalars[] = {
      {"ninputs", PARAM_INT, &np->ninputs, 0, 0},
      {"noutputs", PARAM_INT, &np->noutputs, 0, 0},
      {"total_npat", PARAM_FLOAT, &np->total_npatterns, 0, 0},
  };
  param_putblk(fp, scalars, 3);
  PARAM counts[] = {
      {"class_cnt", PARAM_FLOAT_VECTOR, np->class_cnt, np->noutputs, 0},
      {"nbins", PARAM_INT_VECTOR, np->nbins, np->ninputs, 0},
  };
  param_putblk(fp, counts, 2);
  put_bins(fp, np);
  return nn_fwrite_status(fp);
}

// Returns the address of the named field, so the pointer fields come back as the address of the
// pointer; "prob" and "bin" instead return the row for one feature and bin. An unknown name or
// out-of-range index warns and returns nullptr.
void *nbayes_param(int model, const char *param_name, int input, int bin) {
  NBAYES_PARAMS *np = get(model);
  auto is = [param_name](const char *name) { return std::strcmp(param_name, name) == 0; };
  if (is("ninputs")) return &np->ninputs;
  if (is("noutputs") || is("nclasses")) return &np->noutputs;
  if (is("outputs")) return &np->outputs;
  if (is("class_cnt")) return &np->class_cnt;
  if (is("total_npatterns")) return &np->total_npatterns;
  if (is("nbins")) return &np->nbins;
  const bool feature = input >= 0 && input < np->ninputs;
  if (is("prob") && feature && bin >= 0 && bin <= np->nbins[input])
    return np->prob_list[input][bin];
  if (is("bin") && feature) return np->bin_ends[input];
  warning("nbayes_param: Parameter %s not defined", param_name);
  return nullptr;
}

void nbayes_free(int model) {
  NBAYES_PARAMS *np = get(model);
  // A model whose building stopped part way lacks some tables.
  for (int i = 0; i < np->ninputs; i++) {
    if (np->bin_ends != nullptr) deallocate_vector(np->bin_ends[i]);
    if (np->prob_list != nullptr) deallocate_matrix(np->prob_list[i]);
  }
  // Rows are released before the pointer vectors that reach them; the structure itself goes last,
  // then the model number returns to the registry.
  deallocate_pvector(reinterpret_cast<void **>(np->bin_ends));
  deallocate_pvector(reinterpret_cast<void **>(np->prob_list));
  deallocate_ivector(np->nbins);
  deallocate_vector(np->class_cnt);
  deallocate_vector(np->outputs);
  deallocate_vector(np->log_class_priors);
  deallocate_vector(np->bin_min);
  deallocate_vector(np->bin_max);
  deallocate_vector(np->bin_width);
  nn_free(np, "for nbayes parameter structure");
  model_free_number(&nbpp, model);
}
