// Incremental RBF classifiers and the RBF cross-validation driver of subsetsearch.
#ifndef TESSALY_IRBF_H
#define TESSALY_IRBF_H

#include <cstdio>

// One incremental RBF net: Gaussian hidden units (log10 domain, optionally
// normalised to sum to one), an optional bias unit and linear class
// outputs. Reached through its handle; irbf_param gives field addresses.
// Matrices are contiguous row-pointer matrices.
struct IRBF_PARAMS {
  int ninputs;            // inputs per pattern
  int ngauss_hidden;      // Gaussian hidden units
  int bias;               // 1: a constant unit follows the Gaussians
  int nhidden;            // ngauss_hidden + bias
  int nclasses;           // class outputs
  int grandvar;           // 1: one inverse variance per input (inv_var), 0: per unit (inv_var_m)
  float hspread;          // factor on every variance, training and test (> 0)
  float extra_hspread;    // further factor for testing; 1.0 while training (> 0)
  float *hidden_out;      // [nhidden] hidden activations of the last pattern
  float *desired_outputs; // [nclasses] one-hot target of the last training pattern
  float *outputs;         // [nclasses] class outputs of the last pattern
  float **means;          // [ngauss_hidden][ninputs] Gaussian centres
  float mean_eta;         // step size for the means
  float *inv_var;         // [ninputs] shared inverse variances (grandvar only, else NULL)
  float **inv_var_m;      // [ngauss_hidden][ninputs] per-unit inverse variances (NULL with grandvar)
  float inv_var_eta;      // step size for the inverse variances
  float **weights;        // [nhidden][nclasses] hidden-to-output weights
  float weight_eta;       // step size for the weights
  int *features;          // [ninputs+1] counted feature list, count in element 0
  float *class_cnt;       // [nclasses] training patterns seen per class
  float total_npatterns;  // training patterns seen
  int adjust_priors;      // re-weight the outputs by priors_list when classifying
  float *priors_list;     // [nclasses] class priors for testing
  int norm_outputs;       // 1: the Gaussian activations sum to one
  float minimum_inv_var;  // floor of every inverse variance; a zero variance inverts to its inverse
  float *cluster_g;       // [nhidden] back-propagated error of the current step
  float *delta;           // [nclasses] output error derivatives of the current step
  float *new_inv_var;     // [ninputs] summed inverse-variance gradient of the step (grandvar only)
  int cost_func;          // training cost: 0 (squared error) or 4 (top-two difference)
  float cost_param;       // its parameter
  float *adjusted;        // [nclasses] scratch for the priors re-weighting
};

// Returns the handle of a new net, every array zeroed and adjust_priors 0.
// The module owns the record and its arrays. Sizes below 1 are fatal
// ("irbf_build: ninputs is negative = %d", and likewise ngauss_hidden and
// nclasses); so is running out of memory.
int irbf_build(int ninputs, int ngauss_hidden, int bias, int nclasses, int grandvar);

// Stops with the fatal message of irbf_init or irbf_test_init when
// hspread, extra_hspread or minimum_inv_var is not above 0; a program calls
// it at start-up, before any net is built.
void irbf_check_spreads(float hspread, float extra_hspread, float minimum_inv_var);

// Sets the net up for training: stores the settings (extra_hspread 1.0),
// copies the counted list features (count cut to 0..ninputs), clears the
// class counts, draws every weight uniformly from [-max_magnitude,
// max_magnitude] (row by row, class by class) and initialises the cost.
// hspread or minimum_inv_var not above 0 and negative step sizes are fatal.
void irbf_init(int model, float hspread, const int *features, float minimum_inv_var,
               int norm_outputs, float weight_eta, float mean_eta, float inv_var_eta,
               float max_magnitude, int cost_func, float cost_param);

// Takes the centres of the cluster model clus_model (merged, its "pcenter"
// and "pvariance") as the Gaussian means and their variances, inverted and
// floored, per unit or averaged over the units per input (grandvar). A
// cluster model with fewer centres or other inputs than the net is fatal.
void irbf_initialize_cluster_centers(int model, int clus_model);

// Sets extra_hspread (not above 0 is fatal) and the priors re-weighting;
// with adjust_priors copies priors_list[0..nclasses-1] (NULL is fatal).
void irbf_test_init(int model, int adjust_priors, const float *priors_list, float extra_hspread);

