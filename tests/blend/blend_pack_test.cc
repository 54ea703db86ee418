// Tests of the Gaussian-mixture module's models: evaluation, priors, the
// named fields and the model file, its round trips and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "blend.h"
#include "blend_fixture.h"
#include "gauss.h"
#include "gauss_out.h"
#include "test_util.h"

namespace {

using namespace blend_fixture;
using test_util::captured_warnings;
using test_util::replaced;

std::vector<float> outputs(int model, const float *x) {
  blend_eval(model, x);
  return std::vector<float>(vector_of(model, "outputs"), vector_of(model, "outputs") + int_of(model, "noutputs"));
}

const std::vector<std::vector<float>> kProbes = {{0.0f, 0.0f}, {2.9f, 0.4f}, {1.0f, 1.0f},
                                                 {-2.0f, 1.5f}, {10.0f, -10.0f}};

TEST(BlendModel, EveryModeRoundTripsByteForByteAndEvaluatesAlike) {
  const std::vector<Pattern> data = two_class_data(40, 7);
  for (const Mode &mode : all_modes()) {
    // Three EM passes over 240 interleaved patterns give each mode trained values, which must
    // survive the write and read without any change.
    const int model = started_model(mode);
    for (int pass = 0; pass < 3; pass++) em_pass(model, data);
    const std::string text = written(model);
    const int back = read_text(text);
    ASSERT_GE(back, 0) << mode.name();
    // Comparing the second written text with the first shows that reading then writing reproduces
    // the file byte for byte in every mode.
    EXPECT_EQ(written(back), text) << mode.name();
    EXPECT_EQ(float_of(back, "minimum_variance"), 1e-5f);
    EXPECT_EQ(float_of(back, "eigen_ratio"), 1e-6f);
    // Both models get priors from their class counts (flag 0, no list), so any difference in the
    // outputs comes from the stored values alone.
    blend_test_init(model, 0, nullptr);
    blend_test_init(back, 0, nullptr);
    for (const auto &x : kProbes) {
      // The outputs must be exactly equal, not just close, so every stored float must come back
      // with the same bits.
      EXPECT_EQ(outputs(back, x.data()), outputs(model, x.data())) << mode.name();
      EXPECT_EQ(blend_classify(back, x.data()), blend_classify(model, x.data()));
    }
    blend_free(back);
    blend_free(model);
  }
}

// A tied model with one model-wide full covariance, set by hand.
int small_tied_full_model() {
  // Two classes with two shared Gaussians each: tied, grand_flag 2 (one covariance for the whole
  // model) and full covariances.
  const int counts[] = {2, 2};
  const int model = blend_build(2, 2, counts, 1, 2, 1);
  // The first entry counts the features that follow: one feature, numbered 1.
  const int features[] = {1, 1};
  blend_init(model, features, 1e-5f, 1e-6f);
  *static_cast<float *>(blend_param(model, "total_trials", 0, 0)) = 10.0f;
  *static_cast<float *>(blend_param(model, "class_trials", 0, 0)) = 6.0f;
  *static_cast<float *>(blend_param(model, "class_trials", 1, 0)) = 4.0f;
  // The entries are unequal and distinct, so the file shows which block and position each one
  // lands in.
  const float log_weights[2][2] = {{-0.5f, -1.0f}, {-0.25f, -2.0f}};
  for (int c = 0; c < 2; c++)
    for (int g = 0; g < 2; g++)
      *static_cast<float *>(blend_param(model, "log_weight", c, g)) = log_weights[c][g];
  vector_of(model, "tied_means", 0, 0)[0] = 1.5f;
  vector_of(model, "tied_means", 0, 0)[1] = -2.0f;
  vector_of(model, "tied_means", 0, 1)[0] = 0.0f;
  vector_of(model, "tied_means", 0, 1)[1] = 3.0f;
  // The stored matrix is the inverse covariance (written as inv_covar); 0.5 and 0.25 are not
  // symmetric, so the file shows each entry separately.
  float **inv = matrix_of(model, "full_var");
  inv[0][0] = 2.0f;
  inv[0][1] = 0.5f;
  inv[1][0] = 0.25f;
  inv[1][1] = 4.0f;
  *static_cast<float *>(blend_param(model, "determinant", 0, 0)) = -0.75f;
  return model;
}

// total_trials 10 is written as total_npat and the class trials 6 and 4 as class_cnt; values print
// in their shortest form, such as -1 and 0.5.
TEST(BlendModel, FileHoldsTheBlocksInOrderWithZerosForTheUnusedEntry) {
  const int model = small_tied_full_model();
  const std::string want =
      "<BEGIN_PARAM>\n"
      "ninputs        2\n"
      "noutputs       2\n"
      "ngauss         2\n"
      "tied_flag      1\n"
      "grand_flag     2\n"
      "full_flag      1\n"
      "total_npat     10\n"
      "<END_PARAM>\n"
      "<BEGIN_PARAM>\n"
      "{BEGIN_VECTOR\nfeatures 2\n0    1\n1    1\nEND_VECTOR}\n"
      "{BEGIN_VECTOR\nngauss 2\n0    2\n1    2\nEND_VECTOR}\n"
      "{BEGIN_VECTOR\nclass_cnt 2\n0    6\n1    4\nEND_VECTOR}\n"
      "<END_PARAM>\n"
      "log weights, class 0\n"
      "<BEGIN_PARAM>\n{BEGIN_VECTOR\nlog_weights 2\n0    -0.5\n1    -1\nEND_VECTOR}\n<END_PARAM>\n"
      "log weights, class 1\n"
      "<BEGIN_PARAM>\n{BEGIN_VECTOR\nlog_weights 2\n0    -0.25\n1    -2\nEND_VECTOR}\n<END_PARAM>\n"
      "tied means. gaussian 0\n"
      "<BEGIN_PARAM>\n{BEGIN_VECTOR\nmeans 2\n0    1.5\n1    -2\nEND_VECTOR}\n<END_PARAM>\n"
      "tied means. gaussian 1\n"
      "<BEGIN_PARAM>\n{BEGIN_VECTOR\nmeans 2\n0    0\n1    3\nEND_VECTOR}\n<END_PARAM>\n"
      "grand overall covariances\n"
      "<BEGIN_PARAM>\n"
      "{BEGIN_MATRIX\ninv_covar 2 2\n0 0    2\n0 1    0.5\n1 0    0.25\n1 1    4\nEND_MATRIX}\n"
      "{BEGIN_VECTOR\ndiag_inv_var 2\n0    0\n1    0\nEND_VECTOR}\n"
      "log_det_covar  -0.75\n"
      "<END_PARAM>\n";
  EXPECT_EQ(written(model), want);
  blend_free(model);
}

// The model is untied and diagonal, with one input. grand_flag 0 captions each class and Gaussian,
// and grand_flag 1 captions each class, even class 2, which has no Gaussian.
TEST(BlendModel, CaptionsNameEveryBlockOfAnUntiedModel) {
  struct Case {
    int grand;
    std::vector<std::string> captions;
  };
  const Case cases[] = {
      {0, {"covariances. class 0 gauss 0\n", "covariances. class 1 gauss 1\n"}},
      {1, {"grand covariances. class 0\n", "grand covariances. class 2\n"}},
  };
  // Class 2 has no Gaussian: a weights block of length 0 and no means.
  const int counts[] = {1, 2, 0};
  // Each grand_flag builds, writes and reads back its own model, then frees both.
  for (const Case &c : cases) {
    const int model = blend_build(1, 3, counts, 0, c.grand, 0);
    blend_init(model, nullptr, 1e-5f, 1e-6f);
    const std::string text = written(model);
    for (const std::string &caption : c.captions)
      EXPECT_NE(text.find(caption), std::string::npos) << caption << text;
    // Means blocks follow the Gaussians: class 1 has a block for Gaussian 1, and the empty class 2
    // has none.
    EXPECT_NE(text.find("means, class 1 gaussian 1\n"), std::string::npos);
    EXPECT_EQ(text.find("means, class 2"), std::string::npos);
    EXPECT_NE(text.find("log weights, class 2\n<BEGIN_PARAM>\n{BEGIN_VECTOR\nlog_weights 0\nEND_VECTOR}"),
              std::string::npos);
    // The file with an empty class must read back and write the same text.
    const int back = read_text(text);
    ASSERT_GE(back, 0);
    EXPECT_EQ(written(back), text);
    blend_test_init(back, 0, nullptr);
    const float x = 0.0f;
    blend_eval(back, &x);
    // No Gaussian: the most negative float plus the log prior 0.
    EXPECT_EQ(vector_of(back, "outputs")[2], -3.4028235e38f);
    blend_free(back);
    blend_free(model);
  }
}

// A valid untied model's file (2 inputs, classes of 1 and 2 Gaussians), the
// text the refusal cases edit.
std::string untied_text() {
  // The features list {2, 1, 0} is written as "features 3" with entries 2, 1 and 0; the refusal
  // cases edit these exact strings.
  const int counts[] = {1, 2};
  const int model = blend_build(2, 2, counts, 0, 0, 0);
  const int features[] = {2, 1, 0};
  blend_init(model, features, 1e-5f, 1e-6f);
  const std::string text = written(model);
  blend_free(model);
  return text;
}

// A tied two-class model of two shared Gaussians, per-class covariances.
std::string tied_text() {
  const int counts[] = {2, 2};
  // A tied model (grand_flag 1, full) with two classes of two shared Gaussians; its header and
  // class counts are both 2, so either can be edited alone.
  const int model = blend_build(2, 2, counts, 1, 1, 1);
  blend_init(model, nullptr, 1e-5f, 1e-6f);
  const std::string text = written(model);
  blend_free(model);
  return text;
}

TEST(BlendModel, FilesWhoseSizesDoNotFitAreRefused) {
  const std::string untied = untied_text();
  const std::string tied_base = tied_text();
  ASSERT_GE(read_text(tied_base), 0);  // tied with per-class covariances reads
  struct Case {
    const char *what;
    std::string text;
    int code;
  };
  // Each case changes a single number of a valid file; an inconsistent size gives BLEND_BAD_SIZES,
  // while an empty text or a file cut short gives -1.
  const Case cases[] = {
      {"no inputs", replaced(untied, "ninputs        2", "ninputs        0"), BLEND_BAD_SIZES},
      {"no classes", replaced(untied, "noutputs       2", "noutputs       0"), BLEND_BAD_SIZES},
      {"negative classes", replaced(untied, "noutputs       2", "noutputs       -3"), BLEND_BAD_SIZES},
      {"negative ngauss", replaced(untied, "ngauss         1", "ngauss         -1"), BLEND_BAD_SIZES},
      {"grand flag 3", replaced(untied, "grand_flag     0", "grand_flag     3"), BLEND_BAD_SIZES},
      {"negative class count", replaced(untied, "ngauss 2\n0    1\n1    2", "ngauss 2\n0    1\n1    -2"),
       BLEND_BAD_SIZES},
      {"feature count above ninputs", replaced(untied, "features 3\n0    2", "features 3\n0    3"),
       BLEND_BAD_SIZES},
      {"negative feature count", replaced(untied, "features 3\n0    2", "features 3\n0    -1"),
       BLEND_BAD_SIZES},
      {"negative feature", replaced(untied, "features 3\n0    2\n1    1", "features 3\n0    2\n1    -1"),
       BLEND_BAD_SIZES},
      {"tied class count above the shared count",
       replaced(tied_base, "ngauss 2\n0    2\n1    2", "ngauss 2\n0    2\n1    3"), BLEND_BAD_SIZES},
      {"tied shared count below the class counts",
       replaced(tied_base, "ngauss         2", "ngauss         1"), BLEND_BAD_SIZES},
      {"no model", "", -1},
      {"missing blocks", untied.substr(0, untied.find("means, class 0")), -1},
  };
  for (const Case &c : cases) EXPECT_EQ(read_text(c.text), c.code) << c.what;
}

// Sizes the file declares but does not back with values cost nothing: the
// reader stops with its error as soon as a block falls short of them,
// before any table of the declared size is made.
TEST(BlendModel, DeclaredSizesTheFileDoesNotHoldAreRefused) {
  const std::string untied = untied_text();
  const std::string tied = tied_text();
  // 20000000 shared Gaussians, of which the file holds the weights and means of two.
  const std::string many_tied =
      replaced(replaced(tied, "ngauss         2", "ngauss         20000000"), "ngauss 2\n0    2\n1    2",
               "ngauss 2\n0    20000000\n1    20000000");
  // The last covariance block of the untied model without its last variance.
  std::string short_variances = untied;
  // The last vector entry of the file is the second variance of the last covariance block;
  // deleting its 7 characters "1    0\n" leaves a vector that declares 2 entries but holds 1.
  const size_t last = short_variances.rfind("1    0\nEND_VECTOR}");
  ASSERT_NE(last, std::string::npos) << untied;
  short_variances.erase(last, 7);
  struct Case {
    const char *what;
    std::string text;
    int code;
  };
  // Each declared size (classes, inputs, features or shared Gaussians) far exceeds what the file
  // holds, and the reader must refuse it with BLEND_BAD_SIZES rather than build tables of that
  // size.
  const Case cases[] = {
      {"classes beyond the class counts", replaced(untied, "noutputs       2", "noutputs       20000000"),
       BLEND_BAD_SIZES},
      {"class counts beyond the class shares",
       replaced(replaced(untied, "noutputs       2", "noutputs       3"), "ngauss 2\n0    1\n1    2\n",
                "ngauss 3\n0    1\n1    2\n2    0\n"),
       BLEND_BAD_SIZES},
      {"inputs beyond the means", replaced(untied, "ninputs        2", "ninputs        20000000"),
       BLEND_BAD_SIZES},
      {"a feature count beyond the list", replaced(untied, "2    0\nEND_VECTOR}", "END_VECTOR}"),
       BLEND_BAD_SIZES},
      {"inputs and feature count beyond the list and the means",
       replaced(replaced(untied, "ninputs        2", "ninputs        2000000000"), "features 3\n0    2",
                "features 3\n0    2000000000"),
       BLEND_BAD_SIZES},
      {"shared Gaussians beyond the means", many_tied, BLEND_BAD_SIZES},
      {"shared Gaussians beyond the blocks", many_tied.substr(0, many_tied.find("grand covariances")), -1},
      {"a covariance short of its last variance", short_variances, BLEND_BAD_SIZES},
  };
  for (const Case &c : cases) EXPECT_EQ(read_text(c.text), c.code) << c.what;
}

// The features vector now has four entries with a count of 3, above ninputs 2; the reader exits
// with code 1, so EXPECT_EXIT runs it in a child process.
TEST(BlendModelDeath, AFeatureVectorLongerThanTheInputsStopsTheReader) {
  const std::string text = replaced(untied_text(), "features 3\n0    2\n1    1\n2    0\n",
                                    "features 4\n0    3\n1    1\n2    0\n3    7\n");
  EXPECT_EXIT(read_text(text), testing::ExitedWithCode(1), "");
}

// With one Gaussian per class and log weight 0, the mixture must give the same bits as the
// Gaussian classifier when both hold the same means, inverse variances and determinants.
TEST(BlendModel, OneGaussianPerClassClassifiesLikeTheGaussianClassifier) {
  const int counts[] = {1, 1};
  const int blend = blend_build(2, 2, counts, 0, 0, 0);
  blend_init(blend, nullptr, 1e-5f, 1e-6f);
  const int gauss = gauss_build(2, 2, 1, 0);
  gauss_init(gauss, nullptr, 1e-5f);
  gauss_test_build(gauss);
  const float means[2][2] = {{0.0f, 1.0f}, {1.5f, -0.5f}};
  const float inv_var[2][2] = {{1.0f, 4.0f}, {0.5f, 0.25f}};
  for (int c = 0; c < 2; c++) {
    // The stored determinant is the log10 of the product of the variances: for class 0 the inverse
    // variances 1 and 4 give -log10(4), about -0.602.
    const float log_det = static_cast<float>(-std::log10(static_cast<double>(inv_var[c][0] * inv_var[c][1])));
    for (int k = 0; k < 2; k++) {
      vector_of(blend, "class_means", c, 0)[k] = means[c][k];
      vector_of(blend, "per_class_diag_var", c, 0)[k] = inv_var[c][k];
      (*static_cast<float **>(gauss_param(gauss, "mean", c)))[k] = means[c][k];
      (*static_cast<float **>(gauss_param(gauss, "per_class_variance", c)))[k] = inv_var[c][k];
    }
    *static_cast<float *>(blend_param(blend, "per_class_determinant", c, 0)) = log_det;
    *static_cast<float *>(gauss_param(gauss, "per_class_determinant", c)) = log_det;
  }
  // The flag 1 makes both models use the equal priors 0.5 and 0.5 instead of their class counts.
  const float equal[] = {0.5f, 0.5f};
  blend_test_init(blend, 1, equal);
  gauss_test_init(gauss, 1, equal);
  for (const auto &x : kProbes) {
    EXPECT_EQ(blend_classify(blend, x.data()), gauss_classify(gauss, x.data()));
    // These are the outputs gauss_classify left on the line above.
    const float *g_out = *static_cast<float **>(gauss_param(gauss, "outputs", 0));
    EXPECT_EQ(outputs(blend, x.data()), std::vector<float>(g_out, g_out + 2));
  }
  blend_free(blend);
  gauss_test_free(gauss);
  gauss_free(gauss);
}

// Two identical Gaussians, each with weight 0.5, sum to the single density: log10(0.5 p + 0.5 p) =
// log10 p, so the class output is the single Gaussian's log density plus log10 of the prior 0.25.
TEST(BlendModel, TwoIdenticalHalfWeightGaussiansGiveTheSingleDensity) {
  const int counts[] = {2};
  const int model = blend_build(2, 1, counts, 0, 0, 1);
  blend_init(model, nullptr, 1e-5f, 1e-6f);
  // Both Gaussians get the same inverse covariance, determinant and first mean entry; the check
  // below shows that blend_init already gave each the log weight log10(1/2).
  for (int g = 0; g < 2; g++) {
    float **inv = matrix_of(model, "per_class_full_var", 0, g);
    inv[0][0] = 2.0f;
    inv[0][1] = inv[1][0] = -0.5f;
    inv[1][1] = 1.0f;
    *static_cast<float *>(blend_param(model, "per_class_determinant", 0, g)) = -0.2f;
    vector_of(model, "class_means", 0, g)[0] = 1.0f;
    EXPECT_FLOAT_EQ(float_of(model, "log_weight", 0, g), static_cast<float>(std::log10(0.5)));
  }
  const float prior[] = {0.25f};
  blend_test_init(model, 1, prior);
  for (const auto &x : kProbes) {
    const float single = get_log_gauss_output_full(2, x.data(), vector_of(model, "class_means", 0, 0),
                                                   matrix_of(model, "per_class_full_var", 0, 0), -0.2f);
    // The tolerance grows with the output's size, because the far probe (10, -10) gives a large
    // negative log density.
    EXPECT_NEAR(outputs(model, x.data())[0], single + std::log10(0.25), 1e-5 * (1 + std::fabs(single)));
  }
  blend_free(model);
}

// Trials 3, 1 and 0 of 4 give class priors 0.75 and 0.25, and a log prior 0 for the unseen class
// 2.
TEST(BlendModel, PriorsComeFromTheClassCountsOrTheGivenList) {
  const int counts[] = {1, 1, 1};
  const int model = blend_build(1, 3, counts, 0, 2, 0);
  blend_init(model, nullptr, 1e-5f, 1e-6f);
  *static_cast<float *>(blend_param(model, "total_trials", 0, 0)) = 4.0f;
  *static_cast<float *>(blend_param(model, "class_trials", 0, 0)) = 3.0f;
  *static_cast<float *>(blend_param(model, "class_trials", 1, 0)) = 1.0f;
  blend_test_init(model, 0, nullptr);
  // Log priors land in the outputs of a model whose densities are all equal.
  const float x = 0.0f;
  // Class 2 adds a log prior of 0, so its output is the common density, and each other class's
  // output minus it is that class's log prior.
  const float base = outputs(model, &x)[2];
  EXPECT_NEAR(outputs(model, &x)[0] - base, std::log10(0.75), 1e-6);
  EXPECT_NEAR(outputs(model, &x)[1] - base, std::log10(0.25), 1e-6);
  // A class never seen gets log prior 0, i.e. prior 1: it wins.
  EXPECT_EQ(blend_classify(model, &x), 2);
  // With a given list, class 1's prior of 0.7 is the largest and wins over the unseen class.
  const float given[] = {0.1f, 0.7f, 0.2f};
  blend_test_init(model, 1, given);
  EXPECT_EQ(blend_classify(model, &x), 1);
  blend_free(model);
}

// The model is untied and full, with one Gaussian for class 0 and three for class 1.
TEST(BlendModel, NamedFieldsAndUnknownNames) {
  const int counts[] = {1, 3};
  const int model = blend_build(2, 2, counts, 0, 0, 1);
  blend_init(model, nullptr, 1e-5f, 1e-6f);
  float *w = static_cast<float *>(blend_param(model, "log_weight", 1, 2));
  ASSERT_NE(w, nullptr);
  // A class of three Gaussians starts each at log weight log10(1/3), about -0.477.
  EXPECT_FLOAT_EQ(*w, static_cast<float>(std::log10(1.0 / 3.0)));
  EXPECT_EQ(int_of(model, "class_ngauss", 1), 3);
  EXPECT_EQ(int_of(model, "ngauss"), 1);
  EXPECT_EQ(matrix_of(model, "full_var"), nullptr);  // the field exists; this mode leaves it empty
  // got starts at its own address, so only a null from blend_param can make the checks below pass.
  void *got = &got;
  std::string err = captured_warnings([&] { got = blend_param(model, "nonsense", 0, 0); });
  EXPECT_EQ(got, nullptr);
  EXPECT_NE(err.find("blend_param: Parameter nonsense not defined"), std::string::npos) << err;
  // Class 0 has only Gaussian 0, so asking for Gaussian 1 gives null and a warning.
  err = captured_warnings([&] { got = blend_param(model, "log_weight", 0, 1); });
  EXPECT_EQ(got, nullptr);
  EXPECT_NE(err.find("blend_param:"), std::string::npos);
  // An untied model has no tied means, so the name gives null.
  err = captured_warnings([&] { got = blend_param(model, "tied_means", 0, 0); });
  EXPECT_EQ(got, nullptr);
  blend_free(model);
}

}  // namespace
