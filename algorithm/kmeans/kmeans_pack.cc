// Binary-splitting k-means models: build, batch training with splitting,
// refilling and removal, nearest-centre assignment, and storage as cluster
// parameter sets.
#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

#include "allocate.h"
#include "clust_param.h"
#include "distance.h"
#include "errors.h"
#include "kmeans.h"
#include "model.h"
#include "nearest.h"
#include "random.h"

namespace {

// Each handle indexes a KMEANS_PARAMS record in this registry; get checks the index only through
// assert.
MODEL_REGISTRY genpp{};

// Splits over the whole process, for the record only.
int total_process_splits = 0;

// Floor for every variance computed by update_centers, so split and refill offsets never shrink to
// zero on an input whose patterns are all equal: sqrt(1e-6) is 1e-3.
constexpr float kMinimumVariance = 1e-6f;

KMEANS_PARAMS *get(int model) {
  assert(model >= 0 && model < genpp.length && genpp.list[model] != nullptr);
  return reinterpret_cast<KMEANS_PARAMS *>(genpp.list[model]);
}

// A non-positive ninputs gives 0 bytes, which turns the row copies into no-ops.
size_t row_bytes(const KMEANS_PARAMS *kp) {
  return sizeof(float) * static_cast<size_t>(kp->ninputs > 0 ? kp->ninputs : 0);
}

// Copies rows 0..nrows-1 of a contiguous matrix into another.
void copy_rows(float **to, float *const *from, int nrows, int ncols) {
  if (nrows <= 0 || ncols <= 0) return;
  std::memcpy(to[0], from[0],
              sizeof(float) * static_cast<size_t>(nrows) * static_cast<size_t>(ncols));
}

// Clears the sums of one iteration; the error just computed becomes the
// previous one.
void local_init(KMEANS_PARAMS *kp) {
  // All max_centers rows are cleared, not only the working ones, so centres created by the next
  // split start from zero sums.
  const size_t n = static_cast<size_t>(kp->max_centers) * static_cast<size_t>(kp->ninputs);
  std::fill(kp->current_count, kp->current_count + kp->max_centers, 0);
  std::fill(kp->current_sum[0], kp->current_sum[0] + n, 0.0);
  std::fill(kp->current_sum_squared[0], kp->current_sum_squared[0] + n, 0.0);
  kp->total_vectors = 0;
  kp->total_squared_error = 0.0f;
  // kmeans_batch_update compares its new average against this value, so local_init must run after
  // an update, never between the sums and the update.
  kp->last_ave_squared_error = kp->ave_squared_error;
}

// The offset of a split or refill on one coordinate: a fixed 1/100 of the
// deviation times split_percentage, or a random fraction (9.5 .. 10.5)/1000.
float random_offset(const KMEANS_PARAMS *kp, float variance) {
  // Example: split_percentage 1 and variance 4 give a square root of 2, so the offset is
  // 2*(u+9.5)/1000, about 0.019 to 0.021; fixed_offset gives 0.02.
  const double u = random_uniform();
  return static_cast<float>(kp->split_percentage * std::sqrt(static_cast<double>(variance)) *
                            ((u + 9.5) / 1000.0));
}

float fixed_offset(const KMEANS_PARAMS *kp, float variance) {
  return static_cast<float>(kp->split_percentage * std::sqrt(static_cast<double>(variance)) /
                            100.0);
}

// Doubles the working centres: centre i moves by -d and its twin i + n,
// placed after the n centres in use, by +d on every input.
void split(KMEANS_PARAMS *kp) {
  // On kmeans_batch_update's path this runs only while the working count is below ncenters.
  // Starting from one centre, that count is a power of two, so the doubled count fits in
  // max_centers. Example: ncenters 5 and max_centers 8 give sizes 1, 2, 4, 8.
  const int n = kp->current_ncenters;
  assert(2 * n <= kp->max_centers);
  for (int i = 0; i < n; i++) {
    float *center = kp->current_center[i];
    float *twin = kp->current_center[i + n];
    const float *variance = kp->current_variance[i];
    for (int j = 0; j < kp->ninputs; j++) {
      const float d = kp->add_random_offset ? random_offset(kp, variance[j])
                                            : fixed_offset(kp, variance[j]);
      twin[j] = center[j] + d;
      center[j] = center[j] - d;
    }
  }
  kp->current_ncenters = 2 * n;
  // With current_iteration reset, the next update only records a baseline error for the new size
  // instead of comparing it with the old size's error.
  kp->current_iteration = 0;
  kp->last_ave_squared_error = kp->ave_squared_error;
  kp->splits++;
  total_process_splits++;
}

// Merges centre victim into centre into: into takes victim's patterns, the
// centres and counts above victim move down one place (the variance rows
// stay where they are).
void remove_ncenter(KMEANS_PARAMS *kp, int victim, int into) {
  // Only the count merges: the surviving centre keeps its position, and the next update_centers
  // recomputes it from the patterns it then receives.
  kp->current_count[into] += kp->current_count[victim];
  for (int a = victim; a < kp->current_ncenters - 1; a++) {
    std::memcpy(kp->current_center[a], kp->current_center[a + 1], row_bytes(kp));
    kp->current_count[a] = kp->current_count[a + 1];
  }
  kp->current_ncenters--;
  kp->current_iteration = 0;
}

// Removes centres one at a time down to goal: each time the centre with the
// fewest patterns times the weighted squared distance to its nearest other
// centre goes into that nearest centre. Returns the last removed index (-1
// when nothing was removed).
int reduce_ncenter(KMEANS_PARAMS *kp, int goal) {
  // In kmeans_batch_update the goal is never below ncenters, which is at least 1 there, so every
  // round starts with at least two centres. A reduce_step of 0 or less makes nremove 0 and leads
  // to the message below.
  const int nremove = kp->current_ncenters - goal;
  if (nremove < 1) {
    std::printf("kmeans_reduce_centers: the number of goals >= ncenter\n");
    return -1;
  }
  // The matrix is sized once for the starting count; later rounds use fewer rows with the same
  // stride.
  const size_t room = static_cast<size_t>(kp->current_ncenters);
  std::vector<float> dist(room * room);
  std::vector<int> nearest(room);
  int removed = -1;
  for (int r = 0; r < nremove; r++) {
    const int m = kp->current_ncenters;
    // All pairs are recomputed each round because a removal shifts the index of every centre above
    // the victim.
    for (int a = 0; a < m; a++)
      for (int b = a + 1; b < m; b++) {
        // Distances are weighted by kp->weight, the inverse of the variances given to kmeans_init.
        const float d = l2dist_weight(kp->ninputs, kp->current_center[a], kp->current_center[b],
                                      kp->weight);
        dist[static_cast<size_t>(a) * room + static_cast<size_t>(b)] = d;
        dist[static_cast<size_t>(b) * room + static_cast<size_t>(a)] = d;
      }
    int victim = 0;
    float lowest = 0.0f;
    for (int a = 0; a < m; a++) {
      int best = -1;
      for (int b = 0; b < m; b++) {
        if (b == a) continue;
        if (best < 0 || dist[static_cast<size_t>(a) * room + static_cast<size_t>(b)] <
                            dist[static_cast<size_t>(a) * room + static_cast<size_t>(best)])
          best = b;
      }
      nearest[static_cast<size_t>(a)] = best;
      const float score = static_cast<float>(kp->current_count[a]) *
                          dist[static_cast<size_t>(a) * room + static_cast<size_t>(best)];
      // Ties keep the lower index. Example: a centre with 10 patterns at distance 0.5 scores 5, so
      // it is removed before one with 3 patterns at distance 2, which scores 6.
      if (a == 0 || score < lowest) {
        lowest = score;
        victim = a;
      }
    }
    remove_ncenter(kp, victim, nearest[static_cast<size_t>(victim)]);
    removed = victim;
  }
  // kmeans_batch_update ignores this value.
  return removed;
}

// Gives empty centre i a copy of the rank-th busiest centre (patterns times
// summed variance), moved by a random offset on every input; a centre with
// fewer than two patterns to copy leaves i where it is, with a warning.
void refill(KMEANS_PARAMS *kp, int i, const std::vector<int> &ranked, int rank) {
  // Rank r goes to the r-th empty centre met by update_centers; a rank past the working count
  // gives c = -1 and only a warning.
  const int c = rank < kp->current_ncenters ? ranked[static_cast<size_t>(rank)] : -1;
  if (c < 0 || kp->current_count[c] <= 1) {
    warning("kmeans_batch_update: There is a cluster with no patterns");
    return;
  }
  // When c is above i, its centre and variance have not yet been recomputed this iteration, so the
  // copy takes the previous values.
  std::memcpy(kp->current_center[i], kp->current_center[c], row_bytes(kp));
  std::memcpy(kp->current_variance[i], kp->current_variance[c], row_bytes(kp));
  float *center = kp->current_center[i];
  const float *variance = kp->current_variance[i];
  for (int k = 0; k < kp->ninputs; k++) {
    float d = random_offset(kp, variance[k]);
    // Each coordinate gets its own random sign, and the offset here is random whatever
    // add_random_offset says.
    if (random_event(0.5f)) d = -d;
    center[k] += d;
  }
}

// The working centres in descending order of patterns times summed
// variance, as they stand now (the first of equal scores first).
std::vector<int> rank_centers(const KMEANS_PARAMS *kp) {
  // The ranking is built part way through update_centers. Rows before the first empty centre
  // already hold this iteration's variances; later rows still hold the previous ones.
  const int n = kp->current_ncenters;
  std::vector<float> score(static_cast<size_t>(n));
  for (int c = 0; c < n; c++) {
    float sum = 0.0f;
    for (int k = 0; k < kp->ninputs; k++) sum += kp->current_variance[c][k];
    score[static_cast<size_t>(c)] = static_cast<float>(kp->current_count[c]) * sum;
  }
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  // stable_sort keeps equal scores in index order, so the tie rule does not depend on the sort.
  std::stable_sort(order.begin(), order.end(), [&score](int a, int b) {
    return score[static_cast<size_t>(a)] > score[static_cast<size_t>(b)];
  });
  return order;
}

// New centres and variances from the iteration's sums; empty centres are
// refilled from the busiest ones.
void update_centers(KMEANS_PARAMS *kp) {
  std::vector<int> ranked;
  int nempty = 0;
  for (int i = 0; i < kp->current_ncenters; i++) {
    const int n = kp->current_count[i];
    if (n > 0) {
      float *center = kp->current_center[i];
      float *variance = kp->current_variance[i];
      const double *sum = kp->current_sum[i];
      const double *sum_squared = kp->current_sum_squared[i];
      for (int k = 0; k < kp->ninputs; k++) {
        // Mean and variance are computed as E[x^2] minus mean squared, in double. Example: inputs
        // 1 and 3 give sums 4 and 10, mean 2, variance 10/2 - 4 = 1. The floor also catches small
        // negative results from rounding.
        center[k] = static_cast<float>(sum[k] / n);
        const double c = center[k];
        double v = sum_squared[k] / n - c * c;
        if (v < kp->minimum_variance) v = kp->minimum_variance;
        variance[k] = static_cast<float>(v);
      }
    } else {
      // The ranking is made once, at the first empty centre, and the later empty centres share it.
      if (nempty == 0) ranked = rank_centers(kp);
      refill(kp, i, ranked, nempty);
      nempty++;
    }
  }
}

}  // namespace

