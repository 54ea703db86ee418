// The class pattern database: a data file loaded into memory (or read once,
// line by line), handed out by epochs in file order, in random order or
// sampled by class priors, and split into cross-validation folds.
#ifndef TESSALY_CLASS_DATA_H
#define TESSALY_CLASS_DATA_H

// Loads npatterns class lines of data_path/data_fname, the caller's count of
// its lines (normalized when normalization is set, reduced to ninputs inputs
// by features), and returns the handle. Prints "\nReading %s\n" when
// verbosity is above 1. A file that cannot be opened, a malformed line, a
// class outside 0..nclasses-1 or a file that ends before npatterns lines
// ("class_data_read: only %d patterns read from %s, %d lines counted") is
// fatal. The file is opened with text_input_open, so a pipe is read once.
// The feature list is copied.
int class_data_read(const char *data_path, const char *data_fname, int npatterns, int nraw,
                    int ninputs, int nclasses, const int *features, int normalization,
                    int verbosity);

// Keeps (keep 1) or drops (keep 0) the raw lines of the data files that
// class_data_read loads. While they are kept, a later load of the same path
// with the same pattern limit and raw width takes its lines from memory
// (normalized with the normalization then in force and reduced to its
// features, as reading the file would) instead of parsing the file again.
// Loading draws no random numbers, so the database is the same either way.
// Cannot fail.
void class_data_keep_lines(int keep);

// Opens a single pass over the npatterns lines (the caller's count) of
// data_path/data_fname and returns its handle; lines are read by
// class_data_get_next, and a file that ends before npatterns lines is fatal
// there, as in class_data_read.
int class_data_single_init(const char *data_path, const char *data_fname, int npatterns, int nraw,
                           int ninputs, int noutputs, const int *features, int normalization,
                           int verbosity);

// Turns random order on (shuffled at each epoch start; with priors and no
// folds the sampler is rebuilt with shuffling). Nothing on a single pass.
void class_data_random_init(int data_model);

// Turns priors sampling on with priors_list[0..noutputs-1] (copied and
// normalised; negative priors or a sum not above 0 are fatal) and
// priors_npatterns draws per epoch. Nothing on a single pass.
void class_data_priors_init(int data_model, const float *priors_list, int priors_npatterns);

// Assigns the patterns to cv_nsplits splits (from cv_splits with
// use_cvsplits, after a random permutation with cv_random) and keeps the
// masks cv_train_mask[0..cv_nfolds-1], cv_test_mask[...], which the caller
// must keep alive. Nothing on a single pass.
// With cv_random, cv_permutation (optional) carries the random order from
// one set-up to the next, so that several loads of one data file get the
// same folds: when *cv_permutation is NULL the order is drawn as usual and a
// counted copy (npatterns entries after the count; allocate_ivector, the
// caller frees it) is stored there; otherwise that order is used and nothing
// is drawn. An order that is not a permutation of the loaded patterns is
// fatal. Without cv_random it is not used.
void class_data_cv_init(int data_model, int cv_nsplits, int use_cvsplits, const int *cv_splits,
                        int cv_nfolds, char **cv_train_mask, char **cv_test_mask, int cv_random,
                        int **cv_permutation = nullptr);

// Starts fold `fold`'s training (is_train) or test set and returns its number
// of patterns (0 on a single pass).
int class_data_start_cv_fold(int data_model, int fold, int is_train);

// Ends the current fold (frees a training fold's sampler).
void class_data_end_cv_fold(int data_model);

// Starts an epoch: the count of patterns handed out goes to 0 and random
// order is reshuffled. A single pass is not rewound.
void class_data_epoch_init(int data_model);

// Returns the next input vector of the epoch and stores its class, or NULL at
// the end of the epoch. The vector belongs to the database and is valid until
// the next call. On a single pass a class outside 0..noutputs-1 is fatal.
float *class_data_get_next(int data_model, int *class_);

// The number of patterns in an epoch of the current set, and of one class.
int class_data_get_npatterns(int data_model);
int class_data_get_npatterns_class(int data_model, int class_);

// The data-file index of the pattern last returned (-1 before the first of a
// single pass).
int class_data_get_input_num(int data_model);

// The npatterns x ninputs input matrix (NULL on a single pass); owned by the
// database.
float **class_data_get_input_matrix(int data_model);

// Sets the count of patterns handed out in this epoch to 0.
void class_data_set_n_read_zero(int data_model);

// Frees the database (closing a single pass's file) and empties its slot.
void class_data_exit(int data_model);

#endif
