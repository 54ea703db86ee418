// Random-centre clustering models: build, centre selection, the batch
// variance pass, nearest-centre assignment, and storage as cluster
// parameter sets.
#include "ran_clus_pack.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "allocate.h"
#include "clust_param.h"
#include "errors.h"
#include "model.h"
#include "nearest.h"

namespace {

// Each model number handed out by ran_clus_build indexes this registry's list; get reads a slot
// and ran_clus_free gives it back.
MODEL_REGISTRY ranpp{};

// Turns a model number into its parameter record. The number must come from ran_clus_build and not
// yet be freed, and the check is only an assert.
RAN_CLUS_PARAMS *get(int model) {
  assert(model >= 0 && model < ranpp.length && ranpp.list[model] != nullptr);
  return reinterpret_cast<RAN_CLUS_PARAMS *>(ranpp.list[model]);
}

// Clamps a count read from the caller to zero or more, e.g. -3 gives 0, so no vector or matrix is
// ever sized negative.
int at_least_zero(int n) { return n > 0 ? n : 0; }

// A set with no centres gets a null matrix rather than an empty one.
float **new_matrix(int rows, int ninputs) {
  return rows > 0 ? allocate_matrix(rows, ninputs) : nullptr;
}

// The centres and variances of one set of the model: a class's set by class,
// the whole model's otherwise.
struct CentreSet {
  // Rows are filled by ran_clus_inc_train. The matching variance rows first collect summed squared
  // differences, which ran_clus_batch_update turns into means.
  float **centers;
  float **variances;
  int *counts;
  int size;    // rows allocated
  int stored;  // rows filled
};

// Returns copies of the pointers and counts, so a caller that stores a centre must raise
// rp->nstored or nstored_list itself, as ran_clus_inc_train does. In whole-model mode class_ is
// ignored.
CentreSet set_of(const RAN_CLUS_PARAMS *rp, int class_) {
  if (!rp->cluster_by_class)
    return {rp->pcenter, rp->pvariance, rp->counts, rp->ncenters, rp->nstored};
  return {rp->pcenter_list[class_], rp->pvariance_list[class_], rp->count_list[class_],
          rp->ncenters_list[class_], rp->nstored_list[class_]};
}

// Whether class_ names a set of the model (always, in whole-model mode).
bool has_set(const RAN_CLUS_PARAMS *rp, int class_) {
  return !rp->cluster_by_class || (class_ >= 0 && class_ < rp->noutputs);
}

// The number of sets the loops walk: one per class in class mode, else the single whole-model set.
int nsets(const RAN_CLUS_PARAMS *rp) { return rp->cluster_by_class ? rp->noutputs : 1; }

// Turns each centre's summed squared differences into means, e.g. a count of 4 and a sum of 8 give
// 2. A centre that drew no patterns is skipped, so there is no division by zero.
void divide_rows(const CentreSet &set, int rows, int ninputs) {
  for (int j = 0; j < rows; j++) {
    const int n = set.counts[j];
    if (n == 0) continue;
    for (int i = 0; i < ninputs; i++) set.variances[j][i] /= static_cast<float>(n);
  }
}

}  // namespace

// In class mode ncenters_list gives each class's centre count and ncenters becomes their sum, e.g.
// {2, 0, 3} gives 5, with class 1 holding no matrices. Otherwise only ncenters_list[0] is read.
int ran_clus_build(int ninputs, int noutputs, const int *ncenters_list, int cluster_by_class) {
  const int model =
      model_get_number(&ranpp, static_cast<int>(sizeof(RAN_CLUS_PARAMS)));
  RAN_CLUS_PARAMS *rp = get(model);
  rp->cluster_by_class = cluster_by_class ? 1 : 0;
  rp->ninputs = ninputs;
  rp->noutputs = noutputs;
  rp->nstored = 0;
  // Entry 0 holds the feature count and entries 1..count hold the features, hence ninputs + 1.
  rp->features = allocate_ivector(ninputs + 1);
  if (rp->cluster_by_class) {
    const int nclasses = at_least_zero(noutputs);
    rp->ncenters_list = allocate_ivector(nclasses);
    rp->nstored_list = allocate_ivector(nclasses);
    rp->count_list = reinterpret_cast<int **>(allocate_pvector(nclasses));
    rp->pcenter_list = reinterpret_cast<float ***>(allocate_pvector(nclasses));
    rp->pvariance_list = reinterpret_cast<float ***>(allocate_pvector(nclasses));
    rp->ncenters = 0;
    for (int c = 0; c < nclasses; c++) {
      // A null list gives every class zero centres.
      const int n = ncenters_list != nullptr ? at_least_zero(ncenters_list[c]) : 0;
      rp->ncenters_list[c] = n;
      rp->ncenters += n;
      if (n == 0) continue;
      rp->count_list[c] = allocate_ivector(n);
      rp->pcenter_list[c] = allocate_matrix(n, ninputs);
      rp->pvariance_list[c] = allocate_matrix(n, ninputs);
    }
    rp->counts = nullptr;
    rp->pcenter = rp->pvariance = nullptr;
  } else {
    rp->ncenters = ncenters_list != nullptr ? at_least_zero(ncenters_list[0]) : 0;
    rp->ncenters_list = rp->nstored_list = nullptr;
    rp->count_list = nullptr;
    rp->counts = rp->ncenters > 0 ? allocate_ivector(rp->ncenters) : nullptr;
    rp->pcenter = new_matrix(rp->ncenters, ninputs);
    rp->pvariance = new_matrix(rp->ncenters, ninputs);
    // The one set is also reachable as a list of one, like a class's set.
    rp->pcenter_list = &rp->pcenter;
    rp->pvariance_list = &rp->pvariance;
  }
  // One output slot per centre over all sets, in set order. ran_clus_cluster fills it with
  // distances.
  rp->outputs = rp->ncenters > 0 ? allocate_vector(rp->ncenters) : nullptr;
  return model;
}