int kmeans_build(int ninputs, int ncenters) {
  if (ncenters < 0 || ncenters > KMEANS_MAX_CENTERS)
    fatal_error("kmeans_build: ncenters %d is out of range [0,%d]", ncenters, KMEANS_MAX_CENTERS);
  const int model =
      model_get_number(&genpp, static_cast<int>(sizeof(KMEANS_PARAMS)));
  KMEANS_PARAMS *kp = get(model);
  // max_centers is the smallest power of two at or above ncenters, and at least 1: ncenters 5
  // gives 8, while 0 and 1 give 1. The doubling in split needs this room.
  int max_centers = 1;
  while (max_centers < ncenters) max_centers *= 2;
  kp->ninputs = ninputs;
  kp->ncenters = ncenters;
  kp->max_centers = max_centers;
  // Entry 0 holds the feature count, followed by up to ninputs features.
  kp->features = allocate_ivector(ninputs + 1);
  kp->outputs = allocate_vector(max_centers);
  kp->current_count = allocate_ivector(max_centers);
  kp->current_center = allocate_matrix(max_centers, ninputs);
  kp->current_variance = allocate_matrix(max_centers, ninputs);
  kp->current_sum = allocate_dmatrix(max_centers, ninputs);
  kp->current_sum_squared = allocate_dmatrix(max_centers, ninputs);
  kp->minimum_variance = kMinimumVariance;
  kp->ave_squared_error = FLT_MAX;
  kp->last_ave_squared_error = FLT_MAX;
  kp->weight = allocate_vector(ninputs);
  // pcenter and pvariance hold the finished centres, which kmeans_cluster and the writers read
  // instead of the working rows.
  kp->pcenter = allocate_matrix(max_centers, ninputs);
  kp->pvariance = allocate_matrix(max_centers, ninputs);
  return model;
}

