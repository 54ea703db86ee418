// Learning-vector-quantization codebooks: build, the four training
// variants, labelling, start-up from cluster centres, model file, and
// classification.
#include "lvq_pack.h"

#include <cassert>
#include <climits>
#include <cstring>
#include <utility>

#include "allocate.h"
#include "clust_param.h"
#include "errors.h"
#include "files.h"
#include "model.h"
#include "nearest.h"
#include "param_util.h"

namespace {

// The module keeps its own records in the registry: the record carries its
// own purpose text in the allocation failure message.
MODEL_REGISTRY lvqpp{};

constexpr const char *kRecordPurpose = "for lvq parameter structure";

int new_handle() {
  // Zeroed, so that freeing a model whose build stopped part way (memory
  // ran out) finds its missing arrays NULL.
  void *record = nn_malloc(sizeof(LVQ_PARAMS), kRecordPurpose);
  std::memset(record, 0, sizeof(LVQ_PARAMS));
  const int slot = model_take_slot(&lvqpp);
  lvqpp.list[slot] = static_cast<char *>(record);
  return slot;
}

LVQ_PARAMS *get(int model) {
  assert(model >= 0 && model < lvqpp.length && lvqpp.list[model] != nullptr);
  return reinterpret_cast<LVQ_PARAMS *>(lvqpp.list[model]);
}

// Copies a counted feature list into the model's list of ninputs+1 entries;
// a count that does not fit is cut, never copied past the end.
void copy_features(LVQ_PARAMS *lp, const int *nn_features) {
  int count = nn_features != nullptr ? nn_features[0] : 0;
  if (count < 0) count = 0;
  if (count > lp->ninputs) count = lp->ninputs;
  lp->features[0] = count;
  for (int i = 1; i <= count; i++) lp->features[i] = nn_features[i];
}

// centers[j][k] += step * (x_k - centers[j][k]) for every input.
void move_towards(float *center, const float *x, float step, int ninputs) {
  for (int k = 0; k < ninputs; k++) center[k] += step * (x[k] - center[k]);
}

// The per-class tables (outputs, labelling votes). A read codebook is never
// trained, so its reader leaves them to be made when first asked for: a
// class count that no vector of the file backs then costs nothing.
void make_class_tables(LVQ_PARAMS *lp) {
  if (lp->outputs == nullptr) lp->outputs = allocate_vector(lp->nclasses);
  if (lp->class_vote == nullptr) lp->class_vote = allocate_imatrix(lp->ncenters, lp->nclasses);
}

// A model with every array but the per-class tables, zeroed.
int build_codebook(int ninputs, int nclasses, int ncenters) {
  const int model = new_handle();
  LVQ_PARAMS *lp = get(model);
  lp->ninputs = ninputs;
  lp->nclasses = nclasses;
  lp->ncenters = ncenters;
  lp->features = allocate_ivector(static_cast<long long>(ninputs) + 1);
  lp->classes = allocate_ivector(ncenters);
  lp->centers = allocate_matrix(ncenters, ninputs);
  lp->alphas = allocate_vector(ncenters);
  lp->lvq_type = LVQ_LVQ1;
  return model;
}

// The codebook arrays as the file holds them, before a model takes them.
// Their storage grows with the entries read (see PARAM_GROWN), so sizes the
// header declares cost nothing until the file backs them.
class FileArrays {
 public:
  // The block reader's result.
  int read(FILE *fp, int ninputs, int ncenters) {
    PARAM arrays[] = {
        {"classes", PARAM_INT_VECTOR | PARAM_GROWN, &classes_.array, ncenters, 0},
        {"centers", PARAM_FLOAT_MATRIX | PARAM_GROWN, &centers_.array, ncenters, ninputs},
        {"alphas", PARAM_FLOAT_VECTOR | PARAM_GROWN, &alphas_.array, ncenters, 0},
        {"features", PARAM_INT_VECTOR | PARAM_GROWN, &features_.array, ninputs + 1, 0},
    };
    return param_getblk(fp, arrays, 4);
  }

  // The centres hold every vector the header declares, the last value
  // named as the writer writes it: they are what the codebook size costs.
  // An empty codebook may leave them out. The other arrays may stop short
  // (the rest reads as zeros); the header bounds them all.
  bool holds_codebook(int ninputs, int ncenters) const {
    if (!centers_.array.named) return ncenters == 0;
    return centers_.holds(ncenters, ninputs);
  }

  void copy_to(LVQ_PARAMS *lp) const {
    classes_.copy_to(lp->classes);
    if (lp->ncenters > 0) centers_.copy_to(lp->centers[0]);
    alphas_.copy_to(lp->alphas);
    features_.copy_to(lp->features);
  }

 private:
  ParamFileArray classes_, centers_, alphas_, features_;
};

bool features_fit(const int *features, int ninputs) {
  if (features[0] < 0 || features[0] > ninputs) return false;
  for (int i = 1; i <= features[0]; i++)
    if (features[i] < 0) return false;
  return true;
}

}  // namespace

int lvq_build(int ninputs, int nclasses, int ncenters) {
  const int model = build_codebook(ninputs, nclasses, ncenters);
  make_class_tables(get(model));
  return model;
}