// Copies the feature list with its count clamped to 0..ninputs, e.g. 7 with 5 inputs gives 5. It
// then zeroes the stored and pattern counts, so it must run before any training.
void ran_clus_init(int model, const int *nn_features) {
  RAN_CLUS_PARAMS *rp = get(model);
  int count = nn_features != nullptr ? nn_features[0] : 0;
  if (count < 0) count = 0;
  if (count > rp->ninputs) count = rp->ninputs;
  rp->features[0] = count;
  for (int i = 1; i <= count; i++) rp->features[i] = nn_features[i];
  rp->nstored = 0;
  for (int c = 0; c < nsets(rp); c++) {
    const CentreSet set = set_of(rp, c);
    if (rp->cluster_by_class) rp->nstored_list[c] = 0;
    // counts is null for a set with no centres, so only allocated sets are cleared.
    if (set.size > 0) std::memset(set.counts, 0, sizeof(int) * static_cast<size_t>(set.size));
  }
}

// In whole-model mode the list pointers point at the record's own pcenter and pvariance fields, so
// only the matrices themselves are deallocated.
void ran_clus_free(int model) {
  RAN_CLUS_PARAMS *rp = get(model);
  if (rp->cluster_by_class) {
    for (int c = 0; c < at_least_zero(rp->noutputs); c++) {
      deallocate_ivector(rp->count_list[c]);
      deallocate_matrix(rp->pcenter_list[c]);
      deallocate_matrix(rp->pvariance_list[c]);
    }
    deallocate_pvector(reinterpret_cast<void **>(rp->count_list));
    deallocate_pvector(reinterpret_cast<void **>(rp->pcenter_list));
    deallocate_pvector(reinterpret_cast<void **>(rp->pvariance_list));
    deallocate_ivector(rp->ncenters_list);
    deallocate_ivector(rp->nstored_list);
  } else {
    deallocate_ivector(rp->counts);
    deallocate_matrix(rp->pcenter);
    deallocate_matrix(rp->pvariance);
  }
  deallocate_ivector(rp->features);
  deallocate_vector(rp->outputs);
  nn_free(rp, "for ran_clus parameter structure");
  model_free_number(&ranpp, model);
}

// Reads a cluster model, merges its centres, and rebuilds them as one whole-model set. A negative
// status from the reader is passed back unchanged.
int ran_clus_read_model(FILE *fp) {
  const int cluster = cluster_read_model(fp);
  if (cluster < 0) return cluster;
  cluster_merge_centers(cluster);
  const int ninputs = *static_cast<int *>(cluster_param(cluster, "ninputs", 0));
  const int noutputs = *static_cast<int *>(cluster_param(cluster, "noutputs", 0));
  const int ncenters = *static_cast<int *>(cluster_param(cluster, "ncenters", 0));
  const int *features = *static_cast<int **>(cluster_param(cluster, "features", 0));
  float **centers = *static_cast<float ***>(cluster_param(cluster, "pcenter", 0));
  float **variances = *static_cast<float ***>(cluster_param(cluster, "pvariance", 0));

  const int model = ran_clus_build(ninputs, noutputs, &ncenters, 0);
  ran_clus_init(model, features);
  RAN_CLUS_PARAMS *rp = get(model);
  // Every centre read from the file counts as stored, so clustering and writing use all of them.
  rp->nstored = ncenters;
  if (ncenters > 0) {
    const size_t bytes =
        sizeof(float) * static_cast<size_t>(ncenters) * static_cast<size_t>(ninputs);
    // All centres are copied in one block from row 0, which needs both matrices' rows to lie end
    // to end.
    std::memcpy(rp->pcenter[0], centers[0], bytes);
    std::memcpy(rp->pvariance[0], variances[0], bytes);
  }
  cluster_free(cluster);
  return model;
}

