// Steps shared by the vanguard training and per-fold training drivers.
#ifndef TESSALY_VANGUARD_COMMON_H
#define TESSALY_VANGUARD_COMMON_H

#include <cstdio>

// With normalize, reads the normalization file norm_fname under data_path
// and returns its kind; else sets up no normalization for nraw inputs and
// noutputs classes and returns NONE. A missing or unreadable file is fatal.
int vanguard_setup_normalization(int normalize, const char *data_path, const char *norm_fname,
                                 int nraw, int noutputs);

// A new list of noutputs model handles (allocate_ivector; free it with
// vanguard_free_models). Entry 0, or with cluster_by_class every entry c,
// is a new model of ninputs inputs initialised with features and
// deltas[c]; the other entries are -1.
int *vanguard_build_models(int noutputs, int ninputs, const int *features, const float *deltas,
                           int cluster_by_class);

// Re-initialises every model of the list with features and its threshold,
// dropping all centres.
void vanguard_reset_models(const int *model_list, int noutputs, const int *features,
                           const float *deltas, int cluster_by_class);

// Frees the models of the list and the list.
void vanguard_free_models(int *model_list, int noutputs);

// Trains the model of class class_ (cluster_by_class) or the single model
// with one pattern.
void vanguard_train_pattern(const int *model_list, int cluster_by_class, int class_,
                            const float *input);

// At verbosity above 0 prints the centre counts: by class a "CLASS NCENTERS"
// table with a TOTAL line, else "NCENTERS STORED: %d" (after the table
// heading too when always_heading is set).
void vanguard_print_ncenters(const int *model_list, int noutputs, int cluster_by_class,
                             int always_heading, int verbosity);

// Writes the per-class models as one by-class set, or the single model, for
// noutputs classes, and flushes the stream. A write error is fatal, naming
// model_path.
void vanguard_write_models(const int *model_list, int noutputs, int cluster_by_class, FILE *fp,
                           const char *model_path);

#endif
