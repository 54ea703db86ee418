// Tests of the Gaussian classifier module: one-pass training and the update,
// priors and classification, named fields, and the model file.
#include "gauss.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "generated_c.h"
#include "test_util.h"

namespace {

using test_util::captured_warnings;

float *vec(int model, const char *name, int c = 0) { return *static_cast<float **>(gauss_param(model, name, c)); }
float **mat(int model, const char *name, int c = 0) { return *static_cast<float ***>(gauss_param(model, name, c)); }
float num(int model, const char *name, int c = 0) { return *static_cast<float *>(gauss_param(model, name, c)); }

int trained(int per_class, int full, const std::vector<std::vector<float>> &x, const std::vector<int> &c,
            int noutputs, float minimum_variance = 1e-5f) {
  const int model = gauss_build(static_cast<int>(x[0].size()), noutputs, per_class, full);
  const int features[] = {2, 4, 1};
  gauss_init(model, features, minimum_variance);
  for (size_t i = 0; i < x.size(); i++) gauss_batch_ctrain(model, x[i].data(), c[i]);
  return model;
}

std::string written(int model) {
  return test_util::written([model](FILE *fp) { return gauss_write_model(model, fp); });
}

int read_text(const std::string &text) {
  test_util::FilePtr fp = test_util::stream_with(text);
  return gauss_read_model(fp.get());
}

TEST(Gauss, RunningMeanAndPopulationCovariancePerClass) {
  // Class 1: mean (1, 2), variances 2/3 and 8/3, covariance 2/3.
  const std::vector<std::vector<float>> x = {{0, 0}, {9, 9}, {2, 2}, {0, 2}, {2, 4}, {1, 0}, {1, 4}};
  const std::vector<int> c = {1, 0, 1, 1, 1, 1, 1};
  for (int full = 0; full <= 1; full++) {
    const int model = trained(1, full, x, c, 2);
    EXPECT_FLOAT_EQ(vec(model, "mean", 1)[0], 1.0f);
    EXPECT_FLOAT_EQ(vec(model, "mean", 1)[1], 2.0f);
    // A class seen once: the pattern is its mean and its covariance is 0.
    EXPECT_EQ(vec(model, "mean", 0)[1], 9.0f);
    if (full) {
      float **cov = mat(model, "per_class_covariance", 1);
      EXPECT_FLOAT_EQ(cov[0][0], 2.0f / 3);
      EXPECT_FLOAT_EQ(cov[1][1], 8.0f / 3);
      EXPECT_FLOAT_EQ(cov[0][1], 2.0f / 3);
      EXPECT_EQ(mat(model, "per_class_covariance", 0)[0][0], 0.0f);
    } else {
      EXPECT_FLOAT_EQ(vec(model, "per_class_variance", 1)[1], 8.0f / 3);
      EXPECT_EQ(vec(model, "per_class_variance", 0)[0], 0.0f);
    }
    EXPECT_EQ(gauss_batch_update(model, 1e6f), model);
    // After the update: inverses, and the floor on the diagonal of the
    // class seen once.
    if (full) {
      float **inv = mat(model, "per_class_covariance", 1);
      const double det = 2.0 / 3 * 8.0 / 3 - 4.0 / 9;
      EXPECT_NEAR(inv[0][0], 8.0 / 3 / det, 1e-4);
      EXPECT_NEAR(inv[0][1], -2.0 / 3 / det, 1e-4);
      EXPECT_NEAR(num(model, "per_class_determinant", 1), std::log10(det), 1e-6);
      EXPECT_NEAR(mat(model, "per_class_covariance", 0)[0][0], 1e5, 1);
    } else {
      EXPECT_FLOAT_EQ(vec(model, "per_class_variance", 1)[1], 3.0f / 8);
      EXPECT_NEAR(num(model, "per_class_determinant", 1), std::log10(2.0 / 3 * 8.0 / 3), 1e-6);
      EXPECT_FLOAT_EQ(vec(model, "per_class_variance", 0)[0], 1e5f);
    }
    gauss_free(model);
  }
}

TEST(Gauss, DiagonalLogDeterminantAddsEachTermInDouble) {
  // The iris sample, per-class diagonal: every log10 term is added to the
  // float sum in double and the sum rounded to float after each term.
  // Rounding the term to float first moves class 1 to -3.67993164.
  std::vector<int> c;
  const std::vector<std::vector<float>> x =
      generated_c::read_class_data(std::string(TESSALY_DATA_DIR) + "iris.data", 4, &c);
  ASSERT_EQ(x.size(), 150u);
  const int model = trained(1, 0, x, c, 3);
  std::vector<std::vector<float>> variances;
  for (int k = 0; k < 3; k++) {
    const float *v = vec(model, "per_class_variance", k);
    variances.emplace_back(v, v + 4);
  }
  gauss_batch_update(model, 1e6f);
  for (int k = 0; k < 3; k++) {
    float log_det = 0.0f;
    for (float v : variances[static_cast<size_t>(k)])
      log_det =
          static_cast<float>(static_cast<double>(log_det) + std::log10(static_cast<double>(v)));
    EXPECT_EQ(num(model, "per_class_determinant", k), log_det) << k;
  }
  EXPECT_EQ(num(model, "per_class_determinant", 1), -3.6799314f);
  gauss_free(model);
}

TEST(Gauss, SharedCovarianceIsThePlainMeanOfTheClassCovariances) {
  // Variances 1 (three patterns of class 0) and 3 (two of class 1) in the
  // first input; the second input never varies.
  const float a = static_cast<float>(std::sqrt(1.5)), b = static_cast<float>(std::sqrt(3.0));
  const std::vector<std::vector<float>> x = {{-a, 5}, {0, 5}, {a, 5}, {-b, 5}, {b, 5}};
  const std::vector<int> c = {0, 0, 0, 1, 1};
  // The inputs do not covary, so the full matrices hold the variances on
  // their diagonals.
  for (int full = 0; full <= 1; full++) {
    const int model = trained(0, full, x, c, 2, 0.5f);
    gauss_batch_update(model, 1e6f);
    const auto shared = [&](int i) {
      return full ? mat(model, "covariance")[i][i] : vec(model, "variance")[i];
    };
    const auto of_class = [&](int i) {
      return full ? mat(model, "per_class_covariance", 1)[i][i]
                  : vec(model, "per_class_variance", 1)[i];
    };
    EXPECT_FLOAT_EQ(shared(0), 0.5f) << full;  // 1 / 2
    EXPECT_FLOAT_EQ(shared(1), 2.0f) << full;  // 1 / the floor
    EXPECT_NEAR(num(model, "determinant"), std::log10(2.0 * 0.5), 1e-6) << full;
    // The class variances are neither floored nor inverted in this mode.
    EXPECT_FLOAT_EQ(of_class(0), 3.0f) << full;
    EXPECT_EQ(of_class(1), 0.0f) << full;
    gauss_free(model);
  }
}

TEST(Gauss, PriorsAndTiesDecideTheClass) {
  const std::vector<std::vector<float>> x = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
  const int model = trained(0, 1, x, {0, 0, 0, 1}, 3);
  gauss_batch_update(model, 1e6f);
  gauss_test_build(model);
  gauss_test_init(model, 0, nullptr);
  const float p[] = {0, 0};
  gauss_eval(model, p);
  const float *out = vec(model, "outputs");
  // Every class has the same density here (class 2's mean is 0 too).
  EXPECT_NEAR(out[0] - out[2], std::log10(0.75), 1e-6);
  EXPECT_NEAR(out[1] - out[2], std::log10(0.25), 1e-6);
  // A class without patterns has log prior 0, i.e. prior 1, and wins.
  EXPECT_EQ(gauss_classify(model, p), 2);
  const float equal[] = {1.0f, 1.0f, 1.0f};
  gauss_test_init(model, 1, equal);
  EXPECT_EQ(gauss_classify(model, p), 0);  // three equal outputs: the lowest index
  gauss_test_free(model);
  gauss_free(model);
}

TEST(Gauss, NamedFields) {
  const int model = gauss_build(2, 3, 1, 0);
  gauss_init(model, nullptr, 1e-5f);
  // "mean" of class 2 is the third class's mean: the third mean block.
  vec(model, "mean", 2)[1] = 7.5f;
  const std::string text = written(model);
  const size_t third = text.find("mean 2", text.find("mean 2", text.find("mean 2") + 1) + 1);
  const std::string block = "mean 2\n0    0\n1    7.5\nEND_VECTOR}";
  EXPECT_EQ(text.compare(third, block.size(), block), 0) << text;
  void *got = &got;
  std::string err = captured_warnings([&] { got = gauss_param(model, "bogus", 0); });
  EXPECT_EQ(got, nullptr);
  EXPECT_NE(err.find("gauss_param: parameter bogus not defined"), std::string::npos) << err;
  err = captured_warnings([&] { got = gauss_param(model, "mean", 3); });
  EXPECT_EQ(got, nullptr);
  EXPECT_NE(err.find("gauss_param:"), std::string::npos);
  EXPECT_EQ(*static_cast<int *>(gauss_param(model, "per_class", 0)), 1);
  EXPECT_EQ(*static_cast<int *>(gauss_param(model, "full_covar", 0)), 0);
  gauss_free(model);
}

TEST(Gauss, EveryModeRoundTripsByteForByteAndEvaluatesAlike) {
  const std::vector<std::vector<float>> x = {{0, 1}, {2, 0.5f}, {1, 3}, {4, 4}, {5, 3}, {3, 6}, {0, 0}};
  const std::vector<int> c = {0, 0, 0, 1, 1, 1, 0};
  for (int per_class = 0; per_class <= 1; per_class++) {
    for (int full = 0; full <= 1; full++) {
      const int model = trained(per_class, full, x, c, 2);
      gauss_batch_update(model, 1e6f);
      const std::string text = written(model);
      const int back = read_text(text);
      ASSERT_GE(back, 0);
      EXPECT_EQ(written(back), text) << per_class << full;
      for (int m : {model, back}) {
        gauss_test_build(m);
        gauss_test_init(m, 0, nullptr);
      }
      for (const auto &p : x) {
        gauss_eval(model, p.data());
        gauss_eval(back, p.data());
        EXPECT_EQ(std::vector<float>(vec(back, "outputs"), vec(back, "outputs") + 2),
                  std::vector<float>(vec(model, "outputs"), vec(model, "outputs") + 2));
      }
      gauss_free(back);
      gauss_free(model);
    }
  }
}

TEST(Gauss, FileHoldsTheBlocksInOrder) {
  const int model = trained(0, 0, {{1, 2}, {3, 2}}, {0, 1}, 2);
  gauss_batch_update(model, 1e6f);
  const std::string want =
      "<BEGIN_PARAM>\n"
      "ninputs        2\n"
      "noutputs       2\n"
      "total_trials   2\n"
      "full_covar     0\n"
      "per_class      0\n"
      "<END_PARAM>\n"
      "<BEGIN_PARAM>\n"
      "{BEGIN_VECTOR\nfeatures 3\n0    2\n1    4\n2    1\nEND_VECTOR}\n"
      "{BEGIN_VECTOR\nclass_trials 2\n0    1\n1    1\nEND_VECTOR}\n"
      "<END_PARAM>\n"
      "<BEGIN_PARAM>\n{BEGIN_VECTOR\nmean 2\n0    1\n1    2\nEND_VECTOR}\n<END_PARAM>\n"
      "<BEGIN_PARAM>\n{BEGIN_VECTOR\nmean 2\n0    3\n1    2\nEND_VECTOR}\n<END_PARAM>\n"
      "<BEGIN_PARAM>\n"
      "log_det        -10\n"
      "{BEGIN_VECTOR\ninv_var 2\n0    100000\n1    100000\nEND_VECTOR}\n"
      "<END_PARAM>\n";
  EXPECT_EQ(written(model), want);
  gauss_free(model);
}

TEST(Gauss, FilesWhoseSizesDoNotFitAreRefused) {
  const int model = trained(1, 1, {{1, 2}, {3, 2}}, {0, 1}, 2);
  const std::string text = written(model);
  gauss_free(model);
  auto replaced = [&text](const std::string &from, const std::string &to) {
    return test_util::replaced(text, from, to);
  };
  struct Case {
    const char *what;
    std::string text;
    int code;
  };
  const Case cases[] = {
      {"no inputs", replaced("ninputs        2", "ninputs        0"), GAUSS_BAD_SIZES},
      {"negative classes", replaced("noutputs       2", "noutputs       -1"), GAUSS_BAD_SIZES},
      {"feature count above ninputs", replaced("features 3\n0    2", "features 3\n0    3"), GAUSS_BAD_SIZES},
      {"negative feature", replaced("1    4\n2    1", "1    -4\n2    1"), GAUSS_BAD_SIZES},
      {"no model", "", -1},
      {"missing covariance", text.substr(0, text.rfind("<BEGIN_PARAM>")), -1},
  };
  for (const Case &c : cases) EXPECT_EQ(read_text(c.text), c.code) << c.what;
  EXPECT_EXIT(read_text(replaced("features 3\n", "features 4\n3    1\n")), testing::ExitedWithCode(1), "");
}

// Sizes the file declares but does not back with values cost nothing: the
// reader stops with its error as soon as a block falls short of them,
// before any table of the declared size is made.
TEST(Gauss, DeclaredSizesTheFileDoesNotHoldAreRefused) {
  const int model = trained(1, 1, {{1, 2}, {3, 2}, {0, 1}, {1, 3}}, {0, 1, 1, 1}, 2);
  gauss_batch_update(model, 1e6f);
  const std::string text = written(model);
  gauss_free(model);
  auto replaced = [&text](const std::string &from, const std::string &to) {
    return test_util::replaced(text, from, to);
  };
  // The last covariance matrix without its last entry.
  const size_t end = text.rfind("END_MATRIX}");
  const size_t last = text.rfind("1 1 ", end);
  ASSERT_NE(last, std::string::npos) << text;
  const std::string short_matrix = text.substr(0, last) + text.substr(end);
  // Class counts backed by a run; the blocks after the classes' means are
  // not means, or there are none.
  const std::string run_counts =
      test_util::replaced(replaced("noutputs       2", "noutputs       2000000"),
                          "class_trials 2\n0    1\n1    3\n",
                          "class_trials 2000000\n0    1\n...\n1999999    3\n");
  const std::string means_only = run_counts.substr(0, run_counts.find("<BEGIN_PARAM>\nlog_det"));
  struct Case {
    const char *what;
    std::string text;
    int code;
  };
  const Case cases[] = {
      {"classes beyond the class counts", replaced("noutputs       2", "noutputs       20000000"),
       GAUSS_BAD_SIZES},
      {"inputs beyond the means", replaced("ninputs        2", "ninputs        20000000"),
       GAUSS_BAD_SIZES},
      {"inputs beyond the means, by one", replaced("ninputs        2", "ninputs        3"),
       GAUSS_BAD_SIZES},
      {"inputs and feature count beyond the list and the means",
       test_util::replaced(replaced("ninputs        2", "ninputs        2000000000"), "features 3\n0    2",
                           "features 3\n0    2000000000"),
       GAUSS_BAD_SIZES},
      {"a covariance short of its last entry", short_matrix, GAUSS_BAD_SIZES},
      {"a covariance block where a mean belongs", run_counts, GAUSS_BAD_SIZES},
      {"class blocks run out", means_only, -1},
  };
  for (const Case &c : cases) EXPECT_EQ(read_text(c.text), c.code) << c.what;
}

// A feature list longer than the inputs keeps as many entries as there are
// inputs, and the model file holds just those.
TEST(Gauss, AFeatureListLongerThanTheInputsKeepsOneEntryPerInput) {
  for (const int full : {0, 1}) {
    const int model = gauss_build(2, 2, 1, full);
    const int features[] = {4, 3, 1, 0, 2};
    gauss_init(model, features, 1e-5f);
    const int *kept = *static_cast<int **>(gauss_param(model, "features", 0));
    EXPECT_EQ(std::vector<int>(kept, kept + 3), (std::vector<int>{2, 3, 1})) << full;
    const std::string text = written(model);
    EXPECT_NE(text.find("{BEGIN_VECTOR\nfeatures 3\n0    2\n1    3\n2    1\nEND_VECTOR}\n"),
              std::string::npos)
        << text;
    const int back = read_text(text);
    ASSERT_GE(back, 0);
    EXPECT_EQ(written(back), text);
    gauss_free(back);
    gauss_free(model);
  }
}

}  // namespace
