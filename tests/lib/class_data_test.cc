// Tests of the class pattern database: loading, single passes, orders,
// folds and priors sampling.
#include "class_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "allocate.h"
#include "cross.h"
#include "errors.h"
#include "norm_subs.h"
#include "test_util.h"

namespace {

using test_util::reset_warnings;
using test_util::AutoMasks;

// Directory of the class pattern files; TESSALY_TEST_DATA is a macro that must expand to the test
// data root.
const std::string data_dir = std::string(TESSALY_TEST_DATA) + "/class_data";

// six.dat holds pattern i = (i, 10 + i), classes 0, 0, 0, 1, 1, 1.
int load_six(int ninputs = 2, const int *features = nullptr, int normalization = 0) {
  // Loads all six lines of six.dat and returns the database handle, which each caller frees with
  // class_data_exit; the last argument is the verbosity, and 0 keeps the load silent.
  return class_data_read(data_dir.c_str(), "six.dat", 6, 2, ninputs, 2, features, normalization, 0);
}

// One handed-out pattern: its class, its number in the file and a copy of its inputs. The
// defaulted == compares all three, so whole epochs can be compared with one EXPECT_EQ.
struct Pattern {
  int class_;
  int input_num;
  std::vector<float> inputs;
  bool operator==(const Pattern &) const = default;
};

// One epoch, as handed out.
std::vector<Pattern> epoch(int dm, int ninputs) {
  // The inputs are copied as soon as they are returned. The pattern number is read after each get,
  // so it belongs to the pattern just handed out; a null return from class_data_get_next ends the
  // epoch.
  std::vector<Pattern> got;
  int c = -1;
  while (const float *x = class_data_get_next(dm, &c))
    got.push_back({c, class_data_get_input_num(dm), std::vector<float>(x, x + ninputs)});
  return got;
}

// Pattern numbers in hand-out order, used to check orders and fold contents.
std::vector<int> numbers(const std::vector<Pattern> &patterns) {
  std::vector<int> n;
  for (const Pattern &p : patterns) n.push_back(p.input_num);
  return n;
}

TEST(ClassData, LoadedAndSinglePassHandOutTheSameFile) {
  const int loaded = load_six();
  EXPECT_EQ(class_data_get_npatterns(loaded), 6);
  const std::vector<Pattern> first = epoch(loaded, 2);
  ASSERT_EQ(first.size(), 6u);
  EXPECT_EQ(first[4], (Pattern{1, 4, {4, 14}}));
  // class_data_epoch_init restarts a loaded database, so the second epoch must equal the first.
  class_data_epoch_init(loaded);
  EXPECT_EQ(epoch(loaded, 2), first);
  // Pattern 5 holds (5, 15), so its second input is 15.
  EXPECT_FLOAT_EQ(class_data_get_input_matrix(loaded)[5][1], 15.0f);
  EXPECT_EQ(class_data_get_npatterns_class(loaded, 1), 3);

  // A single-pass database reads the file as patterns are asked for. Before the first get it has
  // no pattern number (-1), it has no input matrix, and its per-class counts are 0.
  const int single = class_data_single_init(data_dir.c_str(), "six.dat", 6, 2, 2, 2, nullptr, 0, 0);
  EXPECT_EQ(class_data_get_input_num(single), -1);
  EXPECT_EQ(epoch(single, 2), first);
  EXPECT_EQ(class_data_get_input_matrix(single), nullptr);
  EXPECT_EQ(class_data_get_npatterns_class(single, 1), 0);
  class_data_exit(single);
  class_data_exit(loaded);
}

TEST(ClassData, LoadNormalizesAndSelects) {
  const int feature_1[] = {1, 1};
  // Each norm file maps the two raw inputs in its own way. Each lambda gives the expected value
  // for pattern x, whose raw inputs are x and 10 + x; with simple.norm, pattern 3 becomes (3 - 1)
  // / 2 = 1 and (8 + 3) / 4 = 2.75.
  const struct {
    const char *norm;
    float (*first)(float), (*second)(float);
  } kinds[] = {
      {"simple.norm", [](float x) { return (x - 1) / 2; }, [](float x) { return (8 + x) / 4; }},
      {"pca.norm", [](float x) { return (9 + x) / 2; }, [](float x) { return (x - 2) / 4; }},
      {"lda.norm", [](float x) { return (2 * x + 9) / 2; }, [](float) { return -3.0f; }},
  };
  for (const auto &k : kinds) {
    read_norm_file((std::string(TESSALY_TEST_DATA) + "/norm_subs/" + k.norm).c_str());
    const int all = load_six(2, nullptr, 1);
    // The feature list {1, 1} leaves a single input, and the check below shows that it is the
    // normalised second one.
    const int one = load_six(1, feature_1, 1);
    for (const Pattern &p : epoch(all, 2)) {
      const float x = static_cast<float>(p.input_num);
      EXPECT_FLOAT_EQ(p.inputs[0], k.first(x)) << k.norm;
      EXPECT_FLOAT_EQ(p.inputs[1], k.second(x)) << k.norm;
    }
    for (const Pattern &p : epoch(one, 1))
      EXPECT_FLOAT_EQ(p.inputs[0], k.second(static_cast<float>(p.input_num))) << k.norm;
    class_data_exit(all);
    class_data_exit(one);
  }
  // Releases the normalisation loaded by read_norm_file.
  norm_free();
}

TEST(ClassData, ClassesOutsideTheOutputsAreFatal) {
  // Class 2 is out of range with two classes. The regex escapes the parentheses, and the
  // single-pass database reports the same fault only when it reaches that line.
  EXPECT_EXIT(class_data_read(data_dir.c_str(), "three_classes.dat", 3, 2, 2, 2, nullptr, 0, 0),
              testing::ExitedWithCode(255),
              "class_data_read: class of pattern \\(2\\) is out of range \\(0,2\\)\n"
              "in three_classes.dat, line 2\n");
  EXPECT_EXIT(
      {
        const int dm = class_data_single_init(data_dir.c_str(), "three_classes.dat", 3, 2, 2, 2,
                                              nullptr, 0, 0);
        epoch(dm, 2);
      },
      testing::ExitedWithCode(255),
      "class_data_get_next: class of pattern \\(2\\) is out of range \\(0,2\\)\n"
      "in three_classes.dat, line 2\n");
  EXPECT_EXIT(class_data_read(data_dir.c_str(), "absent.dat", 3, 2, 2, 2, nullptr, 0, 0),
              testing::ExitedWithCode(255),
              "nn_fopen: Can't open file .*absent.dat for training or test data");
}

// The count comes from counting the file's lines: a file that then yields
// fewer (it changed, or was a pipe already read) would train on nothing.
TEST(ClassData, AFileEndingBeforeItsCountedLinesIsFatal) {
  // A count of 7 for a six-line file is fatal when loading, with kept lines too, and for a single
  // pass when the epoch runs past the end.
  EXPECT_EXIT(class_data_read(data_dir.c_str(), "six.dat", 7, 2, 2, 2, nullptr, 0, 0),
              testing::ExitedWithCode(255),
              "class_data_read: only 6 patterns read from six.dat, 7 lines counted");
  EXPECT_EXIT(
      {
        class_data_keep_lines(1);
        class_data_read(data_dir.c_str(), "six.dat", 7, 2, 2, 2, nullptr, 0, 0);
      },
      testing::ExitedWithCode(255),
      "class_data_read: only 6 patterns read from six.dat, 7 lines counted");
  EXPECT_EXIT(
      {
        const int dm =
            class_data_single_init(data_dir.c_str(), "six.dat", 7, 2, 2, 2, nullptr, 0, 0);
        epoch(dm, 2);
      },
      testing::ExitedWithCode(255),
      "class_data_get_next: only 6 patterns read from six.dat, 7 lines counted");
}

TEST(ClassData, ReadingLineIsPrintedAboveVerbosityOne) {
  testing::internal::CaptureStdout();
  // A verbosity of 2 prints the joined path before reading.
  const int dm = class_data_read(data_dir.c_str(), "six.dat", 6, 2, 2, 2, nullptr, 0, 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nReading " + data_dir + "/six.dat\n");
  class_data_exit(dm);
}

TEST(ClassData, SinglePassEpochsContinueWhereTheyStopped) {
  // Only 4 lines are asked for. The two gets use up patterns 0 and 1, and epoch_init does not
  // rewind a single pass, so the next epoch holds patterns 2 to 5. Starting a fold on a single
  // pass gives 0.
  const int dm = class_data_single_init(data_dir.c_str(), "six.dat", 4, 2, 2, 2, nullptr, 0, 0);
  int c;
  EXPECT_NE(class_data_get_next(dm, &c), nullptr);
  EXPECT_NE(class_data_get_next(dm, &c), nullptr);
  class_data_epoch_init(dm);
  EXPECT_EQ(numbers(epoch(dm, 2)), (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(class_data_get_npatterns(dm), 4);
  EXPECT_EQ(class_data_start_cv_fold(dm, 0, 1), 0);
  class_data_exit(dm);
}

TEST(ClassData, RandomOrderReshufflesEachEpochAndRepeatsForASeed) {
  std::vector<std::vector<int>> runs[2];
  for (auto &run : runs) {
    // Reseeding before each run must give the same four epochs. Each epoch is a permutation of 0
    // to 5, and with seed 11 the first two epochs differ.
    srandom(11);
    const int dm = load_six();
    class_data_random_init(dm);
    for (int e = 0; e < 4; e++) {
      class_data_epoch_init(dm);
      run.push_back(numbers(epoch(dm, 2)));
      std::vector<int> sorted = run.back();
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    }
    class_data_exit(dm);
  }
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_NE(runs[0][0], runs[0][1]);
}

TEST(ClassData, AutomaticFoldsTrainOnTheOtherSplits) {
  const int dm = load_six();
  AutoMasks masks(2);
  // train + 1 and test + 1 skip element 0 of each counted mask list. start_cv_fold's last argument
  // picks training (1) or the test set (0) and returns its size. Fold 0 trains on patterns 1, 3
  // and 5, and only pattern 1 is class 0.
  class_data_cv_init(dm, 2, 0, nullptr, 2, masks.train + 1, masks.test + 1, 0);
  // Splits 0, 1, 0, 1, 0, 1: fold 0 tests on split 0.
  EXPECT_EQ(class_data_start_cv_fold(dm, 0, 1), 3);
  EXPECT_EQ(class_data_get_npatterns(dm), 3);
  EXPECT_EQ(class_data_get_npatterns_class(dm, 0), 1);
  EXPECT_EQ(numbers(epoch(dm, 2)), (std::vector<int>{1, 3, 5}));
  class_data_end_cv_fold(dm);
  EXPECT_EQ(class_data_start_cv_fold(dm, 0, 0), 3);
  EXPECT_EQ(numbers(epoch(dm, 2)), (std::vector<int>{0, 2, 4}));
  class_data_end_cv_fold(dm);
  EXPECT_EQ(class_data_start_cv_fold(dm, 1, 0), 3);
  EXPECT_EQ(numbers(epoch(dm, 2)), (std::vector<int>{1, 3, 5}));
  class_data_exit(dm);
}

TEST(ClassData, RandomFoldsTestEachPatternOnceWithEveryClass) {
  srandom(5);
  const int dm = load_six();
  AutoMasks masks(3);
  // With the last argument 1 the folds are drawn at random. Three folds over three patterns per
  // class give each test set one pattern of each class, and together the sets test every pattern
  // exactly once.
  class_data_cv_init(dm, 3, 0, nullptr, 3, masks.train + 1, masks.test + 1, 1);
  std::multiset<int> tested;
  for (int f = 0; f < 3; f++) {
    EXPECT_EQ(class_data_start_cv_fold(dm, f, 0), 2);
    const std::vector<Pattern> test = epoch(dm, 2);
    ASSERT_EQ(test.size(), 2u);
    EXPECT_NE(test[0].class_, test[1].class_);
    for (const Pattern &p : test) tested.insert(p.input_num);
    class_data_end_cv_fold(dm);
  }
  EXPECT_EQ(tested, (std::multiset<int>{0, 1, 2, 3, 4, 5}));
  class_data_exit(dm);
}

TEST(ClassData, FoldsFromSplitsFileRanges) {
  const int dm = load_six();
  // With the splits list and the masks "10" and "01", fold 0 trains on patterns 0 to 2 and tests
  // on 3 to 5.
  const int splits[] = {4, 0, 2, 3, 5};
  char n2[] = "2", m10[] = "10", m01[] = "01";
  char *train[] = {n2, m10, m01};
  char *test[] = {n2, m01, m10};
  class_data_cv_init(dm, 2, 1, splits, 2, train + 1, test + 1, 0);
  EXPECT_EQ(class_data_start_cv_fold(dm, 0, 1), 3);
  EXPECT_EQ(numbers(epoch(dm, 2)), (std::vector<int>{0, 1, 2}));
  class_data_end_cv_fold(dm);
  EXPECT_EQ(class_data_start_cv_fold(dm, 0, 0), 3);
  EXPECT_EQ(numbers(epoch(dm, 2)), (std::vector<int>{3, 4, 5}));
  class_data_exit(dm);
}

TEST(ClassData, PriorsThatCannotBeNormalisedAreFatal) {
  const float negative[] = {2, -1};
  const float zero[] = {0, 0};
  // A negative prior is fatal, and so is a list that sums to 0, because it cannot be normalised.
  EXPECT_EXIT(class_data_priors_init(load_six(), negative, 10), testing::ExitedWithCode(255),
              "class_data_priors_init: prior -1 is negative");
  EXPECT_EXIT(class_data_priors_init(load_six(), zero, 10), testing::ExitedWithCode(255),
              "class_data_priors_init: the priors sum to 0, not more than 0");
}

TEST(ClassData, PriorsSamplingGivesTheAskedEpochLength) {
  srandom(2);
  const int dm = load_six();
  const float priors[] = {3, 1};
  // Priors 3:1 over an epoch of 10 give class 0 seven of the ten slots.
  class_data_priors_init(dm, priors, 10);
  class_data_epoch_init(dm);
  EXPECT_EQ(class_data_get_npatterns(dm), 10);
  EXPECT_EQ(class_data_get_npatterns_class(dm, 0), 7);
  EXPECT_EQ(epoch(dm, 2).size(), 10u);
  class_data_exit(dm);

  const int only0 = load_six();
  const float first[] = {1, 0};
  class_data_random_init(only0);
  // Only class 0 (patterns 0 to 2) can be drawn. Nine draws use up its list three times over, so
  // pattern 1 appears exactly 3 times.
  class_data_priors_init(only0, first, 9);
  class_data_epoch_init(only0);
  const std::vector<Pattern> drawn = epoch(only0, 2);
  ASSERT_EQ(drawn.size(), 9u);
  std::multiset<int> seen;
  for (const Pattern &p : drawn) {
    EXPECT_EQ(p.class_, 0);
    seen.insert(p.input_num);
  }
  // Each class list is used up before it is reshuffled.
  EXPECT_EQ(seen.count(0) + seen.count(1) + seen.count(2), 9u);
  EXPECT_EQ(seen.count(1), 3u);
  class_data_exit(only0);

  const int none = load_six();
  // An epoch length of 0 hands out nothing.
  class_data_priors_init(none, priors, 0);
  EXPECT_TRUE(epoch(none, 2).empty());
  class_data_exit(none);
}

TEST(ClassData, PriorsWithFoldsDrawFromTheTrainingFold) {
  srandom(9);
  const int dm = load_six();
  const float priors[] = {1, 1};
  // Five folds leave four fifths of the data for training, and the sampled training epoch is 100 ×
  // 4/5 = 80. The test set is not sampled: it comes in file order and shares no pattern with the
  // training draws.
  class_data_priors_init(dm, priors, 100);
  AutoMasks masks(5);
  class_data_cv_init(dm, 5, 0, nullptr, 5, masks.train + 1, masks.test + 1, 0);
  for (int f = 0; f < 5; f++) {
    const int ntest = class_data_start_cv_fold(dm, f, 0);
    const std::vector<int> test = numbers(epoch(dm, 2));
    EXPECT_EQ(static_cast<int>(test.size()), ntest);
    EXPECT_TRUE(std::is_sorted(test.begin(), test.end()));
    class_data_end_cv_fold(dm);

    class_data_start_cv_fold(dm, f, 1);
    EXPECT_EQ(class_data_get_npatterns(dm), 80);
    const std::vector<int> train = numbers(epoch(dm, 2));
    EXPECT_EQ(train.size(), 80u);
    for (int p : train) EXPECT_EQ(std::count(test.begin(), test.end(), p), 0) << "fold " << f;
    class_data_end_cv_fold(dm);
  }
  class_data_exit(dm);
}

TEST(ClassData, PriorsWithoutDataGiveAnEmptyEpoch) {
  reset_warnings();
  const int dm = load_six();
  const float priors[] = {0, 1};
  const int splits[] = {4, 0, 2, 3, 5};
  char n2[] = "2", m10[] = "10", m01[] = "01";
  char *train[] = {n2, m10, m01};
  char *test[] = {n2, m01, m10};
  // The epoch length here is 50 × 1/2 = 25. The training set holds only class 0, so the sampler
  // warns and hands out nothing even though the count is 25.
  class_data_priors_init(dm, priors, 50);
  class_data_cv_init(dm, 2, 1, splits, 2, train + 1, test + 1, 0);
  testing::internal::CaptureStderr();
  // The training set holds only class 0, whose prior is 0.
  class_data_start_cv_fold(dm, 0, 1);
  EXPECT_EQ(class_data_get_npatterns(dm), 25);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "init_priors_data: there is no data for any class with a positive prior"),
            std::string::npos);
  EXPECT_TRUE(epoch(dm, 2).empty());
  class_data_end_cv_fold(dm);
  class_data_exit(dm);
}

TEST(ClassData, FreedHandlesAreReused) {
  // After a is freed, the next load gets the same handle.
  const int a = load_six();
  const int b = load_six();
  class_data_exit(a);
  EXPECT_EQ(load_six(), a);
  class_data_exit(a);
  class_data_exit(b);
}

}  // namespace

namespace {

// The test set of each fold, as pattern numbers.
std::vector<std::vector<int>> test_sets(int dm, int nfolds) {
  // One input is enough because only the pattern numbers are compared.
  std::vector<std::vector<int>> sets;
  for (int f = 0; f < nfolds; f++) {
    class_data_start_cv_fold(dm, f, 0);
    sets.push_back(numbers(epoch(dm, 1)));
    class_data_end_cv_fold(dm);
  }
  return sets;
}

TEST(ClassData, KeptFoldOrderGivesLaterSetUpsTheSameFoldsWithoutDrawing) {
  AutoMasks masks(3);
  // An order kept for later set-ups is drawn exactly as one made for this
  // set-up alone.
  srandom(5);
  const int alone = load_six();
  class_data_cv_init(alone, 3, 0, nullptr, 3, masks.train + 1, masks.test + 1, 1);
  const long after_alone = random();
  srandom(5);
  int *order = nullptr;
  const int first = load_six();
  // With a null order pointer, cv_init stores the order it draws, which the caller later frees
  // with deallocate_ivector. Element 0 holds the count (6), and the random state afterwards
  // matches the plain set-up, so keeping the order draws nothing extra.
  class_data_cv_init(first, 3, 0, nullptr, 3, masks.train + 1, masks.test + 1, 1, &order);
  EXPECT_EQ(random(), after_alone);
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order[0], 6);
  EXPECT_EQ(test_sets(first, 3), test_sets(alone, 3));

