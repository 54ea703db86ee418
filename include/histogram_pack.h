// Class-conditional histogram classifiers: per-class, per-input bins with a
// smoothed density each, two-pass training, scoring and the model file.
#ifndef TESSALY_HISTOGRAM_PACK_H
#define TESSALY_HISTOGRAM_PACK_H

#include <cstdio>

// Kinds of bin set (grand_bins of a model).
constexpr int HISTOGRAM_BINS_PER_CLASS = 0;  // one set per class and input
constexpr int HISTOGRAM_BINS_PER_INPUT = 1;  // one set per input, shared by the classes
constexpr int HISTOGRAM_BINS_USER = 2;       // one set given by the user, shared by all

// bin_type 1 makes equal-occupancy bins; any other value equal-width bins.
constexpr int HISTOGRAM_EQUAL_OCCUPANCY = 1;

// Capacity step of a bin set's training heap.
constexpr int HISTOGRAM_HEAP_BLOCK = 128;

// One set of bins over one input. Bin b covers (bin_ends[b], bin_ends[b+1]];
// a value at or below bin_ends[0], or above the last end, is outside.
struct HISTOGRAM_BIN {
  float *bin_ends;       // [nbins+1] bin starts, the last entry the upper end
  float min, max;        // training range (not stored in the model file)
  float *sorted_inputs;  // [sorted_length] training heap of the values seen
  int sorted_length;     // capacity of sorted_inputs
};

// The density of one class along one input.
struct HISTOGRAM_PROB {
  int *bin_npat;    // [nbins of the class] training counts; NULL until training starts
  float *bin_prob;  // [nbins of the class] density per bin; NULL for 0 bins
  float mean, var;  // moments of the class's values of the input
  float LNvar;      // ln(var), set by histogram_test_init
};

// One model. The bin sets of the grand_bins kind exist, the other two are NULL;
// shared sets (grand_bins 1 and 2) have nbins[0] bins.
struct HISTOGRAM_PARAMS {
  int ninputs;
  int noutputs;              // classes
  float *outputs;            // [noutputs] class scores of the last eval
  float *gauss_outputs;      // [noutputs] Gaussian log scores of the last eval
  float *class_cnt;          // [noutputs] training patterns per class
  float total_npatterns;     // training patterns of all classes
  float *class_priors;       // [noutputs] priors used by eval
  int bin_type;              // HISTOGRAM_EQUAL_OCCUPANCY or equal width
  int use_gauss;             // score by per-input Gaussians when no class has all inputs in bins
  int *nbins;                // [noutputs] bins per class
  int grand_bins;            // HISTOGRAM_BINS_* kind
  HISTOGRAM_BIN **bin_list;  // [noutputs][ninputs], per-class sets only
  HISTOGRAM_BIN *grand_bin_list;  // [ninputs], per-input sets only
  HISTOGRAM_BIN *user_bin;        // the one user set only
  HISTOGRAM_PROB **prob_list;     // [noutputs][ninputs] always
};

// Returns the handle of a new model: nbins ([noutputs]) copied, class counts
// zeroed, a probability record per class and input (bin_prob of nbins[c]
// floats, no counts), the bin sets of the grand_bins kind (bin_ends of the
// set's count + 1 floats and a HISTOGRAM_HEAP_BLOCK heap each); outputs and
// priors NULL. Negative counts are taken as 0. Fatal only when memory runs out.
int histogram_build(int ninputs, int noutputs, int bin_type, const int *nbins, int grand_bins);

// Frees the model's vectors, bin sets and record and empties its slot.
void histogram_free(int model);

// Allocates outputs, gauss_outputs and class_priors where still NULL.
void histogram_test_alloc(int model);

// Sets the priors (priors_list[c] when adjust_priors, priors_list holding at
// least noutputs entries; else class_cnt[c] / total_npatterns), ln(var) of
// every density, and use_gauss. Needs histogram_test_alloc first.
void histogram_test_init(int model, int adjust_priors, const float *priors_list, int use_gauss);

// Scores inputs ([ninputs]) into outputs: for a class with every input in a
// bin, prior x the product of its bin densities; 0 for the others. With no
// such class and use_gauss, prior x the Gaussian density of every class.
// Returns 1 when some class had all inputs in bins or use_gauss is set, else
// 0 (all outputs 0).
int histogram_eval(int model, const float *inputs);

// The class with the largest output after histogram_eval (the lowest class
// among equals), or -1 when eval gives no usable result.
int histogram_classify(int model, const float *inputs);

// The address of a field: "ninputs", "noutputs"/"nclasses", "total_npatterns",
// "grand" (int * or float *), "outputs", "class_cnt" (float **), "nbins"
// (int **); "prob" the HISTOGRAM_PROB and "bin" the HISTOGRAM_BIN used for
// class and input (NULL with a warning when either is out of range). Any
// other name warns "histogram_param: Parameter %s not defined" and gives NULL.
void *histogram_param(int model, const char *name, int class_, int input);

// Reads the model's blocks from fp and returns the new handle, or a negative
// code: the block reader's -1 for a missing block, HISTOGRAM_BAD_SIZES for
// negative counts, a bin count of the largest int, or a block that does not
// hold every bin count, density or bin start the sizes declare (a grand_type
// other than 1 or 2 reads as per-class sets). Every block is read before the
// model is built, so that it costs what the file holds. Nothing is left
// allocated on failure. Format errors inside a block end the
// program (block reader).
constexpr int HISTOGRAM_BAD_SIZES = -2;
int histogram_read_model(FILE *fp);

// Writes the model's blocks. Returns 0, or -1 when the stream reports a
// write error.
int histogram_write_model(int model, FILE *fp);

// Training. histogram_train_init starts: counts and moments 0, bin counts
// allocated (existing counts kept), fresh heaps and empty ranges. Pass one,
// histogram_inc_train1 per pattern, widens the ranges (and fills the heaps of
// equal-occupancy bins); histogram_finish_train1 widens each range by
// range_factor about its middle and sets the bin starts. Pass two,
// histogram_inc_train2 per pattern, counts moments and bins;
// histogram_finish_train2 makes the densities and floors the variances at
// minimum_variance. User bins (grand_bins 2) take no pass one: set them with
// histogram_set_bins. desired_class must lie in 0..noutputs-1 (not checked).
void histogram_train_init(int model);
void histogram_inc_train1(int model, const float *inputs, int desired_class);
void histogram_finish_train1(int model, float range_factor);
void histogram_set_bins(int model, float min, float max);
void histogram_inc_train2(int model, const float *inputs, int desired_class);
void histogram_finish_train2(int model, float minimum_variance);

// Adds x as element n (1-based: array[n-1]) of a max-heap kept in
// array[0..n-2]; array must hold n values.
void hist_insert_heap(float x, float *array, int n);
// Sorts the heap array[0..n-1] into ascending order in place.
void hist_sort_heap(float *array, int n);

// The bin of x among the first nbins bins of the set: the first b with
// x <= bin_ends[b+1] when bin_ends[0] < x; -1 when x is outside.
int hist_get_bin(const HISTOGRAM_BIN *bin, float x, int nbins);

#endif
