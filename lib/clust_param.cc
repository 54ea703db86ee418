// Cluster models by handle and their parameter blocks.
#include "clust_param.h"

#include <cassert>
#include <climits>
#include <cstring>
#include <vector>

#include "allocate.h"
#include "errors.h"
#include "files.h"
#include "main_subs.h"
#include "model.h"
#include "model_kind.h"
#include "param_util.h"
#include "read_place.h"

namespace {

MODEL_REGISTRY cluspp{};

CLUS_PARAMS *get(int model) {
  assert(model >= 0 && model < cluspp.length && cluspp.list[model] != nullptr);
  return reinterpret_cast<CLUS_PARAMS *>(cluspp.list[model]);
}

float **new_matrix(int rows, int ninputs) {
  return rows > 0 ? allocate_matrix(rows, ninputs) : nullptr;
}

// The first element of a contiguous matrix, as the block format takes it.
float *block_of(float **m) { return m != nullptr ? m[0] : nullptr; }

// A class's centre count; a negative one counts as none.
int list_count(const int *list, int n) {
  return list != nullptr && n >= 0 && list[n] > 0 ? list[n] : 0;
}

int write_arrays(FILE *fp, float **centers, float **variances, int rows, int ninputs) {
  PARAM arrays[] = {
      {"pcenter", PARAM_FLOAT_MATRIX, block_of(centers), rows > 0 ? rows : 0, ninputs},
      {"pvariance", PARAM_FLOAT_MATRIX, block_of(variances), rows > 0 ? rows : 0, ninputs},
  };
  param_putblk(fp, arrays, 2);
  return 0;
}

// One centre set as its arrays block held it, before a model takes it.
struct SetArrays {
  PARAM_GROWN_ARRAY centers{};
  PARAM_GROWN_ARRAY variances{};
  SetArrays() = default;
  SetArrays(SetArrays &&other) noexcept : centers(other.centers), variances(other.variances) {
    other.centers = other.variances = PARAM_GROWN_ARRAY{};
  }
  SetArrays(const SetArrays &) = delete;
  SetArrays &operator=(const SetArrays &) = delete;
  ~SetArrays() {
    nn_free(centers.data, "for cluster arrays");
    nn_free(variances.data, "for cluster arrays");
  }
};

// An array the block held whole: rows rows of ninputs, its last element
// named (the writer always writes it). An array of no rows may be absent.
bool holds(const PARAM_GROWN_ARRAY &a, int rows, int ninputs) {
  if (!a.named) return rows == 0;
  return a.rows == rows && a.nslots == static_cast<long long>(rows) * ninputs;
}

// Reads one arrays block of rows centres. Its storage grows with the
// entries, so a count the file does not back with centres costs nothing.
// Returns 0, the block reader's negative code, or CLUSTER_BAD_SIZES when the
// block does not hold rows centres.
int read_arrays(FILE *fp, SetArrays &set, int rows, int ninputs) {
  PARAM arrays[] = {
      {"pcenter", PARAM_FLOAT_MATRIX | PARAM_GROWN, &set.centers, rows, ninputs},
      {"pvariance", PARAM_FLOAT_MATRIX | PARAM_GROWN, &set.variances, rows, ninputs},
  };
  const int r = param_getblk(fp, arrays, 2);
  if (r < 0) return r;
  if (!holds(set.centers, rows, ninputs) || !holds(set.variances, rows, ninputs))
    return CLUSTER_BAD_SIZES;
  return 0;
}

void copy_set(float **centers, float **variances, const SetArrays &set, int rows, int ninputs) {
  if (rows <= 0) return;
  const size_t bytes = sizeof(float) * static_cast<size_t>(rows) * static_cast<size_t>(ninputs);
  std::memcpy(centers[0], set.centers.data, bytes);
  std::memcpy(variances[0], set.variances.data, bytes);
}

// Reads one cluster set; on success returns the new handle and leaves the
// model's feature list (ninputs+1 entries) in features. Every table is
// sized by what the file holds: the per-class counts must be all there, and
// each arrays block must hold its centres, before the model is built.
int read_cluster_set(FILE *fp, int *pninputs, int *pnoutputs, int *pncenters, int **pfeatures) {
  *pfeatures = nullptr;
  int ninputs = 0, noutputs = 0, ncenters = 0, by_class = 0;
  PARAM scalars[] = {
      {"ninputs", PARAM_INT, &ninputs, 0, 0},
      {"noutputs", PARAM_INT, &noutputs, 0, 0},
      {"ncenters", PARAM_INT, &ncenters, 0, 0},
      {"clus_by_class", PARAM_FLAG, &by_class, 0, 0},
  };
  int r = param_getblk(fp, scalars, 4);
  if (r < 0) return r;
  *pninputs = ninputs;
  *pnoutputs = noutputs;
  *pncenters = ncenters;
  // A class count past the limit is no damage of the file's format: name
  // it, and the limit, when the file being read is known.
  if (noutputs > MAX_CLASS_COUNT && *read_place_name() != '\0')
    model_kind_check_limits(read_place_name(), 0, noutputs);
  // The feature list of ninputs + 1 entries is sized before its block is
  // read: no more inputs than a description may declare.
  if (ninputs < 1 || ninputs > MAX_INPUT_COUNT || noutputs < 0 || ncenters < 0)
    return CLUSTER_BAD_SIZES;

  int *features = allocate_ivector(static_cast<long long>(ninputs) + 1);
  PARAM feature_block[] = {{"features", PARAM_INT_VECTOR, features, ninputs + 1, 0}};
  r = param_getblk(fp, feature_block, 1);
  bool bad = features[0] < 0 || features[0] > ninputs;
  for (int i = 1; !bad && i <= features[0]; i++) bad = features[i] < 0;
  if (r < 0 || bad) {
    deallocate_ivector(features);
    return r < 0 ? r : CLUSTER_BAD_SIZES;
  }

  PARAM_GROWN_ARRAY count_list{};
  std::vector<SetArrays> sets;
  if (by_class) {
    PARAM count_block[] = {
        {"ncenters_list", PARAM_INT_VECTOR | PARAM_GROWN, &count_list, noutputs, 0}};
    r = param_getblk(fp, count_block, 1);
    const int *counts = static_cast<const int *>(count_list.data);
    long long sum = 0;
    bad = noutputs > 0 && (!count_list.named || count_list.nslots != noutputs);
    for (int c = 0; !bad && c < noutputs; c++) {
      if (counts[c] < 0) bad = true;
      sum += counts[c];
    }
    if (r >= 0 && !bad && sum > INT_MAX) bad = true;
    if (r < 0 || bad) {
      nn_free(count_list.data, "for cluster arrays");
      deallocate_ivector(features);
      return r < 0 ? r : CLUSTER_BAD_SIZES;
    }
    // The per-class counts say where every centre is; a hand-edited total
    // would drop centres or invent empty ones on merging.
    if (sum != ncenters) {
      warning("cluster_read_paramfile: ncenters %d is not the sum %lld of ncenters_list; using %lld",
              ncenters, sum, sum);
      ncenters = static_cast<int>(sum);
      *pncenters = ncenters;
    }
    for (int c = 0; c < noutputs && r >= 0; c++) {
      sets.emplace_back();
      r = read_arrays(fp, sets.back(), counts[c], ninputs);
    }
  } else {
    sets.emplace_back();
    r = read_arrays(fp, sets.back(), ncenters, ninputs);
  }
  if (r < 0) {
    nn_free(count_list.data, "for cluster arrays");
    deallocate_ivector(features);
    return r;
  }

  const int *counts = static_cast<const int *>(count_list.data);
  const int model = cluster_build(ninputs, ncenters, noutputs, by_class, counts);
  cluster_init(model, features);
  CLUS_PARAMS *cp = get(model);
  if (by_class) {
    for (int c = 0; c < noutputs; c++)
      copy_set(cp->centers_list[c], cp->variances_list[c], sets[static_cast<size_t>(c)], counts[c],
               ninputs);
  } else {
    copy_set(cp->centers, cp->variances, sets[0], ncenters, ninputs);
  }
  nn_free(count_list.data, "for cluster arrays");
  *pfeatures = features;
  return model;
}

// Frees the per-class center and variance lists and their counts; the
// model keeps none.
void free_class_lists(CLUS_PARAMS *cp) {
  if (cp->centers_list != nullptr) {
    for (int c = 0; c < cp->noutputs; c++) {
      deallocate_matrix(cp->centers_list[c]);
      deallocate_matrix(cp->variances_list[c]);
    }
  }
  deallocate_pvector(reinterpret_cast<void **>(cp->centers_list));
  deallocate_pvector(reinterpret_cast<void **>(cp->variances_list));
  deallocate_ivector(cp->ncenters_list);
  cp->centers_list = cp->variances_list = nullptr;
  cp->ncenters_list = nullptr;
}

}  // namespace

