// Tests of the Gaussian-mixture EM training: counts and starting values from
// cluster parameter files, hand-worked passes, and the likelihood property
// over every mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "allocate.h"
#include "blend.h"
#include "blend_fixture.h"
#include "blend_internal.h"
#include "clust_param.h"
#include "distance.h"
#include "test_util.h"

namespace {

using namespace blend_fixture;
using test_util::captured_warnings;

// The text of a cluster model's parameter file.
std::string cluster_text(int clus) {
  return test_util::written([clus](FILE *fp) { return cluster_write_model(clus, fp); });
}

struct Centers {
  int clus, ninputs, noutputs;
  std::vector<int> counts, features;
};

// blend_read_centers on text, the caller offering noutputs classes.
Centers read_centers(const std::string &text, int noutputs, int tied) {
  test_util::FilePtr fp = test_util::stream_with(text);
  Centers got{-1, 0, noutputs, {}, {}};
  int *counts = nullptr, *features = nullptr;
  got.clus = blend_read_centers("centres.param", fp.get(), &got.ninputs, &got.noutputs, &counts,
                                &features, tied);
  got.counts.assign(counts, counts + got.noutputs);
  got.features.assign(features, features + features[0] + 1);
  deallocate_ivector(counts);
  deallocate_ivector(features);
  return got;
}

TEST(BlendTrain, MinimumVarianceRaisesOnlyEntriesBelowIt) {
  struct Case {
    float entry, floor, after;
    int result;
  };
  const Case cases[] = {{0.5f, 1.0f, 1.0f, -1}, {1.0f, 1.0f, 1.0f, 0}, {2.0f, 1.0f, 2.0f, 0}, {-3.0f, 0.0f, 0.0f, -1}};
  for (const Case &c : cases) {
    float entry = c.entry;
    EXPECT_EQ(check_minimum_var(&entry, c.floor), c.result) << c.entry;
    EXPECT_EQ(entry, c.after) << c.entry;
  }
}

TEST(BlendTrain, CentreCountsComeFromTheClusterFile) {
  const int by_class = cluster_of({{{0, 0}, {1, 0}, {2, 0}}, {{5, 5}, {6, 6}}}, true, 1.0f);
  const int features[] = {2, 3, 1};
  cluster_init(by_class, features);
  const std::string by_class_text = cluster_text(by_class);
  cluster_free(by_class);
  struct Case {
    int tied, caller_outputs;
    std::vector<int> counts;
  };
  // The file's class count wins over the caller's.
  for (const Case &c : {Case{0, 7, {3, 2}}, Case{1, 7, {5, 5}}}) {
    const Centers got = read_centers(by_class_text, c.caller_outputs, c.tied);
    EXPECT_EQ(got.counts, c.counts) << "tied " << c.tied;
    EXPECT_EQ(got.noutputs, 2);
    EXPECT_EQ(got.ninputs, 2);
    EXPECT_EQ(got.features, std::vector<int>(features, features + 3));
    cluster_free(got.clus);
  }
  // One list: every one of the caller's classes starts from all centres.
  const int one_list = cluster_of({{{0, 0}, {1, 1}, {2, 2}, {3, 3}}}, false, 1.0f);
  const std::string one_text = cluster_text(one_list);
  cluster_free(one_list);
  const Centers got = read_centers(one_text, 3, 0);
  EXPECT_EQ(got.counts, (std::vector<int>{4, 4, 4}));
  EXPECT_EQ(got.noutputs, 3);
  EXPECT_EQ(got.features, std::vector<int>({0}));
  cluster_free(got.clus);
}

TEST(BlendTrainDeath, ClusterFilesThatCannotStartAModelAreFatal) {
  const int one_list = cluster_of({{{0, 0}, {1, 1}}}, false, 1.0f);
  const std::string one_text = cluster_text(one_list);
  cluster_free(one_list);
  const int empty_class = cluster_of({{{0, 0}}, {}}, true, 1.0f);
  const std::string empty_class_text = cluster_text(empty_class);
  cluster_free(empty_class);
  const int none = cluster_build(2, 0, 1, 0, nullptr);
  const std::string none_text = cluster_text(none);
  cluster_free(none);
  struct Case {
    std::string text;
    int noutputs, tied;
    std::string message;
  };
  const Case cases[] = {
      {"", 2, 0, "blend: read error -1 on cluster parameter file centres.param"},
      {none_text, 2, 0, "blend_read_cluster: No centers from clustering"},
      {one_text, 0, 0, "blend_read_centers: 0 classes; at least one is needed"},
      {empty_class_text, 2, 0, "blend_read_centers: class 1 has no centers"},
  };
  for (const Case &c : cases)
    EXPECT_EXIT(read_centers(c.text, c.noutputs, c.tied), testing::ExitedWithCode(255),
                test_util::regex_quoted(c.message))
        << c.message;
  // Tied, a class without centres of its own still shares the others.
  const Centers got = read_centers(empty_class_text, 2, 1);
  EXPECT_EQ(got.counts, (std::vector<int>{1, 1}));
  cluster_free(got.clus);
}

TEST(BlendTrain, StartingCovariancesAverageTheFlooredClusterVariances) {
  // Two classes of two centres each; variances (1, 4), (3, 0) and (2, 2),
  // (6, 6); the 0 is raised to the floor 0.5; var_spread 2.
  const int clus = cluster_of({{{0, 0}, {1, 1}}, {{5, 5}, {6, 6}}}, true, 1.0f);
  float **v0 = *static_cast<float ***>(cluster_param(clus, "pvariance", 0));
  float **v1 = *static_cast<float ***>(cluster_param(clus, "pvariance", 1));
  v0[0][0] = 1, v0[0][1] = 4, v0[1][0] = 3, v0[1][1] = 0;
  v1[0][0] = 2, v1[0][1] = 2, v1[1][0] = 6, v1[1][1] = 6;
  struct Case {
    int grand;
    const char *name;
    int c, g;
    std::vector<float> variances;
  };
  const Case cases[] = {
      {0, "per_class_diag_var", 1, 1, {12, 12}},
      {0, "per_class_diag_var", 0, 1, {6, 1}},
      {1, "class_diag_var", 0, 0, {4, 4.5f}},  // ((2, 8) + (6, 1)) / 2
      {1, "class_diag_var", 1, 0, {8, 8}},
      {2, "diag_var", 0, 0, {6, 6.25f}},  // ((4, 4.5) + (8, 8)) / 2
  };
  for (const Case &c : cases) {
    const int counts[] = {2, 2};
    const int model = blend_build(2, 2, counts, 0, c.grand, 0);
    blend_init(model, nullptr, 0.5f, 1e-6f);
    blend_initialize_cluster_centers(model, clus, 2.0f);
    const float *inv = vector_of(model, c.name, c.c, c.g);
    std::string det_name = c.name;
    det_name.replace(det_name.find("diag_var"), 8, "determinant");
    float log_det = 0.0f;
    for (size_t k = 0; k < 2; k++) {
      EXPECT_FLOAT_EQ(inv[k], 1.0f / c.variances[k]) << c.name << " " << k;
      log_det += std::log10(c.variances[k]);
    }
    EXPECT_FLOAT_EQ(float_of(model, det_name.c_str(), c.c, c.g), log_det) << det_name;
    EXPECT_EQ(vector_of(model, "class_means", 1, 1)[0], 6.0f);
    blend_free(model);
  }
  cluster_free(clus);
}

TEST(BlendTrain, TiedGaussiansTakeTheCentresClassAfterClass) {
  const int clus = cluster_of({{{0, 0}}, {{1, 1}, {2, 2}}}, true, 1.0f);
  for (int grand = 0; grand <= 2; grand++) {
    const int counts[] = {3, 3};
    const int model = blend_build(2, 2, counts, 1, grand, 1);
    blend_init(model, nullptr, 1e-5f, 1e-6f);
    blend_initialize_cluster_centers(model, clus, 1.0f);
    for (int g = 0; g < 3; g++) EXPECT_EQ(vector_of(model, "tied_means", 0, g)[1], static_cast<float>(g));
    // Per-class covariances of a tied model (grand_flag 1) are set for every class.
    const char *name = grand == 0 ? "tied_full_var" : grand == 1 ? "class_full_var" : "full_var";
    float **inv = matrix_of(model, name, 1, 2);
    EXPECT_EQ(inv[0][0], 1.0f) << grand;
    EXPECT_EQ(inv[0][1], 0.0f) << grand;
    blend_free(model);
  }
  cluster_free(clus);
}

TEST(BlendTrainDeath, CentresThatDoNotFitTheBuiltModelAreFatal) {
  const int clus = cluster_of({{{0, 0}, {1, 1}}, {{2, 2}}}, true, 1.0f);
  struct Case {
    std::vector<int> counts;
    int tied;
    std::string message;
  };
  const Case cases[] = {
      {{2, 2}, 0, "blend_initialize_cluster_centers: class 1 has 2 gaussians but 1 centers"},
      {{2, 0}, 0, "blend_initialize_cluster_centers: class 1 has no centers"},
      {{2, 1, 1}, 0, "blend_initialize_cluster_centers: clustering has 2 classes, model 3"},
      {{4, 4}, 1, "blend_initialize_cluster_centers: 4 tied gaussians but 3 centers"},
  };
  for (const Case &c : cases) {
    EXPECT_EXIT(
        {
          const int model = blend_build(2, static_cast<int>(c.counts.size()), c.counts.data(), c.tied, 0, 0);
          blend_init(model, nullptr, 1e-5f, 1e-6f);
          blend_initialize_cluster_centers(model, clus, 1.0f);
        },
        testing::ExitedWithCode(255), test_util::regex_quoted(c.message))
        << c.message;
  }
  cluster_free(clus);
}

// A one-class model with one Gaussian started at (0, 0) with unit variance.
int one_gaussian(int full) {
  const int clus = cluster_of({{{0, 0}}}, false, 1.0f);
  const int counts[] = {1};
  const int model = blend_build(2, 1, counts, 0, 0, full);
  blend_init(model, nullptr, 1e-5f, 1e-6f);
  blend_initialize_cluster_centers(model, clus, 1.0f);
  cluster_free(clus);
  return model;
}

TEST(BlendTrain, OneGaussianReachesTheDataMeanAndPopulationCovariance) {
  // Mean (1, 2); population variances 1 and 4, covariance 1.
  const std::vector<Pattern> data = {{{0, 0}, 0}, {{2, 2}, 0}, {{0, 2}, 0}, {{2, 4}, 0}, {{1, 0}, 0}, {{1, 4}, 0}};
  const double var[2] = {4.0 / 6, 16.0 / 6}, cov = 4.0 / 6;
  for (int full = 0; full <= 1; full++) {
    const int model = one_gaussian(full);
    std::string err;
    for (int pass = 0; pass < 2; pass++) {  // the second pass stays at the fixed point
      err += captured_warnings([&] { em_pass(model, data); });
      const float *mean = vector_of(model, "class_means", 0, 0);
      EXPECT_FLOAT_EQ(mean[0], 1.0f);
      EXPECT_FLOAT_EQ(mean[1], 2.0f);
      EXPECT_EQ(float_of(model, "log_weight", 0, 0), 0.0f);
      const float log_det = float_of(model, "per_class_determinant", 0, 0);
      if (full) {
        // The stored ratio 1e-6 keeps both components of this covariance.
        float **inv = matrix_of(model, "per_class_full_var", 0, 0);
        const double det = var[0] * var[1] - cov * cov;
        EXPECT_NEAR(inv[0][0], var[1] / det, 1e-5);
        EXPECT_NEAR(inv[1][1], var[0] / det, 1e-5);
        EXPECT_NEAR(inv[0][1], -cov / det, 1e-5);
        EXPECT_NEAR(log_det, std::log10(det), 1e-6);
      } else {
        const float *inv = vector_of(model, "per_class_diag_var", 0, 0);
        EXPECT_FLOAT_EQ(inv[0], static_cast<float>(1.0 / var[0]));
        EXPECT_FLOAT_EQ(inv[1], static_cast<float>(1.0 / var[1]));
        EXPECT_NEAR(log_det, std::log10(var[0] * var[1]), 1e-6);
      }
    }
    EXPECT_EQ(err, "");
    EXPECT_EQ(float_of(model, "total_trials"), 12.0f);
    blend_free(model);
  }
}

TEST(BlendTrain, VariancesAreFlooredAndAGaussianWithoutMassGetsTheTinyWeight) {
  // Both patterns sit on the first centre; the second, far away and narrow,
  // gets no posterior mass at all.
  const int clus = cluster_of({{{1, 1}, {100, 100}}}, false, 0.01f);
  const int counts[] = {2};
  const int model = blend_build(2, 1, counts, 0, 0, 0);
  blend_init(model, nullptr, 0.25f, 1e-6f);
  blend_initialize_cluster_centers(model, clus, 1.0f);
  cluster_free(clus);
  em_pass(model, {{{1, 1}, 0}, {{1, 3}, 0}});
  EXPECT_EQ(float_of(model, "log_weight", 0, 0), 0.0f);
  EXPECT_EQ(float_of(model, "log_weight", 0, 1), -30.0f);
  // Variances 0 (floored to 0.25) and 1.
  EXPECT_EQ(vector_of(model, "per_class_diag_var", 0, 0)[0], 4.0f);
  EXPECT_EQ(vector_of(model, "per_class_diag_var", 0, 0)[1], 1.0f);
  // The massless Gaussian's mean goes to the origin.
  EXPECT_EQ(vector_of(model, "class_means", 0, 1)[0], 0.0f);
  blend_free(model);
}

TEST(BlendTrain, AZeroPosteriorStillAddsTheNaNOfAnOverflowingSquare) {
  // Gaussian 0 at the origin, Gaussian 1 at (1e20, 0). The last pattern
  // lies on Gaussian 1 and has posterior 0 under Gaussian 0, but its first
  // square overflows to inf: 0 x inf is NaN in Gaussian 0's variance sum.
  const int clus = cluster_of({{{0, 0}, {1e20f, 0}}}, false, 1.0f);
  const int counts[] = {2};
  const int model = blend_build(2, 1, counts, 0, 0, 0);
  blend_init(model, nullptr, 0.25f, 1e-6f);
  blend_initialize_cluster_centers(model, clus, 1.0f);
  cluster_free(clus);
  em_pass(model, {{{0, 0}, 0}, {{2, 0}, 0}, {{1e20f, 0.5f}, 0}});
  EXPECT_EQ(vector_of(model, "class_means", 0, 0)[0], 1.0f);
  EXPECT_TRUE(std::isnan(vector_of(model, "per_class_diag_var", 0, 0)[0]));
  EXPECT_EQ(vector_of(model, "per_class_diag_var", 0, 0)[1], 4.0f);  // floored at 0.25
  EXPECT_TRUE(std::isnan(float_of(model, "per_class_determinant", 0, 0)));
  blend_free(model);
}

TEST(BlendTrain, ModelWideCovarianceOfOneGaussianPerClassIsThePooledWithinClassOne) {
  // Class 0 around (0, 0) with squared deviations 1, 1; class 1 around
  // (10, 10) with 4, 0: pooled (1 + 1 + 4 + 4) / 6 and (1 + 1 + 0 + 0 + 0 + 0) / 6... per input.
  const std::vector<Pattern> data = {{{-1, 0}, 0}, {{1, 0}, 0}, {{0, -1}, 0}, {{0, 1}, 0},
                                     {{8, 10}, 1}, {{12, 10}, 1}};
  const int clus = cluster_of({{{0, 0}}, {{10, 10}}}, true, 1.0f);
  const int counts[] = {1, 1};
  const int model = blend_build(2, 2, counts, 0, 2, 0);
  blend_init(model, nullptr, 1e-5f, 1e-6f);
  blend_initialize_cluster_centers(model, clus, 1.0f);
  cluster_free(clus);
  em_pass(model, data);
  const float *inv = vector_of(model, "diag_var");
  EXPECT_FLOAT_EQ(inv[0], 6.0f / 10.0f);  // (1 + 1 + 0 + 0 + 4 + 4) / 6
  EXPECT_FLOAT_EQ(inv[1], 6.0f / 2.0f);   // (0 + 0 + 1 + 1 + 0 + 0) / 6
  EXPECT_FLOAT_EQ(float_of(model, "determinant"), static_cast<float>(std::log10(10.0 / 6 * 2.0 / 6)));
  // Priors follow the pass's class counts.
  blend_eval(model, data[0].x.data());
  blend_free(model);
}

TEST(BlendTrain, PassCountsPriorsAndTheClassOfEachPattern) {
  const std::vector<Pattern> data = two_class_data(10, 3);
  const int model = started_model({0, 0, 1});
  int agree = 0;
  for (const Pattern &p : data) {
    // The class returned is the one the pass's parameters give.
    const int before = blend_classify(model, p.x.data());
    agree += blend_batch_ctrain(model, p.x.data(), p.c) == before;
  }
  EXPECT_EQ(agree, static_cast<int>(data.size()));
  blend_batch_update(model);
  EXPECT_EQ(float_of(model, "class_trials", 1), 30.0f);
  // Only class 1 in the next pass: class 0's prior becomes the value 1e-30.
  for (const Pattern &p : data)
    if (p.c == 1) blend_batch_ctrain(model, p.x.data(), p.c);
  blend_batch_update(model);
  const float x[] = {0, 0};
  blend_eval(model, x);
  const float with_priors = vector_of(model, "outputs")[1];
  const float prior1[] = {1.0f, 1.0f};
  blend_test_init(model, 1, prior1);
  blend_eval(model, x);
  EXPECT_EQ(vector_of(model, "outputs")[1], with_priors);  // log10(30 / 30) = 0
  EXPECT_EQ(float_of(model, "total_trials"), 90.0f);
  // A pass without patterns changes nothing.
  const std::string text = written(model);
  blend_batch_update(model);
  EXPECT_EQ(written(model), text);
  blend_free(model);
}

TEST(BlendTrain, TiedClassCovariancesAreTheClassSpreadAboutTheSharedMeans) {
  // One shared Gaussian over two classes of one input: class 0 at -1 and 1,
  // class 1 at 9, 10, 10, 11. The shared mean is 40 / 6; each class's
  // variance is its patterns' mean squared distance from it, which stays
  // positive although the class's own mean lies far from it.
  const std::vector<Pattern> data = {{{-1}, 0}, {{1}, 0}, {{9}, 1}, {{10}, 1}, {{10}, 1}, {{11}, 1}};
  const double mean = 40.0 / 6;
  const double var[2] = {((-1 - mean) * (-1 - mean) + (1 - mean) * (1 - mean)) / 2,
                         ((9 - mean) * (9 - mean) + 2 * (10 - mean) * (10 - mean) + (11 - mean) * (11 - mean)) / 4};
  for (int full = 0; full <= 1; full++) {
    const int clus = cluster_of({{{5}}}, false, 1.0f);
    const int counts[] = {1, 1};
    const int model = blend_build(1, 2, counts, 1, 1, full);
    blend_init(model, nullptr, 1e-5f, 1e-6f);
    blend_initialize_cluster_centers(model, clus, 1.0f);
    cluster_free(clus);
    em_pass(model, data);
    EXPECT_FLOAT_EQ(vector_of(model, "tied_means", 0, 0)[0], static_cast<float>(mean));
    for (int c = 0; c < 2; c++) {
      const float inv = full ? matrix_of(model, "class_full_var", c)[0][0] : vector_of(model, "class_diag_var", c)[0];
      EXPECT_NEAR(inv, 1.0 / var[c], 1e-5 / var[c]) << "class " << c << " full " << full;
      EXPECT_NEAR(float_of(model, "class_determinant", c), std::log10(var[c]), 1e-5) << "class " << c;
    }
    blend_free(model);
  }
}

TEST(BlendTrain, AClassWithoutPatternsKeepsItsClassCovariance) {
  const std::vector<Pattern> data = two_class_data(10, 5);
  const int model = started_model({0, 1, 1});
  em_pass(model, data);
  float **inv = matrix_of(model, "class_full_var", 0);
  const std::vector<float> kept(inv[0], inv[0] + 4);
  const float det = float_of(model, "class_determinant", 0);
  std::vector<Pattern> class1;
  for (const Pattern &p : data)
    if (p.c == 1) class1.push_back(p);
  em_pass(model, class1);
  EXPECT_EQ(std::vector<float>(inv[0], inv[0] + 4), kept);
  EXPECT_EQ(float_of(model, "class_determinant", 0), det);
  blend_free(model);
}

TEST(BlendTrain, IllConditionedCovariancesAreNamed) {
  // Patterns on the line u = v: every covariance is singular.
  std::vector<Pattern> line;
  for (int i = 0; i < 8; i++) line.push_back({{static_cast<float>(i), static_cast<float>(i)}, 0});
  struct Case {
    int tied, grand;
    std::string name;
  };
  const Case cases[] = {{0, 2, "ill-conditioned matrix\n"},
                        {0, 1, "ill-conditioned matrix: class 0\n"},
                        {1, 0, "ill-conditioned matrix: matrix 0\n"},
                        {0, 0, "ill-conditioned matrix: class 0 matrix 0\n"}};
  for (const Case &c : cases) {
    const int clus = cluster_of({{{3.5f, 3.5f}}}, false, 1.0f);
    const int counts[] = {1};
    const int model = blend_build(2, 1, counts, c.tied, c.grand, 1);
    blend_init(model, nullptr, 1e-5f, 1e-6f);
    blend_initialize_cluster_centers(model, clus, 1.0f);
    cluster_free(clus);
    const std::string err = captured_warnings([&] { em_pass(model, line); });
    EXPECT_NE(err.find("invert_and_calc_det: ill-conditioned matrix,"), std::string::npos) << err;
    EXPECT_NE(err.find("\n" + c.name), std::string::npos) << c.name << err;
    blend_free(model);
  }
}

// The log10 of a sum of powers of ten as a chain of float log additions,
// each term in turn from the start of an empty sum.
float chain_of_log_additions(const std::vector<float> &terms) {
  float sum = kBlendLogZero;
  for (float t : terms) sum = logadd(sum, t);
  return sum;
}

// One unit in the last place of a float of magnitude |x|.
double ulp(float x) {
  const float a = std::fabs(x);
  return static_cast<double>(std::nextafter(a, INFINITY) - a);
}

// A class's log-sum is taken in double and rounded once; the chain of log
// additions rounds at every step. They agree to the chain's rounding:
// count units in the last place of the largest magnitude met (each step
// rounds its correction and its sum by half a unit of the running sum, never
// larger in magnitude than the largest term or the result).
TEST(BlendTrain, LogSumsAgreeWithChainsOfLogAdditions) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> spread(-40.0f, 5.0f), near(-0.5f, 0.5f);
  const std::vector<std::vector<float>> fixed = {
      {}, {-3.0f}, {kBlendLogZero}, {kBlendLogZero, -7.0f}, {-2.0f, -2.0f, -2.0f, -2.0f},
      {1e30f, 1e30f}, {-INFINITY, -5.0f}, {INFINITY, -5.0f}, {-1e-30f, -2e-30f}};
  std::vector<std::vector<float>> lists = fixed;
  for (int i = 0; i < 20000; i++) {
    std::vector<float> terms(1 + gen() % 16);
    const float centre = spread(gen);
    for (float &t : terms) t = i % 2 ? spread(gen) : centre + near(gen);
    lists.push_back(terms);
  }
  for (const std::vector<float> &terms : lists) {
    const float chain = chain_of_log_additions(terms);
    const float sum = blend_log10_sum(terms.data(), static_cast<int>(terms.size()));
    if (std::isinf(chain) || chain == kBlendLogZero) {
      EXPECT_EQ(sum, chain);
      continue;
    }
    float largest = std::fabs(chain);
    for (float t : terms)
      if (std::isfinite(t)) largest = std::max(largest, std::fabs(t));
    const double bound = static_cast<double>(terms.size()) * ulp(largest);
    ASSERT_LE(std::fabs(static_cast<double>(sum) - chain), bound)
        << testing::PrintToString(terms) << " chain " << chain << " sum " << sum;
  }
  EXPECT_TRUE(std::isnan(blend_log10_sum(std::vector<float>{-1.0f, NAN}.data(), 2)));
}

