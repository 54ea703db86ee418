// Tests of the naive-Bayes module: the bin lookup, both training passes
// and the densities they give, scores and priors, unknown patterns, and
// the model file both ways with its size checks.
#include "nbayes_pack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "errors.h"
#include "test_util.h"

#if defined(__SANITIZE_ADDRESS__)
// A huge request must come back as NULL so that the module's own fatal
// message shows; by default the sanitizer would abort the process itself.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

using test_util::FilePtr;
using test_util::stream_with;

std::string written(int model) {
  return test_util::written([model](FILE *fp) { return nbayes_write_model(model, fp); });
}

std::vector<float> bin_ends(int model, int input, int n) {
  const float *ends = static_cast<float *>(nbayes_param(model, "bin", input, 0));
  return std::vector<float>(ends, ends + n + 1);
}

float density(int model, int input, int bin, int cls) {
  return static_cast<float *>(nbayes_param(model, "prob", input, bin))[cls];
}

const float *outputs(int model) { return *static_cast<float **>(nbayes_param(model, "outputs", 0, 0)); }

// What the module's own warnings print while f runs.
template <typename F>
std::string warnings_of(F f) {
  testing::internal::CaptureStderr();
  f();
  exit_nnsubs();
  return testing::internal::GetCapturedStderr();
}

TEST(NbayesPack, BinLookupPutsOutsideValuesInTheExtraBin) {
  const float ends[] = {0.0f, 1.0f, 2.0f};
  const struct {
    float x;
    int bin;
  } cases[] = {{-1.0f, 2}, {0.0f, 0}, {0.5f, 0}, {1.0f, 0}, {1.5f, 1}, {2.0f, 1}, {2.5f, 2},
               {std::numeric_limits<float>::quiet_NaN(), 2}};
  for (const auto &c : cases) EXPECT_EQ(nbayes_get_bin(c.x, ends, 2), c.bin) << c.x;
}

TEST(NbayesPack, FirstPassSetsTheBins) {
  // Continuous: range [0, 10] stretched by 1.2 over 4 bins.
  const int four[] = {4};
  const int continuous = nbayes_build(1, 2, four);
  nbayes_train_init(continuous, 0, 0);
  for (float x : {3.0f, 0.0f, 10.0f}) nbayes_inc_train1(continuous, &x, 0);
  nbayes_finish_train1(continuous, 0, 1.2f);
  EXPECT_EQ(bin_ends(continuous, 0, 4), (std::vector<float>{-1, 2, 5, 8, 11}));
  EXPECT_EQ(*static_cast<float *>(nbayes_param(continuous, "total_npatterns", 0, 0)), 0.0f);
  nbayes_free(continuous);

  // Discrete: unit bins about 0, 1, ...; only a value above the bin count
  // warns.
  const struct {
    int nbins;
    std::vector<float> values;
    std::vector<float> ends;
    std::string warning;  // "" for none
  } cases[] = {
      {3, {0, 4}, {-0.5f, 0.5f, 1.5f, 2.5f},
       "There were more discrete values than bins to hold them.\nValues over 3 will be ignored"},
      {2, {0, 2}, {-0.5f, 0.5f, 1.5f}, ""},
  };
  for (const auto &c : cases) {
    const int nbins[] = {c.nbins};
    const int discrete = nbayes_build(1, 2, nbins);
    nbayes_train_init(discrete, 0, 0);
    const std::string warned = warnings_of([&] {
      for (float x : c.values) nbayes_inc_train1(discrete, &x, 1);
      nbayes_finish_train1(discrete, 1, 1.0f);
    });
    if (c.warning.empty())
      EXPECT_EQ(warned, "") << c.nbins;
    else
      EXPECT_NE(warned.find(c.warning), std::string::npos) << warned;
    EXPECT_EQ(bin_ends(discrete, 0, c.nbins), c.ends) << c.nbins;
    nbayes_free(discrete);
  }
}

