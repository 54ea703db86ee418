// Tests of the input normalization: its blocks, application and estimation.
#include "norm_subs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "child_usage.h"
#include "errors.h"
#include "param_util.h"
#include "test_util.h"

namespace {

using test_util::FilePtr;
using test_util::contents;
using test_util::regex_quoted;
using test_util::reset_warnings;

// Fixtures live under the TESSALY_TEST_DATA directory, in its norm_subs subdirectory.
std::string data_path(const std::string &name) {
  return std::string(TESSALY_TEST_DATA) + "/norm_subs/" + name;
}

FilePtr open_data(const std::string &name) {
  return FilePtr(std::fopen(data_path(name).c_str(), "r"), &std::fclose);
}

std::string file_text(const std::string &name) { return contents(open_data(name).get()); }

// Writes whatever normalization the module holds now, so the text shows the state left by the last
// read or estimate. Comparing it with a fixture's text checks that reading loses nothing.
std::string written_blocks() {
  FilePtr fp(std::tmpfile(), &std::fclose);
  EXPECT_EQ(norm_write_paramfile(fp.get()), 0);
  return contents(fp.get());
}

// The kind starts at -99, so a read that returns 0 without setting it shows up as a wrong kind.
// Each read replaces the module's global normalization.
int read_fixture(const std::string &name) {
  FilePtr fp = open_data(name);
  int kind = -99;
  const int rc = norm_read_paramfile(fp.get(), &kind);
  EXPECT_EQ(rc, 0) << name;
  return kind;
}

// Taken by value so that the caller's vector is left alone. norm_apply works in place on the array
// and reads as many entries as the loaded block's input count, so x must be at least that long.
std::vector<float> applied(std::vector<float> x) {
  norm_apply(x.data());
  return x;
}

// Each fixture is read and then written back before the next one is read, because the writer only
// sees the last block read.
TEST(NormSubs, BlocksReadBackByteIdentical) {
  for (const char *name : {"none.norm", "simple.norm", "pca.norm", "lda.norm", "kind7.norm"}) {
    read_fixture(name);
    EXPECT_EQ(written_blocks(), file_text(name)) << name;
  }
}

TEST(NormSubs, EachKindAppliesShiftScaleAfterTransform) {
  struct Case {
    const char *file;
    int kind;
    std::vector<float> in, out;
  } cases[] = {
      {"none.norm", NONE, {3, 2}, {3, 2}},
      {"kind7.norm", 7, {3, 2}, {3, 2}},
      // means 1, 2 and deviations 2, 4.
      {"simple.norm", SIMPLE, {3, 2}, {1, 0}},
      // The transform swaps the inputs before the shift and scale.
      {"pca.norm", PCA, {2, 3}, {1, 0}},
      // Rows (1, 1) and (1, -1): sum and difference.
      {"lda.norm", LDA, {2, 1}, {1, -0.25f}},
  };
  // Worked examples: SIMPLE maps (3, 2) to ((3-1)/2, (2-2)/4) = (1, 0). PCA first swaps (2, 3) to
  // (3, 2) and then gives the same (1, 0). Kind 7 leaves the input as NONE does.
  for (const Case &c : cases) {
    EXPECT_EQ(read_fixture(c.file), c.kind) << c.file;
    EXPECT_EQ(norm_normalization(), c.kind);
    const std::vector<float> got = applied(c.in);
    ASSERT_EQ(got.size(), c.out.size());
    for (size_t i = 0; i < got.size(); i++) EXPECT_FLOAT_EQ(got[i], c.out[i]) << c.file << " " << i;
  }
}

// The SIMPLE block read first leaves means behind. The NONE block must clear them (norm_mean is
// null) and must stop right after itself, so that the next param_getblk gets the module's own
// block with ninputs 7.
TEST(NormSubs, KindNoneReadsOneBlockAndLeavesTheNextForTheModule) {
  read_fixture("simple.norm");
  FilePtr fp = open_data("model_with_none.param");
  int kind = -1;
  ASSERT_EQ(norm_read_paramfile(fp.get(), &kind), 0);
  EXPECT_EQ(kind, NONE);
  EXPECT_EQ(norm_mean(), nullptr);
  EXPECT_EQ(*static_cast<int *>(norm_param("ninputs")), 2);
  int ninputs = 0;
  PARAM tab[] = {{"ninputs", PARAM_INT, &ninputs, 0, 0}};
  EXPECT_EQ(param_getblk(fp.get(), tab, 1), 1);
  EXPECT_EQ(ninputs, 7);
}

TEST(NormSubs, ModelFileTextBeforeTheBlocksIsSkipped) {
  FilePtr fp = open_data("model_with_simple.param");
  int kind = -1;
  ASSERT_EQ(norm_read_paramfile(fp.get(), &kind), 0);
  EXPECT_EQ(kind, SIMPLE);
  EXPECT_FLOAT_EQ(norm_sdev()[1], 4.0f);
}

// reset_warnings runs first so that a warning already printed once cannot hide a new one. A stored
// block with zero trials is still applied as stored, with no estimate asked for and nothing
// printed.
TEST(NormSubs, StoredBlockWithoutTrialsKeepsItsContents) {
  reset_warnings();
  testing::internal::CaptureStderr();
  read_fixture("simple_zero_trials.norm");
  EXPECT_EQ(*norm_calc_needed(), 0);
  const std::vector<float> got = applied({3, 2});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FLOAT_EQ(got[0], 1.0f);
  EXPECT_FLOAT_EQ(got[1], 0.0f);
  EXPECT_EQ(written_blocks(), file_text("simple_zero_trials.norm"));
}

// Sizes in a stored block are only claims until its arrays back them: a
// block read costs what its arrays hold. An LDA's class count sizes nothing
// (a stored normalization is only applied), and an input count beyond the
// arrays is refused.
TEST(NormSubs, DeclaredSizesCostNothingBeyondTheArraysRead) {
  // Each case edits one size line in a fixture. The from text must match the fixture's spacing
  // exactly, or the check on the next line fails.
  struct Case {
    const char *file, *from, *to;
    int code;
  } cases[] = {
      {"lda.norm", "nclasses       2", "nclasses       20000000", 0},
      {"simple.norm", "ninputs        2", "ninputs        30000000", -2},
  };
  for (const Case &c : cases) {
    std::string text = file_text(c.file);
    ASSERT_NE(text.find(c.from), std::string::npos) << c.file;
    text.replace(text.find(c.from), std::string(c.from).size(), c.to);
    // The read runs in a child through child_usage::run, which reports its status, error text and
    // memory growth. The lambda returns 1 for a wrong return code and 2 for wrong applied values.
    // At 4 bytes a float, 30 million inputs would need about 120 MB per array, so the 32 MB cap
    // shows that the claimed size was never allocated.
    const child_usage::Usage u = child_usage::run(
        [&] {
          FilePtr fp(test_util::stream_of(text), &std::fclose);
          int kind = 0;
          if (norm_read_paramfile(fp.get(), &kind) != c.code) return 1;
          if (c.code != 0) return 0;
          // The LDA still applies: sum and difference, shifted and scaled.
          const std::vector<float> got = applied({2, 1});
          return got[0] == 1.0f && got[1] == -0.25f ? 0 : 2;
        },
        30);
    EXPECT_EQ(u.status, 0) << c.to << u.err;
    EXPECT_LT(u.grown_kb, 32 * 1024) << c.to;
  }
}

// Out-of-range values (zero or NaN deviations, too many features, no inputs) give -2. A block
// without its arrays gives -1.
TEST(NormSubs, UnusableStoredBlocksAreRefused) {
  struct Case {
    const char *file;
    int code;
  } cases[] = {
      {"zero_sdev.norm", -2}, {"nan_sdev.norm", -2},       {"big_max_features.norm", -2},
      {"no_inputs.norm", -2}, {"missing_arrays.norm", -1},
  };
  for (const Case &c : cases) {
    FilePtr fp = open_data(c.file);
    int kind = 0;
    EXPECT_EQ(norm_read_paramfile(fp.get(), &kind), c.code) << c.file;
    // A refused block leaves nothing that could divide by zero.
    EXPECT_EQ(norm_normalization(), NONE) << c.file;
    EXPECT_EQ(applied({3, 2}), (std::vector<float>{3, 2}));
  }
}

// read_norm_file exits with status 255 on a refused block and on a missing file. On success it
// returns the kind it read.
TEST(NormSubs, ReadNormFileFailsOnRefusedBlock) {
  const std::string path = data_path("zero_sdev.norm");
  EXPECT_EXIT(
      read_norm_file(path.c_str()), testing::ExitedWithCode(255),
      regex_quoted("read_norm_file: read error -2 on normalization parameter file " + path));
  EXPECT_EXIT(read_norm_file(data_path("absent.norm").c_str()), testing::ExitedWithCode(255),
              "nn_fopen: Can't open file .*absent.norm for read of normalization information");
  EXPECT_EQ(read_norm_file(data_path("pca.norm").c_str()), PCA);
}

// The stream is opened read-only, so the writer's output fails and it reports -1.
TEST(NormSubs, WriteReportsAStreamError) {
  read_fixture("simple.norm");
  FilePtr fp(std::fopen(data_path("simple.norm").c_str(), "r"), &std::fclose);
  EXPECT_EQ(norm_write_paramfile(fp.get()), -1);
}

// Inputs 1, 3 and 5 give mean 3 and variance (4+0+4)/3 = 8/3, which divides by n, not n-1. The
// constant input 10 has variance 0, which is raised to 1e-30, so its deviation is 1e-15. The
// warning is captured around norm_mean because that call is what runs the estimate.
TEST(NormSubs, SimpleEstimateFloorsAConstantInput) {
  reset_warnings();
  norm_build(2, 2, SIMPLE);
  norm_init(0);
  for (float x : {1.0f, 3.0f, 5.0f}) {
    const float in[2] = {x, 10.0f};
    norm_inc(in, 0);
  }
  testing::internal::CaptureStderr();
  const float *means = norm_mean();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("norm_update: variance 0 for feature 1 smaller than 1e-30; is being set to "
                     "1e-30\n"),
            std::string::npos)
      << err;
  EXPECT_FLOAT_EQ(means[0], 3.0f);
  EXPECT_FLOAT_EQ(means[1], 10.0f);
  EXPECT_FLOAT_EQ(norm_sdev()[0], std::sqrt(8.0f / 3.0f));
  EXPECT_FLOAT_EQ(norm_sdev()[1], 1e-15f);
  EXPECT_EQ(*static_cast<int *>(norm_param("max_features")), 2);
}

