/*
 * Checks the nearest-centre searches against plain full searches. A Centers value holds its
 * centres as one row-major block plus a table of row pointers, the form the searches take.
 * random_centers fills that block with small integers so that ties are common. For
 * find_nearest_neighbor the tests pin down the tie rule, the results with no centres, no inputs or
 * no finite distance, the order each distance is summed in, and agreement with reference_nearest.
 * find_k_nearest_neighbors is compared with a stable sort of all distances, and its edge cases on
 * k and on empty input are fixed; the max_pick family closes the file.
 */
#include "nearest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "distance.h"

namespace {

// Equals the largest finite float, std::numeric_limits<float>::max(); reference_nearest starts
// from it, and the k-nearest tests expect it in each slot left without a centre.
constexpr float kFar = 3.4028235e38f;

struct Centers {
  int n, dim;
  std::vector<float> block;
  std::vector<float *> rows;
  Centers(int n_, int dim_, std::vector<float> values = {})
      : n(n_), dim(dim_), block(values.empty() ? std::vector<float>(n_ * dim_) : values), rows(n_) {
    // rows holds raw pointers into block: a move keeps them valid, since a moved vector keeps its
    // buffer, but a copy would still point at the source's block.
    for (int i = 0; i < n; ++i) rows[i] = block.data() + i * dim;
  }
  const float *const *p() const { return rows.data(); }
};

// Small integers make many exactly equal distances.
Centers random_centers(int n, int dim, std::mt19937 &gen) {
  // Five values from -2 to 2, so squared differences are 0, 1, 4, 9 or 16 and many rows end at the
  // same distance.
  std::uniform_int_distribution<int> dist(-2, 2);
  Centers c(n, dim);
  for (float &x : c.block) x = static_cast<float>(dist(gen));
  return c;
}

// The search as defined: full distances, a strictly smaller one wins.
int reference_nearest(const float *x, const Centers &c) {
  float best = kFar;
  int nearest = 0;
  for (int i = 0; i < c.n; ++i) {
    const float d = l2dist(c.dim, x, c.rows[i]);
    // Strict less-than keeps the earliest of equal distances, and an infinite or NaN distance
    // never beats kFar, so row 0 stays the answer when none is finite.
    if (d < best) {
      best = d;
      nearest = i;
    }
  }
  return nearest;
}

TEST(Nearest, FirstOfEquallyNearCentresWins) {
  // Squared distances to the origin are 50, 1 and 1: rows 1 and 2 tie and the earlier wins; a
  // search of one centre can only give row 0.
  const Centers c(3, 2, {5, 5, 1, 0, -1, 0});
  const float x[] = {0, 0};
  EXPECT_EQ(find_nearest_neighbor(x, c.p(), 2, 3), 1);
  EXPECT_EQ(find_nearest_neighbor(x, c.p(), 2, 1), 0);
}

TEST(Nearest, NoCentresOrNoInputsGiveMinusOne) {
  const Centers c(2, 2, {1, 2, 3, 4});
  const float x[] = {0, 0};
  // Zero centres or zero inputs give -1, not the row 0 that the all-infinite case below gives.
  EXPECT_EQ(find_nearest_neighbor(x, c.p(), 2, 0), -1);
  EXPECT_EQ(find_nearest_neighbor(x, c.p(), 0, 2), -1);
}

// Overflowed or NaN distances never beat the starting value: row 0 results.
TEST(Nearest, NoFiniteDistanceGivesRowZero) {
  for (int n : {3, 9}) {
    Centers c(n, 2);
    // Each coordinate difference, 3e38 minus -3e38, is past the float range, so every distance to
    // big is infinite; with NaN as an input every distance is NaN.
    for (float &v : c.block) v = -3e38f;
    const float big[] = {3e38f, 3e38f};
    EXPECT_EQ(find_nearest_neighbor(big, c.p(), 2, n), 0);
    const float nan[] = {std::numeric_limits<float>::quiet_NaN(), 0.0f};
    EXPECT_EQ(find_nearest_neighbor(nan, c.p(), 2, n), 0);
  }
}

// Each distance must be summed from input 0 upward as l2dist sums it. With
// t = 2^-24, the terms 1, t, t sum to exactly 1 (each t is lost in rounding)
// and t, t, 1 to 1 + 2^-23; only the input order gives both. A candidate with
// one of these patterns competes with a later centre at distance exactly 1,
// which it beats only on a tie; the patterns move through every position.
TEST(Nearest, DistancesAreSummedInInputOrder) {
  // Its square is t = 2^-24, the term a coordinate of root_t adds against an input of zero; 1 + t
  // lies halfway between 1 and the next float and rounds to 1.
  const float root_t = std::ldexp(1.0f, -12);
  for (int ninputs : {3, 4, 5, 8, 11}) {
    for (int ncenters : {2, 8, 16, 19}) {
      for (int offset = 0; offset + 3 <= ninputs; ++offset) {
        for (bool one_first : {true, false}) {
          Centers c(ncenters, ninputs);
          // Every other row stays at 10 in each coordinate, at squared distance 100 per input, far
          // beyond the two rows that compete.
          for (float &v : c.block) v = 10.0f;
          // The last two rows compete, candidate first: 1 t t sums to exactly 1, ties with unit
          // and wins by position as ncenters - 2, while t t 1 gives 1 + 2^-23 and loses to unit.
          float *candidate = c.rows[ncenters - 2];
          float *unit = c.rows[ncenters - 1];
          std::fill(candidate, candidate + ninputs, 0.0f);
          std::fill(unit, unit + ninputs, 0.0f);
          candidate[offset] = one_first ? 1.0f : root_t;
          candidate[offset + 1] = root_t;
          candidate[offset + 2] = one_first ? root_t : 1.0f;
          unit[offset] = 1.0f;
          const std::vector<float> x(ninputs, 0.0f);
          EXPECT_EQ(find_nearest_neighbor(x.data(), c.p(), ninputs, ncenters),
                    one_first ? ncenters - 2 : ncenters - 1)
              << ninputs << " inputs, " << ncenters << " centres, offset " << offset
              << (one_first ? ", 1 t t" : ", t t 1");
        }
      }
    }
  }
}

// The early stop and the grouping of centres must not change the answer.
TEST(Nearest, AgreesWithTheFullSearch) {
  // A fixed seed makes the random centres and queries the same on every run.
  std::mt19937 gen(2024);
  std::uniform_int_distribution<int> dist(-2, 2);
  for (int ninputs : {1, 3, 4, 5, 8, 9, 16, 32, 33}) {
    for (int ncenters : {1, 7, 8, 9, 16, 23, 100}) {
      const Centers c = random_centers(ncenters, ninputs, gen);
      for (int trial = 0; trial < 40; ++trial) {
        std::vector<float> x(ninputs);
        for (float &v : x) v = static_cast<float>(dist(gen));
        // ASSERT stops the test at the first disagreement, with the sizes and the trial in the
        // message.
        ASSERT_EQ(find_nearest_neighbor(x.data(), c.p(), ninputs, ncenters),
                  reference_nearest(x.data(), c))
            << ninputs << " inputs, " << ncenters << " centres, trial " << trial;
      }
    }
  }
}

TEST(KNearest, FillsTheNearestInAscendingOrderEarlierFirstOnTies) {
  // Distances to the origin: 4, 1, 4, 0, 1.
  const Centers c(5, 1, {2, 1, -2, 0, -1});
  const float x[] = {0};
  float dists[4];
  int neighbors[4];
  // Sorted with earlier rows first on ties: row 3 at 0, rows 1 and 4 at 1, then row 0 at 4; row 2,
  // also at 4, comes after row 0 and is cut off by k = 4.
  find_k_nearest_neighbors(x, c.p(), dists, neighbors, 1, 5, 4);
  const int want[] = {3, 1, 4, 0};
  const float want_dists[] = {0, 1, 1, 4};
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(neighbors[j], want[j]) << j;
    EXPECT_EQ(dists[j], want_dists[j]) << j;
  }
}

