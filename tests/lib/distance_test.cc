/*
 * Checks the distance helpers against hand-worked values. It covers plain and weighted squared
 * Euclidean sums over the first n coordinates, early-stopping sums that return the first running
 * total above a limit, and log-domain addition in base 10 and base e.
 */
#include "distance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Distance, SquaredEuclideanDistances) {
  const float a[] = {0, 0, 0}, b[] = {3, 4, 0}, weight[] = {2, 0.5f, 7};
  // With n = 2 only (0,0) against (3,4) counts: 9 + 16 = 25; n = 0 sums nothing.
  EXPECT_EQ(l2dist(2, a, b), 25.0f);
  EXPECT_EQ(l2dist(3, b, a), 25.0f);
  EXPECT_EQ(l2dist(0, a, b), 0.0f);
  // The third coordinates are equal, so weight 7 adds nothing: 9·2 + 16·0.5 = 26.
  EXPECT_EQ(l2dist_weight(3, a, b, weight), 9.0f * 2 + 16.0f * 0.5f);
}

// Terms of 4 each: the running sums are 4, 8, 12.
TEST(Distance, EarlyStopReturnsTheFirstSumAboveTheLimit) {
  const float a[] = {0, 0, 0}, b[] = {2, 2, 2}, ones[] = {1, 1, 1};
  const struct {
    float max;
    float want;
  } cases[] = {{0.0f, 4.0f}, {3.9f, 4.0f}, {4.0f, 8.0f}, {8.0f, 12.0f}, {12.0f, 12.0f},
               {1e30f, 12.0f}};
  for (const auto &c : cases) {
    // A limit equal to a running sum does not stop it: max 4 goes on to 8.
    EXPECT_EQ(l2dist_quit(3, a, b, c.max), c.want) << "max " << c.max;
    EXPECT_EQ(l2dist_quit_weight(3, a, b, ones, c.max), c.want) << "max " << c.max;
  }
  const float weight[] = {1, 0, 3};  // weighted sums 4, 4, 16
  // Weighted terms are 4, 0, 12, so a limit of 4 is first passed at 16.
  EXPECT_EQ(l2dist_quit_weight(3, a, b, weight, 4.0f), 16.0f);
  EXPECT_EQ(l2dist_quit_weight(3, a, b, weight, 3.0f), 4.0f);
}

TEST(Distance, LogAddition) {
  const struct {
    float x, y;
    double want_log10, want_ln;
  } cases[] = {
      {0, 0, std::log10(2.0), std::log(2.0)},
      {1, 2, std::log10(110.0), 2.0 + std::log1p(std::exp(-1.0))},
      {2, 1, std::log10(110.0), 2.0 + std::log1p(std::exp(-1.0))},
      // Far below what 10^x or e^x can hold: the sum stays in the log domain.
      {-400, -400, -400 + std::log10(2.0), -400 + std::log(2.0)},
      {-50, -51.5f, -50 + std::log10(1 + std::pow(10.0, -1.5)), -50 + std::log1p(std::exp(-1.5))},
  };
  for (const auto &c : cases) {
    // The tolerance grows with the answer's size: for the -400 case it is about 1.6e-3.
    EXPECT_NEAR(logadd(c.x, c.y), c.want_log10, 4e-6 * std::fmax(1.0, std::fabs(c.want_log10)))
        << c.x << ", " << c.y;
    EXPECT_NEAR(lnadd(c.x, c.y), c.want_ln, 4e-6 * std::fmax(1.0, std::fabs(c.want_ln)))
        << c.x << ", " << c.y;
  }
  EXPECT_EQ(logadd(0, 0), static_cast<float>(std::log10(2.0)));
}

TEST(Distance, LogAdditionReturnsTheLargerBeyondTheCutOff) {
  // At these gaps the smaller operand is dropped and the larger comes back exactly.
  EXPECT_EQ(logadd(20, 0), 20.0f);
  EXPECT_EQ(logadd(0, 20), 20.0f);
  EXPECT_EQ(lnadd(-3, 17), 17.0f);
  EXPECT_EQ(logadd(16.5f, 0.25f), 16.5f);
}

}  // namespace
