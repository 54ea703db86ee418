// Run set-up shared by the training programs.
#include "main_subs.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cross.h"
#include "errors.h"
#include "files.h"

namespace {

constexpr int list_slots = 256;

int cv_nfolds = 0;
int cv_nsplits = 0;

// Copies of the masks of the last splits file: the parser leaves them
// pointing into its line buffer, which the next line read overwrites.
std::array<std::string, list_slots> train_mask_copies;
std::array<std::string, list_slots> test_mask_copies;

void keep_masks(char **masks, std::array<std::string, list_slots> &copies) {
  const int count = masks[0] ? std::atoi(masks[0]) : 0;
  for (int i = 1; i <= count && i < list_slots; i++) {
    copies[static_cast<size_t>(i)] = masks[i] ? masks[i] : "";
    masks[i] = copies[static_cast<size_t>(i)].data();
  }
}

}  // namespace

ARG cross_valid_argtab[] = {
    {"nfolds", ARG_INT, &cv_nfolds, nullptr, 0, 0},
    {"nsplits", ARG_INT, &cv_nsplits, nullptr, 0, 0},
    {"cv_splits", ARG_INT_LIST, nullptr, nullptr, list_slots, 0},
    {"cv_train_mask", ARG_STRING_LIST, nullptr, nullptr, list_slots, 0},
    {"cv_test_mask", ARG_STRING_LIST, nullptr, nullptr, list_slots, 0},
};
const int cross_valid_argtab_size = sizeof cross_valid_argtab / sizeof cross_valid_argtab[0];

int fix_cross_valid_args(int *pcv, int *pnfolds, int *pnsplits, int *splits, char **train_mask,
                         char **test_mask, int from_file, const char *cv_fname) {
  if (*pcv < 1) *pcv = 0;
  if (from_file) {
    cv_nfolds = 0;
    cv_nsplits = 0;
    if (FILE *fp = std::fopen(cv_fname, "r")) {
      nnargs_set_variable("cv_splits", splits, cross_valid_argtab, cross_valid_argtab_size);
      nnargs_set_variable("cv_train_mask", train_mask, cross_valid_argtab, cross_valid_argtab_size);
      nnargs_set_variable("cv_test_mask", test_mask, cross_valid_argtab, cross_valid_argtab_size);
      nnargs_from_file(fp, cv_fname, cross_valid_argtab, cross_valid_argtab_size);
      keep_masks(train_mask, train_mask_copies);
      keep_masks(test_mask, test_mask_copies);
      nn_fclose(fp, cv_fname, "for cross_valid_splits");
    } else {
      warning("cross_valid_file %s not found", cv_fname);
    }
    cross_valid_check_args(&cv_nfolds, &cv_nsplits, splits, train_mask, test_mask);
    *pcv = *pnfolds = cv_nfolds;
    *pnsplits = cv_nsplits;
    return 1;
  }
  if (*pcv > MAX_CROSS_VALID_FOLDS)
    fatal_error("too many cross valid folds(%d). Maximum %d folds", *pcv, MAX_CROSS_VALID_FOLDS);
  *pnfolds = *pnsplits = *pcv;
  build_cross_valid_masks(*pcv, train_mask, test_mask);
  return 0;
}
