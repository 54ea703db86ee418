// Tests of the Gaussian log10 densities and the covariance inversion.
#include "gauss_out.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using test_util::captured_warnings;

// A row-pointer n x n matrix over one block.
struct Square {
  // Holds the n*n values row-major. Given values are used as they are, so they must number n*n.
  std::vector<float> block;
  // Row pointers into block, in the float** form the full-covariance functions take. Moving a
  // Square keeps both buffers, so its pointers stay valid inside a growing vector; a copy would
  // still point into the source's block.
  std::vector<float *> rows;
  explicit Square(int n, std::vector<float> values = {})
      : block(values.empty() ? std::vector<float>(static_cast<size_t>(n * n)) : values), rows(n) {
    for (int i = 0; i < n; i++) rows[static_cast<size_t>(i)] = block.data() + i * n;
  }
  float **p() { return rows.data(); }
};

// log10 of the normal density in double precision, from the covariance's
// inverse and determinant: the reference the float forms must meet.
double reference(const std::vector<double> &x, const std::vector<double> &m,
                 const std::vector<double> &inv, double det) {
  // Computes d = (x-m)ᵀ·inv·(x-m) and returns log10(exp(-d/2) / sqrt((2π)^n·det)). With n 1, x = m
  // and det 1, this gives log10(1/sqrt(2π)) ≈ -0.39909.
  const size_t n = x.size();
  double d = 0.0;
  for (size_t i = 0; i < n; i++)
    for (size_t j = 0; j < n; j++) d += (x[i] - m[i]) * inv[i * n + j] * (x[j] - m[j]);
  return std::log10(std::exp(-0.5 * d) / std::sqrt(std::pow(2.0 * M_PI, static_cast<double>(n)) * det));
}

TEST(GaussOut, EveryFormGivesTheStandardNormalPeakForOneInput) {
  const float zero = 0.0f, one = 1.0f;
  Square identity(1, {1.0f});
  // log10 of the standard normal density at its mean, 1/sqrt(2π).
  const float want = -0.399089934f;
  EXPECT_FLOAT_EQ(get_log_gauss_output_scalar(0.0f, 0.0f, 1.0f), want);
  EXPECT_FLOAT_EQ(get_log_gauss_output_sphere(1, &zero, &zero, 1.0f), want);
  // With unit inverse variances the log determinant is 0.
  EXPECT_FLOAT_EQ(get_log_gauss_output_diag(1, &zero, &zero, &one, 0.0f), want);
  EXPECT_FLOAT_EQ(get_log_gauss_output_full(1, &zero, &zero, identity.p(), 0.0f), want);
}

TEST(GaussOut, DensitiesMeetTheDoublePrecisionFormula) {
  struct Case {
    std::vector<float> x, m, inv_var;
  };
  const Case cases[] = {
      {{1.0f, 2.0f}, {0.0f, 0.0f}, {1.0f, 0.25f}},
      {{-3.5f, 0.25f, 7.0f}, {-3.0f, 1.0f, 6.0f}, {4.0f, 0.5f, 2.0f}},
      {{100.0f}, {99.0f}, {1e-2f}},
      {{0.0f, 0.0f}, {3.0f, -4.0f}, {10.0f, 10.0f}},
  };
  for (const Case &c : cases) {
    const int n = static_cast<int>(c.x.size());
    std::vector<double> x(c.x.begin(), c.x.end()), m(c.m.begin(), c.m.end());
    std::vector<double> inv(static_cast<size_t>(n * n));
    Square full(n);
    // For a diagonal covariance, det is the product of the variances, which is 1 over the product
    // of the inverse variances. The functions take its log10.
    double det = 1.0;
    for (int i = 0; i < n; i++) {
      inv[static_cast<size_t>(i * n + i)] = c.inv_var[static_cast<size_t>(i)];
      full.p()[i][i] = c.inv_var[static_cast<size_t>(i)];
      det /= c.inv_var[static_cast<size_t>(i)];
    }
    const float log_det = static_cast<float>(std::log10(det));
    const double want = reference(x, m, inv, det);
    const float diag = get_log_gauss_output_diag(n, c.x.data(), c.m.data(), c.inv_var.data(), log_det);
    // The tolerance is relative 1e-5 plus an absolute 1e-6. The last case lies far in the tail: d
    // = 10·(9+16) = 250, so the expected value is about -54.
    EXPECT_NEAR(diag, want, 1e-5 * std::fabs(want) + 1e-6) << "n " << n;
    // Full and diagonal forms agree on a diagonal inverse covariance.
    EXPECT_FLOAT_EQ(get_log_gauss_output_full(n, c.x.data(), c.m.data(), full.p(), log_det), diag);
  }

  // A correlated covariance [[2, 1], [1, 2]]: inverse [[2, -1], [-1, 2]] / 3, det 3.
  Square inv(2, {2.0f / 3, -1.0f / 3, -1.0f / 3, 2.0f / 3});
  // Here x-m = (1, -1) and inv·(1, -1) = (1, -1), so d = 2.
  const float x[] = {1.0f, -0.5f}, m[] = {0.0f, 0.5f};
  EXPECT_NEAR(get_log_gauss_output_full(2, x, m, inv.p(), static_cast<float>(std::log10(3.0))),
              reference({1.0, -0.5}, {0.0, 0.5}, {2.0 / 3, -1.0 / 3, -1.0 / 3, 2.0 / 3}, 3.0), 1e-6);
}

