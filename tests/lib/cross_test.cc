// Tests of the cross-validation split assignment and fold masks.
#include "cross.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocate.h"

namespace {

// Ranges are used only when a list is given. The returned vector copies the split of each pattern,
// and the C array is freed.
std::vector<int> splits_of(int nclasses, int nsplits, const std::vector<int> &classes,
                           const std::vector<int> *ranges = nullptr) {
  int *index =
      build_cross_index(nclasses, static_cast<int>(classes.size()), nsplits, classes.data(),
                        ranges != nullptr, ranges ? ranges->data() : nullptr);
  std::vector<int> got(index, index + classes.size());
  deallocate_ivector(index);
  return got;
}

// The split counter carries on from one class to the next. In the third case, class 0's patterns
// get 0, 1 and 2, class 1's get 0 and 1, and class 2's get 2 and 0.
TEST(Cross, StratifiedSplitsContinueAcrossClasses) {
  const struct {
    int nclasses, nsplits;
    std::vector<int> classes, want;
  } cases[] = {
      {2, 2, {0, 0, 0, 1, 1, 1}, {0, 1, 0, 1, 0, 1}},
      {2, 3, {0, 0, 0, 1, 1}, {0, 1, 2, 0, 1}},
      {3, 3, {2, 0, 1, 0, 2, 1, 0}, {2, 0, 0, 1, 0, 1, 2}},
  };
  for (const auto &c : cases) EXPECT_EQ(splits_of(c.nclasses, c.nsplits, c.classes), c.want);
}

TEST(Cross, RangesFromASplitsFile) {
  const std::vector<int> classes(8, 0);
  // Pairs 2:3, an empty split, 5:7; the rest stays in 0.
  const std::vector<int> ranges = {6, 2, 3, -1, -1, 5, 7};
  EXPECT_EQ(splits_of(1, 3, classes, &ranges), (std::vector<int>{0, 0, 0, 0, 0, 2, 2, 2}));
  // Two pairs cover 0:3 and 4:7, filling split 0 and split 1.
  const std::vector<int> two = {4, 0, 3, 4, 7};
  EXPECT_EQ(splits_of(1, 2, classes, &two), (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1}));
  // A list that does not hold the asked number of pairs falls back to strata.
  EXPECT_EQ(splits_of(1, 3, classes, &two), (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1}));

  // With no ranges, the 7 patterns are dealt round-robin into 3 splits.
  int *map = build_map_cross_index(0, 7, 3, 0, nullptr);
  EXPECT_EQ(std::vector<int>(map, map + 7), (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
  deallocate_ivector(map);
  // A range past the last pattern would leave its split short unseen.
  const std::vector<int> past = {6, 2, 3, -1, -1, 5, 8};
  EXPECT_EXIT(splits_of(1, 3, classes, &past), testing::ExitedWithCode(255),
              "cv_splits range 5:8 of split 2 reaches past the data's last pattern, 7");
  EXPECT_EXIT(
      {
        int *m = build_map_cross_index(0, 8, 3, 1, past.data());
        deallocate_ivector(m);
      },
      testing::ExitedWithCode(255), "cv_splits range 5:8 of split 2 reaches past");
}

TEST(Cross, ClassOutsideTheClassesIsFatal) {
  EXPECT_EXIT(splits_of(2, 2, {0, 2}), testing::ExitedWithCode(255),
              "build_cross_index: class 2 out of range, nclasses = 2");
  EXPECT_EXIT(splits_of(2, 2, {0, -1}), testing::ExitedWithCode(255),
              "build_cross_index: class -1 out of range, nclasses = 2");
  // Stratifying or dealing into no split at all divides by zero.
  EXPECT_EXIT(splits_of(2, 0, {0, 1}), testing::ExitedWithCode(255),
              "build_cross_index: number of splits 0 is less than 1");
  EXPECT_EXIT(build_map_cross_index(2, 2, 0, 0, nullptr), testing::ExitedWithCode(255),
              "build_map_cross_index: number of splits 0 is less than 1");
}

TEST(Cross, AutomaticMasks) {
  // Entry 0 of each array gets the fold count as a string, and entries 1 to 3 get the masks. Each
  // array has room for 3 folds plus that entry.
  char *train[4] = {};
  char *test[4] = {};
  build_cross_valid_masks(3, train, test);
  EXPECT_STREQ(train[0], "3");
  EXPECT_STREQ(test[0], "3");
  // Fold f's test mask has '1' only at position f, and its train mask is the complement.
  const char *want_train[] = {"011", "101", "110"};
  const char *want_test[] = {"100", "010", "001"};
  for (int f = 0; f < 3; f++) {
    EXPECT_STREQ(train[f + 1], want_train[f]);
    EXPECT_STREQ(test[f + 1], want_test[f]);
  }
  // Every string is freed with nn_free, the count entry included.
  for (int i = 0; i < 4; i++) {
    nn_free(train[i], "for test");
    nn_free(test[i], "for test");
  }
}

// Counted string list over literal masks.
struct Masks {
  std::vector<std::string> text;
  std::vector<char *> list;
  explicit Masks(std::vector<std::string> masks) : text(std::move(masks)) {
    text.insert(text.begin(), std::to_string(text.size()));
    for (std::string &s : text) list.push_back(s.data());
  }
};

TEST(Cross, CheckedSplitsFileSets) {
  Masks train({"10", "01"}), test({"01", "10"});
  // A count of 4 holds two pairs, so nsplits comes back as 2. The two train and test masks give
  // nfolds 2. Both start at 0 and are filled in by the check.
  const int splits[] = {4, 0, 49, -1, -1};
  int nfolds = 0, nsplits = 0;
  cross_valid_check_args(&nfolds, &nsplits, splits, train.list.data(), test.list.data());
  EXPECT_EQ(nfolds, 2);
  EXPECT_EQ(nsplits, 2);
}

// Each case breaks one agreement between the masks, the split list and the given counts. The
// messages are regular expressions, which is why the brackets are escaped.
TEST(Cross, BadSplitsFileSetsAreFatal) {
  const struct {
    std::vector<std::string> train, test;
    std::vector<int> splits;
    int nfolds, nsplits;
    const char *message;
  } cases[] = {
      {{"10", "01"},
       {"01"},
       {4, 0, 1, 2, 3},
       0,
       0,
       "cross_valid_check_args: different number of train and test folds. train 2 test 1"},
      {{"10", "01"},
       {"01", "10"},
       {4, 0, 1, 2, 3},
       3,
       0,
       "cross_valid_check_args: nfolds does not agree with train and test mask folds. train_folds "
       "2 "
       "nfolds 3"},
      {{"10", "01"},
       {"01", "10"},
       {3, 0, 1, 2},
       0,
       0,
       "cross_valid_check_args: error in cv_split list length: length 3"},
      {{"10", "01"},
       {"01", "10"},
       {4, 0, 1, 2, 3},
       0,
       3,
       "cross_valid_check_args: nsplits and cv_splits list length do not agree. nsplits 3 "
       "cv_split_length 4/2"},
      {{"10", "01"},
       {"01", "10"},
       {4, 5, 3, 6, 7},
       0,
       0,
       "cross_valid_check_args: bad pair in cv_splits: 5:3"},
      {{"10", "01"},
       {"01", "10"},
       {4, -1, 4, 6, 7},
       0,
       0,
       "cross_valid_check_args: negative array indices in cv_splits: -1:4"},
      {{"10", "011"},
       {"01", "10"},
       {4, 0, 1, 2, 3},
       0,
       0,
       "cross_valid_check_args: incorrect mask length in train_mask\\[2\\]. 3"},
      {{"10", "01"},
       {"1", "10"},
       {4, 0, 1, 2, 3},
       0,
       0,
       "cross_valid_check_args: incorrect mask length in test_mask\\[1\\]. 1"},
  };
  for (const auto &c : cases) {
    // The Masks objects are built inside the lambda, so their strings exist within the process
    // that runs the check.
    const auto check = [&c] {
      Masks train(c.train);
      Masks test(c.test);
      int nfolds = c.nfolds;
      int nsplits = c.nsplits;
      cross_valid_check_args(&nfolds, &nsplits, c.splits.data(), train.list.data(),
                             test.list.data());
    };
    EXPECT_EXIT(check(), testing::ExitedWithCode(255), c.message);
  }
}

// A split counts only inside the mask's length and where the mask has '1':
// a pattern of a split the mask does not cover belongs to no set.
TEST(Cross, MaskMembership) {
  // Split 2 maps to 'x' and split 0 to '0', so neither counts. A length of 3 hides split 3, while
  // split 4 and split -1 fall outside the mask.
  const char *mask = "01x1";
  struct Case {
    size_t length;
    int split;
    bool in;
  } cases[] = {{4, 0, false}, {4, 1, true}, {4, 2, false}, {4, 3, true},
               {3, 3, false}, {4, 4, false}, {4, -1, false}};
  for (const Case &c : cases)
    EXPECT_EQ(cross_mask_has(mask, c.length, c.split), c.in) << c.split << " of " << c.length;
}

}  // namespace