TEST(KNearest, KIsCappedAtTheNumberOfCentres) {
  const Centers c(2, 1, {3, 1});
  const float x[] = {0};
  float dists[3] = {7, 7, 7};
  int neighbors[3] = {7, 7, 7};
  // With k of 3 and two centres, slot 0 takes row 1 at 1 and slot 1 row 0 at 9, and slot 2 is
  // reset to -1 and kFar rather than left at 7.
  find_k_nearest_neighbors(x, c.p(), dists, neighbors, 1, 2, 3);
  EXPECT_EQ(neighbors[0], 1);
  EXPECT_EQ(neighbors[1], 0);
  EXPECT_EQ(dists[1], 9.0f);
  EXPECT_EQ(neighbors[2], -1);
  EXPECT_EQ(dists[2], kFar);
}

TEST(KNearest, NothingToSearch) {
  const Centers c(2, 1, {3, 1});
  const float x[] = {0};
  // The slots start at 7 so that each call shows whether it wrote them.
  float dists[2] = {7, 7};
  int neighbors[2] = {7, 7};
  find_k_nearest_neighbors(x, c.p(), dists, neighbors, 1, 2, 0);
  EXPECT_EQ(neighbors[0], 7) << "k = 0 leaves the slots alone";
  find_k_nearest_neighbors(x, c.p(), nullptr, neighbors, 1, 2, 2);
  EXPECT_EQ(neighbors[0], 7) << "no dists array: nothing is done";
  find_k_nearest_neighbors(x, c.p(), dists, neighbors, 0, 2, 2);
  EXPECT_EQ(neighbors[0], -1) << "no inputs: the slots are only reset";
  EXPECT_EQ(dists[1], kFar);
  find_k_nearest_neighbors(x, c.p(), dists, neighbors, 1, 0, 2);
  EXPECT_EQ(neighbors[0], -1) << "no centres";
}