// Writes the stored counts, not the allocated sizes, so unfilled rows are left out.
int ran_clus_write_model(int model, FILE *fp) {
  RAN_CLUS_PARAMS *rp = get(model);
  // The writer takes per-class lists by class and single matrices otherwise.
  if (rp->cluster_by_class)
    return cluster_write_paramfile(fp, rp->ninputs, rp->nstored, rp->noutputs, rp->pcenter_list,
                                   rp->pvariance_list, rp->features, 1, rp->nstored_list);
  return cluster_write_paramfile(fp, rp->ninputs, rp->nstored, rp->noutputs, rp->pcenter,
                                 rp->pvariance, rp->features, 0, nullptr);
}

// Returns the field's address, which the caller casts to its type. An unknown name warns and
// returns null.
void *ran_clus_param(int model, const char *name) {
  RAN_CLUS_PARAMS *rp = get(model);
  if (std::strcmp(name, "features") == 0) return &rp->features;
  if (std::strcmp(name, "outputs") == 0) return &rp->outputs;
  if (std::strcmp(name, "ninputs") == 0) return &rp->ninputs;
  if (std::strcmp(name, "ncenters") == 0) return &rp->ncenters;
  if (std::strcmp(name, "nstored") == 0) return &rp->nstored;
  if (std::strcmp(name, "ncenters_list") == 0) return &rp->ncenters_list;
  if (std::strcmp(name, "nstored_list") == 0) return &rp->nstored_list;
  if (std::strcmp(name, "noutputs") == 0) return &rp->noutputs;
  if (std::strcmp(name, "pcenter") == 0) return &rp->pcenter;
  if (std::strcmp(name, "pvariance") == 0) return &rp->pvariance;
  if (std::strcmp(name, "pcenter_list") == 0) return &rp->pcenter_list;
  if (std::strcmp(name, "pvariance_list") == 0) return &rp->pvariance_list;
  if (std::strcmp(name, "cluster_by_class") == 0) return &rp->cluster_by_class;
  warning("ran_clus_param: Parameter %s not defined", name);
  return nullptr;
}

// The first size patterns of each set become its centres in arrival order; later ones are dropped.
// E.g. with 3 centres and 5 patterns, patterns 0 to 2 are copied and 3 and 4 are ignored. A class
// outside the model is ignored.
void ran_clus_inc_train(int model, const float *input, int class_) {
  RAN_CLUS_PARAMS *rp = get(model);
  if (!has_set(rp, class_)) return;
  const CentreSet set = set_of(rp, class_);
  if (set.stored >= set.size) return;
  std::memcpy(set.centers[set.stored], input, sizeof(float) * static_cast<size_t>(rp->ninputs));
  if (rp->cluster_by_class) rp->nstored_list[class_]++;
  rp->nstored++;
}

// Adds the squared differences to the nearest stored centre and counts the pattern there. Only the
// first stored rows are searched, and a negative result, such as from a set with nothing stored,
// adds nothing.
void ran_clus_batch_train(int model, const float *input, int class_) {
  RAN_CLUS_PARAMS *rp = get(model);
  if (!has_set(rp, class_)) return;
  const CentreSet set = set_of(rp, class_);
  const int j = find_nearest_neighbor(input, set.centers, rp->ninputs, set.stored);
  if (j < 0) return;
  for (int i = 0; i < rp->ninputs; i++) {
    const float d = input[i] - set.centers[j][i];
    set.variances[j][i] += d * d;
  }
  set.counts[j]++;
}

// Run once after the batch_train pass. In class mode only stored rows are divided; in whole-model
// mode every allocated row is.
void ran_clus_batch_update(int model) {
  RAN_CLUS_PARAMS *rp = get(model);
  for (int c = 0; c < nsets(rp); c++) {
    const CentreSet set = set_of(rp, c);
    divide_rows(set, rp->cluster_by_class ? set.stored : set.size, rp->ninputs);
  }
}

// Computes the distance to every allocated centre of every set, indexing them across sets in the
// order of outputs, and returns the nearest index. Ties keep the earlier centre, e.g. distances 3,
// 1, 1 give 1. A model without centres returns 0 and writes nothing.
int ran_clus_cluster(int model, const float *input) {
  RAN_CLUS_PARAMS *rp = get(model);
  const int n = rp->ninputs;
  int best = 0;
  float best_dist = 0.0f;
  int i = 0;
  for (int c = 0; c < nsets(rp); c++) {
    const CentreSet set = set_of(rp, c);
    for (int j = 0; j < set.size; j++, i++) {
      // The squared distance summed from input 0 upward, as l2dist does, but
      // in line: a region plot asks this for every centre at every grid
      // point, and the call would cost more than the sum.
      const float *centre = set.centers[j];
      float sum = 0.0f;
      for (int k = 0; k < n; k++) {
        const float d = input[k] - centre[k];
        sum += d * d;
      }
      // The root is taken in double and narrowed back to float for the output.
      const float dist = static_cast<float>(std::sqrt(static_cast<double>(sum)));
      rp->outputs[i] = dist;
      // Centre 0 starts as the best, so that a NaN there is never replaced.
      if (i == 0 || dist < best_dist) {
        best = i;
        best_dist = dist;
      }
    }
  }
  return best;
}