  // A later load (other inputs) gets the same folds and draws nothing.
  const int feature_1[] = {1, 1};
  const int later = load_six(1, feature_1);
  srandom(77);
  const long untouched = random();
  srandom(77);
  int *kept = order;
  // A non-null order is used as it stands: the pointer is unchanged, random() is not called, and
  // the folds match those of the first set-up.
  class_data_cv_init(later, 3, 0, nullptr, 3, masks.train + 1, masks.test + 1, 1, &kept);
  EXPECT_EQ(kept, order);
  EXPECT_EQ(random(), untouched);
  EXPECT_EQ(test_sets(later, 3), test_sets(first, 3));

  // Without -random_cv the order plays no part.
  int *unused = nullptr;
  // With the random flag 0 the pointer stays null and pattern i goes to fold i % 3.
  class_data_cv_init(later, 3, 0, nullptr, 3, masks.train + 1, masks.test + 1, 0, &unused);
  EXPECT_EQ(unused, nullptr);
  EXPECT_EQ(test_sets(later, 3), (std::vector<std::vector<int>>{{0, 3}, {1, 4}, {2, 5}}));

  // An order that does not fit the loaded patterns is refused.
  int short_order[] = {5, 0, 1, 2, 3, 4};
  // A count of 5 for six patterns, or a repeated pattern, is fatal.
  int repeated[] = {6, 0, 1, 2, 3, 4, 4};
  for (int *bad : {short_order, repeated}) {
    EXPECT_EXIT(class_data_cv_init(later, 3, 0, nullptr, 3, masks.train + 1, masks.test + 1, 1,
                                   &bad),
                ::testing::ExitedWithCode(255), "class_data_cv_init: the fold order");
  }
  for (int dm : {alone, first, later}) class_data_exit(dm);
  deallocate_ivector(order);
}

// The inputs of every pattern of a loaded database.
std::vector<std::vector<float>> rows(int dm, int ninputs) {
  // The loaded input matrix, row by row, for comparing loads.
  std::vector<std::vector<float>> r;
  float **m = class_data_get_input_matrix(dm);
  for (int p = 0; p < class_data_get_npatterns(dm); p++) r.emplace_back(m[p], m[p] + ninputs);
  return r;
}

TEST(ClassData, KeptLinesLoadAsTheFileWithoutReadingItAgain) {
  // mkdtemp replaces XXXXXX in place, so dir_template then holds the new directory's name.
  char dir_template[] = "/tmp/class_data_kept.XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = std::string(dir_template) + "/";
  const std::string copy = dir + "six.dat";
  ASSERT_EQ(std::system(("cp " + data_dir + "/six.dat " + copy).c_str()), 0);
  read_norm_file((std::string(TESSALY_TEST_DATA) + "/norm_subs/pca.norm").c_str());
  const int feature_1[] = {1, 1};
  const int swapped[] = {2, 1, 0};
  struct Load {
    int ninputs;
    const int *features;
    int normalization;
  };
  // The loads differ in input count, feature selection and normalisation. Each is first read from
  // the file to record the expected rows.
  const Load loads[] = {{2, nullptr, 0}, {1, feature_1, 1}, {2, swapped, 1}, {2, swapped, 0}};
  std::vector<std::vector<std::vector<float>>> from_file;
  for (const Load &l : loads) {
    const int dm = class_data_read(dir.c_str(), "six.dat", 6, 2, l.ninputs, 2, l.features,
                                   l.normalization, 0);
    from_file.push_back(rows(dm, l.ninputs));
    class_data_exit(dm);
  }
  // After one load with kept lines, the copy is removed, and every later load must still give the
  // rows it gave from the file.
  class_data_keep_lines(1);
  const int first = class_data_read(dir.c_str(), "six.dat", 6, 2, 2, 2, nullptr, 0, 0);
  class_data_exit(first);
  std::remove(copy.c_str());
  for (size_t i = 0; i < std::size(loads); i++) {
    const Load &l = loads[i];
    const int dm = class_data_read(dir.c_str(), "six.dat", 6, 2, l.ninputs, 2, l.features,
                                   l.normalization, 0);
    EXPECT_EQ(rows(dm, l.ninputs), from_file[i]) << "load " << i;
    EXPECT_EQ(class_data_get_npatterns_class(dm, 1), 3);
    class_data_exit(dm);
  }
  // Another limit is another load: the file is read again.
  EXPECT_EXIT(class_data_read(dir.c_str(), "six.dat", 4, 2, 2, 2, nullptr, 0, 0),
              ::testing::ExitedWithCode(255), "Can't open file .*six.dat");
  // Dropping the lines reads the file again.
  class_data_keep_lines(0);
  EXPECT_EXIT(class_data_read(dir.c_str(), "six.dat", 6, 2, 2, 2, nullptr, 0, 0),
              ::testing::ExitedWithCode(255), "Can't open file .*six.dat");
  norm_free();
  std::remove(dir.c_str());
}

// One fold: its training set is empty and its test set holds every
// pattern, with priors sampling as without it.
TEST(ClassData, OneFoldTrainsOnNothingAndTestsOnEverything) {
  // One fold: masks.train[1] is "0", so training gets no patterns. The test set holds all six, and
  // the sampler warns only when priors are set.
  for (const bool priors : {false, true}) {
    SCOPED_TRACE(priors ? "with priors" : "without priors");
    const int dm = load_six();
    const float list[] = {1, 1};
    if (priors) class_data_priors_init(dm, list, 100);
    AutoMasks masks(1);
    ASSERT_STREQ(masks.train[1], "0");
    class_data_cv_init(dm, 1, 0, nullptr, 1, masks.train + 1, masks.test + 1, 0);
    int ntrain = -1;
    const std::string warned = test_util::captured_warnings(
        [&] { ntrain = class_data_start_cv_fold(dm, 0, 1); });
    EXPECT_EQ(ntrain, 0);
    // A sampler over no patterns says so.
    EXPECT_EQ(warned.find("there is no data for any class with a positive prior") !=
                  std::string::npos,
              priors)
        << warned;
    EXPECT_EQ(class_data_get_npatterns(dm), 0);
    EXPECT_EQ(class_data_get_npatterns_class(dm, 0), 0);
    EXPECT_EQ(class_data_get_npatterns_class(dm, 1), 0);
    EXPECT_TRUE(epoch(dm, 2).empty());
    class_data_end_cv_fold(dm);
    EXPECT_EQ(class_data_start_cv_fold(dm, 0, 0), 6);
    EXPECT_EQ(class_data_get_npatterns(dm), 6);
    EXPECT_EQ(class_data_get_npatterns_class(dm, 1), 3);
    EXPECT_EQ(numbers(epoch(dm, 2)), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    class_data_end_cv_fold(dm);
    class_data_exit(dm);
  }
}

}  // namespace
