// Run set-up shared by the training programs: the cross-validation splits
// file and the fixing of the cross-validation arguments.
#ifndef TESSALY_MAIN_SUBS_H
#define TESSALY_MAIN_SUBS_H

#include "nnargs.h"

// Most cross-validation folds: the mask lists hold 256 slots, element 0 the
// count.
constexpr int MAX_CROSS_VALID_FOLDS = 255;

// The splits-file table: nfolds, nsplits, cv_splits (int list), cv_train_mask
// and cv_test_mask (string lists), 256 slots each, no help texts or ranges.
// fix_cross_valid_args points the list rows at the caller's arrays.
extern ARG cross_valid_argtab[];
extern const int cross_valid_argtab_size;

// Fixes the cross-validation arguments. *pcv below 1 becomes 0. With
// from_file, reads the splits file cv_fname into splits (256 ints) and the
// mask lists (256 slots each; the masks are copied into module storage that
// stays valid until the next call), checks them (a bad set is fatal), sets
// *pcv and *pnfolds to the folds and *pnsplits to the splits and returns 1; a
// missing file only warns and leaves 0 folds. Otherwise more than 255 folds
// is fatal; *pnfolds and *pnsplits become *pcv, the automatic masks are
// built, and the result is 0.
int fix_cross_valid_args(int *pcv, int *pnfolds, int *pnsplits, int *splits, char **train_mask,
                         char **test_mask, int from_file, const char *cv_fname);

#endif
