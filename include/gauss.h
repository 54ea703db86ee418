// Gaussian classifiers: one normal density per class with a covariance per
// class or shared, full or diagonal; one-pass training, classification and
// the model file.
#ifndef TESSALY_GAUSS_H
#define TESSALY_GAUSS_H

#include <cstdio>

// One class's statistics. Before gauss_batch_update var and covar hold
// variances and covariances, after it their inverses.
struct PCLCOV {
  float *mean;    // [ninputs] class mean
  float log_det;  // log10 determinant of the class covariance
  float *var;     // [ninputs] class variances (diagonal models); NULL when full
  float **covar;  // [ninputs][ninputs] class covariance (full models); NULL when diagonal
};

// One model.
struct GAUSS_PARAMS {
  int ninputs;              // inputs per pattern
  int noutputs;             // classes
  int *features;            // [ninputs+1] counted feature list
  int total_trials;         // training patterns seen
  int *class_trials;        // [noutputs] training patterns per class
  int per_class;            // 1: one covariance per class; 0: one shared by all classes
  int full_covar;           // 1: full covariance matrices; 0: variances only
  float minimum_variance;   // floor of every variance at update time
  float *outputs;           // [noutputs] log10 class scores of the last pattern (gauss_test_build)
  float *log_class_priors;  // [noutputs] log10 class priors (gauss_test_build)
  float log_det;            // log10 determinant of the shared covariance
  float *var;               // [ninputs] shared variances, then inverses (per_class 0, diagonal)
  float **covar;            // [ninputs][ninputs] shared covariance, then inverse (per_class 0, full)
  PCLCOV *cv_class;         // [noutputs] per-class statistics, always present
};

// Read code of a model file whose sizes or feature list do not fit; -1 is
// a missing block.
constexpr int GAUSS_BAD_SIZES = -2;

// Returns the handle of a new model: the feature list, the class counts and
// per class a mean and a covariance matrix (full) or variance vector, all
// zeroed, and the shared one when per_class_variance is 0. The module owns
// the record and its arrays. Fatal only when memory runs out.
int gauss_build(int ninputs, int noutputs, int per_class_variance, int full_covar);

// Copies the counted feature list (its count cut to 0..ninputs; NULL counts
// as empty), sets the floor and zeroes the counts, means and covariances.
void gauss_init(int model, const int *nn_features, float minimum_variance);

// Frees the model and its arrays and empties its slot; returns the handle.
int gauss_free(int model);

// One training pattern inputs [ninputs] of class desired_class: updates the
// class's running mean and population covariance.
void gauss_batch_ctrain(int model, const float *inputs, int desired_class);

// Finishes training: floors the variances at the minimum variance (pooling
// the class covariances by a plain mean when they are shared), then
// replaces every covariance in use by its inverse with its log10
// determinant (full ones through invert_and_calc_det with max_ratio).
// Returns the handle.
int gauss_batch_update(int model, float max_ratio);

// Allocate and free the outputs and log priors, which classification needs.
void gauss_test_build(int model);
void gauss_test_free(int model);

// Sets the log10 priors: of priors_list [noutputs] when adjust_priors is
// set, else of the class counts over the total (0, i.e. prior 1, for a class
// without patterns).
void gauss_test_init(int model, int adjust_priors, const float *priors_list);

// Fills outputs[i] with the log10 density of inputs under class i plus its
// log prior.
void gauss_eval(int model, const float *inputs);

// gauss_eval, then the class of the largest output (the first of equals).
int gauss_classify(int model, const float *inputs);

// Writes the model's blocks to fp. Returns 0, or -1 when the stream reports
// a write error.
int gauss_write_model(int model, FILE *fp);

// Reads the next model from fp and returns its handle, ready for
// gauss_test_build and gauss_test_init. Returns the parameter reader's
// negative code for a missing block, or GAUSS_BAD_SIZES for ninputs or
// noutputs below 1, a feature list with a count outside 0..ninputs or a
// negative entry, or a class-count list, mean or covariance that does not
// hold the values the sizes declare; nothing is left allocated then. The
// model is built only after the whole file has been read, so a size the
// file does not back costs nothing. Format errors inside a
// block end the program (parameter-block reader).
int gauss_read_model(FILE *fp);

// The address of a named field: "features" (int **), "ninputs", "noutputs",
// "total_trials", "full_covar", "per_class" (int *), "class_trials" (int *,
// of class class_), "outputs" (float **), "covariance" (float ***),
// "variance" (float **), "determinant" (float *) of the shared covariance,
// and "per_class_covariance", "per_class_variance", "per_class_determinant",
// "mean" of class class_. An unknown name warns "gauss_param: parameter %s
// not defined", a class the model does not have warns too; both give NULL.
void *gauss_param(int model, const char *name, int class_);

#endif
