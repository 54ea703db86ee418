// Gaussian-mixture classifiers: model records by handle, evaluation and
// classification, the model file, and batch EM training started from a
// cluster parameter file.
#ifndef TESSALY_BLEND_H
#define TESSALY_BLEND_H

#include <cstdio>

// One Gaussian. In a tied model a class's records carry only that class's
// weights for the shared Gaussians of the same index, and the shared records
// carry the means (and, with grand_flag 0, the covariances).
struct gauss_desc {
  float weighted_gauss_output;  // log10 of weight x density for the last pattern
  float weight;                 // mixture weight
  float log_weight;             // log10 of the weight
  float new_weight;             // sum of the posteriors in the current pass
  float log_l;                  // kept in the record; nothing reads or writes it
  float *means;                 // [ninputs] mean; NULL where the mode keeps it elsewhere
  float *new_means;             // [ninputs] posterior-weighted input sums
  float **inv_covar;            // [ninputs][ninputs] inverse covariance (grand_flag 0, full)
  float **new_covar;            // [ninputs][ninputs] its second-moment accumulator
  float *diag_inv_var;          // [ninputs] inverse variances (grand_flag 0, diagonal)
  float *diag_new_var;          // [ninputs] their accumulator
  float log_det_covar;          // log10 determinant of the covariance
};

// One class's mixture.
struct class_gauss {
  int npatterns;          // class patterns seen in the current pass
  int ngauss;             // Gaussians of the class
  gauss_desc *gaussian;   // [ngauss] the class's Gaussians; NULL when ngauss is 0
  float **inv_covar;      // [ninputs][ninputs] class inverse covariance (grand_flag 1, full)
  float **new_covar;      // [ninputs][ninputs] its accumulator
  float *diag_inv_var;    // [ninputs] class inverse variances (grand_flag 1, diagonal)
  float *diag_new_var;    // [ninputs] their accumulator
  float log_det_covar;    // log10 determinant of the class covariance
  float ave_logl;         // sum of the class's pattern log10 likelihoods in the current pass
};

// One model. Covariances are stored inverted with the log10 determinant of
// the covariance beside them: model-wide (grand_flag 2), per class
// (grand_flag 1, tied or not) or per Gaussian (grand_flag 0: the shared one
// when tied); full models use the matrices, diagonal ones the vectors, and
// pointers a mode does not use are NULL.
struct BLEND_PARAMS {
  int tied_flag;             // 1: the classes share one set of Gaussians
  int grand_flag;            // 0 covariance per Gaussian, 1 per class, 2 one for the model
  int full_flag;             // 1 full covariance matrices, 0 diagonal
  int ninputs;               // inputs per pattern
  int noutputs;              // classes
  int *features;             // [ninputs+1] counted feature list
  float *outputs;            // [noutputs] log10 class scores of the last pattern
  int npatterns;             // patterns seen in the current training pass
  int ngauss;                // class 0's Gaussian count at build; the shared count when tied
  float minimum_variance;    // variance floor of training
  float eigen_ratio;         // ratio for the inversion; below 1 it is smallest/largest
  float **inv_covar;         // [ninputs][ninputs] model-wide inverse covariance (grand 2, full)
  float **new_covar;         // [ninputs][ninputs] its accumulator
  float *diag_inv_var;       // [ninputs] model-wide inverse variances (grand 2, diagonal)
  float *diag_new_var;       // [ninputs] their accumulator
  float log_det_covar;       // log10 determinant of the model-wide covariance
  float ave_logl;            // mean log10 likelihood per pattern of the last finished pass
  gauss_desc *tied_gaussian; // [ngauss] shared Gaussians of a tied model; NULL otherwise
  class_gauss *class_mix;    // [noutputs] one mixture per class
  float total_npatterns;     // training patterns over all passes
  float *class_cnt;          // [noutputs] training patterns per class over all passes
  float *log_class_priors;   // [noutputs] log10 class priors
  float *scratch;            // work space of evaluation and training (laid out in
                             // blend_internal.h); NULL until the first use
};

// Read code of a model file whose counts, sizes, flags or feature list do
// not fit together; -1 is a missing block.
constexpr int BLEND_BAD_SIZES = -2;

// Returns the handle of a new model with ninputs inputs, noutputs classes
// and ngauss_param[c] Gaussians in class c (tied: ngauss_param[0] shared
// Gaussians). Every vector and matrix is zeroed. The module owns the record
// and its arrays. Fatal only when memory runs out.
int blend_build(int ninputs, int noutputs, const int *ngauss_param, int tied_flag, int grand_flag,
                int full_flag);

// Sets the floor and ratio, copies the counted feature list (its count cut
// to 0..ninputs; NULL counts as empty), zeroes the counts, priors and pass
// sums, gives every Gaussian of class c the weight 1/ngauss of the class,
// and zeroes the log determinants of the mode. Means and covariances stay.
void blend_init(int model, const int *nn_features, float minimum_variance, float eigen_ratio);