void kmeans_init(int model, const int *nn_features, const float *pnorm_variance,
                 float stop_percentage, float split_percentage, int max_iteration,
                 int reduce_step, int add_random_offset) {
  KMEANS_PARAMS *kp = get(model);
  // The list has room for ninputs entries after the count.
  int count = nn_features != nullptr ? nn_features[0] : 0;
  count = std::clamp(count, 0, kp->ninputs);
  kp->features[0] = count;
  for (int i = 1; i <= count; i++) kp->features[i] = nn_features[i];
  kp->stop_percentage = stop_percentage;
  kp->split_percentage = split_percentage;
  kp->max_iteration = max_iteration;
  kp->reduce_step = reduce_step;
  kp->add_random_offset = add_random_offset;
  kp->ave_squared_error = FLT_MAX;
  kp->last_ave_squared_error = FLT_MAX;
  kp->splits = 0;
  kp->total_iteration = 0;
  kp->current_iteration = 0;
  kp->stop_flag = 0;
  // Training starts from one centre, or from none when the desired count is 0.
  kp->current_ncenters = kp->ncenters != 0 ? 1 : 0;
  local_init(kp);
  const size_t n = static_cast<size_t>(kp->max_centers) * static_cast<size_t>(kp->ninputs);
  // The zeroed centres do not decide the first assignment. On the first iteration
  // kmeans_batch_train puts every pattern into centre 0, so the first update sets it to the
  // overall mean.
  std::fill(kp->current_center[0], kp->current_center[0] + n, 0.0f);
  std::fill(kp->current_variance[0], kp->current_variance[0] + n, 0.0f);
  for (int i = 0; i < kp->ninputs; i++) {
    // pnorm_variance must hold ninputs entries.
    if (pnorm_variance[i] == 0.0f)
      fatal_error("%s %d is %f\n%s", "kmeans_init: Variance of input vector", i,
                  static_cast<double>(pnorm_variance[i]),
                  "This would cause a division by zero during kmeans training");
    kp->weight[i] = 1.0f / pnorm_variance[i];
  }
}