TEST(NbayesPack, SecondPassGivesSmoothedLogDensities) {
  // Discrete data, 3 bins of width 1, two classes: class 0 sees 0, 0, 1 and
  // the value 3 (outside, the extra bin); class 1 sees 2.
  struct Case {
    int ignore_unseen, unity_laplace;
  };
  const Case cases[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  const float values[] = {0, 0, 1, 3, 2};
  const int classes[] = {0, 0, 0, 0, 1};
  const float counts[2][4] = {{2, 1, 0, 1}, {0, 0, 1, 0}};
  for (const Case &c : cases) {
    const int three[] = {3};
    const int model = nbayes_build(1, 2, three);
    nbayes_train_init(model, c.ignore_unseen, c.unity_laplace);
    for (int p = 0; p < 5; p++) nbayes_inc_train1(model, &values[p], classes[p]);
    nbayes_finish_train1(model, 1, 1.0f);
    for (int p = 0; p < 5; p++) nbayes_inc_train2(model, &values[p], classes[p]);
    nbayes_finish_train2(model);
    const int u = c.ignore_unseen ? 0 : 1;
    const double q = c.unity_laplace ? 1.0 : 1.0 / 5;
    const double class_cnt[] = {4, 1};
    for (int bin = 0; bin <= 3; bin++) {
      for (int k = 0; k < 2; k++) {
        const double expected =
            bin < 3 + u ? std::log10((counts[k][bin] + q) / ((3 + u) * q + class_cnt[k])) : 0.0;
        EXPECT_NEAR(density(model, 0, bin, k), expected, 1e-6)
            << "unseen " << c.ignore_unseen << " laplace " << c.unity_laplace << " bin " << bin
            << " class " << k;
      }
    }
    nbayes_free(model);
  }
}

TEST(NbayesPack, ContinuousTrainingValuesOutsideTheRangeCountInTheEndBins) {
  const int two[] = {2};
  const int model = nbayes_build(1, 1, two);
  nbayes_train_init(model, 1, 1);
  for (float x : {0.0f, 4.0f}) nbayes_inc_train1(model, &x, 0);
  nbayes_finish_train1(model, 0, 1.0f);  // ends 0, 2, 4
  // At or below the first end: bin 0; above the last: bin 1.
  for (float x : {-5.0f, 0.0f, 0.5f, 9.0f}) nbayes_inc_train2(model, &x, 0);
  nbayes_finish_train2(model);
  // (count + 1) / (2 + 4) / width 2
  EXPECT_NEAR(density(model, 0, 0, 0), std::log10(4.0 / 6 / 2), 1e-6);
  EXPECT_NEAR(density(model, 0, 1, 0), std::log10(2.0 / 6 / 2), 1e-6);
  nbayes_free(model);
}

TEST(NbayesPack, ScoresAddPriorsToNonZeroSumsAndUnknownPatternsGetMinusOne) {
  // Two features of two bins each, ends 0, 1, 2; densities set by hand,
  // the extra bins 0 as under ignore_unseen.
  const int two[] = {2, 2};
  const int model = nbayes_build(2, 2, two);
  for (int i = 0; i < 2; i++) {
    float *ends = static_cast<float *>(nbayes_param(model, "bin", i, 0));
    for (int j = 0; j < 3; j++) ends[j] = static_cast<float>(j);
  }
  const float dens[2][2][2] = {{{-1.0f, -2.0f}, {-0.5f, -0.25f}}, {{-0.5f, -1.0f}, {0.0f, -3.0f}}};
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++)
      for (int k = 0; k < 2; k++) static_cast<float *>(nbayes_param(model, "prob", i, j))[k] = dens[i][j][k];
  float *counts = *static_cast<float **>(nbayes_param(model, "class_cnt", 0, 0));
  counts[0] = 1.0f;
  counts[1] = 0.0f;
  *static_cast<float *>(nbayes_param(model, "total_npatterns", 0, 0)) = 4.0f;
  nbayes_test_init(model, 0, nullptr);

  // Class 0 gets log10(1/4); class 1, without training patterns, 0.
  const float inside[] = {0.5f, 1.5f};
  EXPECT_EQ(nbayes_classify(model, inside), 0);
  EXPECT_NEAR(outputs(model)[0], -1.0 + 0.0 + std::log10(0.25), 1e-6);
  EXPECT_NEAR(outputs(model)[1], -2.0 - 3.0, 1e-6);

  // One value outside scores its extra bin (0) and the pattern stays known;
  // a sum of exactly 0 gets no prior.
  const float half[] = {5.0f, 1.5f};
  EXPECT_EQ(nbayes_classify(model, half), 0);
  EXPECT_EQ(outputs(model)[0], 0.0f);
  EXPECT_NEAR(outputs(model)[1], -3.0, 1e-6);

  // Every value outside, NaN included: all scores 0, unknown.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float outside[] = {nan, -1.0f};
  EXPECT_EQ(nbayes_classify(model, outside), -1);
  EXPECT_EQ(outputs(model)[0], 0.0f);
  EXPECT_EQ(outputs(model)[1], 0.0f);

  // Adjusted priors are taken as given.
  const float priors[] = {0.5f, 0.5f};
  nbayes_test_init(model, 1, priors);
  nbayes_eval(model, inside);
  EXPECT_NEAR(outputs(model)[0], -1.0 + std::log10(0.5), 1e-6);
  nbayes_free(model);
}

