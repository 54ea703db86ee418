// Tests of the mapping pattern database: loading, orders and folds.
#include "map_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "allocate.h"
#include "cross.h"
#include "test_util.h"

namespace {

using test_util::AutoMasks;

// The data directory is built from the TESSALY_TEST_DATA macro, so the tests read seven.map from
// wherever the build points it.
const std::string data_dir = std::string(TESSALY_TEST_DATA) + "/map_data";

// seven.map holds pattern i = inputs (i, 10 + i), targets (100 + i, 200 + i).
struct Pattern {
  int input_num;
  std::vector<float> inputs, outputs;
  bool operator==(const Pattern &) const = default;
};

// Drains one epoch by calling map_data_get_next until it returns null, recording the input number,
// the first ninputs inputs and two targets for each pattern; it expects map_data_epoch_init or
// map_data_set_n_read_zero to have been called first.
std::vector<Pattern> epoch(int dm, int ninputs = 2) {
  std::vector<Pattern> got;
  float *outputs = nullptr;
  while (const float *x = map_data_get_next(dm, &outputs))
    got.push_back({map_data_get_input_num(dm), std::vector<float>(x, x + ninputs),
                   std::vector<float>(outputs, outputs + 2)});
  return got;
}

std::vector<int> numbers(const std::vector<Pattern> &patterns) {
  std::vector<int> n;
  for (const Pattern &p : patterns) n.push_back(p.input_num);
  return n;
}

TEST(MapData, LoadsInputsAndTargetsInFileOrder) {
  testing::internal::CaptureStdout();
  // The limit of 100 is above the file's seven patterns, so all seven load, and the read prints
  // the captured Reading line.
  const int dm = map_data_read(data_dir.c_str(), "seven.map", 100, 2, 0, 2, nullptr, 0, 2);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "\nReading " + data_dir + "/seven.map\n");
  EXPECT_EQ(map_data_get_npatterns(dm), 7);
  map_data_epoch_init(dm);
  const std::vector<Pattern> all = epoch(dm);
  ASSERT_EQ(all.size(), 7u);
  EXPECT_EQ(all[5], (Pattern{5, {5, 15}, {105, 205}}));
  // Once the epoch is over nothing more comes until the next one.
  float *outputs = nullptr;
  EXPECT_EQ(map_data_get_next(dm, &outputs), nullptr);
  // Resetting the read count alone starts a second full pass of seven patterns, without another
  // map_data_epoch_init.
  map_data_set_n_read_zero(dm);
  EXPECT_EQ(epoch(dm).size(), 7u);
  map_data_exit(dm);
}

TEST(MapData, PatternLimitAndFeatureSelection) {
  const int features[] = {1, 1};
  // With a limit of 3 only patterns 0 to 2 load, and this feature selection keeps only the second
  // input column, so pattern 2 gives 12, which is 10 + 2.
  const int dm = map_data_read(data_dir.c_str(), "seven.map", 3, 2, 1, 2, features, 0, 0);
  EXPECT_EQ(map_data_get_npatterns(dm), 3);
  map_data_epoch_init(dm);
  const std::vector<Pattern> got = epoch(dm, 1);
  EXPECT_EQ(got.back(), (Pattern{2, {12}, {102, 202}}));
  map_data_exit(dm);
  // A negative limit loads no patterns, yet the handle still needs map_data_exit.
  const int none = map_data_read(data_dir.c_str(), "seven.map", -4, 2, 0, 2, nullptr, 0, 0);
  EXPECT_EQ(map_data_get_npatterns(none), 0);
  map_data_exit(none);
}

TEST(MapData, SplitsWithoutRangesTakeEveryNthPattern) {
  const int dm = map_data_read(data_dir.c_str(), "seven.map", 7, 2, 0, 2, nullptr, 0, 0);
  AutoMasks masks(3);
  map_data_cv_init(dm, 3, 0, nullptr, 3, masks.train + 1, masks.test + 1);
  EXPECT_EQ(map_data_get_npatterns(dm), 0);  // no fold started yet
  // A third argument of 0 selects fold 0's held-out set, which holds every third pattern from the
  // fold index: 0, 3, 6.
  EXPECT_EQ(map_data_start_cv_fold(dm, 0, 0), 3);
  map_data_epoch_init(dm);
  EXPECT_EQ(numbers(epoch(dm)), (std::vector<int>{0, 3, 6}));
  // A third argument of 1 selects the complement, the other four patterns.
  EXPECT_EQ(map_data_start_cv_fold(dm, 0, 1), 4);
  EXPECT_EQ(map_data_get_npatterns(dm), 4);
  map_data_epoch_init(dm);
  EXPECT_EQ(numbers(epoch(dm)), (std::vector<int>{1, 2, 4, 5}));
  // Fold 2's held-out set is patterns 2 and 5 only.
  EXPECT_EQ(map_data_start_cv_fold(dm, 2, 0), 2);
  map_data_exit(dm);
}

TEST(MapData, RandomOrderOnTrainingSetsOnly) {
  const int dm = map_data_read(data_dir.c_str(), "seven.map", 7, 2, 0, 2, nullptr, 0, 0);
  map_data_random_init(dm);
  srandom(3);
  bool reordered = false;
  for (int e = 0; e < 5; e++) {
    map_data_epoch_init(dm);
    std::vector<int> order = numbers(epoch(dm));
    // Across five seeded epochs at least one order must be unsorted; sorting each order then
    // checks that it is still exactly 0 to 6.
    reordered = reordered || !std::is_sorted(order.begin(), order.end());
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  }
  EXPECT_TRUE(reordered);
  AutoMasks masks(2);
  map_data_cv_init(dm, 2, 0, nullptr, 2, masks.train + 1, masks.test + 1);
  // With two folds and random order switched on, fold 1's held-out set still comes in file order:
  // 1, 3, 5.
  map_data_start_cv_fold(dm, 1, 0);
  map_data_epoch_init(dm);
  EXPECT_EQ(numbers(epoch(dm)), (std::vector<int>{1, 3, 5}));
  map_data_exit(dm);
}

}  // namespace