int cluster_build(int ninputs, int ncenters, int noutputs, int cluster_by_class,
                  const int *ncenters_list) {
  const int model =
      model_get_number(&cluspp, static_cast<int>(sizeof(CLUS_PARAMS)));
  CLUS_PARAMS *cp = get(model);
  cp->ninputs = ninputs;
  cp->ncenters = ncenters;
  cp->noutputs = noutputs;
  cp->cluster_by_class = cluster_by_class;
  cp->features = ninputs >= 0 ? allocate_ivector(static_cast<long long>(ninputs) + 1) : nullptr;
  if (!cluster_by_class) {
    cp->centers = new_matrix(ncenters, ninputs);
    cp->variances = new_matrix(ncenters, ninputs);
  } else if (noutputs > 0) {
    cp->ncenters_list = allocate_ivector(noutputs);
    if (ncenters_list != nullptr)
      std::memcpy(cp->ncenters_list, ncenters_list, sizeof(int) * static_cast<size_t>(noutputs));
    cp->centers_list = reinterpret_cast<float ***>(allocate_pvector(noutputs));
    cp->variances_list = reinterpret_cast<float ***>(allocate_pvector(noutputs));
    for (int c = 0; c < noutputs; c++) {
      cp->centers_list[c] = new_matrix(cp->ncenters_list[c], ninputs);
      cp->variances_list[c] = new_matrix(cp->ncenters_list[c], ninputs);
    }
  }
  return model;
}

