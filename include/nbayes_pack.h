// Naive-Bayes models: one histogram of bins per input feature and class,
// two-pass training into smoothed log10 densities, classification, and
// the model file.
#ifndef TESSALY_NBAYES_PACK_H
#define TESSALY_NBAYES_PACK_H

#include <cstdio>

// One model. Bin nbins[i] of feature i is the extra bin of the values
// outside its range.
struct NBAYES_PARAMS {
  int ninputs;              // input features
  int noutputs;             // classes
  float *outputs;           // [noutputs] log10 scores of the last evaluation (test arrays)
  float *class_cnt;         // [noutputs] training patterns per class
  float total_npatterns;    // training patterns in all
  float *log_class_priors;  // [noutputs] log10 class priors (test arrays)
  int *nbins;               // [ninputs] bins per feature
  float ***prob_list;       // [ninputs][nbins[i]+1][noutputs] counts in training, then
                            // log10 densities; each feature's bins one contiguous matrix
  float **bin_ends;         // [ninputs][nbins[i]+1] bin boundaries, ascending
  float *bin_min;           // [ninputs] range of the training values (training arrays)
  float *bin_max;           // [ninputs]
  float *bin_width;         // [ninputs] width of one bin
  int ignore_unseen;        // the extra bin scores 0 instead of a smoothed density
  int unity_laplace;        // pseudo-count 1 per bin instead of 1 / total patterns
  int discreteData;         // inputs are integers 0 .. nbins-1, one bin each
};

// Read code of a model file whose sizes cannot make a model: fewer than one
// input or class, INT_MAX classes, a bins vector that does not hold every
// input's count, a feature of fewer than one bin or of INT_MAX bins (the
// lists one longer would not be counted by an int), or a bin's block whose
// class vector does not hold every class. -1 is a missing block.
constexpr int NBAYES_BAD_SIZES = -2;

// Returns the handle of a new model of ninputs features of nbins[i] bins
// and noutputs classes, every array zeroed; the test and training arrays
// are made when first needed. The module owns the record. Fatal only when
// memory runs out.
int nbayes_build(int ninputs, int noutputs, const int *nbins);

// Starts training: clears the counts, opens every feature's range
// (3.4028235e38 .. -3.4028235e38) and stores the two flags.
void nbayes_train_init(int model, int ignore_unseen, int unity_laplace);

// First pass: counts the pattern and widens each feature's range to its
// value.
void nbayes_inc_train1(int model, const float *inputs, int desired_class);

// Sets the bins from the first pass: unit bins -0.5, 0.5, .. for discrete
// data (values above nbins warn and are cut), else nbins equal bins over
// the range stretched by rangeFactor about its middle. Clears the counts.
void nbayes_finish_train1(int model, int discreteData, float rangeFactor);

// Second pass: counts the pattern in its bin of every feature (continuous
// values outside the range count in the first or last bin).
void nbayes_inc_train2(int model, const float *inputs, int desired_class);

// Turns the counts into smoothed log10 densities. Without patterns and
// without unity_laplace the pseudo-count would be 1/0: that warns
// "nbayes_finish_train2: no training patterns, densities not computed" and
// leaves the counts.
void nbayes_finish_train2(int model);

// Makes the test arrays (outputs, log_class_priors) when absent.
void nbayes_test_alloc(int model);

// Sets the log10 class priors: log10(priors_list[c]) with adjust_priors,
// else log10 of the class's training frequency, or 0 for a class without
// training patterns (or a model without any).
void nbayes_test_init(int model, int adjust_priors, const float *priors_list);

// Sums each class's log10 densities over the features' bins of inputs
// [ninputs] into outputs, adding the class's log10 prior to every sum that
// is not exactly 0. Returns 1 when some value fell inside its feature's
// bins, else 0.
int nbayes_eval(int model, const float *inputs);

// The first class of the largest output, or -1 when every value fell
// outside its bins.
int nbayes_classify(int model, const float *inputs);

// The bin of x among the nbins bins whose boundaries are bin_ends
// [nbins+1]: a value at the lower end of a bin but its first belongs to
// the bin below; below bin_ends[0], above bin_ends[nbins], and a NaN give
// nbins (the extra bin). Cannot fail.
int nbayes_get_bin(float x, const float *bin_ends, int nbins);

// Reads the next model from fp (text between blocks is skipped) and returns
// its handle; or -1 for a missing block, or NBAYES_BAD_SIZES, with nothing
// left allocated. The model is built once every block is read, so that what
// the reader allocates follows what the file holds, never the sizes it
// declares. Format errors inside a block end the program
// (parameter-block reader).
int nbayes_read_model(FILE *fp);

// Writes the model's blocks with their comment lines. Returns 0, or -1 when
// the stream reports a write error.
int nbayes_write_model(int model, FILE *fp);

// The address of the named field: "ninputs", "noutputs" or "nclasses"
// (int *), "outputs", "class_cnt" (float **), "total_npatterns" (float *),
// "nbins" (int **); or a vector itself: "prob" the class values of feature
// input, bin bin (float *), "bin" the bin ends of feature input (float *).
// Any other name, or a feature or bin outside the model, warns
// "nbayes_param: Parameter %s not defined" and gives NULL.
void *nbayes_param(int model, const char *param_name, int input, int bin);

// Frees the model and empties its slot. Cannot fail.
void nbayes_free(int model);

#endif
