// Binary-splitting k-means models and the per-fold k-means driver of subsetsearch.
#ifndef TESSALY_KMEANS_H
#define TESSALY_KMEANS_H

#include <cstdio>

// One k-means model. Reached through its handle; kmeans_param gives the
// addresses of the stored fields. Matrices have max_centers rows of ninputs
// values over one contiguous block.
struct KMEANS_PARAMS {
  int ninputs;                  // input dimension (after feature selection)
  int ncenters;                 // desired number of centres (0: none)
  int max_centers;              // rows of every per-centre array: the smallest power of two
                                //   not below ncenters (1 for 0 or 1)
  int *features;                // [ninputs+1] counted feature list, count in element 0
  float *outputs;               // [max_centers] distances filled by kmeans_cluster
  int splits;                   // splits done since init
  int stop_flag;                // 0 while training; the final centre count once the goal is met
  int total_vectors;            // patterns accumulated in the current iteration
  int total_iteration;          // batch iterations since init
  int max_iteration;            // iteration limit per centre count
  int current_iteration;        // iterations since the last split or removal
  int current_ncenters;         // working centres in use, <= max_centers
  int *current_count;           // [max_centers] patterns assigned to each centre this iteration
  float **current_center;       // [max_centers][ninputs] working centres
  float **current_variance;     // [max_centers][ninputs] their per-input variances
  double **current_sum;         // [max_centers][ninputs] sums of the assigned patterns
  double **current_sum_squared; // [max_centers][ninputs] sums of their squares
  float minimum_variance;       // variance floor, 1e-6
  float total_squared_error;    // sum of the squared distances of this iteration's patterns
  float ave_squared_error;      // this iteration's average (largest float after init)
  float last_ave_squared_error; // the previous iteration's average (largest float after init)
  float *weight;                // [ninputs] 1 / the input variance given at init
  float **pcenter;              // [max_centers][ninputs] finished centres (ncenters rows valid)
  float **pvariance;            // [max_centers][ninputs] their variances
  float split_percentage;       // split offset, percent of a centre's deviation per input
  float stop_percentage;        // convergence threshold on the percent change of the error
  int reduce_step;              // most centres removed at a time above the goal
  int add_random_offset;        // jitter split offsets by a random factor
};

// Largest desired centre count a model accepts.
constexpr int KMEANS_MAX_CENTERS = 1 << 30;

// Returns the handle of a new model of ninputs inputs aiming at ncenters
// centres, every array zeroed (pcenter and pvariance stay zero until a goal
// is reached). The module owns the record and its arrays. A count outside
// 0..KMEANS_MAX_CENTERS is fatal "kmeans_build: ncenters %d is out of range
// [0,%d]"; so is running out of memory.
int kmeans_build(int ninputs, int ncenters);

// Starts (or restarts) training: copies the counted list nn_features (count
// cut to 0..ninputs; NULL counts as empty), stores the settings, puts one
// working centre in use (none for ncenters 0), clears every sum, working
// centre and variance, and sets weight[i] = 1 / pnorm_variance[i]
// (pnorm_variance: ninputs values). A variance of exactly 0 is fatal.
void kmeans_init(int model, const int *nn_features, const float *pnorm_variance,
                 float stop_percentage, float split_percentage, int max_iteration,
                 int reduce_step, int add_random_offset);

// Accumulates one pattern (ninputs values) into its nearest working centre
// (centre 0 in the first iteration). Cannot fail.
void kmeans_batch_train(int model, const float *input);

// Closes one batch iteration: new centres and variances (refilling empty
// centres), then convergence, splitting and removal. Sets the four
// out-values (iterations since init, working centres before any split or
// removal, average squared error, patterns of the iteration) and returns 0
// while training goes on, the number of centres when the goal is reached
// (pcenter and pvariance then hold them), or 1 for ncenters 0. Fatal when no
// pattern was accumulated.
int kmeans_batch_update(int model, int *report_iterations, int *report_actual_ncenters,
                        float *report_ave_squared_error, int *report_nvectors);

// Returns the index of the finished centre nearest to input (the first of
// equal distances) and leaves the Euclidean distances to the ncenters
// finished centres in outputs. 0 when the model has no centre.
int kmeans_cluster(int model, const float *input);

// Writes the model as one cluster parameter set for noutputs classes (not by
// class): ninputs, ncenters, pcenter and pvariance, the feature list.
// Returns 0, or the writer's negative code on a write error.
int kmeans_write_model(int model, int noutputs, FILE *fp);

// Writes the models model_list[0..noutputs-1], one per class, as one by-class
// cluster parameter set (each class with its model's ncenters rows), with
// the inputs and feature list of the last model. Returns -1 when noutputs <
// 1 (nothing written), else the writer's result.
int kmeans_write_model_list(const int *model_list, int noutputs, FILE *fp);

// Reads the next cluster parameter set (a by-class set merged into one list
// in class order) into a new finished model and returns its handle. Returns
// the reader's negative code, or -1 for sizes that cannot make a model;
// nothing is left allocated then. Format errors inside a block end the
// program (parameter-block reader).
int kmeans_read_model(FILE *fp);

// The address of the named field: "ninputs", "ncenters", "current_ncenters"
// (int *), "features" (int **), "outputs" (float **), "pcenter", "pvariance"
// (float ***). Any other name warns "kmeans_param: Parameter %s not defined"
// and gives NULL.
void *kmeans_param(int model, const char *param_name);

// Appends model2's current_ncenters centres and variances (pcenter,
// pvariance rows) after model1's current_ncenters rows; model1's
// current_ncenters and ncenters grow by that count. When the sum would pass
// model1's max_centers it only warns and changes nothing.
void kmeans_combine_models(int model1, int model2);

// Frees the model and its arrays and empties its slot.
void kmeans_free(int model);

// ---- The per-fold k-means driver of subsetsearch ----
// nraw is the description's input count, ninputs and features the
// candidate's count and counted list, noutputs the class count. Priors and
// the fold masks are passed past their count element; desired_ncenter holds
// one count per class with cluster_by_class, else one. With cv_random,
// cv_permutation carries the run's fold order (class_data_cv_init): the
// first set-up of the run draws it. Failures are fatal with the library's
// messages.

// Clusters every fold's training part (per class with cluster_by_class) and
// writes the cluster file param_fname under exp_path: the run comment, the
// normalization blocks, then per fold "kmeans model %d" and one cluster
// parameter set. The same text is kept as the run's own copy of that file
// (text_input_keep), which irbf_cross_valid reads back. A class without
// training patterns in a fold warns and gets no centres in that fold and
// every later fold of this call.
void kmeans_cross_valid(int nraw, int ninputs, const int *features, int noutputs, int normalize,
                        int npatterns, int debg, int verbosity, int random_flag, int cv_nfolds,
                        int cv_nsplits, int use_cv_splits, const int *cv_splits,
                        char **cv_train_mask, char **cv_test_mask, const char *data_path,
                        const char *data_fname, const char *norm_fname, const char *exp_path,
                        const char *param_fname, const char *comment, int adjust_priors,
                        int priors_npatterns, const float *priors_list, int cv_random,
                        int max_iterations, float split_percentage, float stop_percentage,
                        int cluster_by_class, int add_random_offset, int reduce_step,
                        const int *desired_ncenter, int **cv_permutation);

#endif