TEST(NbayesPack, SecondPassWithoutPatternsLeavesTheCounts) {
  const int two[] = {2};
  const int model = nbayes_build(1, 1, two);
  nbayes_train_init(model, 0, 0);
  const float x = 1.0f;
  nbayes_inc_train1(model, &x, 0);
  nbayes_finish_train1(model, 0, 1.0f);
  const std::string warned = warnings_of([&] { nbayes_finish_train2(model); });
  EXPECT_NE(warned.find("nbayes_finish_train2: no training patterns, densities not computed"),
            std::string::npos);
  EXPECT_EQ(density(model, 0, 0, 0), 0.0f);
  nbayes_free(model);
}

TEST(NbayesPack, ModelFileReadsBackAndWritesTheSameText) {
  const int bins[] = {3, 1};
  const int model = nbayes_build(2, 2, bins);
  nbayes_train_init(model, 0, 0);
  const float patterns[][2] = {{0.0f, 5.0f}, {1.0f, 6.0f}, {4.0f, 5.5f}};
  for (int p = 0; p < 3; p++) nbayes_inc_train1(model, patterns[p], p % 2);
  nbayes_finish_train1(model, 0, 1.1f);
  for (int p = 0; p < 3; p++) nbayes_inc_train2(model, patterns[p], p % 2);
  nbayes_finish_train2(model);
  const std::string text = written(model);
  EXPECT_NE(text.find("LOG LIKELIHOODS FOR INPUT FEATURE 1, BIN 1\n<BEGIN_PARAM>"), std::string::npos);
  EXPECT_NE(text.find("BIN_ENDS FOR INPUT 0\n<BEGIN_PARAM>"), std::string::npos);
  const int copy = nbayes_read_model(stream_with("comment\n" + text).get());
  ASSERT_GE(copy, 0);
  EXPECT_EQ(written(copy), text);
  nbayes_free(copy);
  nbayes_free(model);
}