void cluster_init(int model, const int *features) {
  CLUS_PARAMS *cp = get(model);
  if (features == nullptr) return;
  const int count = features[0] > 0 ? features[0] : 0;
  // The list built with the model holds ninputs+1 entries (and any grown
  // list more than that).
  if (cp->features == nullptr || count > cp->ninputs) {
    deallocate_ivector(cp->features);
    cp->features = allocate_ivector(static_cast<long long>(count) + 1);
  }
  cp->features[0] = features[0];
  for (int i = 1; i <= count; i++) cp->features[i] = features[i];
}

void cluster_free(int model) {
  CLUS_PARAMS *cp = get(model);
  deallocate_ivector(cp->features);
  free_class_lists(cp);
  deallocate_matrix(cp->centers);
  deallocate_matrix(cp->variances);
  nn_free(cp, "for cluster model");
  model_free_number(&cluspp, model);
}

int cluster_write_paramfile(FILE *fp, int ninputs, int ncenters, int noutputs, void *pcenter,
                            void *pvariance, const int *features, int cluster_by_class,
                            const int *ncenters_list) {
  int total = ncenters;
  if (cluster_by_class) {
    total = 0;
    for (int c = 0; c < noutputs; c++) total += list_count(ncenters_list, c);
  }
  int flag = cluster_by_class;
  PARAM scalars[] = {
      {"ninputs", PARAM_INT, &ninputs, 0, 0},
      {"noutputs", PARAM_INT, &noutputs, 0, 0},
      {"ncenters", PARAM_INT, &total, 0, 0},
      {"clus_by_class", PARAM_FLAG, &flag, 0, 0},
  };
  param_putblk(fp, scalars, 4);
  const int nfeatures = features == nullptr ? 0 : (features[0] > 0 ? features[0] : 0) + 1;
  PARAM feature_block[] = {
      {"features", PARAM_INT_VECTOR, const_cast<int *>(features), nfeatures, 0}};
  param_putblk(fp, feature_block, 1);
  if (cluster_by_class) {
    const int nclasses = noutputs > 0 ? noutputs : 0;
    PARAM count_block[] = {
        {"ncenters_list", PARAM_INT_VECTOR, const_cast<int *>(ncenters_list),
         ncenters_list != nullptr ? nclasses : 0, 0}};
    param_putblk(fp, count_block, 1);
    auto *centers = static_cast<float ***>(pcenter);
    auto *variances = static_cast<float ***>(pvariance);
    for (int c = 0; c < nclasses; c++) {
      std::fprintf(fp, "clusters for class %d\n", c);
      write_arrays(fp, centers ? centers[c] : nullptr, variances ? variances[c] : nullptr,
                   list_count(ncenters_list, c), ninputs);
    }
  } else {
    write_arrays(fp, static_cast<float **>(pcenter), static_cast<float **>(pvariance), ncenters,
                 ninputs);
  }
  return nn_fwrite_status(fp);
}

int cluster_write_model(int model, FILE *fp) {
  CLUS_PARAMS *cp = get(model);
  if (cp->cluster_by_class)
    return cluster_write_paramfile(fp, cp->ninputs, cp->ncenters, cp->noutputs, cp->centers_list,
                                   cp->variances_list, cp->features, 1, cp->ncenters_list);
  return cluster_write_paramfile(fp, cp->ninputs, cp->ncenters, cp->noutputs, cp->centers,
                                 cp->variances, cp->features, 0, nullptr);
}

int cluster_read_paramfile(FILE *fp, int *ninputs, int *noutputs, int *ncenters, int **features) {
  return read_cluster_set(fp, ninputs, noutputs, ncenters, features);
}

int cluster_read_model(FILE *fp) {
  int ninputs = 0, noutputs = 0, ncenters = 0;
  int *features = nullptr;
  const int r = read_cluster_set(fp, &ninputs, &noutputs, &ncenters, &features);
  deallocate_ivector(features);
  return r;
}

