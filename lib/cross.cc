// Cross-validation split assignment and fold masks.
#include "cross.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "allocate.h"
#include "errors.h"
#include "random.h"
#include "read_place.h"

namespace {

// Where the ranges last checked stand ("in FILE, line N"), for a range that
// only the data shows to be wrong.
std::string ranges_place;

// Applies the ranges of a splits file; returns false when splits holds no
// ranges for n_splits splits. A range past the data's last pattern would
// leave its split short without a word.
bool assign_ranges(int *index, int n_trials, int n_splits, int use_splits, const int *splits) {
  // splits is a counted list: splits[0] holds its number of entries, followed by one first,last
  // pair per split. Any count other than 2 * n_splits returns false, and the caller then deals the
  // patterns itself.
  if (!use_splits || splits == nullptr || splits[0] != 2 * n_splits) return false;
  for (int s = 0; s < n_splits; s++) {
    const int first = splits[2 * s + 1];
    const int last = splits[2 * s + 2];
    // A -1:-1 pair marks a split with no range; this loop assigns no pattern to it.
    if (first == -1 && last == -1) continue;
    if (last >= n_trials)
      fatal_error("cv_splits range %d:%d of split %d reaches past the data's last pattern, %d "
                  "(patterns count from 0)\n%s",
                  first, last, s, n_trials - 1, ranges_place.c_str());
    // A negative first starts at pattern 0. For example, the range 3:5 of split 1 sets index[3],
    // index[4] and index[5] to 1. Patterns that no range covers are not written here.
    for (int p = first < 0 ? 0 : first; p <= last && p < n_trials; p++) index[p] = s;
  }
  return true;
}

// Refuses a mask of a character other than 0 and 1; which names the mask.
void check_mask_characters(const char *who, const char *which, int fold, const char *mask) {
  // Only the characters are checked; the caller has already checked that the mask holds nsplits
  // characters.
  for (const char *c = mask; *c != '\0'; c++)
    if (*c != '0' && *c != '1')
      fatal_error("%s: %s[%d] %s holds '%c': a mask holds one 0 or 1 for each split", who, which,
                  fold, mask, *c);
}

void check_nsplits(const char *who, int n_splits) {
  if (n_splits < 1) fatal_error("%s: number of splits %d is less than 1", who, n_splits);
}

// A mask list carries its fold count as decimal text in element 0, as count_text writes it. A null
// list or null element 0 counts as zero folds, and atoi gives 0 for text that is not a number.
int list_count(char **list) {
  if (list == nullptr || list[0] == nullptr) return 0;
  return std::atoi(list[0]);
}

// Twelve bytes hold any int in decimal with its sign and terminator; -2147483648 takes eleven. The
// returned buffer belongs to the caller.
char *count_text(int n, const char *for_message) {
  char *text = static_cast<char *>(nn_malloc(12, for_message));
  std::snprintf(text, 12, "%d", n);
  return text;
}

}  // namespace

int *build_cross_index(int nclasses, int n_trials, int n_splits, const int *desired_classes,
                       int use_splits, const int *splits) {
  // Ranges from a splits file come first; only when there are none must n_splits be at least 1 and
  // every class lie in 0..nclasses-1.
  int *index = allocate_ivector(n_trials);
  if (assign_ranges(index, n_trials, n_splits, use_splits, splits)) return index;
  check_nsplits("build_cross_index", n_splits);
  for (int p = 0; p < n_trials; p++) {
    const int c = desired_classes[p];
    if (c < 0 || c >= nclasses)
      fatal_error("build_cross_index: class %d out of range, nclasses = %d", c, nclasses);
  }
  std::vector<int> counts(static_cast<size_t>(nclasses), 0);
  for (int p = 0; p < n_trials; p++) counts[static_cast<size_t>(desired_classes[p])]++;
  // Class c continues where classes 0..c-1 stopped, so the splits receive
  // the classes in turn, as evenly as possible.
  std::vector<int> next(static_cast<size_t>(nclasses), 0);
  // A worked example with class counts [3, 2] and n_splits 2: class 0 starts at split 0 and class
  // 1 at 3 % 2 = 1. Class 0's patterns get splits 0, 1, 0 and class 1's get 1, 0, so split 0 holds
  // three patterns and split 1 holds two. before is long long, so the running total cannot
  // overflow.
  long long before = 0;
  for (int c = 0; c < nclasses; c++) {
    next[static_cast<size_t>(c)] = static_cast<int>(before % n_splits);
    before += counts[static_cast<size_t>(c)];
  }
  // Within a class, patterns take the splits in the order they appear in desired_classes.
  for (int p = 0; p < n_trials; p++) {
    int &split = next[static_cast<size_t>(desired_classes[p])];
    index[p] = split;
    split = (split + 1) % n_splits;
  }
  return index;
}

