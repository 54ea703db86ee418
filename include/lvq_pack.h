// Learning-vector-quantization classifiers: a codebook of labelled vectors,
// its training variants, labelling by vote, start-up from cluster centres,
// the model file, and nearest-vector classification.
#ifndef TESSALY_LVQ_PACK_H
#define TESSALY_LVQ_PACK_H

#include <cstdio>

// Training variants (lvq_type).
enum : int {
  LVQ_OLVQ1 = 0,  // LVQ1 with one optimized step size per codebook vector
  LVQ_LVQ1 = 1,   // one step size for all vectors, given per step
  LVQ_LVQ21 = 2,  // LVQ2.1: the two nearest vectors inside a window
  LVQ_LVQ3 = 3,   // LVQ2.1, and both nearest moved when both are of the pattern's class
};

// One codebook model. Reached through its handle; lvq_param gives the
// addresses of the fields.
struct LVQ_PARAMS {
  int ninputs;       // inputs of every codebook vector (after feature selection)
  int nclasses;      // classes
  int *features;     // [ninputs+1] counted feature list, count in element 0
  float *outputs;    // [nclasses] allocated and zeroed, never filled; a read model
                     // makes it (and class_vote) when first asked for
  int ncenters;      // codebook size
  int lvq_type;      // LVQ_OLVQ1 .. LVQ_LVQ3
  float init_alpha;  // initial and largest step size (OLVQ1)
  float epsilon;     // LVQ3: factor on the step size when both nearest are of the class
  float window;      // LVQ2.1/LVQ3 window as s = (1 - w)/(1 + w) once set by lvq_init
  float **centers;   // [ncenters][ninputs] codebook vectors (contiguous)
  int *classes;      // [ncenters] class of each codebook vector; a model file may hold
                     // any number here
  int **class_vote;  // [ncenters][nclasses] labelling votes
  float *alphas;     // [ncenters] OLVQ1 step size of each vector
};

// Read code of a model file whose sizes cannot make a model (ninputs < 1,
// nclasses < 1, ncenters < 0, a feature count outside 0..ninputs, a
// negative feature, centres that do not hold all ncenters vectors); -1 means
// a missing block.
constexpr int LVQ_BAD_SIZES = -2;

// Returns the handle of a new model with every array zeroed: features
// [ninputs+1], outputs [nclasses], classes, alphas [ncenters], centers
// [ncenters][ninputs], class_vote [ncenters][nclasses]. Counts must not be
// negative. The module owns the record and its arrays. Fatal only when
// memory runs out.
int lvq_build(int ninputs, int nclasses, int ncenters);

// Sets the training variant and its parameters and copies the counted list
// nn_features (its count cut to 0..ninputs; NULL counts as empty). Fatal
// "lvq_init: bad lvq_type (%d)" for a type outside 0..3, "lvq_init: initial
// stepsize, alpha (%f) greater than 1." for alpha0 > 1, and for LVQ2.1 and
// LVQ3 "lvq_init: window (%f) not in range [-1.,1.]" unless -1 < window < 1
// (stored as (1 - window)/(1 + window)). LVQ3 keeps epsilon; OLVQ1 sets every
// vector's step size to alpha0.
void lvq_init(int model, const int *nn_features, int lvq_type, float alpha0, float epsilon,
              float window);

// Frees the model and its arrays and empties its slot. Cannot fail.
void lvq_free(int model);

// Reads the two model blocks from fp (positioned after any normalization
// block) into a new model and returns its handle; the variant is then LVQ1
// with step size 0.3, epsilon 0.2 and window 0.8 (stored as given), whatever
// the file's alpha0. Returns -1 when a block is missing or LVQ_BAD_SIZES;
// nothing is left allocated then. The arrays are read before the model is
// built, so that it costs what the file holds: the centres must hold every
// vector (the other arrays may stop short and read as zeros), and the
// per-class tables are made only when asked for. Format errors inside a block end the
// program (parameter-block reader). Codebook classes are not checked here:
// lvq_classify reports a vector of a class outside 0..nclasses-1 as -1.
int lvq_read_model(FILE *fp);

// Writes the two model blocks. Returns 0, or -1 when the stream reports a
// write error.
int lvq_write_model(int model, FILE *fp);

// The address of the named field: "ninputs", "nclasses", "ncenters" (int *),
// "alpha" (init_alpha), "epsilon", "window" (float *), "centers" (float ***),
// "classes", "features" (int **), "class_vote" (int ***), "outputs",
// "alphas" (float **). Any other name warns "lvq_param: Parameter %s not
// defined" and gives NULL.
void *lvq_param(int model, const char *name);

// One training step on a pattern of desired_class (OLVQ1 uses its own step
// sizes, the others talpha). Returns the class of the nearest codebook
// vector before the step, or -1 when nothing could be done: a bad variant,
// no codebook vector (LVQ1, OLVQ1) or fewer than two (LVQ2.1, LVQ3).
int lvq_inc_ctrain(int model, const float *inputs, int desired_class, float talpha);

// The class of the nearest codebook vector (squared Euclidean distance, the
// first of equally near vectors wins), or -1 when the codebook is empty or
// that vector's class lies outside 0..nclasses-1. Cannot fail.
int lvq_classify(int model, const float *inputs);

// Copies the [ncenters][ninputs] matrix centers into the codebook; NULL
// changes nothing.
void lvq_copy_centers(int model, float **centers);

// Adds one vote for class_ to the codebook vector nearest to inputs; a class
// outside 0..nclasses-1 or an empty codebook changes nothing.
void lvq_inc_label(int model, const float *inputs, int class_);

// Gives every codebook vector the class with the most votes (the lowest
// class among equals).
void lvq_label_update(int model);

// Reads the next cluster parameter set from param_file (a by-class set is
// merged, class 0's centres first) as starting codebook vectors: the sizes
// go into *pninputs, *noutputs and *pncenters, *features receives a new
// counted list (free with deallocate_ivector) and *centroids the merged
// centre matrix, which belongs to the returned cluster model (free it with
// cluster_free after copying). Fatal "lvq: read error %d on parameter file
// %s" (param_path names the file) when the set cannot be read, and
// "lvq_read_cluster: No centers from clustering" when it holds no centre.
int lvq_read_cluster(const char *param_path, FILE *param_file, int *pninputs, int *noutputs,
                     int *pncenters, float ***centroids, int **features);

#endif