void *cluster_param(int model, const char *param_name, int class_num) {
  CLUS_PARAMS *cp = get(model);
  const bool centers = std::strcmp(param_name, "pcenter") == 0;
  if (centers || std::strcmp(param_name, "pvariance") == 0) {
    if (!cp->cluster_by_class) return centers ? &cp->centers : &cp->variances;
    if (class_num < 0 || class_num >= cp->noutputs || cp->centers_list == nullptr) {
      warning("cluster_param: class %d out of range [0,%d-1]", class_num, cp->noutputs);
      return nullptr;
    }
    return centers ? &cp->centers_list[class_num] : &cp->variances_list[class_num];
  }
  if (std::strcmp(param_name, "ninputs") == 0) return &cp->ninputs;
  if (std::strcmp(param_name, "noutputs") == 0) return &cp->noutputs;
  if (std::strcmp(param_name, "ncenters") == 0) return &cp->ncenters;
  if (std::strcmp(param_name, "cluster_by_class") == 0) return &cp->cluster_by_class;
  if (std::strcmp(param_name, "ncenters_list") == 0) return &cp->ncenters_list;
  if (std::strcmp(param_name, "features") == 0) return &cp->features;
  warning("cluster_param: Parameter %s is not defined", param_name);
  return nullptr;
}

void cluster_merge_centers(int model) {
  CLUS_PARAMS *cp = get(model);
  if (!cp->cluster_by_class) return;
  int total = 0;
  for (int c = 0; c < cp->noutputs; c++) total += list_count(cp->ncenters_list, c);
  float **centers = new_matrix(total, cp->ninputs);
  float **variances = new_matrix(total, cp->ninputs);
  const size_t row_bytes = sizeof(float) * static_cast<size_t>(cp->ninputs > 0 ? cp->ninputs : 0);
  int row = 0;
  for (int c = 0; c < cp->noutputs; c++) {
    const int n = list_count(cp->ncenters_list, c);
    if (n <= 0 || cp->centers_list[c] == nullptr) continue;
    std::memcpy(centers[row], cp->centers_list[c][0], row_bytes * static_cast<size_t>(n));
    std::memcpy(variances[row], cp->variances_list[c][0], row_bytes * static_cast<size_t>(n));
    row += n;
  }
  free_class_lists(cp);
  cp->centers = centers;
  cp->variances = variances;
  cp->ncenters = total;
  cp->cluster_by_class = 0;
}

int cluster_write_model_list(const int *model_list, int noutputs, int source,
                             void *(*model_param)(int model, const char *name), FILE *fp) {
  if (noutputs < 1) return -1;
  int *counts = allocate_ivector(noutputs);
  auto **centers = reinterpret_cast<float ***>(allocate_pvector(noutputs));
  auto **variances = reinterpret_cast<float ***>(allocate_pvector(noutputs));
  int total = 0;
  for (int c = 0; c < noutputs; c++) {
    counts[c] = *static_cast<int *>(model_param(model_list[c], "ncenters"));
    centers[c] = *static_cast<float ***>(model_param(model_list[c], "pcenter"));
    variances[c] = *static_cast<float ***>(model_param(model_list[c], "pvariance"));
    total += counts[c];
  }
  const int ninputs = *static_cast<int *>(model_param(model_list[source], "ninputs"));
  const int *features = *static_cast<int **>(model_param(model_list[source], "features"));
  const int r = cluster_write_paramfile(fp, ninputs, total, noutputs, centers, variances, features,
                                        1, counts);
  deallocate_pvector(reinterpret_cast<void **>(variances));
  deallocate_pvector(reinterpret_cast<void **>(centers));
  deallocate_ivector(counts);
  return r;
}

int cluster_read_merged(FILE *fp, int max_centers, int *ninputs, int *ncenters,
                        const int **features, float ***centers, float ***variances) {
  const int cluster = cluster_read_model(fp);
  if (cluster < 0) return cluster;
  cluster_merge_centers(cluster);
  const CLUS_PARAMS *cp = get(cluster);
  // ncenters sizes the caller's arrays and the feature count is copied into
  // a list of ninputs+1 entries: a corrupt file must not reach either. The
  // class count, which the caller does not keep, must still be one a
  // description may declare.
  const int nfeatures = cp->features != nullptr ? cp->features[0] : 0;
  if (cp->ninputs < 1 || cp->noutputs > MAX_CLASS_COUNT || cp->ncenters < 0 ||
      cp->ncenters > max_centers || nfeatures < 0 ||
      nfeatures > cp->ninputs ||
      (cp->ncenters > 0 && (cp->centers == nullptr || cp->variances == nullptr))) {
    cluster_free(cluster);
    return -1;
  }
  *ninputs = cp->ninputs;
  *ncenters = cp->ncenters;
  *features = cp->features;
  *centers = cp->centers;
  *variances = cp->variances;
  return cluster;
}
