// The mapping pattern database: input vectors with target output vectors,
// kept by handle, handed out by epochs in file or random order and split
// into cross-validation folds.
#ifndef TESSALY_MAP_DATA_H
#define TESSALY_MAP_DATA_H

// Loads up to npatterns mapping lines of data_path/data_fname (nraw inputs,
// normalized when normalization is set and reduced to ninputs by features,
// then noutputs targets) and returns the handle. Prints "\nReading %s\n" when
// verbosity is above 1. npatterns below 1 reads nothing. A file that cannot
// be opened or a malformed line is fatal.
int map_data_read(const char *data_path, const char *data_fname, int npatterns, int nraw,
                  int ninputs, int noutputs, const int *features, int normalization,
                  int verbosity);

// Turns random order on: the identity order, reshuffled by each epoch start.
void map_data_random_init(int data_model);

// Assigns the patterns to cv_nsplits splits (ranges from cv_splits with
// use_cvsplits, else pattern i to split i mod cv_nsplits) and keeps the masks
// cv_train_mask[0..cv_nfolds-1] and cv_test_mask[...], which the caller must
// keep alive. Bad splits are fatal.
void map_data_cv_init(int data_model, int cv_nsplits, int use_cvsplits, const int *cv_splits,
                      int cv_nfolds, char **cv_train_mask, char **cv_test_mask);

// Starts fold `fold`'s training (is_train) or test set and returns its number
// of patterns.
int map_data_start_cv_fold(int data_model, int fold, int is_train);

// Starts an epoch: nothing handed out yet; random order is reshuffled.
void map_data_epoch_init(int data_model);

// Returns the next input vector of the epoch and points *outputs at its
// targets, or returns NULL at the end of the epoch. Both vectors belong to
// the database.
float *map_data_get_next(int data_model, float **outputs);

// The number of patterns in the current set (the fold's set with folds).
int map_data_get_npatterns(int data_model);

// The data-file index of the pattern last returned.
int map_data_get_input_num(int data_model);

// Sets the count of patterns handed out in this epoch to 0.
void map_data_set_n_read_zero(int data_model);

// Frees the database and empties its slot.
void map_data_exit(int data_model);

#endif