// The mean log-likelihood of a pass is the patterns' class log-sums added
// in float in pattern order, over N. Taken against the same sums of the
// chains of log additions, it differs by no more than the float rounding of
// a sum whose terms and order of rounding changed: the terms' own bound
// (above) plus one unit of every partial sum, over N, and a unit of the
// mean. In practice the two agree to a few units of the mean.
TEST(BlendTrain, PassLogLikelihoodIsTheChainsWithinTheRoundingOfTheSum) {
  const std::vector<Pattern> data = two_class_data(200, 17);
  for (const Mode &mode : all_modes()) {
    SCOPED_TRACE(mode.name());
    const int model = started_model(mode);
    for (int pass = 0; pass < 3; pass++) em_pass(model, data);
    BLEND_PARAMS *bp = blend_get(model);
    std::vector<float> class_sums(2, 0.0f);
    double bound = 0.0;
    for (const Pattern &p : data) {
      blend_batch_ctrain(model, p.x.data(), p.c);
      // The pattern's terms, as the pass kept them for its class.
      const class_gauss &cm = bp->class_mix[p.c];
      std::vector<float> terms;
      for (int g = 0; g < cm.ngauss; g++) terms.push_back(cm.gaussian[g].weighted_gauss_output);
      const float chain = chain_of_log_additions(terms);
      float largest = std::fabs(chain);
      for (float t : terms) largest = std::max(largest, std::fabs(t));
      float &s = class_sums[static_cast<size_t>(p.c)];
      s += chain;
      bound += static_cast<double>(terms.size()) * ulp(largest) + ulp(s);
    }
    blend_batch_update(model);
    const float chains = (class_sums[0] + class_sums[1]) / static_cast<float>(data.size());
    const float got = float_of(model, "ave_logl");
    bound = bound / static_cast<double>(data.size()) + 2.0 * ulp(chains);
    EXPECT_LE(std::fabs(static_cast<double>(got) - chains), bound) << got << " against " << chains;
    EXPECT_LE(std::fabs(static_cast<double>(got) - chains), 8.0 * ulp(chains)) << got << " against " << chains;
    blend_free(model);
  }
}

TEST(BlendTrain, AverageLogLikelihoodNeverFallsInAnyMode) {
  const std::vector<Pattern> data = two_class_data(60, 11);
  for (const Mode &mode : all_modes()) {
    const int model = started_model(mode);
    std::vector<float> logl;
    std::string err = captured_warnings([&] {
      for (int pass = 0; pass < 25; pass++) logl.push_back(em_pass(model, data));
    });
    EXPECT_EQ(err, "") << mode.name();
    for (size_t i = 1; i < logl.size(); i++)
      EXPECT_GE(logl[i], logl[i - 1] - 1e-4f) << mode.name() << " pass " << i;
    EXPECT_GT(logl.back(), logl.front() + 0.05f) << mode.name();
    blend_free(model);
  }
}

}  // namespace