TEST(KNearest, AgreesWithAStableSortOfAllDistances) {
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> dist(-2, 2);
  for (int k : {1, 2, 5, 12}) {
    const Centers c = random_centers(12, 3, gen);
    for (int trial = 0; trial < 50; ++trial) {
      std::vector<float> x(3);
      for (float &v : x) v = static_cast<float>(dist(gen));
      std::vector<int> order(12);
      for (int i = 0; i < 12; ++i) order[i] = i;
      // std::stable_sort keeps rows of equal distance in index order, the tie rule the search
      // keeps, so slot j must hold order[j] and exactly its distance.
      std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return l2dist(3, x.data(), c.rows[a]) < l2dist(3, x.data(), c.rows[b]);
      });
      std::vector<float> dists(k);
      std::vector<int> neighbors(k);
      find_k_nearest_neighbors(x.data(), c.p(), dists.data(), neighbors.data(), 3, 12, k);
      for (int j = 0; j < k; ++j) {
        ASSERT_EQ(neighbors[j], order[j]) << "k " << k << ", slot " << j;
        ASSERT_EQ(dists[j], l2dist(3, x.data(), c.rows[order[j]]));
      }
    }
  }
}

TEST(MaxPick, FirstLargestElement) {
  const struct {
    std::vector<float> vec;
    int want;
  } cases[] = {
      {{1, 5, 5}, 1}, {{7}, 0}, {{}, 0}, {{3, 1, 2}, 0}, {{-3, -2, -1}, 2}, {{2, 2, 2, 2}, 0},
  };
  for (const auto &c : cases) {
    // Each of the three pickers gives the first index of the largest value and 0 on an empty
    // array; the int copies are exact because every case value is a whole number.
    EXPECT_EQ(max_pick(c.vec.data(), static_cast<int>(c.vec.size())), c.want);
    std::vector<int> ints(c.vec.begin(), c.vec.end());
    EXPECT_EQ(int_max_pick(ints.data(), static_cast<int>(ints.size())), c.want);
    EXPECT_EQ(max_pick_int(ints.data(), static_cast<int>(ints.size())), c.want);
  }
}

}  // namespace
