#include "svdcmp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// A 1-based m x n float matrix: rows 1..m, columns 1..n of an (m+1) x (n+1)
// block, as svdcmp takes it.
struct OneBased {
  int m, n;
  std::vector<float> block;
  std::vector<float *> rows;
  OneBased(int m_, int n_) : m(m_), n(n_), block((m_ + 1) * (n_ + 1)) { link(); }
  OneBased(const OneBased &other) : m(other.m), n(other.n), block(other.block) { link(); }
  OneBased &operator=(const OneBased &) = delete;
  void link() {
    rows.resize(m + 1);
    for (int i = 0; i <= m; ++i) rows[i] = block.data() + i * (n + 1);
  }
  float &at(int i, int j) { return rows[i][j]; }
  float at(int i, int j) const { return rows[i][j]; }
  float **p() { return rows.data(); }
  const float *const *p() const { return rows.data(); }
};

OneBased random_matrix(int m, int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  OneBased a(m, n);
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= n; ++j) a.at(i, j) = dist(gen);
  return a;
}

struct Decomposition {
  OneBased u, v;
  std::vector<float> w;
};

Decomposition decompose(const OneBased &a) {
  Decomposition d{a, OneBased(a.n, a.n), std::vector<float>(a.n + 1)};
  svdcmp(d.u.p(), a.m, a.n, d.w.data(), d.v.p());
  return d;
}

// Checks A = U diag(w) V^T within 1e-5 relative (Frobenius norms), that the
// columns of U and of V are orthonormal and that every w is >= 0.
void expect_valid_decomposition(const OneBased &a, const Decomposition &d) {
  const int m = a.m, n = a.n;
  double norm = 0.0, residual = 0.0;
  for (int i = 1; i <= m; ++i) {
    for (int j = 1; j <= n; ++j) {
      double sum = 0.0;
      for (int k = 1; k <= n; ++k) sum += double(d.u.rows[i][k]) * d.w[k] * d.v.rows[j][k];
      residual += (sum - a.at(i, j)) * (sum - a.at(i, j));
      norm += double(a.at(i, j)) * a.at(i, j);
    }
  }
  EXPECT_LE(std::sqrt(residual), 1e-5 * std::sqrt(norm)) << m << " x " << n;
  for (int k = 1; k <= n; ++k) EXPECT_GE(d.w[k], 0.0f) << "w[" << k << "]";
  for (int p = 1; p <= n; ++p) {
    for (int q = 1; q <= n; ++q) {
      double uu = 0.0, vv = 0.0;
      for (int i = 1; i <= m; ++i) uu += double(d.u.rows[i][p]) * d.u.rows[i][q];
      for (int i = 1; i <= n; ++i) vv += double(d.v.rows[i][p]) * d.v.rows[i][q];
      const double want = p == q ? 1.0 : 0.0;
      EXPECT_NEAR(uu, want, 1e-5) << "U columns " << p << ", " << q << " of " << m << " x " << n;
      EXPECT_NEAR(vv, want, 1e-5) << "V columns " << p << ", " << q << " of " << m << " x " << n;
    }
  }
}

TEST(Svdcmp, RandomMatricesUpTo20x20AndTallerThanWide) {
  const int shapes[][2] = {{1, 1},  {2, 2},  {3, 3},  {4, 4},  {5, 5},  {8, 8},
                           {13, 13}, {20, 20}, {2, 1},  {7, 1},  {5, 3},  {9, 4},
                           {20, 7}, {20, 19}, {30, 20}, {40, 20}};
  for (const auto &shape : shapes) {
    for (unsigned seed = 1; seed <= 5; ++seed) {
      const OneBased a = random_matrix(shape[0], shape[1], seed * 101 + shape[0] * 7 + shape[1]);
      expect_valid_decomposition(a, decompose(a));
    }
  }
}