// Calling norm_init(0) after a stored block marks an estimate as needed. Applying before any
// norm_inc then warns and reports total_trials=0.
TEST(NormSubs, EstimatorStartResetsAndUseWarnsOnlyWithoutPatterns) {
  read_fixture("simple.norm");
  reset_warnings();
  norm_init(0);
  EXPECT_EQ(*norm_calc_needed(), 1);
  testing::internal::CaptureStderr();
  applied({1, 1});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("norm_update: norm_inc must be called at least once before norm_update can "
                     "be called , total_trials=0"),
            std::string::npos)
      << err;

  // One pattern is enough.
  norm_init(0);
  const float in[2] = {1.0f, 1.0f};
  norm_inc(in, 0);
  testing::internal::CaptureStderr();
  norm_update();
  const std::string once = testing::internal::GetCapturedStderr();
  EXPECT_EQ(once.find("norm_inc must be called"), std::string::npos) << once;
  EXPECT_FLOAT_EQ(norm_mean()[0], 1.0f);
}

// norm_init(3) resumes with three trials already counted and needs no new estimate. Adding 4 and 5
// gives the statistics of 1..5: mean 3 and variance (4+1+0+1+4)/5 = 2, which shows the earlier
// sums were kept.
TEST(NormSubs, ResumedSimpleEstimateContinuesTheSums) {
  norm_build(1, 1, SIMPLE);
  norm_init(0);
  for (float x : {1.0f, 2.0f, 3.0f}) norm_inc(&x, 0);
  norm_update();
  norm_init(3);
  EXPECT_EQ(*norm_calc_needed(), 0);
  for (float x : {4.0f, 5.0f}) norm_inc(&x, 0);
  norm_update();
  EXPECT_NEAR(norm_mean()[0], 3.0f, 1e-6);
  EXPECT_NEAR(norm_sdev()[0], std::sqrt(2.0f), 1e-5);
}