void lvq_init(int model, const int *nn_features, int lvq_type, float alpha0, float epsilon,
              float window) {
  LVQ_PARAMS *lp = get(model);
  copy_features(lp, nn_features);
  lp->lvq_type = lvq_type;
  if (lvq_type < LVQ_OLVQ1 || lvq_type > LVQ_LVQ3)
    fatal_error("lvq_init: bad lvq_type (%d)", lvq_type);
  if (alpha0 > 1.0f)
    fatal_error("lvq_init: initial stepsize, alpha (%f) greater than 1.",
                static_cast<double>(alpha0));
  lp->init_alpha = alpha0;
  if (lvq_type == LVQ_LVQ21 || lvq_type == LVQ_LVQ3) {
    if (window >= 1.0f || window <= -1.0f)
      fatal_error("lvq_init: window (%f) not in range [-1.,1.]", static_cast<double>(window));
    const double w = window;
    lp->window = static_cast<float>((1.0 - w) / (1.0 + w));
  }
  if (lvq_type == LVQ_LVQ3) lp->epsilon = epsilon;
  if (lvq_type == LVQ_OLVQ1)
    for (int i = 0; i < lp->ncenters; i++) lp->alphas[i] = alpha0;
}

void lvq_free(int model) {
  LVQ_PARAMS *lp = get(model);
  deallocate_ivector(lp->features);
  deallocate_vector(lp->outputs);
  deallocate_ivector(lp->classes);
  deallocate_matrix(lp->centers);
  deallocate_imatrix(lp->class_vote);
  deallocate_vector(lp->alphas);
  nn_free(lp, kRecordPurpose);
  model_free_number(&lvqpp, model);
}

int lvq_read_model(FILE *fp) {
  int ninputs = 0, nclasses = 0, ncenters = 0;
  float alpha0 = 0.0f;
  PARAM sizes[] = {
      {"ninputs", PARAM_INT, &ninputs, 0, 0},
      {"nclasses", PARAM_INT, &nclasses, 0, 0},
      {"ncenters", PARAM_INT, &ncenters, 0, 0},
      {"alpha0", PARAM_FLOAT, &alpha0, 0, 0},
  };
  int r = param_getblk(fp, sizes, 4);
  if (r < 0) return r;
  // ninputs + 1 sizes the feature list: the largest int would overflow it.
  if (ninputs < 1 || ninputs == INT_MAX || nclasses < 1 || ncenters < 0) return LVQ_BAD_SIZES;

  // The arrays are read before anything is built: a codebook whose vectors
  // are not all there is refused before its size costs anything.
  FileArrays file;
  r = file.read(fp, ninputs, ncenters);
  if (r < 0) return r;
  if (!file.holds_codebook(ninputs, ncenters)) return LVQ_BAD_SIZES;
  const int model = build_codebook(ninputs, nclasses, ncenters);
  LVQ_PARAMS *lp = get(model);
  file.copy_to(lp);
  if (!features_fit(lp->features, ninputs)) {
    lvq_free(model);
    return LVQ_BAD_SIZES;
  }
  // No program trains a read model: these are the defaults of a fresh
  // LVQ1 run, the window kept as given.
  lp->lvq_type = LVQ_LVQ1;
  lp->init_alpha = 0.3f;
  lp->epsilon = 0.2f;
  lp->window = 0.8f;
  return model;
}

int lvq_write_model(int model, FILE *fp) {
  LVQ_PARAMS *lp = get(model);
  PARAM sizes[] = {
      {"ninputs", PARAM_INT, &lp->ninputs, 0, 0},
      {"nclasses", PARAM_INT, &lp->nclasses, 0, 0},
      {"ncenters", PARAM_INT, &lp->ncenters, 0, 0},
      {"alpha0", PARAM_FLOAT, &lp->init_alpha, 0, 0},
  };
  param_putblk(fp, sizes, 4);
  const int nfeatures = (lp->features[0] > 0 ? lp->features[0] : 0) + 1;
  PARAM arrays[] = {
      {"classes", PARAM_INT_VECTOR, lp->classes, lp->ncenters, 0},
      {"centers", PARAM_FLOAT_MATRIX, lp->centers[0], lp->ncenters, lp->ninputs},
      {"alphas", PARAM_FLOAT_VECTOR, lp->alphas, lp->ncenters, 0},
      {"features", PARAM_INT_VECTOR, lp->features, nfeatures, 0},
  };
  param_putblk(fp, arrays, 4);
  return nn_fwrite_status(fp);
}