// Frees the model and every array in it, and empties its slot; returns the handle.
int blend_free(int model);

// Sets the log10 class priors: of priors_list [noutputs] when adjust_priors
// is set, else of the class counts over the total (0 for a class never seen).
void blend_test_init(int model, int adjust_priors, const float *priors_list);

// Fills outputs[c] with log10 of prior x mixture density of inputs
// [ninputs] for every class c.
void blend_eval(int model, const float *inputs);

// blend_eval, then the class of the largest output (the first of equals).
int blend_classify(int model, const float *inputs);

// Reads the next model from fp and returns its handle with the floor 1e-5
// and the ratio 1e-6; it needs blend_test_init before evaluation. Returns
// the parameter reader's negative code for a missing block, or
// BLEND_BAD_SIZES (nothing left allocated) for ninputs or noutputs below 1,
// a negative Gaussian count, a grand_flag outside 0..2, a tied model whose
// class counts differ from its shared count, a feature list with a count
// outside 0..ninputs or a negative entry, or class counts, class shares, a
// mean or a covariance that do not hold the values the sizes declare (a
// shorter weights vector leaves the initial weights). The model is built
// only after the whole file has been read, so a size the file does not back
// costs nothing. Format errors inside a block end the program
// (parameter-block reader).
int blend_read_model(FILE *fp);

// Writes the model's blocks to fp. Returns 0, or -1 when the stream reports
// a write error.
int blend_write_model(int model, FILE *fp);

// The address of a named field: "features" (int **), "ninputs",
// "noutputs", "tied_flag", "grand_flag", "full_flag", "ngauss" (int *),
// "class_ngauss" (int *, of class class_), "outputs" (float **),
// "total_trials", "class_trials", "minimum_variance", "eigen_ratio",
// "ave_logl", "class_ave_logl", "log_weight" (float *), "class_means",
// "tied_means" (float **), the covariances "full_var", "class_full_var",
// "per_class_full_var", "tied_full_var" (float ***), "diag_var",
// "class_diag_var", "per_class_diag_var", "tied_diag_var" (float **) and
// their "determinant" forms (float *): model-wide, of class class_, of class
// class_'s Gaussian g, of shared Gaussian g. An unknown name warns
// "blend_param: Parameter %s not defined", a class or Gaussian that the
// model does not have warns too; both give NULL.
void *blend_param(int model, const char *name, int class_, int g);

// ---- EM training ----
// In this order: blend_read_centers (its counts feed blend_build),
// blend_build, blend_init, blend_initialize_cluster_centers, cluster_free of
// the cluster model, then per pass blend_batch_ctrain for every training
// pattern and blend_batch_update once.

// Reads a cluster parameter set from param_file (param_path names it in
// messages) and returns the cluster model's handle. *pninputs gets its
// inputs, *pfeatures a new counted feature list (ninputs+1 entries; free
// with deallocate_ivector), *ngauss_param a new list (deallocate_ivector) of
// one Gaussian count per class: for a by-class file *pnoutputs becomes the
// file's class count and each class gets its own centre count (every class
// the total when tied); otherwise every one of the caller's *pnoutputs
// classes gets the total. Fatal on a read error ("blend: read error %d on
// cluster parameter file %s"), on a file without centres, on a caller's
// class count below 1 and, untied, on a class without centres.
int blend_read_centers(const char *param_path, FILE *param_file, int *pninputs, int *pnoutputs,
                       int **ngauss_param, int **pfeatures, int tied_flag);

// Sets the means from the cluster centres and every covariance to the
// diagonal of the cluster variances (each first raised to the model's
// minimum variance in the cluster model) times var_spread, averaged over the
// Gaussians that share it. The weights stay. Fatal when the clustering does
// not fit the model: other inputs, a class without Gaussians, or centre
// counts other than the model's Gaussian counts.
void blend_initialize_cluster_centers(int model, int clus_model, float var_spread);

// E-step for one pattern inputs [ninputs] of class desired_class: adds its
// posteriors, weighted sums and second moments to the pass. Returns the
// class blend_classify gives the pattern with the parameters of the pass.
int blend_batch_ctrain(int model, const float *inputs, int desired_class);

// M-step: new weights, means, covariances (floored at the minimum variance,
// then inverted) and class priors from the pass, which starts afresh.
// Nothing changes when the pass saw no pattern. A class that saw none keeps
// its class covariance.
void blend_batch_update(int model);

// Raises *covar_entry to minimum_variance when it is strictly below it and
// returns -1; else returns 0 and leaves it.
int check_minimum_var(float *covar_entry, float minimum_variance);

#endif