TEST(NormSubs, PcaEstimateFindsTheLineAndSecondPassScalesIt) {
  norm_build(2, 1, PCA);
  norm_init(0);
  const float points[][2] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
  for (const auto &p : points) norm_inc(p, 0);
  norm_update();
  // norm_param returns the address of the module's field, so the transform arrives as a float**
  // behind a void*.
  float **t = *static_cast<float ***>(norm_param("transform"));
  EXPECT_EQ(*static_cast<int *>(norm_param("max_features")), 1);
  EXPECT_NEAR(std::fabs(t[0][0]), std::sqrt(0.5f), 1e-5);
  EXPECT_NEAR(t[0][0], t[0][1], 1e-5);
  EXPECT_NEAR((*static_cast<float **>(norm_param("eigenvalues")))[0], 2.5f, 1e-4);

  // The second pass estimates mean and deviation on transformed patterns (norm_inc2,
  // norm_update2). Here feature 0 is sqrt(2)k, with mean 2.5 sqrt(2) and variance 2 x 1.25 = 2.5.
  // Applying this to (1, 1) gives (sqrt(2) - 2.5 sqrt(2))/sqrt(2.5).
  for (const auto &p : points) {
    std::vector<float> x = applied({p[0], p[1]});
    norm_inc2(x.data(), 0);
  }
  norm_update2();
  // Transformed feature 0 is sqrt(2) k for k = 1..4; feature 1 keeps 0 and 1.
  EXPECT_NEAR(std::fabs(norm_mean()[0]), 2.5f * std::sqrt(2.0f), 1e-4);
  EXPECT_NEAR(norm_sdev()[0], std::sqrt(2.5f), 1e-4);
  EXPECT_FLOAT_EQ(norm_mean()[1], 0.0f);
  EXPECT_FLOAT_EQ(norm_sdev()[1], 1.0f);
  const std::vector<float> x = applied({1, 1});
  EXPECT_NEAR(std::fabs(x[0]), 1.5f * std::sqrt(2.0f) / std::sqrt(2.5f), 1e-4);
}

