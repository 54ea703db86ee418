// Tests of the class-priors sampler.
#include "priors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "errors.h"
#include "test_util.h"

namespace {

using test_util::reset_warnings;

// Exercises the class-priors sampler, which keeps its tables in global state. init_priors_data
// takes the class of each pattern, the class count, the pattern count, a flag that turns on
// shuffled index lists, and the priors; priors_class_of_draw, get_priors_index and
// priors_data_available then read those tables until free_priors_data releases them, so each test
// calls init and free in that order. Missing data is reported on stderr, and bad input ends the
// process with status 255.
TEST(Priors, CumulativeTableSelectsByDraw) {
  const int classes[] = {0, 1, 1};
  // Priors 1 and 3 normalize to a cumulative table of 0.25 and 1.0.
  const float priors[] = {1, 3};
  init_priors_data(classes, 2, 3, 0, priors);
  // A draw below 0.25 selects class 0; a draw of exactly 0.25 already selects class 1, and so does
  // 1.0.
  const std::pair<float, int> draws[] = {{0.0f, 0}, {0.2499f, 0}, {0.25f, 1}, {0.9f, 1}, {1.0f, 1}};
  for (const auto &[r, c] : draws) EXPECT_EQ(priors_class_of_draw(r), c) << r;
  free_priors_data();
}

TEST(Priors, IndicesCycleThroughEachClassInOrder) {
  // Class 1 holds patterns 0, 2 and 4; without shuffling its indices come back in that order and
  // wrap after the third.
  const int classes[] = {1, 0, 1, 2, 1};
  const float priors[] = {1, 1, 1, 0};
  init_priors_data(classes, 4, 5, 0, priors);
  std::vector<int> got;
  for (int i = 0; i < 7; i++) got.push_back(get_priors_index(1));
  EXPECT_EQ(got, (std::vector<int>{0, 2, 4, 0, 2, 4, 0}));
  EXPECT_EQ(get_priors_index(0), 1);
  // Class 3 has neither patterns nor a positive prior, so it yields -1.
  EXPECT_EQ(get_priors_index(3), -1);
  EXPECT_EQ(priors_data_available(), 1);
  free_priors_data();
  EXPECT_EQ(priors_data_available(), 0);
}

TEST(Priors, ShuffledListsAreReshuffledPermutations) {
  reset_warnings();
  // A fixed seed keeps the shuffled orders the same on every run.
  srandom(3);
  std::vector<int> classes(40, 0);
  // Class 0 holds every pattern but 5, class 2 holds only pattern 5, and class 1 holds none, which
  // draws the warning.
  classes[5] = 2;
  const float priors[] = {1, 1, 1};
  // Only init runs under the capture, so the warning text can be searched for in what it printed.
  testing::internal::CaptureStderr();
  init_priors_data(classes.data(), 3, 40, 1, priors);
  EXPECT_NE(
      testing::internal::GetCapturedStderr().find("init_priors_data: there is no data for class 1"),
      std::string::npos);
  // In each of two rounds, 39 draws must cover class 0's indices exactly once each and must not
  // come out in ascending order.
  for (int round = 0; round < 2; round++) {
    std::vector<int> got;
    for (int i = 0; i < 39; i++) got.push_back(get_priors_index(0));
    std::vector<int> sorted = got;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> expected;
    for (int p = 0; p < 40; p++)
      if (p != 5) expected.push_back(p);
    EXPECT_EQ(sorted, expected);
    EXPECT_NE(got, expected);
  }
  free_priors_data();
}

TEST(Priors, NoDataForAnyPositivePriorIsReported) {
  reset_warnings();
  const int classes[] = {0, 0};
  // Only class 1 has a positive prior and no pattern belongs to it, so no data is available after
  // init.
  const float priors[] = {0, 1};
  testing::internal::CaptureStderr();
  init_priors_data(classes, 2, 2, 0, priors);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "init_priors_data: there is no data for any class with a positive prior"),
            std::string::npos);
  EXPECT_EQ(priors_data_available(), 0);
  free_priors_data();
}

TEST(Priors, BadInputIsFatal) {
  // Class 2 is outside the range set by nclasses 2.
  const int classes[] = {0, 2};
  const float priors[] = {1, 1};
  // Each EXPECT_EXIT runs init in a child process and matches its message on stderr.
  EXPECT_EXIT(init_priors_data(classes, 2, 2, 0, priors), testing::ExitedWithCode(255),
              "init_priors_data: pattern with class 2, nclasses = 2");
  const int good[] = {0, 1};
  const float negative[] = {1, -1};
  const float zero[] = {0, 0};
  EXPECT_EXIT(init_priors_data(good, 2, 2, 0, negative), testing::ExitedWithCode(255),
              "init_priors_data: prior -1 of class 1 is negative");
  // All-zero priors leave nothing positive to normalize by.
  EXPECT_EXIT(init_priors_data(good, 2, 2, 0, zero), testing::ExitedWithCode(255),
              "init_priors_data: the priors sum to 0, not more than 0");
}

}  // namespace