int *build_cross_index_in_order(int nclasses, int n_trials, int n_splits,
                                const int *desired_classes, int use_splits, const int *splits,
                                int random_order) {
  // Without random_order, the result is exactly build_cross_index's.
  if (!random_order)
    return build_cross_index(nclasses, n_trials, n_splits, desired_classes, use_splits, splits);
  int *permutation = allocate_iindex(n_trials);
  randomize_index_list(permutation, n_trials);
  int *index = build_cross_index_permuted(nclasses, n_trials, n_splits, desired_classes,
                                          use_splits, splits, permutation);
  deallocate_ivector(permutation);
  return index;
}

int *build_cross_index_permuted(int nclasses, int n_trials, int n_splits,
                                const int *desired_classes, int use_splits, const int *splits,
                                const int *permutation) {
  // permuted[i] is the class of pattern permutation[i], so splits are dealt in permuted order.
  // Each split is then written back to position permutation[i], so the returned index follows the
  // original pattern order. permutation must hold each of 0..n_trials-1 once. Ranges from a splits
  // file are applied to the permuted positions.
  std::vector<int> permuted(static_cast<size_t>(n_trials > 0 ? n_trials : 0));
  for (int i = 0; i < n_trials; i++)
    permuted[static_cast<size_t>(i)] = desired_classes[permutation[i]];
  int *split =
      build_cross_index(nclasses, n_trials, n_splits, permuted.data(), use_splits, splits);
  int *index = allocate_ivector(n_trials);
  for (int i = 0; i < n_trials; i++) index[permutation[i]] = split[i];
  deallocate_ivector(split);
  return index;
}

// nclasses takes no part here. Patterns are dealt round-robin; with 3 splits, pattern 4 goes to
// split 1.
int *build_map_cross_index(int /*nclasses*/, int n_trials, int n_splits, int use_splits,
                           const int *splits) {
  int *index = allocate_ivector(n_trials);
  if (assign_ranges(index, n_trials, n_splits, use_splits, splits)) return index;
  check_nsplits("build_map_cross_index", n_splits);
  for (int p = 0; p < n_trials; p++) index[p] = p % n_splits;
  return index;
}

// Both arrays need nfolds + 1 slots, and element 0 holds the fold count as text for list_count.
// Fold i leaves out split i-1: with nfolds 3, fold 2 trains on "101" and tests on "010". The
// caller owns every string.
void build_cross_valid_masks(int nfolds, char **train_mask, char **test_mask) {
  train_mask[0] = count_text(nfolds, "for xvalid train_mask");
  test_mask[0] = count_text(nfolds, "for xvalid test_mask");
  const size_t len = static_cast<size_t>(nfolds > 0 ? nfolds : 0);
  for (int i = 1; i <= nfolds; i++) {
    char *train = static_cast<char *>(nn_malloc(len + 1, "for xvalid train_mask"));
    char *test = static_cast<char *>(nn_malloc(len + 1, "for xvalid test_mask"));
    std::memset(train, '1', len);
    std::memset(test, '0', len);
    train[i - 1] = '0';
    test[i - 1] = '1';
    train[len] = test[len] = '\0';
    train_mask[i] = train;
    test_mask[i] = test;
  }
}