// Valid classes run from 0 to nclasses-1. Anything outside that range ends the process with status
// 255.
TEST(NormSubs, LdaPatternOutsideTheClassesIsFatal) {
  auto add = [](int class_) {
    norm_build(2, 2, LDA);
    norm_init(0);
    const float x[2] = {1, 2};
    norm_inc(x, class_);
  };
  EXPECT_EXIT(add(2), testing::ExitedWithCode(255), "norm_inc: class 2 out of range, nclasses = 2");
  EXPECT_EXIT(add(-1), testing::ExitedWithCode(255),
              "norm_inc: class -1 out of range, nclasses = 2");
}

// Within each class the x variance is 0.5 and the y variance is 2. The means differ only along x,
// so the kept direction is (±1, 0) and the unused second row stays zero.
TEST(NormSubs, LdaEstimateFindsTheSeparatingDirection) {
  // Two classes 4 apart along x, each spread more along y than along x.
  norm_build(2, 3, LDA);
  norm_init(0);
  const float spread[][2] = {{1, 0}, {-1, 0}, {0, 2}, {0, -2}};
  for (int c = 0; c < 2; c++)
    for (const auto &p : spread) {
      const float x[2] = {p[0] + 4.0f * static_cast<float>(c), p[1]};
      norm_inc(x, c);
    }
  // Class 2 has no patterns and must not turn the result into non-numbers.
  norm_update();
  float **t = *static_cast<float ***>(norm_param("transform"));
  EXPECT_EQ(*static_cast<int *>(norm_param("max_features")), 1);
  EXPECT_NEAR(std::fabs(t[0][0]), 1.0f, 1e-5);
  EXPECT_NEAR(t[0][1], 0.0f, 1e-5);
  EXPECT_EQ(t[1][0], 0.0f);
  EXPECT_EQ(t[1][1], 0.0f);

  // A tilted spread: each class varies most along (1, 1), so the within-class
  // scatter is [[5, 3], [3, 5]] and the direction is W^-1 (4, 0), along (5, -3),
  // not the line between the class means.
  norm_build(2, 2, LDA);
  norm_init(0);
  const float tilted[][2] = {{2, 2}, {-2, -2}, {1, -1}, {-1, 1}};
  for (int c = 0; c < 2; c++)
    for (const auto &p : tilted) {
      const float x[2] = {p[0] + 4.0f * static_cast<float>(c), p[1]};
      norm_inc(x, c);
    }
  norm_update();
  t = *static_cast<float ***>(norm_param("transform"));
  EXPECT_EQ(*static_cast<int *>(norm_param("max_features")), 1);
  EXPECT_NEAR(std::fabs(t[0][0]), 5.0f / std::sqrt(34.0f), 1e-5);
  EXPECT_NEAR(t[0][1] / t[0][0], -0.6f, 1e-5);
}