void kmeans_batch_train(int model, const float *input) {
  KMEANS_PARAMS *kp = get(model);
  int c = 0;
  // Before the first update every pattern goes to centre 0 and adds no error, so the first
  // iteration's average error is 0.
  if (kp->total_iteration > 0) {
    c = find_nearest_neighbor(input, kp->current_center, kp->ninputs, kp->current_ncenters);
    // A negative index from find_nearest_neighbor falls back to centre 0.
    if (c < 0) c = 0;
    kp->total_squared_error += l2dist(kp->ninputs, input, kp->current_center[c]);
  }
  double *sum = kp->current_sum[c];
  double *sum_squared = kp->current_sum_squared[c];
  for (int k = 0; k < kp->ninputs; k++) {
    const double x = input[k];
    sum[k] += x;
    sum_squared[k] += x * x;
  }
  kp->current_count[c]++;
  kp->total_vectors++;
}

int kmeans_batch_update(int model, int *report_iterations, int *report_actual_ncenters,
                        float *report_ave_squared_error, int *report_nvectors) {
  KMEANS_PARAMS *kp = get(model);
  kp->current_iteration++;
  kp->total_iteration++;
  update_centers(kp);
  // Reaching this point with no pattern since the last local_init stops the program; train_model
  // in kmeans_cross_valid skips the call in that case.
  if (kp->total_vectors < 1)
    fatal_error("%s %s", "kmeans_batch_update: calling this routine without first calling",
                "kmeans_batch_train");
  // The average of the l2dist values that kmeans_batch_train summed during this iteration.
  kp->ave_squared_error = kp->total_squared_error / static_cast<float>(kp->total_vectors);
  *report_iterations = kp->total_iteration;
  *report_actual_ncenters = kp->current_ncenters;
  *report_ave_squared_error = kp->ave_squared_error;
  *report_nvectors = kp->total_vectors;

  // A model with no desired centres is finished at once: stop_flag stays 0 and pcenter is not
  // refreshed.
  if (kp->ncenters == 0) return 1;
  // The first update's error is 0, so it is never compared. With more than one centre the model
  // splits to two; otherwise current_iteration drops to 0, so the next update also just records a
  // baseline.
  if (kp->total_iteration == 1) {
    if (kp->ncenters > 1)
      split(kp);
    else
      kp->current_iteration = 0;
  } else if (kp->current_iteration != 1) {
    // 0/0 (every pattern on its centre twice running) gives NaN: neither
    // converged nor diverging, so the size runs on to max_iteration.
    const float p = (kp->ave_squared_error - kp->last_ave_squared_error) * 100.0f /
                    kp->last_ave_squared_error;
    // p is the percentage change; example: last 2.0 and now 1.9 give p = -5. Only a rise above
    // 0.001 percent warns, and training carries on either way.
    if (p > 0.001f)
      warning("%s\n%s %g\n%s %g\n%s %g", "kmeans_batch_update diverging",
              "Last ave squared error", static_cast<double>(kp->last_ave_squared_error),
              "Current squared error", static_cast<double>(kp->ave_squared_error),
              "Percentage change", static_cast<double>(p));
    // A size is done when |p| is at most stop_percentage or after max_iteration updates at that
    // size. Example: ncenters 5, max_centers 8 and reduce_step 2 give sizes 1, 2, 4, 8, then 6,
    // then 5, where stop_flag is set.
    if (std::fabs(p) <= kp->stop_percentage || kp->current_iteration >= kp->max_iteration) {
      if (kp->current_ncenters == kp->ncenters)
        kp->stop_flag = kp->current_ncenters;
      else if (kp->current_ncenters > kp->ncenters)
        reduce_ncenter(kp, std::max(kp->ncenters, kp->current_ncenters - kp->reduce_step));
      else
        split(kp);
    }
  }
  // Not finished: the sums are cleared, and this iteration's average becomes the baseline for the
  // next update.
  if (kp->stop_flag == 0) {
    local_init(kp);
    return 0;
  }
  // Finished: the working centres are published to pcenter and pvariance, and the returned count
  // is nonzero because it equals ncenters, which is above 0 here.
  copy_rows(kp->pcenter, kp->current_center, kp->current_ncenters, kp->ninputs);
  copy_rows(kp->pvariance, kp->current_variance, kp->current_ncenters, kp->ninputs);
  return kp->current_ncenters;
}