// Zero singular values and zeros on the bidiagonal take the algorithm's
// splitting and cancellation paths; wide ranges of scale test the scaling.
TEST(Svdcmp, DegenerateAndBadlyScaledMatrices) {
  std::vector<OneBased> cases;
  cases.push_back(OneBased(4, 4));  // zero matrix
  {
    OneBased a = random_matrix(6, 6, 7);  // zero first column
    for (int i = 1; i <= 6; ++i) a.at(i, 1) = 0.0f;
    cases.push_back(a);
  }
  {
    OneBased a = random_matrix(6, 5, 8);  // two equal columns and a zero one
    for (int i = 1; i <= 6; ++i) {
      a.at(i, 4) = a.at(i, 2);
      a.at(i, 3) = 0.0f;
    }
    cases.push_back(a);
  }
  {
    OneBased a = random_matrix(5, 5, 9);  // rank one
    for (int i = 1; i <= 5; ++i)
      for (int j = 1; j <= 5; ++j) a.at(i, j) = float(i) * float(j - 3);
    cases.push_back(a);
  }
  {
    OneBased a(5, 5);  // identity: all singular values equal
    for (int i = 1; i <= 5; ++i) a.at(i, i) = 1.0f;
    cases.push_back(a);
  }
  {
    OneBased a(4, 4);  // diagonal with negative entries
    const float diag[] = {-2.0f, 3.0f, -0.5f, 0.0f};
    for (int i = 1; i <= 4; ++i) a.at(i, i) = diag[i - 1];
    cases.push_back(a);
  }
  {
    OneBased a = random_matrix(8, 6, 10);  // rows scaled from 1e-3 to 1e4
    for (int i = 1; i <= 8; ++i)
      for (int j = 1; j <= 6; ++j) a.at(i, j) *= std::pow(10.0f, float(i % 8) - 3.0f);
    cases.push_back(a);
  }
  for (const OneBased &a : cases) expect_valid_decomposition(a, decompose(a));
}

TEST(Svdcmp, KnownSingularValues) {
  // A^T A = [[25, 20], [20, 25]] has eigenvalues 45 and 5.
  OneBased a(2, 2);
  a.at(1, 1) = 3.0f;
  a.at(2, 1) = 4.0f;
  a.at(2, 2) = 5.0f;
  const Decomposition d = decompose(a);
  const float big = std::max(d.w[1], d.w[2]), small = std::min(d.w[1], d.w[2]);
  EXPECT_NEAR(big, std::sqrt(45.0f), 1e-5f);
  EXPECT_NEAR(small, std::sqrt(5.0f), 1e-5f);
}

TEST(Svdcmp, BackSubstitutionSolvesTheSystem) {
  const OneBased a = random_matrix(6, 6, 42);
  std::vector<float> want = {0.0f, 1.0f, -2.0f, 0.5f, 3.0f, -1.0f, 0.25f};
  std::vector<float> b(7, 0.0f), x(7, 0.0f);
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 6; ++j) b[i] += a.rows[i][j] * want[j];
  const Decomposition d = decompose(a);
  svbksb(d.u.p(), d.w.data(), d.v.p(), 6, 6, b.data(), x.data());
  for (int j = 1; j <= 6; ++j) EXPECT_NEAR(x[j], want[j], 1e-4f) << j;
}

TEST(Svdcmp, BackSubstitutionDropsZeroSingularValues) {
  // diag(2, 0): the second equation carries no information; the smallest
  // solution of the first leaves x2 at 0.
  OneBased a(2, 2);
  a.at(1, 1) = 2.0f;
  const std::vector<float> b = {0.0f, 4.0f, 3.0f};
  std::vector<float> x(3, 9.0f);
  const Decomposition d = decompose(a);
  svbksb(d.u.p(), d.w.data(), d.v.p(), 2, 2, b.data(), x.data());
  EXPECT_FLOAT_EQ(x[1], 2.0f);
  EXPECT_EQ(x[2], 0.0f);
}

// An empty matrix (n = 0, any m) decomposes into nothing: no work element
// beyond the 1-based storage of n + 1 may be touched.
TEST(Svdcmp, EmptyMatrixTouchesNothing) {
  for (int m : {0, 3}) {
    OneBased a(m, 0);
    OneBased v(0, 0);
    std::vector<float> w(1, 7.0f);
    svdcmp(a.p(), m, 0, w.data(), v.p());
    EXPECT_EQ(w[0], 7.0f);
  }
}

TEST(SvdcmpDeathTest, FewerRowsThanColumnsIsFatal) {
  OneBased a = random_matrix(2, 3, 1);
  OneBased v(3, 3);
  std::vector<float> w(4);
  EXPECT_EXIT(svdcmp(a.p(), 2, 3, w.data(), v.p()), ::testing::ExitedWithCode(255),
              "svdcmp: You must augment A with extra zero rows");
}

TEST(SvdcmpDeathTest, NonFiniteInputStopsAfterTheIterationLimit) {
  OneBased a = random_matrix(3, 3, 2);
  a.at(2, 2) = std::numeric_limits<float>::quiet_NaN();
  OneBased v(3, 3);
  std::vector<float> w(4);
  EXPECT_EXIT(svdcmp(a.p(), 3, 3, w.data(), v.p()), ::testing::ExitedWithCode(255),
              "svdcmp: No convergence in 60 iterations");
}

}  // namespace
