// Leader-clustering models: build, one-pass training, nearest-centre
// assignment, and storage as cluster parameter sets.
#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>

#include "allocate.h"
#include "clust_param.h"
#include "distance.h"
#include "errors.h"
#include "model.h"
#include "nearest.h"
#include "vanguard.h"

namespace {

MODEL_REGISTRY vangpp{};

// The largest finite float: the starting distance, so that with no centre
// every pattern is "outside" any threshold below it.
constexpr float kFarAway = 3.4028235e38f;

VANGUARD_PARAMS *get(int model) {
  assert(model >= 0 && model < vangpp.length && vangpp.list[model] != nullptr);
  return reinterpret_cast<VANGUARD_PARAMS *>(vangpp.list[model]);
}

// Copies rows 0..nrows-1 of a contiguous matrix into another.
void copy_rows(float **to, float **from, int nrows, int ncols) {
  if (nrows <= 0 || ncols <= 0) return;
  std::memcpy(to[0], from[0],
              sizeof(float) * static_cast<size_t>(nrows) * static_cast<size_t>(ncols));
}

// True when the squared distance of a and b, summed from input 0 upward as
// l2dist sums it, is at most delta. l2dist_quit stops once the sum passes
// delta: every term is >= 0, +inf or NaN; adding a term >= 0 never lowers a
// float sum and NaN stays NaN, so a partial sum above delta ends above delta
// or NaN, and neither is at most delta.
bool within(int n, const float *a, const float *b, float delta) {
  return l2dist_quit(n, a, b, delta) <= delta;
}

// Centres summed side by side in a training step, so that their additions
// overlap and one test covers them all.
constexpr int kLanes = 8;

// Whether any of the kLanes centres c[0..kLanes-1] lies within delta of x,
// each sum taken as within() takes it. The sums stop once all of them have
// passed delta, which is exact for the reason within() gives; they are
// tested every four inputs, which costs less than it saves.
bool any_within(int n, const float *x, const float *const *c, float delta) {
  float sum[kLanes] = {};
  for (int j = 0; j < n; j++) {
    for (int g = 0; g < kLanes; g++) {
      const float d = x[j] - c[g][j];
      sum[g] += d * d;
    }
    if (j % 4 == 3) {
      bool all_past = true;
      for (int g = 0; g < kLanes; g++) all_past = all_past && sum[g] > delta;
      if (all_past) return false;
    }
  }
  for (int g = 0; g < kLanes; g++)
    if (sum[g] <= delta) return true;
  return false;
}

// Whether a training step absorbs input, that is whether the smallest
// squared distance to a centre, starting from kFarAway and replaced only by
// a distance strictly below it, is not above delta. That minimum is above
// delta exactly when kFarAway is above delta and no distance is at most
// delta (a NaN distance never replaces the minimum and is never at most
// delta). The minimum itself is used for nothing else, so the scan stops at
// the first group of centres with one within delta: the same centres are
// made as by a scan of every centre, with NaN and infinite inputs and
// thresholds too.
bool absorbed(const VANGUARD_PARAMS *vp, const float *input) {
  const float delta = vp->delta;
  if (!(kFarAway > delta)) return true;
  int i = 0;
  for (; i + kLanes <= vp->ncenters; i += kLanes)
    if (any_within(vp->ninputs, input, vp->pcenter + i, delta)) return true;
  for (; i < vp->ncenters; i++)
    if (within(vp->ninputs, input, vp->pcenter[i], delta)) return true;
  return false;
}

}  // namespace

int vanguard_build(int ninputs, int ncenters) {
  const int model =
      model_get_number(&vangpp, static_cast<int>(sizeof(VANGUARD_PARAMS)));
  VANGUARD_PARAMS *vp = get(model);
  vp->ninputs = ninputs;
  vp->ncenters = ncenters > 0 ? ncenters : 0;
  vp->max_centers = ncenters > 0 ? ncenters : 1;
  vp->features = allocate_ivector(static_cast<long long>(ninputs) + 1);
  vp->outputs = allocate_vector(vp->max_centers);
  vp->total_vectors = 0;
  vp->pcenter = allocate_matrix(vp->max_centers, ninputs);
  vp->pvariance = allocate_matrix(vp->max_centers, ninputs);
  vp->delta = 0.0f;
  return model;
}