int kmeans_cluster(int model, const float *input) {
  KMEANS_PARAMS *kp = get(model);
  // Searches the ncenters published rows, passing outputs for the distances, and returns
  // find_nearest_distances's result.
  return find_nearest_distances(input, kp->pcenter, kp->outputs, kp->ninputs, kp->ncenters);
}

int kmeans_write_model(int model, int noutputs, FILE *fp) {
  KMEANS_PARAMS *kp = get(model);
  // Writes ncenters rows from pcenter and pvariance, so a count set to 0 writes a model with no
  // centres.
  return cluster_write_paramfile(fp, kp->ninputs, kp->ncenters, noutputs, kp->pcenter,
                                 kp->pvariance, kp->features, 0, nullptr);
}

// model_list must hold noutputs handles; kmeans_param lets the writer fetch each model's fields by
// name.
int kmeans_write_model_list(const int *model_list, int noutputs, FILE *fp) {
  // The inputs and features of the set are the last model's.
  return cluster_write_model_list(model_list, noutputs, noutputs - 1, kmeans_param, fp);
}

int kmeans_read_model(FILE *fp) {
  int ninputs = 0, ncenters = 0;
  const int *features = nullptr;
  float **centers = nullptr, **variances = nullptr;
  // At most KMEANS_MAX_CENTERS centres are read, and a negative result is returned as the error
  // code.
  const int cluster = cluster_read_merged(fp, KMEANS_MAX_CENTERS, &ninputs, &ncenters, &features,
                                          &centers, &variances);
  if (cluster < 0) return cluster;
  // The model is built with the size that was read, so max_centers is rounded up as in any build.
  const int model = kmeans_build(ninputs, ncenters);
  KMEANS_PARAMS *kp = get(model);
  copy_rows(kp->pcenter, centers, ncenters, ninputs);
  copy_rows(kp->pvariance, variances, ncenters, ninputs);
  const int nfeatures = features != nullptr ? features[0] : 0;
  kp->features[0] = nfeatures;
  for (int i = 1; i <= nfeatures; i++) kp->features[i] = features[i];
  // A stored model is a finished one.
  kp->current_ncenters = ncenters;
  kp->stop_flag = ncenters;
  // Centres, variances and features were all copied into the model's own arrays before the cluster
  // record is freed.
  cluster_free(cluster);
  return model;
}

