// Cross-validation: the split of each pattern and the per-fold masks over the
// splits ('1' puts a split into the fold's training or test set).
#ifndef TESSALY_CROSS_H
#define TESSALY_CROSS_H

#include <cstddef>

// Returns a new int vector (allocate_ivector; the caller frees it) with the
// split of each of n_trials patterns. With use_splits and splits[0] ==
// 2 * n_splits, split s takes the patterns splits[2s+1]..splits[2s+2] (the
// pair -1:-1 is empty) and every other pattern stays in split 0; a range
// past the last pattern is fatal, naming the splits file's line that
// cross_valid_check_args last checked. Otherwise
// each class is dealt over the splits in turn, class c starting where the
// classes before it stopped. A class outside 0..nclasses-1 or fewer than one
// split is fatal.
int *build_cross_index(int nclasses, int n_trials, int n_splits, const int *desired_classes,
                       int use_splits, const int *splits);

// As build_cross_index, but with random_order the classes are dealt over a
// random permutation of the patterns (randomize_index_list, one draw per
// call): split ranges of a splits file then refer to that order too. The
// result is indexed by pattern either way; the caller frees it.
int *build_cross_index_in_order(int nclasses, int n_trials, int n_splits,
                                const int *desired_classes, int use_splits, const int *splits,
                                int random_order);

// As build_cross_index, with the classes dealt over the patterns in the
// order permutation[0..n_trials-1] (a permutation of 0..n_trials-1): the
// split computed for position i goes to pattern permutation[i]. Draws
// nothing; the caller frees the result.
int *build_cross_index_permuted(int nclasses, int n_trials, int n_splits,
                                const int *desired_classes, int use_splits, const int *splits,
                                const int *permutation);

// As build_cross_index without classes: without ranges pattern i goes to
// split i mod n_splits (fewer than one split is fatal).
int *build_map_cross_index(int nclasses, int n_trials, int n_splits, int use_splits,
                           const int *splits);

// Fills the counted string lists train_mask and test_mask (element 0 the
// decimal text of nfolds) with the automatic masks: fold i trains on every
// split but i-1 and tests on split i-1. The lists need nfolds + 1 slots; the
// texts are new blocks the caller keeps.
void build_cross_valid_masks(int nfolds, char **train_mask, char **test_mask);

// Checks a splits-file set: mask counts, *pnfolds (0 takes the mask count),
// the cv_splits length and *pnsplits (0 takes half of it), every pair,
// every mask length, that masks hold only 0 and 1 and no split is in both
// masks of a fold, and that no two ranges overlap. Any disagreement is
// fatal. Keeps the place of the file being read (read_place_current) for
// the range check of build_cross_index.
void cross_valid_check_args(int *pnfolds, int *pnsplits, const int *cv_splits, char **cv_train_mask,
                            char **cv_test_mask);

// True when split lies inside the fold mask (its first length characters)
// and the mask puts it in the set ('1'). Never fails.
bool cross_mask_has(const char *mask, size_t length, int split);

#endif