// One training step on a pattern of class class_ (0..nclasses-1): counts it,
// evaluates the net and moves the weights, means and inverse variances.
// Returns the class the net gave the pattern before the step.
int irbf_inc_ctrain(int model, const float *invec, int class_);

// Forward pass and one gradient step towards desired [nclasses].
void irbf_inc_train(int model, const float *invec, const float *desired);

// Computes the hidden activations and the outputs of invec with the current
// extra_hspread. Cannot fail.
void irbf_eval(int model, const float *invec);

// Returns the first class of largest output, after the priors re-weighting
// when it is on. A class without training patterns gets an adjusted output
// of 0; when every adjusted output is 0 the plain outputs and class stand.
int irbf_classify(int model, const float *invec);

// Writes the scalar, array and inverse-variance blocks. Returns 0, or -1 on
// a write error.
int irbf_write_model(int model, FILE *fp);

// Reads the three blocks into a new net with the given step sizes and floor,
// and returns its handle; returns the first negative block result, or -2 for
// sizes that disagree or arrays that do not hold every value the sizes
// declare (nothing is left allocated then: the net is built only after its
// arrays have been read, so that it costs what the file holds). Format errors inside
// a block end the program (parameter-block reader).
int irbf_read_model(FILE *fp, float weight_eta, float mean_eta, float inv_var_eta,
                    float minimum_inv_var);

// The address of the named field: "ninputs", "ngauss_hidden", "bias",
// "nhidden", "nclasses", "norm_outputs", "grandvar" (int *), "hspread",
// "total_npatterns" (float *), "features" (int **), "outputs", "inv_var",
// "class_cnt" (float **), "means", "inv_var_m", "weights" (float ***). Any
// other name warns "parameter %s not defined" and gives NULL.
void *irbf_param(int model, const char *param_name);

// Reads the next cluster parameter set from param_file (opened from
// param_path) into a cluster model, merged into one centre list, and returns
// its handle (the caller frees it with cluster_free). *pninputs and
// *pncenters receive its sizes and *features a new counted copy of its
// feature list (allocate_ivector; the caller frees it). A read error is
// fatal "irbf: read error %d on parameter file %s", a set without centres
// "irbf_read_cluster: No centers from clustering".
int irbf_read_cluster(const char *param_path, FILE *param_file, int *pninputs, int *pncenters,
                      int **features);

// Frees the net and its arrays and empties its slot.
void irbf_free(int model);

// ---- The RBF cross-validation driver of subsetsearch ----
// Reads the cluster file cluster_param_fname under exp_path that
// kmeans_cross_valid wrote (its normalization, then one centre set per
// fold), from the copy that call kept when there is one, trains one net per fold on the fold's training part for nepochs
// epochs and tests it on the fold's test part. ninputs and pfeatures are the
// candidate's (the file's are used, with a warning for a difference).
// Priors and the fold masks are passed past their count element; labels is
// the description's counted label list. With cv_random, cv_permutation
// carries the run's fold order (class_data_cv_init). With verror above 0 the
// error file error_fname under exp_path is written; with a non-empty
// param_fname every fold's net is stored there. Returns the overall percent
// error (100 minus the ROC figure of merit when report_cost is 11).
// Failures are fatal with the library's messages.
float irbf_cross_valid(int map_flag, int nraw, int ninputs, const int *pfeatures, int noutputs,
                       int npatterns, int debg, int verbosity, int verror, int random_flag,
                       int cv_nfolds, int cv_nsplits, int use_cv_splits, const int *cv_splits,
                       char **cv_train_mask, char **cv_test_mask, const char *data_path,
                       const char *data_fname, const char *exp_path, const char *error_fname,
                       const char *param_fname, char **labels, const char *comment,
                       int adjust_train, int adjust_test, int priors_npatterns,
                       const float *train_priors_list, const float *test_priors_list,
                       int cv_random, int log_outputs, int report_cost, int roc_target,
                       float roc_lower, float roc_upper, int nepochs, int bias, int grand_flag,
                       float extra_hspread, float hspread, float max_magnitude,
                       const char *cluster_param_fname, float minimum_variance, float weight_eta,
                       float mean_eta, float inv_var_eta, int cost_func, float cost_param,
                       int norm_outputs, int **cv_permutation);

#endif