void *kmeans_param(int model, const char *param_name) {
  KMEANS_PARAMS *kp = get(model);
  // Returns the address of the field itself, so callers can write through it, as
  // kmeans_cross_valid does with ncenters; for array fields it is the address of the pointer.
  if (std::strcmp(param_name, "features") == 0) return &kp->features;
  if (std::strcmp(param_name, "ninputs") == 0) return &kp->ninputs;
  if (std::strcmp(param_name, "ncenters") == 0) return &kp->ncenters;
  if (std::strcmp(param_name, "current_ncenters") == 0) return &kp->current_ncenters;
  if (std::strcmp(param_name, "outputs") == 0) return &kp->outputs;
  if (std::strcmp(param_name, "pcenter") == 0) return &kp->pcenter;
  if (std::strcmp(param_name, "pvariance") == 0) return &kp->pvariance;
  warning("kmeans_param: Parameter %s not defined", param_name);
  return nullptr;
}

void kmeans_combine_models(int model1, int model2) {
  KMEANS_PARAMS *to = get(model1);
  const KMEANS_PARAMS *from = get(model2);
  const int n = from->current_ncenters;
  const int total = to->current_ncenters + n;
  // Example: a model holding 3 centres with max_centers 4 cannot take 2 more, since 5 > 4, and
  // nothing changes.
  if (total > to->max_centers) {
    warning("%s: %s %d (centers: max %d. now %d) %s. %d (%d centers). %s",
            "kmeans_combine_models", "Not enough room in model", model1, to->max_centers, total,
            "to hold model", model2, n, "\nnot combining models");
    return;
  }
  // The input counts are compared only when there are centres to copy.
  if (n > 0 && from->ninputs != to->ninputs) {
    warning("kmeans_combine_models: models %d and %d have %d and %d inputs, not combining models",
            model1, model2, to->ninputs, from->ninputs);
    return;
  }
  if (n > 0) {
    // The appended rows start right after the target's working count; the single memcpy in
    // copy_rows relies on the rows being contiguous.
    copy_rows(to->pcenter + to->current_ncenters, from->pcenter, n, to->ninputs);
    copy_rows(to->pvariance + to->current_ncenters, from->pvariance, n, to->ninputs);
  }
  // Both counts grow by n, so kmeans_cluster and the writers see the merged set.
  to->current_ncenters = total;
  to->ncenters += n;
}

void kmeans_free(int model) {
  KMEANS_PARAMS *kp = get(model);
  deallocate_ivector(kp->features);
  deallocate_vector(kp->outputs);
  deallocate_ivector(kp->current_count);
  deallocate_matrix(kp->current_center);
  deallocate_matrix(kp->current_variance);
  deallocate_dmatrix(kp->current_sum);
  deallocate_dmatrix(kp->current_sum_squared);
  deallocate_vector(kp->weight);
  deallocate_matrix(kp->pcenter);
  deallocate_matrix(kp->pvariance);
  // The record is freed after its arrays and then the handle slot is released, so the handle must
  // not be used again.
  nn_free(kp, "for kmeans parameter structure");
  model_free_number(&genpp, model);
}
