// Random-centre clustering models: the first patterns seen become the
// centres (over all classes or per class), a batch pass gives each centre the
// mean squared deviation of its nearest patterns, and a pattern is assigned
// to its nearest centre. Stored as cluster parameter sets.
#ifndef TESSALY_RAN_CLUS_PACK_H
#define TESSALY_RAN_CLUS_PACK_H

#include <cstdio>

// One random-centre model. Reached through its handle; ran_clus_param gives
// the addresses of the fields.
struct RAN_CLUS_PARAMS {
  int cluster_by_class;     // 1: centres kept per class; 0: one set for all classes
  int ninputs;              // inputs of every centre (after feature selection)
  int noutputs;             // classes
  int ncenters;             // total centres (by class: the sum of ncenters_list)
  int nstored;              // centres filled so far
  int *ncenters_list;       // [noutputs] centres of each class; by class only, else NULL
  int *nstored_list;        // [noutputs] centres of each class filled so far; by class only
  int *features;            // [ninputs+1] counted feature list, count in element 0
  float *outputs;           // [ncenters] distances of the last assigned pattern to each
                            // centre; NULL without centres
  int *counts;              // [ncenters] patterns per centre in the batch pass; whole-model
                            // mode only (NULL by class or without centres)
  int **count_list;         // [noutputs] per class an int vector [ncenters_list[c]] (NULL for
                            // a class without centres); NULL in whole-model mode
  float ***pcenter_list;    // [noutputs] per class a matrix [ncenters_list[c]][ninputs] (NULL
                            // for a class without centres); whole-model mode: a one-entry list
                            // holding pcenter
  float ***pvariance_list;  // likewise for the variances
  float **pcenter;          // [ncenters][ninputs] centres; whole-model mode only, NULL without
                            // centres
  float **pvariance;        // [ncenters][ninputs] per-input variances, likewise
};

// Returns the handle of a new model. By class, ncenters_list[0..noutputs-1]
// gives each class's centres and ncenters their sum; otherwise
// ncenters_list[0] gives the centres of the one set. A negative count counts
// as 0, and so does a NULL list. Every array is zeroed; nothing is allocated for a class or model
// without centres. The module owns the record and its arrays. Fatal only
// when memory runs out.
int ran_clus_build(int ninputs, int noutputs, const int *ncenters_list, int cluster_by_class);

// Copies the counted list nn_features (its count cut to 0..ninputs; NULL
// counts as empty) and empties the model: no centre stored, every pattern
// count 0. The variances are left as they are.
void ran_clus_init(int model, const int *nn_features);

// Frees the model and its arrays and empties its slot. Cannot fail.
void ran_clus_free(int model);

// Reads the next cluster parameter set from fp (positioned after any
// normalization block) into a new whole-model model, a by-class set merged
// in class order, every centre stored. Returns the handle, or the cluster
// reader's negative code (-1 for a missing block, CLUSTER_BAD_SIZES for
// sizes that cannot make a model); format errors inside a block end the
// program (parameter-block reader).
int ran_clus_read_model(FILE *fp);

// Writes the stored centres as one cluster parameter set: by class every
// class's stored centres, else the first nstored rows. Returns 0, or -1 when
// the stream reports a write error.
int ran_clus_write_model(int model, FILE *fp);

// The address of the named field: "ninputs", "noutputs", "ncenters",
// "nstored", "cluster_by_class" (int *), "features", "ncenters_list",
// "nstored_list" (int **), "outputs" (float **), "pcenter", "pvariance"
// (float ***), "pcenter_list", "pvariance_list" (float ****). Any other name
// warns "ran_clus_param: Parameter %s not defined" and gives NULL.
void *ran_clus_param(int model, const char *name);

// Stores input as the next centre while centres are free: of class_ by
// class, of the one set otherwise. A class outside 0..noutputs-1 changes
// nothing by class.
void ran_clus_inc_train(int model, const float *input, int class_);

// Adds the squared deviations of input from its nearest stored centre (of
// class_ by class, of all otherwise; the first of equally near centres) to
// that centre's variances and counts the pattern. Nothing without a stored
// centre or, by class, for a class outside 0..noutputs-1.
void ran_clus_batch_train(int model, const float *input, int class_);

// Turns the summed squared deviations of every centre that has patterns into
// their mean.
void ran_clus_batch_update(int model);

// Fills outputs with the Euclidean distances of input to every centre (by
// class: class 0's centres first) and returns the index of the nearest, the
// lowest among equals; 0 when the model has no centre. Cannot fail.
int ran_clus_cluster(int model, const float *input);

#endif