// Only eigenvalues of at least the largest divided by the ratio are counted. With a ratio of 1e6
// the cut is 5/1e6 = 5e-6, so 1e-7 is dropped and two values remain. With values 4 and 1, a ratio
// of 4 puts the cut exactly at 1 and keeps it, while 3.9 puts the cut at about 1.026 and drops it.
TEST(NormSubs, EigenCutCountsLeadingValues) {
  float diag[3][3] = {{5, 0, 0}, {0, 1, 0}, {0, 0, 1e-7f}};
  float *a[3] = {diag[0], diag[1], diag[2]};
  float tm[3][3];
  float *t[3] = {tm[0], tm[1], tm[2]};
  float values[3];
  int max = -1;
  make_transform_matrix(3, a, t, values, 1e6f, &max);
  EXPECT_EQ(max, 2);
  EXPECT_FLOAT_EQ(values[0], 5.0f);

  // A value exactly at the largest divided by the ratio is kept.
  const std::pair<float, int> cuts[] = {{4.0f, 2}, {3.9f, 1}};
  for (const auto &[ratio, kept] : cuts) {
    float two[2][2] = {{4, 0}, {0, 1}};
    float *b[2] = {two[0], two[1]};
    make_transform_matrix(2, b, t, values, ratio, &max);
    EXPECT_EQ(max, kept) << ratio;
  }
}

// Kinds outside 0..3 are described as None, the same as 0.
TEST(NormSubs, DescriptionsAndParameterNames) {
  const std::pair<int, const char *> names[] = {{0, "None"}, {1, "Simple"}, {2, "PCA"},
                                                {3, "LDA"},  {7, "None"},   {-1, "None"}};
  for (const auto &[kind, name] : names) EXPECT_STREQ(norm_description(kind), name);

  read_fixture("pca.norm");
  EXPECT_EQ(*static_cast<int *>(norm_param("normalization")), PCA);
  EXPECT_EQ(*static_cast<int *>(norm_param("nclasses")), 3);
  EXPECT_FLOAT_EQ((*static_cast<float **>(norm_param("means")))[1], 2.0f);
  EXPECT_FLOAT_EQ((*static_cast<float **>(norm_param("sdevs")))[0], 2.0f);
  EXPECT_FLOAT_EQ((*static_cast<float ***>(norm_param("transform")))[0][1], 1.0f);
  reset_warnings();
  testing::internal::CaptureStderr();
  // An unknown parameter name returns null and prints a warning.
  EXPECT_EQ(norm_param("variance"), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "norm_param: Requested parameter variance not defined"),
            std::string::npos);
}

// After norm_free the module applies nothing. norm_setup_none then sets only the two counts, with
// no arrays.
TEST(NormSubs, FreeLeavesNoNormalization) {
  read_fixture("simple.norm");
  norm_free();
  EXPECT_EQ(norm_normalization(), NONE);
  EXPECT_EQ(applied({3, 2}), (std::vector<float>{3, 2}));
  norm_setup_none(5, 4);
  EXPECT_EQ(*static_cast<int *>(norm_param("ninputs")), 5);
  EXPECT_EQ(*static_cast<int *>(norm_param("nclasses")), 4);
}

}  // namespace
