// The sequence pattern database: labelled sequences of frames, handed out
// sequence by sequence (in file or random order, or sampled by class
// priors, within cross-validation folds) and read window by window.
#ifndef TESSALY_SEQ_DATA_H
#define TESSALY_SEQ_DATA_H

// Loads at most nsequences sequences of the list data_path/data_fname with
// their frames (normalized and reduced to ninputs by features) and returns
// the handle. labels (a counted string list or NULL) maps the list's class
// labels; nwindow_frames frames make a window, at the offsets of the counted
// list window_frames when it is non-empty (its count must then equal
// nwindow_frames, and every offset must be 0 or more). Prints the reading
// lines when verbosity is above 1. A class outside 0..noutputs-1, a bad
// window and every reader failure are fatal.
int seq_data_read(const char *data_path, const char *data_fname, int nsequences, int nraw,
                  int ninputs, int noutputs, const int *features, int normalization, char **labels,
                  int verbosity, int nwindow_frames, const int *window_frames);

// Turns random order over sequences on (with priors and no folds the
// sampler is rebuilt with shuffling).
void seq_data_random_init(int data_model);

// Turns priors sampling on with priors_list[0..noutputs-1] (copied and
// normalised; negative priors or a sum not above 0 are fatal) and
// priors_npatterns sequence draws per epoch.
void seq_data_priors_init(int data_model, const float *priors_list, int priors_npatterns);

// Assigns the sequences to cv_nsplits splits (as the class database does,
// permuted first with cv_random) and keeps the masks
// cv_train_mask[0..cv_nfolds-1] and cv_test_mask[...], which the caller must
// keep alive. Bad splits are fatal.
void seq_data_cv_init(int data_model, int cv_nsplits, int use_cvsplits, const int *cv_splits,
                      int cv_nfolds, char **cv_train_mask, char **cv_test_mask, int cv_random);

// Starts fold `fold`'s training (is_train) or test set and returns its
// number of sequences.
int seq_data_start_cv_fold(int data_model, int fold, int is_train);

// Ends the current fold (frees the fold's sampler when priors are on).
void seq_data_end_cv_fold(int data_model);

// Starts an epoch: nothing handed out, no current sequence; random order is
// reshuffled.
void seq_data_epoch_init(int data_model);

// Makes the next sequence of the epoch current and returns its index, or -1
// at the end of the epoch.
int seq_data_get_next_file(int data_model);

// Returns the next window of the current sequence (nwindow_frames x ninputs
// values, owned by the database, valid until the next call), or NULL at the
// end of the sequence or when none is current.
float *seq_data_get_next_frame(int data_model);

// The current sequence's index (-1 before the first) and class (-1 when
// none is current).
int seq_data_get_file_num(int data_model);
int seq_data_get_class(int data_model);

// Counts for reports: sequences and frames of the current set (or the
// expected numbers under priors sampling), and sequences of one class.
int seq_data_get_nfiles(int data_model);
int seq_data_get_nframes(int data_model);
int seq_data_get_nfiles_class(int data_model, int class_);

// Sets the count of sequences handed out in this epoch to 0.
void seq_data_set_n_read_zero(int data_model);

// Frees the database (sequences, sampler, fold data) and empties its slot.
void seq_data_exit(int data_model);

#endif