void *lvq_param(int model, const char *name) {
  LVQ_PARAMS *lp = get(model);
  if (std::strcmp(name, "ninputs") == 0) return &lp->ninputs;
  if (std::strcmp(name, "nclasses") == 0) return &lp->nclasses;
  if (std::strcmp(name, "ncenters") == 0) return &lp->ncenters;
  if (std::strcmp(name, "alpha") == 0) return &lp->init_alpha;
  if (std::strcmp(name, "epsilon") == 0) return &lp->epsilon;
  if (std::strcmp(name, "window") == 0) return &lp->window;
  if (std::strcmp(name, "centers") == 0) return &lp->centers;
  if (std::strcmp(name, "classes") == 0) return &lp->classes;
  if (std::strcmp(name, "class_vote") == 0) {
    make_class_tables(lp);
    return &lp->class_vote;
  }
  if (std::strcmp(name, "features") == 0) return &lp->features;
  if (std::strcmp(name, "outputs") == 0) {
    make_class_tables(lp);
    return &lp->outputs;
  }
  if (std::strcmp(name, "alphas") == 0) return &lp->alphas;
  warning("lvq_param: Parameter %s not defined", name);
  return nullptr;
}

int lvq_inc_ctrain(int model, const float *inputs, int desired_class, float talpha) {
  LVQ_PARAMS *lp = get(model);
  const int type = lp->lvq_type;
  const int n = lp->ninputs;
  if (type < LVQ_OLVQ1 || type > LVQ_LVQ3) return -1;
  if (lp->ncenters < (type <= LVQ_LVQ1 ? 1 : 2)) return -1;

  float dists[2];
  int nearest[2];
  find_k_nearest_neighbors(inputs, lp->centers, dists, nearest, n, lp->ncenters, 2);
  int j1 = nearest[0], j2 = nearest[1];
  if (j1 < 0) return -1;
  const int result = lp->classes[j1];

  if (type == LVQ_OLVQ1 || type == LVQ_LVQ1) {
    const float sign = lp->classes[j1] == desired_class ? 1.0f : -1.0f;
    float a = talpha;
    if (type == LVQ_OLVQ1) {
      // The move uses the step size from before its update; a wrong answer
      // at a = 1 divides by zero, and the cap turns that into init_alpha.
      a = lp->alphas[j1];
      const double next = static_cast<double>(a) / (1.0 + static_cast<double>(sign) * a);
      lp->alphas[j1] = static_cast<float>(next);
      if (lp->alphas[j1] > lp->init_alpha) lp->alphas[j1] = lp->init_alpha;
    }
    move_towards(lp->centers[j1], inputs, sign * a, n);
    return result;
  }

  if (j2 < 0) return -1;
  const int c1 = lp->classes[j1], c2 = lp->classes[j2];
  if (c1 != c2) {
    // The window compares squared distances; two at distance 0 give NaN,
    // which is never inside the window.
    if ((c1 == desired_class || c2 == desired_class) && dists[0] / dists[1] > lp->window) {
      if (c2 == desired_class) std::swap(j1, j2);
      move_towards(lp->centers[j1], inputs, talpha, n);
      move_towards(lp->centers[j2], inputs, -talpha, n);
    }
  } else if (type == LVQ_LVQ3 && c1 == desired_class) {
    const float step = talpha * lp->epsilon;
    move_towards(lp->centers[j1], inputs, step, n);
    move_towards(lp->centers[j2], inputs, step, n);
  }
  return result;
}

int lvq_classify(int model, const float *inputs) {
  LVQ_PARAMS *lp = get(model);
  if (lp->ncenters < 1) return -1;
  const int j = find_nearest_neighbor(inputs, lp->centers, lp->ninputs, lp->ncenters);
  if (j < 0) return -1;
  // A model file may label a vector with any number; such a vector leaves
  // its points unclassified rather than naming a class that does not exist.
  const int cls = lp->classes[j];
  return cls >= 0 && cls < lp->nclasses ? cls : -1;
}

void lvq_copy_centers(int model, float **centers) {
  LVQ_PARAMS *lp = get(model);
  if (centers == nullptr || lp->ncenters < 1 || lp->ninputs < 1) return;
  for (int i = 0; i < lp->ncenters; i++)
    std::memcpy(lp->centers[i], centers[i], sizeof(float) * static_cast<size_t>(lp->ninputs));
}

void lvq_inc_label(int model, const float *inputs, int class_) {
  LVQ_PARAMS *lp = get(model);
  if (class_ < 0 || class_ >= lp->nclasses) return;
  make_class_tables(lp);
  const int j = find_nearest_neighbor(inputs, lp->centers, lp->ninputs, lp->ncenters);
  if (j >= 0 && j < lp->ncenters) lp->class_vote[j][class_]++;
}

void lvq_label_update(int model) {
  LVQ_PARAMS *lp = get(model);
  make_class_tables(lp);
  for (int i = 0; i < lp->ncenters; i++)
    lp->classes[i] = int_max_pick(lp->class_vote[i], lp->nclasses);
}

int lvq_read_cluster(const char *param_path, FILE *param_file, int *pninputs, int *noutputs,
                     int *pncenters, float ***centroids, int **features) {
  const int cluster = cluster_read_paramfile(param_file, pninputs, noutputs, pncenters, features);
  if (cluster < 0) fatal_error("lvq: read error %d on parameter file %s", cluster, param_path);
  if (*pncenters < 1) fatal_error("lvq_read_cluster: No centers from clustering");
  cluster_merge_centers(cluster);
  *centroids = *static_cast<float ***>(cluster_param(cluster, "pcenter", 0));
  return cluster;
}
