// Cluster models (centres with per-input variances, over all classes or per
// class) kept by handle, and the cluster parameter blocks that store them.
#ifndef TESSALY_CLUST_PARAM_H
#define TESSALY_CLUST_PARAM_H

#include <cstdio>

// One cluster model. Reached through its handle; cluster_param gives the
// addresses of the fields.
struct CLUS_PARAMS {
  int ninputs;             // inputs per centre
  int ncenters;            // total number of centres
  int noutputs;            // number of classes
  int cluster_by_class;    // 0: one set for all classes; 1: one set per class
  int *ncenters_list;      // [noutputs] centres of each class; NULL when not by class
  int *features;           // counted feature list (count in element 0); NULL for ninputs < 0
  float ***centers_list;   // [noutputs] matrices ncenters_list[c] x ninputs (NULL for an
                           // empty class); NULL when not by class
  float ***variances_list; // [noutputs] likewise
  float **centers;         // ncenters x ninputs when not by class; NULL when by class or empty
  float **variances;       // likewise
};

// Read code of a cluster set whose sizes disagree with one another (a count
// or index out of range); -1 means a missing block.
constexpr int CLUSTER_BAD_SIZES = -2;

// Returns the handle of a new model. Its feature list has ninputs+1 zeroed
// entries. Not by class: two zeroed ncenters x ninputs matrices (NULL when
// ncenters is not above 0). By class with noutputs above 0: a copy of
// ncenters_list[0..noutputs-1] and two matrices per class (NULL for a count
// not above 0). The module owns the record and every array. Fatal only when
// memory runs out.
int cluster_build(int ninputs, int ncenters, int noutputs, int cluster_by_class,
                  const int *ncenters_list);

// Copies the counted list features (count included) into the model; the
// model's list grows when the count needs more room. NULL leaves it alone.
void cluster_init(int model, const int *features);

// Frees the model and every array in it, and empties its slot.
void cluster_free(int model);

// Writes one cluster parameter set: the scalars (ncenters written as the sum
// of ncenters_list when by class), the feature vector (count + 1 entries, or
// none for a NULL list), and the arrays: by class pcenter and pvariance are
// float *** arrays of noutputs per-class matrices with ncenters_list[c] rows,
// else float ** matrices of ncenters rows. Returns 0, or -1 when the stream
// reports a write error.
int cluster_write_paramfile(FILE *fp, int ninputs, int ncenters, int noutputs, void *pcenter,
                            void *pvariance, const int *features, int cluster_by_class,
                            const int *ncenters_list);

// Writes the model through cluster_write_paramfile; same result.
int cluster_write_model(int model, FILE *fp);

// Reads the next cluster parameter set into a new model and returns its
// handle. The sizes go into *ninputs, *noutputs and *ncenters, and
// *features receives a new counted list (allocate_ivector, ninputs+1 entries)
// that the caller frees with deallocate_ivector. By class, ncenters becomes
// the sum of the per-class counts (warning when the stored total differs).
// Returns -1 when a block is missing, CLUSTER_BAD_SIZES for ninputs < 1 (or
// above the inputs a description may declare, MAX_INPUT_COUNT: the feature
// list is sized before its block is read), noutputs or ncenters
// < 0, a feature count outside 0..ninputs, a negative feature, a negative
// class count, a class-count list without one entry per class, or an
// arrays block that does not hold its centres (the declared rows, every
// element up to the last); *features is then NULL and no model is made.
// Memory follows what the file holds: the model is built only after its
// arrays have been read. Format errors inside a block end the program
// (parameter-block reader). More classes than a description may declare,
// read from a file marked by read_place_enter, are fatal naming the file
// and the limit.
int cluster_read_paramfile(FILE *fp, int *ninputs, int *noutputs, int *ncenters, int **features);

// As cluster_read_paramfile, keeping the sizes and the feature list only in
// the new model. Same results.
int cluster_read_model(FILE *fp);

// The address of the named field: "ninputs", "noutputs", "ncenters",
// "cluster_by_class" (int *), "ncenters_list", "features" (int **), "pcenter",
// "pvariance" (float ***: the slot of class class_num when by class, else the
// merged matrix). An unknown name warns "cluster_param: Parameter %s is not
// defined" and gives NULL; so does a class outside 0..noutputs-1 of a
// by-class model (with its own warning).
void *cluster_param(int model, const char *param_name, int class_num);

// Turns a by-class model into a merged one: the centres and variances of
// class 0, then class 1, ... in one matrix pair of ncenters rows, ncenters
// being the sum of the per-class counts. Nothing for a model not by class.
void cluster_merge_centers(int model);

// Writes per-class models, one per class in class order, as one by-class
// cluster parameter set. model_param is the models' field accessor (their
// module's *_param function): each model gives "ncenters" (int *), "pcenter"
// and "pvariance" (float ***), and model_list[source] gives "ninputs" (int *)
// and "features" (int **) for the whole set. Returns -1 when noutputs < 1
// (nothing written), else cluster_write_paramfile's result.
int cluster_write_model_list(const int *model_list, int noutputs, int source,
                             void *(*model_param)(int model, const char *name), FILE *fp);

// Reads the next cluster parameter set (cluster_read_model), merges a
// by-class set into one list in class order (cluster_merge_centers) and
// hands out the merged sizes and arrays: *ninputs, *ncenters, the counted
// list *features, and *centers and *variances (ncenters x ninputs). They
// belong to the cluster model whose handle is returned; the caller copies
// them and frees it with cluster_free. Returns the reader's negative code,
// or -1 for sizes that cannot make a model (ninputs < 1, more classes than a
// description may declare, ncenters outside 0..max_centers, a feature count outside 0..ninputs, no matrix for a
// non-zero count); nothing is left allocated then. Format errors inside a
// block end the program (parameter-block reader).
int cluster_read_merged(FILE *fp, int max_centers, int *ninputs, int *ncenters,
                        const int **features, float ***centers, float ***variances);

#endif