TEST(GaussOut, BatchesGiveTheSingleFormsBitForBit) {
  // Counts that fill batches of four, two and one; input counts on both
  // sides of the length up to which the differences are formed once; values
  // of mixed signs and scales, a NaN and an overflowing distance among them.
  std::mt19937 gen(29);
  std::uniform_real_distribution<float> value(-3.0f, 3.0f), scale(0.01f, 4.0f);
  for (int n : {1, 3, 8, 64, 65, 70}) {
    for (int count : {1, 2, 3, 4, 5, 7, 9}) {
      std::vector<float> x(static_cast<size_t>(n));
      for (float &v : x) v = value(gen) * scale(gen);
      std::vector<std::vector<float>> means(static_cast<size_t>(count)), inv_var(means.size());
      std::vector<Square> inv;
      std::vector<GAUSS_REF> refs;
      for (int g = 0; g < count; g++) {
        for (int k = 0; k < n; k++) {
          means[static_cast<size_t>(g)].push_back(value(gen));
          inv_var[static_cast<size_t>(g)].push_back(scale(gen));
        }
        inv.emplace_back(n);
        for (float &v : inv.back().block) v = value(gen) * scale(gen);
      }
      // A NaN mean in the second Gaussian, so batches must carry NaN through exactly as the single
      // form does.
      if (count > 2) means[1][0] = NAN;
      // An inverse variance of 1e38 makes that term of the distance overflow float.
      if (count > 3) inv_var[2][n - 1] = 1e38f;
      // The references are built only after every vector is filled, so the pointers they hold are
      // final. The last field, a random value, is the log determinant.
      for (int g = 0; g < count; g++)
        refs.push_back({means[static_cast<size_t>(g)].data(), inv[static_cast<size_t>(g)].p(),
                        inv_var[static_cast<size_t>(g)].data(), value(gen)});
      std::vector<float> full(static_cast<size_t>(count)), diag(static_cast<size_t>(count));
      get_log_gauss_outputs_full(n, x.data(), count, refs.data(), full.data());
      get_log_gauss_outputs_diag(n, x.data(), count, refs.data(), diag.data());
      for (int g = 0; g < count; g++) {
        const GAUSS_REF &r = refs[static_cast<size_t>(g)];
        const float one_full = get_log_gauss_output_full(n, x.data(), r.means, r.inv_covar, r.log_det_covar);
        const float one_diag = get_log_gauss_output_diag(n, x.data(), r.means, r.inv_var, r.log_det_covar);
        // Comparing bit patterns makes NaN equal NaN and tells -0 from +0, which EXPECT_EQ on
        // floats would not.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(full[static_cast<size_t>(g)]), std::bit_cast<std::uint32_t>(one_full))
            << n << " inputs, Gaussian " << g << " of " << count;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(diag[static_cast<size_t>(g)]), std::bit_cast<std::uint32_t>(one_diag))
            << n << " inputs, Gaussian " << g << " of " << count;
      }
    }
  }
}

TEST(GaussOut, SphericalFormTakesItsDeterminantFromTheInverseVariance) {
  const float x[] = {1.0f, -2.0f, 0.5f}, m[] = {0.0f, 0.0f, 1.0f};
  const float inv_var = 0.2f;
  const float all[] = {inv_var, inv_var, inv_var};
  // With equal inverse variances v over n inputs, log det = -n·log10(v). For 0.2 and 3 inputs this
  // is about 2.097.
  const float log_det = static_cast<float>(-3.0 * std::log10(static_cast<double>(inv_var)));
  EXPECT_NEAR(get_log_gauss_output_sphere(3, x, m, inv_var),
              get_log_gauss_output_diag(3, x, m, all, log_det), 2e-6);
  // One input: the spherical and scalar forms are the same computation.
  EXPECT_EQ(get_log_gauss_output_sphere(1, x, m, inv_var), get_log_gauss_output_scalar(x[0], m[0], inv_var));
}