TEST(NbayesPack, ReadingRefusesSizesThatCannotMakeAModel) {
  const std::string scalars = "<BEGIN_PARAM>\nninputs 1\nnoutputs 1\ntotal_npat 2\n<END_PARAM>\n";
  const std::string counts =
      "<BEGIN_PARAM>\n{BEGIN_VECTOR\nclass_cnt 1\n0    2\nEND_VECTOR}\n"
      "{BEGIN_VECTOR\nnbins 1\n0    1\nEND_VECTOR}\n<END_PARAM>\n";
  const std::string prob = "<BEGIN_PARAM>\n{BEGIN_VECTOR\nprob_list 1\n0    -0.5\nEND_VECTOR}\n<END_PARAM>\n";
  const std::string ends =
      "<BEGIN_PARAM>\n{BEGIN_VECTOR\nbin_ends 2\n0    0\n1    1\nEND_VECTOR}\n<END_PARAM>\n";
  const std::string good = scalars + counts + prob + prob + ends;
  const int model = nbayes_read_model(stream_with(good).get());
  ASSERT_GE(model, 0);
  nbayes_free(model);

  auto with = [&](const std::string &from, const std::string &to) {
    return test_util::replaced(good, from, to);
  };
  struct Case {
    const char *what;
    std::string text;
    int code;
  };
  const Case cases[] = {
      {"no bins", with("0    1\nEND_VECTOR}\n<END", "0    0\nEND_VECTOR}\n<END"), NBAYES_BAD_SIZES},
      {"nbins shorter than ninputs", with("ninputs 1", "ninputs 2"), NBAYES_BAD_SIZES},
      {"negative ninputs", with("ninputs 1", "ninputs -1"), NBAYES_BAD_SIZES},
      {"no classes", with("noutputs 1", "noutputs 0"), NBAYES_BAD_SIZES},
      // A counted list of priors has one entry more than the classes.
      {"INT_MAX classes", with("noutputs 1", "noutputs 2147483647"), NBAYES_BAD_SIZES},
      {"class vectors shorter than noutputs", with("noutputs 1", "noutputs 2"), NBAYES_BAD_SIZES},
      {"a bin without its class vector", scalars + counts + prob + ends, NBAYES_BAD_SIZES},
      {"a missing bin_ends block", scalars + counts + prob + prob, -1},
      {"no block at all", "nothing\n", -1},
  };
  for (const Case &c : cases) EXPECT_EQ(nbayes_read_model(stream_with(c.text).get()), c.code) << c.what;

  // Counts far above what a tiny file holds are refused before they cost
  // memory. The reads may grow the address space by one gigabyte only,
  // which the declared sizes would need several times over, so that an
  // allocation of them would fail whatever the machine would overcommit.
  auto limited_read = [](const std::string &text, int code) {
    unsigned long pages = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    const rlim_t limit =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{1} << 30);
    const struct rlimit rl = {limit, limit};
    setrlimit(RLIMIT_AS, &rl);
    std::exit(nbayes_read_model(stream_with(text).get()) == code ? 0 : 1);
  };
  const Case huge[] = {
      {"2e9 classes", with("noutputs 1", "noutputs 2000000000"), NBAYES_BAD_SIZES},
      {"2e9 features", with("ninputs 1", "ninputs 2000000000"), NBAYES_BAD_SIZES},
      // The block after the two class vectors holds bin ends.
      {"2e9 bins", with("0    1\nEND_VECTOR}\n<END", "0    2000000000\nEND_VECTOR}\n<END"),
       NBAYES_BAD_SIZES},
      {"2e9 bins, the blocks running out",
       test_util::replaced(scalars + counts + prob, "0    1\nEND_VECTOR}\n<END",
                           "0    2000000000\nEND_VECTOR}\n<END"),
       -1},
  };
  for (const Case &c : huge)
    EXPECT_EXIT(limited_read(c.text, c.code), testing::ExitedWithCode(0), "") << c.what;
}

TEST(NbayesPack, UnknownParameterWarnsAndGivesNull) {
  const int one[] = {1};
  const int model = nbayes_build(1, 1, one);
  void *got[3];
  const std::string warned = warnings_of([&] {
    got[0] = nbayes_param(model, "width", 0, 0);
    got[1] = nbayes_param(model, "prob", 0, 2);
    got[2] = nbayes_param(model, "bin", 1, 0);
  });
  for (void *p : got) EXPECT_EQ(p, nullptr);
  EXPECT_NE(warned.find("nbayes_param: Parameter width not defined"), std::string::npos);
  EXPECT_NE(warned.find("nbayes_param: Parameter prob not defined"), std::string::npos);
  nbayes_free(model);
}

}  // namespace