void vanguard_init(int model, const int *nn_features, float delta) {
  VANGUARD_PARAMS *vp = get(model);
  // The list has room for ninputs entries after the count: a longer count
  // (a corrupt file, a wrong caller) is cut, never copied past the end.
  int count = nn_features != nullptr ? nn_features[0] : 0;
  if (count < 0) count = 0;
  if (count > vp->ninputs) count = vp->ninputs;
  vp->features[0] = count;
  for (int i = 1; i <= count; i++) vp->features[i] = nn_features[i];
  vp->delta = delta;
  vp->ncenters = 0;
  vp->total_vectors = 0;
}

int vanguard_free(int model) {
  VANGUARD_PARAMS *vp = get(model);
  deallocate_ivector(vp->features);
  deallocate_vector(vp->outputs);
  deallocate_matrix(vp->pcenter);
  deallocate_matrix(vp->pvariance);
  nn_free(vp, "for vanguard parameter structure");
  model_free_number(&vangpp, model);
  return model;
}

void vanguard_inc_train(int model, const float *input) {
  VANGUARD_PARAMS *vp = get(model);
  const int n = vp->ninputs;
  if (!absorbed(vp, input)) {
    if (vp->ncenters == vp->max_centers) {
      const int grown = vp->max_centers < VANGUARD_CENTER_BLOCK
                            ? std::min(2 * vp->max_centers, VANGUARD_CENTER_BLOCK)
                            : vp->max_centers + VANGUARD_CENTER_BLOCK;
      vp->pcenter = reallocate_matrix(vp->pcenter, vp->max_centers, n, grown);
      vp->pvariance = reallocate_matrix(vp->pvariance, vp->max_centers, n, grown);
      vp->outputs = reallocate_vector(vp->outputs, static_cast<unsigned int>(vp->max_centers),
                                      static_cast<unsigned int>(grown));
      vp->max_centers = grown;
    }
    float *center = vp->pcenter[vp->ncenters];
    float *variance = vp->pvariance[vp->ncenters];
    const float quarter = static_cast<float>(static_cast<double>(vp->delta) / 4.0);
    for (int j = 0; j < n; j++) {
      center[j] = input[j];
      variance[j] = quarter;
    }
    vp->ncenters++;
  }
  vp->total_vectors++;
}

int vanguard_cluster(int model, const float *input) {
  VANGUARD_PARAMS *vp = get(model);
  return find_nearest_distances(input, vp->pcenter, vp->outputs, vp->ninputs, vp->ncenters);
}

int vanguard_write_model(int model, int noutputs, FILE *fp) {
  VANGUARD_PARAMS *vp = get(model);
  return cluster_write_paramfile(fp, vp->ninputs, vp->ncenters, noutputs, vp->pcenter,
                                 vp->pvariance, vp->features, 0, nullptr);
}

int vanguard_write_model_list(const int *model_list, int noutputs, FILE *fp) {
  // The inputs and features of the set are the first model's.
  return cluster_write_model_list(model_list, noutputs, 0, vanguard_param, fp);
}

int vanguard_read_model(FILE *fp) {
  int ninputs = 0, ncenters = 0;
  const int *features = nullptr;
  float **centers = nullptr, **variances = nullptr;
  const int cluster =
      cluster_read_merged(fp, INT_MAX, &ninputs, &ncenters, &features, &centers, &variances);
  if (cluster < 0) return cluster;

  const int model = vanguard_build(ninputs, ncenters);
  VANGUARD_PARAMS *vp = get(model);
  copy_rows(vp->pcenter, centers, ncenters, ninputs);
  copy_rows(vp->pvariance, variances, ncenters, ninputs);
  // The threshold is not stored; the first centre's variance carries it.
  const float delta =
      ncenters >= 1 ? static_cast<float>(4.0 * static_cast<double>(variances[0][0])) : 0.0f;
  vanguard_init(model, features, delta);
  vp->ncenters = ncenters;
  cluster_free(cluster);
  return model;
}

void *vanguard_param(int model, const char *name) {
  VANGUARD_PARAMS *vp = get(model);
  if (std::strcmp(name, "features") == 0) return &vp->features;
  if (std::strcmp(name, "outputs") == 0) return &vp->outputs;
  if (std::strcmp(name, "ninputs") == 0) return &vp->ninputs;
  if (std::strcmp(name, "ncenters") == 0) return &vp->ncenters;
  if (std::strcmp(name, "pcenter") == 0) return &vp->pcenter;
  if (std::strcmp(name, "pvariance") == 0) return &vp->pvariance;
  if (std::strcmp(name, "delta") == 0) return &vp->delta;
  warning("vanguard_param: Parameter %s not defined", name);
  return nullptr;
}