// An eigenvalue below the largest divided by max_ratio is raised to that floor, and the call
// returns -1 with one warning. Eigenvalues come back largest first, and log_det is the log10 of
// their product.
TEST(GaussOut, InversionFloorsSmallEigenvaluesAndWarnsOncePerValue) {
  struct Case {
    std::vector<float> covariance;  // 2 x 2 with the larger eigenvalue 1
    float max_ratio;
    int result;
    float log_det;
    float second_eigenvalue;
  };
  // Eigenvalues 1 and 1e-8 along the axes, and a singular matrix whose null
  // direction is a diagonal (1e-8 is lost against 1 in float).
  const float h = 0.5f * (1.0f + 1e-8f), k = 0.5f * (1.0f - 1e-8f);
  const Case cases[] = {
      {{1.0f, 0.0f, 0.0f, 1e-8f}, 1e6f, -1, -6.0f, 1e-6f},
      {{1.0f, 0.0f, 0.0f, 1e-8f}, 1e9f, 0, -8.0f, 1e-8f},
      {{h, k, k, h}, 1e6f, -1, -6.0f, 1e-6f},
      // An eigenvalue exactly at the ratio is kept as it is.
      {{1.0f, 0.0f, 0.0f, 0.25f}, 4.0f, 0, -0.60206f, 0.25f},
  };
  for (const Case &c : cases) {
    Square m(2, c.covariance);
    float eigenvalues[2];
    // Sentinel values show that the call overwrites both outputs.
    float log_det = 99.0f;
    int result = 7;
    const std::string err =
        captured_warnings([&] { result = invert_and_calc_det(2, m.p(), eigenvalues, c.max_ratio, &log_det); });
    EXPECT_EQ(result, c.result) << c.max_ratio;
    EXPECT_NEAR(log_det, c.log_det, 1e-4) << c.max_ratio;
    EXPECT_FLOAT_EQ(eigenvalues[0], 1.0f);
    EXPECT_NEAR(eigenvalues[1], c.second_eigenvalue, c.second_eigenvalue * 1e-3) << c.max_ratio;
    const std::string text =
        "invert_and_calc_det: ill-conditioned matrix, \nignoring eigenvector with low eigenvalue.";
    if (c.result < 0) {
      EXPECT_NE(err.find(text), std::string::npos) << err;
      // The first and last match being the same place shows the warning appears once.
      EXPECT_EQ(err.find(text), err.rfind(text)) << err;
    } else {
      EXPECT_EQ(err, "");
    }
  }
}

TEST(GaussOut, InversionOfAWellConditionedMatrixGivesItsInverseAndLogDeterminant) {
  // [[4, 2, 0], [2, 3, 1], [0, 1, 2]]: determinant 4*5 - 2*4 = 12.
  const std::vector<float> a = {4, 2, 0, 2, 3, 1, 0, 1, 2};
  // The matrix is inverted in place, and the copy a is kept to check the product against the
  // identity.
  Square m(3, a);
  float eigenvalues[3];
  float log_det = 0.0f;
  EXPECT_EQ(invert_and_calc_det(3, m.p(), eigenvalues, 1e6f, &log_det), 0);
  EXPECT_NEAR(log_det, std::log10(12.0), 1e-5);
  // Eigenvalues are expected in descending order.
  EXPECT_GE(eigenvalues[0], eigenvalues[1]);
  EXPECT_GE(eigenvalues[1], eigenvalues[2]);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      float sum = 0.0f;
      for (int l = 0; l < 3; l++) sum += a[static_cast<size_t>(i * 3 + l)] * m.p()[l][j];
      EXPECT_NEAR(sum, i == j ? 1.0f : 0.0f, 1e-5) << i << "," << j;
    }
}

TEST(GaussOut, DotProduct) {
  const float a[] = {1.0f, 2.0f, 3.0f}, b[] = {4.0f, -5.0f, 0.5f};
  // 4 - 10 + 1.5 = -4.5, which is exact in float. A length of 0 gives 0.
  EXPECT_EQ(vector_vector_multiply(a, b, 3), -4.5f);
  EXPECT_EQ(vector_vector_multiply(a, b, 0), 0.0f);
}

}  // namespace
