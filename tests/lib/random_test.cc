#include "random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <set>
#include <vector>

#include "errors.h"

namespace {

constexpr double kMax = 2147483647.0;  // 2^31 - 1

// The next n raw draws after srandom(seed), leaving the generator reseeded so
// that the code under test sees the same draws.
std::vector<long> peek_draws(unsigned seed, int n) {
  srandom(seed);
  std::vector<long> draws;
  for (int i = 0; i < n; i++) draws.push_back(random());
  srandom(seed);
  return draws;
}

float expected_uniform(long r) {
  return static_cast<float>(static_cast<double>(static_cast<float>(r)) / kMax);
}

TEST(Random, UsesTheCLibraryGenerator) {
  // glibc's well-known first values for seed 1.
  EXPECT_EQ(peek_draws(1, 4), (std::vector<long>{1804289383, 846930886, 1681692777, 1714636915}));
  EXPECT_NEAR(random_uniform(), 0.840188, 1e-6);
}

TEST(Random, FirstValuesFollowTheFormulas) {
  // Seed 70's first draw rounds differently when it passes through float:
  // the uniform must take the float path.
  std::vector<long> d = peek_draws(70, 1);
  const float via_float = expected_uniform(d[0]);
  ASSERT_NE(via_float, static_cast<float>(d[0] / kMax));
  EXPECT_EQ(random_uniform(), via_float);

  d = peek_draws(1, 2);
  const double x = std::sqrt(-2.0 * std::log(d[0] / kMax)) * std::cos(6.283186 * (d[1] / kMax));
  EXPECT_EQ(random_gauss(2.0f, 3.0f), static_cast<float>(2.0 + 3.0 * x));

  d = peek_draws(5, 1);
  EXPECT_EQ(random_int(-10, 10), -10 + static_cast<int>(21.0 * (d[0] / 2147483648.0)));

  // random_event compares the double draw with p: for a draw that rounds
  // down to float, p = (float)u lies just below u and gives 0.
  unsigned seed = 1;
  while (static_cast<float>(peek_draws(seed, 1)[0] / kMax) >= peek_draws(seed, 1)[0] / kMax) seed++;
  const double u = peek_draws(seed, 1)[0] / kMax;
  EXPECT_EQ(random_event(static_cast<float>(u)), 0);
  srandom(seed);
  EXPECT_EQ(random_event(static_cast<float>(u) + 1e-6f), 1);
}

TEST(Random, GaussWithZeroFirstDrawIsFinite) {
  // A 16-byte state selects glibc's linear congruential generator, whose
  // output is (state * 1103515245 + 12345) mod 2^31: this seed makes the
  // next draw exactly 0, and the one after it 12345.
  static char lcg_state[16];
  char *saved = initstate(2088216195u, lcg_state, sizeof lcg_state);
  ASSERT_EQ(random(), 0);
  ASSERT_EQ(random(), 12345);
  srandom(2088216195u);
  const float g = random_gauss(1.0f, 2.0f);
  const double x = std::sqrt(-2.0 * std::log(1.0 / kMax)) * std::cos(6.283186 * (12345 / kMax));
  EXPECT_TRUE(std::isfinite(g));
  EXPECT_EQ(g, static_cast<float>(1.0 + 2.0 * x));
  setstate(saved);
}

TEST(Random, SameSeedRepeats) {
  auto run = [](unsigned seed) {
    srandom(seed);
    std::vector<double> out;
    std::vector<int> list(20);
    for (int i = 0; i < 20; i++) list[i] = i;
    for (int k = 0; k < 5; k++) {
      out.push_back(random_uniform());
      out.push_back(random_gauss(0.0f, 1.0f));
      out.push_back(random_int(0, 99));
      out.push_back(random_event(0.5f));
      randomize_index_list(list.data(), 20);
      out.insert(out.end(), list.begin(), list.end());
    }
    return out;
  };
  EXPECT_EQ(run(42), run(42));
  EXPECT_NE(run(42), run(43));
}

TEST(Random, IntStaysInRange) {
  srandom(3);
  std::set<int> seen;
  for (int i = 0; i < 1000; i++) {
    EXPECT_EQ(random_int(0, 0), 0);
    seen.insert(random_int(3, 5));
    const int wide = random_int(INT_MIN, INT_MAX);
    EXPECT_TRUE(wide >= INT_MIN && wide <= INT_MAX);
  }
  EXPECT_EQ(seen, (std::set<int>{3, 4, 5}));
}

TEST(Random, ShuffleDrawsOverTheWholeList) {
  // Seed 1 draws 4, 1, 3, 3, 4 on a list of 5: position i trades with the
  // drawn position, visited or not.
  srandom(1);
  int list[5] = {0, 1, 2, 3, 4};
  randomize_index_list(list, 5);
  EXPECT_EQ(std::vector<int>(list, list + 5), (std::vector<int>{4, 1, 3, 2, 0}));

  int single = 7;
  randomize_index_list(&single, 1);
  EXPECT_EQ(single, 7);
}

TEST(Random, SelectReturnsTheFirstIndexReachingTheDraw) {
  const float probs[] = {0.2f, 0.3f, 0.5f};
  for (unsigned seed = 1; seed <= 200; seed++) {
    const float draw = expected_uniform(peek_draws(seed, 1)[0]);
    const int expected = draw <= 0.2f ? 0 : draw <= 0.2f + 0.3f ? 1 : 2;
    EXPECT_EQ(random_select(probs, 3), expected) << "seed " << seed;
  }
}

TEST(Random, SelectWarnsWhenTheSumFallsShort) {
  const float probs[] = {0.2f, 0.2f};
  unsigned seed = 1;
  while (expected_uniform(peek_draws(seed, 1)[0]) <= 0.4f) seed++;
  EXPECT_EXIT(
      {
        srandom(seed);
        const int k = random_select(probs, 2);
        exit_nnsubs();
        std::exit(k == -1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "random_select: probabilities don't sum to 1\\.0");
}

TEST(Random, GaussHeightUsesTheShortPi) {
  struct Case {
    float m, sigma, x;
  };
  for (const Case &c : {Case{0.0f, 1.0f, 0.0f}, Case{0.5f, 2.0f, 1.7f}, Case{-3.0f, 0.25f, -2.9f}}) {
    const float diff = c.x - c.m;
    const float square = diff * diff;
    const double expected = 1.0 / (std::sqrt(3.14159 + 3.14159) * c.sigma) *
                            std::exp(-static_cast<double>(square) / (2.0 * c.sigma * c.sigma));
    EXPECT_EQ(random_gauss_height(c.m, c.sigma, c.x), static_cast<float>(expected));
  }
  // 1 / sqrt(2 * 3.14159) is not 1 / sqrt(2 pi) in float.
  EXPECT_NE(random_gauss_height(0.0f, 1.0f, 0.0f), static_cast<float>(1.0 / std::sqrt(2.0 * std::numbers::pi)));
}

TEST(Random, NnRandomRepeatsFromTheStoredSeed) {
  // Keep the default generator for the other tests.
  static char probe[128];
  char *saved = initstate(1, probe, sizeof probe);
  setstate(saved);

  auto draws = [] {
    set_nn_random();
    std::vector<long> out;
    for (int i = 0; i < 5; i++) out.push_back(random());
    return out;
  };
  set_random_seed(11);
  const std::vector<long> first = draws();
  EXPECT_EQ(draws(), first);
  set_random_seed(12);
  EXPECT_NE(draws(), first);

  setstate(saved);
}

}  // namespace
