// Leader-clustering models and the vanguard program's train, per-fold and test drivers.
#ifndef TESSALY_VANGUARD_H
#define TESSALY_VANGUARD_H

#include <cstdio>

// One leader-clustering model. Reached through its handle; vanguard_param
// gives the addresses of the fields.
struct VANGUARD_PARAMS {
  int ninputs;        // length of every pattern and centre (after feature selection)
  int ncenters;       // centres stored, <= max_centers
  int max_centers;    // row capacity of pcenter, pvariance and outputs (at least 1)
  int *features;      // [ninputs+1] counted feature list, count in element 0
  float *outputs;     // [max_centers] distances of the last clustered pattern to each centre
  int total_vectors;  // patterns offered to training since the last init
  float **pcenter;    // [max_centers][ninputs] centres in creation order (contiguous)
  float **pvariance;  // [max_centers][ninputs] delta/4 of each centre at its creation
  float delta;        // threshold compared with the squared Euclidean distance
};

// Rows added to a model's capacity at a time once it holds that many. A
// smaller capacity doubles up to it, from the one row of a model built
// without a count: a model per class costs a few hundred bytes until its
// class brings centres, and then memory in step with them.
constexpr int VANGUARD_CENTER_BLOCK = 128;

// Returns the handle of a new model of ninputs inputs (>= 0) holding
// ncenters centres: capacity ncenters, or 1 when ncenters is not above 0 (a
// negative count is stored as 0). Every array is zeroed. The module owns the
// record and its arrays. Fatal only when memory runs out.
int vanguard_build(int ninputs, int ncenters);

// Copies the counted list nn_features (its count, cut to 0..ninputs, and
// that many entries; NULL counts as empty) into the model, sets delta, and
// drops every centre; capacity and array contents are kept.
void vanguard_init(int model, const int *nn_features, float delta);

// Frees the model and its arrays and empties its slot; returns the handle.
int vanguard_free(int model);

// One leader-clustering step: input (ninputs values) becomes a new centre,
// with variances delta/4, when its squared distance to every stored centre
// is above delta; otherwise it changes nothing. Counts the pattern. Fatal
// only when memory runs out while growing.
void vanguard_inc_train(int model, const float *input);

// Fills outputs[0..ncenters-1] with the Euclidean distances of input to the
// centres and returns the index of the nearest (the lowest among equals);
// 0, with outputs untouched, when the model has no centre. Cannot fail.
int vanguard_cluster(int model, const float *input);

// Writes the model as one cluster parameter set for noutputs classes.
// Returns 0, or the cluster writer's negative code on a write error.
int vanguard_write_model(int model, int noutputs, FILE *fp);

// Writes the models model_list[0..noutputs-1] (one per class, in class
// order) as one by-class cluster parameter set, with the inputs and
// features of the first. Returns -1 when noutputs < 1 (nothing written),
// else the cluster writer's result.
int vanguard_write_model_list(const int *model_list, int noutputs, FILE *fp);

// Reads the next cluster parameter set from fp (a by-class set merged into
// one list in class order) and returns the new model's handle, with delta
// rebuilt from the first variance. Returns the cluster reader's negative
// code, or -1 for sizes that cannot make a model (ninputs < 1, ncenters < 0,
// a feature count outside 0..ninputs); nothing is left allocated then.
// Format errors inside a block end the program (parameter-block reader).
int vanguard_read_model(FILE *fp);

// The address of the named field: "ninputs", "ncenters" (int *), "delta"
// (float *), "features" (int **), "outputs" (float **), "pcenter",
// "pvariance" (float ***). Any other name warns "vanguard_param: Parameter
// %s not defined" and gives NULL.
void *vanguard_param(int model, const char *name);

// ---- The vanguard program's drivers ----
// nraw is the description's raw input count, ninputs and features the
// clamped count and counted list, noutputs its class count. Priors lists,
// fold masks and deltas are passed without their count element (class 0
// first), cv_splits whole; deltas holds one threshold per class when
// cluster_by_class is set, else one. Failures (files, data, model file) are
// fatal with the library's messages.

// Trains one model, or one per class, in a single pass over the data file
// (in file order: no epoch is started, so -random keeps the file order;
// sampled by the priors with adjust_priors) and writes the model file: run
// comment, normalization blocks, cluster parameter set.
void vanguard_train(int nraw, int ninputs, const int *features, int noutputs, int normalize,
                    int npatterns, int verbosity, int random_flag, const char *data_path,
                    const char *data_fname, const char *norm_fname, const char *exp_path,
                    const char *param_fname, const char *comment, int adjust_priors,
                    int priors_npatterns, const float *priors_list, const float *deltas,
                    int cluster_by_class);

// Trains the models afresh on each fold's training part and writes them all
// into one model file, each set after a "vanguard model %d" line. Nothing is
// tested.
void vanguard_cross_valid(int nraw, int ninputs, const int *features, int noutputs,
                          int normalize, int npatterns, int verbosity, int random_flag,
                          int cv_nfolds, int cv_nsplits, int use_cv_splits, const int *cv_splits,
                          char **cv_train_mask, char **cv_test_mask, const char *data_path,
                          const char *data_fname, const char *norm_fname, const char *exp_path,
                          const char *param_fname, const char *comment, int adjust_train,
                          int priors_npatterns, const float *train_priors_list, int cv_random,
                          const float *deltas, int cluster_by_class);

// Reads a stored model and assigns each pattern of the data file to its
// nearest centre, with the model's inputs, features and normalization;
// writes the error file (replaced with create, else appended to) and prints
// the cluster report and the TEST line. A model file of another kind, a
// model trained on other raw inputs than the description desc_fname
// declares (nraw), a model that does not fit the data
// (a feature outside the raw inputs, more inputs than the data has, a
// normalization of another input count) or holds no centre is fatal before
// the data is opened. The command line's ninputs and features are not used.
void vanguard_test(int create, int nraw, int ninputs, const int *features, int noutputs,
                   int npatterns, int verbosity, int verror, const char *data_path,
                   const char *data_fname, const char *exp_path, const char *error_fname,
                   const char *param_fname, const char *desc_fname, char **labels);

#endif