// An nfolds or nsplits of 0 is filled in from the mask lists and from cv_splits; a non-zero value
// must agree with them. cv_splits must not be null, because its count is read without a check.
void cross_valid_check_args(int *pnfolds, int *pnsplits, const int *cv_splits, char **cv_train_mask,
                            char **cv_test_mask) {
  const char *who = "cross_valid_check_args";
  const int train_folds = list_count(cv_train_mask);
  const int test_folds = list_count(cv_test_mask);
  if (train_folds != test_folds)
    fatal_error("%s: %s. train %d test %d", who, "different number of train and test folds",
                train_folds, test_folds);
  if (*pnfolds == 0) *pnfolds = train_folds;
  if (*pnfolds != train_folds)
    fatal_error("%s: %s. train_folds %d nfolds %d", who,
                "nfolds does not agree with train and test mask folds", train_folds, *pnfolds);
  const int length = cv_splits[0];
  if (length % 2 != 0) fatal_error("%s: error in cv_split list length: length %d", who, length);
  if (*pnsplits == 0) *pnsplits = length / 2;
  if (*pnsplits != length / 2)
    fatal_error("%s: %s. nsplits %d cv_split_length %d/2", who,
                "nsplits and cv_splits list length do not agree", *pnsplits, length);
  for (int s = 0; s < length / 2; s++) {
    const int first = cv_splits[2 * s + 1];
    const int last = cv_splits[2 * s + 2];
    if (last < first) fatal_error("%s: bad pair in cv_splits: %d:%d", who, first, last);
    // The -1:-1 pair, which marks an empty split, is the only negative pair allowed; it passes the
    // check above because last equals first.
    if ((first < 0 || last < 0) && !(first == -1 && last == -1))
      fatal_error("%s: negative array indices in cv_splits: %d:%d", who, first, last);
  }
  for (int f = 1; f <= train_folds; f++) {
    // A null mask counts as length 0.
    const int len = cv_train_mask[f] ? static_cast<int>(std::strlen(cv_train_mask[f])) : 0;
    if (len != *pnsplits)
      fatal_error("%s: incorrect mask length in train_mask[%d]. %d", who, f, len);
  }
  for (int f = 1; f <= test_folds; f++) {
    const int len = cv_test_mask[f] ? static_cast<int>(std::strlen(cv_test_mask[f])) : 0;
    if (len != *pnsplits)
      fatal_error("%s: incorrect mask length in test_mask[%d]. %d", who, f, len);
  }
  // Both lists now hold a mask of nsplits characters for every fold.
  for (int f = 1; f <= train_folds; f++) {
    check_mask_characters(who, "train_mask", f, cv_train_mask[f]);
    check_mask_characters(who, "test_mask", f, cv_test_mask[f]);
    for (int s = 0; s < *pnsplits; s++)
      if (cv_train_mask[f][s] == '1' && cv_test_mask[f][s] == '1')
        fatal_error("%s: split %d is in both train_mask[%d] %s and test_mask[%d] %s: a fold "
                    "tests on patterns it did not train on",
                    who, s, f, cv_train_mask[f], f, cv_test_mask[f]);
  }
  // A pattern in two ranges would be counted in two splits.
  std::vector<std::pair<int, int>> ranges;
  // Sorting the ranges by first means each range only needs comparing with the one before it. For
  // example, 0:4 and 3:7 overlap because 4 >= 3.
  for (int s = 0; s < length / 2; s++)
    if (cv_splits[2 * s + 1] != -1) ranges.emplace_back(cv_splits[2 * s + 1], s);
  std::sort(ranges.begin(), ranges.end());
  for (size_t i = 1; i < ranges.size(); i++) {
    const int before = ranges[i - 1].second, after = ranges[i].second;
    if (cv_splits[2 * before + 2] >= ranges[i].first)
      fatal_error("%s: cv_splits ranges %d:%d and %d:%d overlap: each pattern belongs to one split",
                  who, cv_splits[2 * before + 1], cv_splits[2 * before + 2],
                  cv_splits[2 * after + 1], cv_splits[2 * after + 2]);
  }
  // Recorded so that assign_ranges can later name this place when a range runs past the data.
  ranges_place = read_place_current();
}

bool cross_mask_has(const char *mask, size_t length, int split) {
  // A split outside 0..length-1 counts as absent from the mask, and no character past length is
  // read.
  return split >= 0 && static_cast<size_t>(split) < length && mask[split] == '1';
}
