// Histogram classifiers: bin lookup and heaps, a hand-worked classification,
// two-pass training, and the model file.
#include "histogram_pack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "errors.h"
#include "feature_list.h"
#include "norm_subs.h"
#include "test_util.h"

namespace {

const std::string two_param = std::string(TESSALY_TEST_DATA) + "/plot/two.param";

// Model text written by histogram_write_model.
std::string written(int model) {
  return test_util::written([&](FILE *fp) { return histogram_write_model(model, fp); });
}

// The model read from text (handle or negative code).
int read_text(const std::string &text) {
  test_util::FilePtr fp = test_util::stream_with(text);
  return histogram_read_model(fp.get());
}

// The model of the region-plot fixture: 2 classes, 2 inputs, two bins each.
// Class 0: input 0 bins (-3,-1] (-1,1] densities 0.4 0.1; class 1: input 0
// bins (-1,1] (1,3] densities 0.2 0.4; input 1 of both: (-3,0] (0,3] at 0.2.
// Priors 1/2 from the counts; means -1 and 1, variances 1 on input 0, mean 0
// and variance 2 on input 1.
int read_two(int use_gauss = 0, int adjust = 0, const float *priors = nullptr) {
  FILE *fp = std::fopen(two_param.c_str(), "r");
  EXPECT_NE(fp, nullptr);
  int kind = 0, nraw = 0, ninputs = 0;
  int *features = nullptr;
  EXPECT_EQ(norm_read_paramfile(fp, &kind), 0);
  EXPECT_EQ(feature_read_paramfile(fp, &features, &nraw, &ninputs), 0);
  const int model = histogram_read_model(fp);
  std::fclose(fp);
  EXPECT_GE(model, 0);
  histogram_test_alloc(model);
  histogram_test_init(model, adjust, priors, use_gauss);
  return model;
}

float *outputs_of(int model) {
  return *static_cast<float **>(histogram_param(model, "outputs", 0, 0));
}
HISTOGRAM_PROB *prob_of(int model, int c, int i) {
  return static_cast<HISTOGRAM_PROB *>(histogram_param(model, "prob", c, i));
}
HISTOGRAM_BIN *bin_of(int model, int c, int i) {
  return static_cast<HISTOGRAM_BIN *>(histogram_param(model, "bin", c, i));
}
std::vector<float> starts(int model, int c, int i, int n) {
  const HISTOGRAM_BIN *b = bin_of(model, c, i);
  return std::vector<float>(b->bin_ends, b->bin_ends + n + 1);
}

// ---------------------------------------------------------------- bins and heaps

TEST(HistogramBins, ValuesFallIntoHalfOpenBins) {
  float ends[] = {-1.0f, 0.0f, 2.0f, 5.0f};
  HISTOGRAM_BIN bin{ends, 0.0f, 0.0f, nullptr, 0};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float x;
    int nbins;
    int bin;
  } cases[] = {
      {-1.0f, 3, -1},  // the first start is outside
      {-0.5f, 3, 0},  {0.0f, 3, 0},   {0.1f, 3, 1}, {2.0f, 3, 1},
      {5.0f, 3, 2},                                                 // the upper end is inside
      {5.1f, 3, -1},  {-3.0f, 3, -1}, {nan, 3, -1}, {3.0f, 2, -1},  // beyond the bins scanned
      {0.5f, 0, -1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(hist_get_bin(&bin, c.x, c.nbins), c.bin) << c.x << " " << c.nbins;
}

TEST(HistogramBins, HeapSortsWhatWasInserted) {
  const std::vector<float> values = {5, -1, 3, 3, 8, 0, 2.5f, -7, 3, 11};
  std::vector<float> heap(values.size());
  for (size_t n = 1; n <= values.size(); n++) {
    hist_insert_heap(values[n - 1], heap.data(), static_cast<int>(n));
    for (size_t k = 1; k < n; k++)
      EXPECT_LE(heap[k], heap[(k - 1) / 2]) << "heap order after " << n;
  }
  hist_sort_heap(heap.data(), static_cast<int>(heap.size()));
  std::vector<float> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(heap, sorted);
}

// ---------------------------------------------------------------- classification

TEST(HistogramClassify, HandWorkedScores) {
  const int model = read_two();
  const float *out = outputs_of(model);
  const struct {
    float x, y;
    int cls;
    float out0, out1;
  } cases[] = {
      {-2.0f, 1.0f, 0, 0.4f * 0.2f * 0.5f, 0.0f},  // only class 0 covers x
      {0.0f, 0.0f, 1, 0.1f * 0.2f * 0.5f, 0.2f * 0.2f * 0.5f},
      {1.5f, -1.0f, 1, 0.0f, 0.4f * 0.2f * 0.5f},
      {3.0f, 3.0f, 1, 0.0f, 0.4f * 0.2f * 0.5f},  // upper ends are inside
      {-3.0f, 0.0f, -1, 0.0f, 0.0f},              // first starts are not
      {0.0f, 3.5f, -1, 0.0f, 0.0f},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(histogram_classify(model, std::vector<float>{c.x, c.y}.data()), c.cls)
        << c.x << "," << c.y;
    EXPECT_NEAR(out[0], c.out0, 1e-7f);
    EXPECT_NEAR(out[1], c.out1, 1e-7f);
  }
  histogram_free(model);
}

TEST(HistogramClassify, GaussiansScoreWhatNoClassCovers) {
  const int model = read_two(1);
  // -0.5 ((x - mean)^2 / var + ln var + ln 2 pi), summed over the inputs;
  // input 1 has variance 2, so at y = 1 its square is halved.
  const double ln2pi = std::log(2.0 * std::numbers::pi);
  const double ln2 = std::log(2.0);
  const struct {
    float x, y;
    double out0, out1;
  } cases[] = {
      {-3.0f, 0.0f, 0.5 * std::exp(-0.5 * (4.0 + ln2pi) - 0.5 * (ln2 + ln2pi)),
       0.5 * std::exp(-0.5 * (16.0 + ln2pi) - 0.5 * (ln2 + ln2pi))},
      {-3.0f, 1.0f, 0.5 * std::exp(-0.5 * (4.0 + ln2pi) - 0.5 * (0.5 + ln2 + ln2pi)),
       0.5 * std::exp(-0.5 * (16.0 + ln2pi) - 0.5 * (0.5 + ln2 + ln2pi))},
  };
  for (const auto &c : cases) {
    const float in[] = {c.x, c.y};
    EXPECT_EQ(histogram_eval(model, in), 1);
    EXPECT_NEAR(outputs_of(model)[0], c.out0, 1e-6) << c.y;
    EXPECT_NEAR(outputs_of(model)[1], c.out1, 1e-7) << c.y;
    EXPECT_EQ(histogram_classify(model, in), 0);
  }
  // A point some class covers is scored by the bins alone.
  EXPECT_EQ(histogram_classify(model, std::vector<float>{1.5f, -1.0f}.data()), 1);
  EXPECT_NEAR(outputs_of(model)[0], 0.0f, 0.0f);
  histogram_free(model);
}

TEST(HistogramClassify, GivenPriorsReplaceTheCounts) {
  const float priors[] = {0.9f, 0.1f};
  const int model = read_two(0, 1, priors);
  // 0.1 * 0.2 * 0.9 beats 0.2 * 0.2 * 0.1.
  EXPECT_EQ(histogram_classify(model, std::vector<float>{0.0f, 0.0f}.data()), 0);
  histogram_free(model);
}

TEST(HistogramClassify, EqualScoresGoToTheLowerClassAndAUnitDensityCounts) {
  const int model = read_two();
  const float in[] = {0.0f, 0.0f};
  prob_of(model, 1, 0)->bin_prob[0] = prob_of(model, 0, 0)->bin_prob[1];
  EXPECT_EQ(histogram_classify(model, in), 0);
  EXPECT_EQ(outputs_of(model)[0], outputs_of(model)[1]);
  // Class 0's density product is exactly 1 at (-2, 1): its log sum is 0,
  // and it still scores its prior.
  prob_of(model, 0, 0)->bin_prob[0] = 1.0f;
  prob_of(model, 0, 1)->bin_prob[1] = 1.0f;
  EXPECT_EQ(histogram_classify(model, std::vector<float>{-2.0f, 1.0f}.data()), 0);
  EXPECT_EQ(outputs_of(model)[0], 0.5f);
  histogram_free(model);
}

// ---------------------------------------------------------------- training

// Trains a model on (inputs, class) pairs with the two passes; user bins
// (when the model has them) span user_range.
void train(int model, const std::vector<std::pair<std::vector<float>, int>> &data,
           float range_factor, float min_var, std::pair<float, float> user_range = {0.0f, 1.0f}) {
  histogram_train_init(model);
  histogram_set_bins(model, user_range.first, user_range.second);
  for (const auto &[x, c] : data) histogram_inc_train1(model, x.data(), c);
  histogram_finish_train1(model, range_factor);
  for (const auto &[x, c] : data) histogram_inc_train2(model, x.data(), c);
  histogram_finish_train2(model, min_var);
}

TEST(HistogramTrain, EqualWidthBinsCountAndSmooth) {
  const int nbins[] = {2, 2};
  const std::vector<std::pair<std::vector<float>, int>> data = {
      {{0}, 0}, {{1}, 0}, {{2}, 0}, {{3}, 0}, {{10}, 1}, {{12}, 1}};
  const int model = histogram_build(1, 2, 0, nbins, HISTOGRAM_BINS_PER_CLASS);
  train(model, data, 1.0f, 0.5f);
  // Class 0 over [0, 3]: bins of 1.5, two values each; class 1 over [10, 12].
  EXPECT_EQ(starts(model, 0, 0, 2), (std::vector<float>{0.0f, 1.5f, 3.0f}));
  EXPECT_EQ(starts(model, 1, 0, 2), (std::vector<float>{10.0f, 11.0f, 12.0f}));
  const HISTOGRAM_PROB *p0 = prob_of(model, 0, 0);
  EXPECT_EQ(std::vector<int>(p0->bin_npat, p0->bin_npat + 2), (std::vector<int>{2, 2}));
  // (count + 1/N) / ((n_c + nbins/N) * width) with N = 6 patterns.
  const float n = 6.0f;
  EXPECT_FLOAT_EQ(p0->bin_prob[0], (2.0f + 1.0f / n) / ((4.0f + 2.0f / n) * 1.5f));
  EXPECT_FLOAT_EQ(p0->mean, 1.5f);
  const float *cnt = *static_cast<float **>(histogram_param(model, "class_cnt", 0, 0));
  EXPECT_EQ(cnt[0], 4.0f);
  EXPECT_EQ(cnt[1], 2.0f);
  histogram_free(model);

  // The variances are 1.25 and 1: a floor below both keeps them, a floor
  // above both raises both.
  const struct {
    float min_var, var0, var1;
  } floors[] = {{0.5f, 1.25f, 1.0f}, {2.0f, 2.0f, 2.0f}};
  for (const auto &f : floors) {
    const int floored = histogram_build(1, 2, 0, nbins, HISTOGRAM_BINS_PER_CLASS);
    train(floored, data, 1.0f, f.min_var);
    EXPECT_FLOAT_EQ(prob_of(floored, 0, 0)->var, f.var0) << f.min_var;
    EXPECT_FLOAT_EQ(prob_of(floored, 1, 0)->var, f.var1) << f.min_var;
    histogram_free(floored);
  }
}

TEST(HistogramTrain, EqualOccupancyBinsSplitBetweenValues) {
  const int nbins[] = {3};
  const int model =
      histogram_build(1, 1, HISTOGRAM_EQUAL_OCCUPANCY, nbins, HISTOGRAM_BINS_PER_CLASS);
  std::vector<std::pair<std::vector<float>, int>> data;
  for (float v : {9.0f, 1.0f, 4.0f, 7.0f, 2.0f, 10.0f, 5.0f, 3.0f, 8.0f, 6.0f})
    data.push_back({{v}, 0});
  train(model, data, 1.0f, 0.0f);
  // 10 values into 3 bins: 4, 3, 3, split between the 4th and 5th and the
  // 7th and 8th values.
  EXPECT_EQ(starts(model, 0, 0, 3), (std::vector<float>{1.0f, 4.5f, 7.5f, 10.0f}));
  const HISTOGRAM_PROB *p = prob_of(model, 0, 0);
  EXPECT_EQ(std::vector<int>(p->bin_npat, p->bin_npat + 3), (std::vector<int>{4, 3, 3}));
  histogram_free(model);

  // Fewer values than bins: the left-over starts close at the range's end.
  const int four[] = {4};
  const int few = histogram_build(1, 1, HISTOGRAM_EQUAL_OCCUPANCY, four, HISTOGRAM_BINS_PER_CLASS);
  train(few, {{{2}, 0}, {{6}, 0}}, 1.0f, 0.0f);
  EXPECT_EQ(starts(few, 0, 0, 4), (std::vector<float>{2.0f, 4.0f, 6.0f, 6.0f, 6.0f}));
  histogram_free(few);
}

TEST(HistogramTrain, SharedBinsCountEveryClassOnce) {
  const int nbins[] = {2, 2};
  const int model = histogram_build(1, 2, 0, nbins, HISTOGRAM_BINS_PER_INPUT);
  train(model, {{{0}, 0}, {{1}, 0}, {{4}, 1}, {{3}, 1}, {{2}, 1}}, 1.0f, 0.0f);
  // One set over all values; class counts and moments from the second pass only.
  EXPECT_EQ(starts(model, 1, 0, 2), (std::vector<float>{0.0f, 2.0f, 4.0f}));
  EXPECT_EQ(bin_of(model, 0, 0), bin_of(model, 1, 0));
  const float *cnt = *static_cast<float **>(histogram_param(model, "class_cnt", 0, 0));
  EXPECT_EQ(cnt[0], 2.0f);
  EXPECT_EQ(cnt[1], 3.0f);
  EXPECT_FLOAT_EQ(prob_of(model, 1, 0)->mean, 3.0f);
  const HISTOGRAM_PROB *p1 = prob_of(model, 1, 0);
  EXPECT_EQ(std::vector<int>(p1->bin_npat, p1->bin_npat + 2), (std::vector<int>{1, 2}));
  histogram_free(model);

  // User bins: one equal-width set over the given range.
  const int user = histogram_build(2, 2, 0, nbins, HISTOGRAM_BINS_USER);
  histogram_set_bins(user, -1.0f, 3.0f);
  EXPECT_EQ(starts(user, 1, 1, 2), (std::vector<float>{-1.0f, 1.0f, 3.0f}));
  histogram_free(user);
}

// User-given bins: one set for every input and class, which the first pass
// leaves as given, whether the bins are set before it or after it, for
// either bin kind; the second pass alone counts the patterns, and a value at
// or beyond an end of the given range counts in the bin at that end.
TEST(HistogramTrain, FirstPassLeavesUserBinsAsGiven) {
  const struct {
    const char *what;
    int bin_type;
    bool bins_first;  // histogram_set_bins before the first pass, else after it
  } cases[] = {
      {"equal width, bins set before the first pass", 0, true},
      {"equal width, bins set after the first pass", 0, false},
      {"equal occupancy, bins set before the first pass", HISTOGRAM_EQUAL_OCCUPANCY, true},
      {"equal occupancy, bins set after the first pass", HISTOGRAM_EQUAL_OCCUPANCY, false},
  };
  // Input 1 is input 0 plus 1; the bins are (0, 2] and (2, 4].
  const std::vector<std::pair<std::vector<float>, int>> data = {
      {{-1, 0}, 0}, {{0, 1}, 0}, {{1, 2}, 0}, {{2, 3}, 1}, {{3, 4}, 1}, {{4, 5}, 1}, {{6, 7}, 1}};
  const int nbins[] = {2, 2};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const int model = histogram_build(2, 2, c.bin_type, nbins, HISTOGRAM_BINS_USER);
    histogram_train_init(model);
    if (c.bins_first) histogram_set_bins(model, 0.0f, 4.0f);
    for (const auto &[x, cls] : data) histogram_inc_train1(model, x.data(), cls);
    histogram_finish_train1(model, 1.5f);
    if (!c.bins_first) histogram_set_bins(model, 0.0f, 4.0f);
    for (const auto &[x, cls] : data) histogram_inc_train2(model, x.data(), cls);
    histogram_finish_train2(model, 0.0f);

    EXPECT_EQ(starts(model, 0, 0, 2), (std::vector<float>{0.0f, 2.0f, 4.0f}));
    EXPECT_EQ(bin_of(model, 1, 1), bin_of(model, 0, 0));
    const float *cnt = *static_cast<float **>(histogram_param(model, "class_cnt", 0, 0));
    EXPECT_EQ(cnt[0], 3.0f);
    EXPECT_EQ(cnt[1], 4.0f);
    EXPECT_EQ(*static_cast<float *>(histogram_param(model, "total_npatterns", 0, 0)), 7.0f);
    const struct {
      int cls, input;
      std::vector<int> counts;
    } bins[] = {{0, 0, {3, 0}}, {1, 0, {1, 3}}, {0, 1, {3, 0}}, {1, 1, {0, 4}}};
    for (const auto &b : bins) {
      const HISTOGRAM_PROB *p = prob_of(model, b.cls, b.input);
      EXPECT_EQ(std::vector<int>(p->bin_npat, p->bin_npat + 2), b.counts)
          << "class " << b.cls << ", input " << b.input;
    }
    // (count + 1/N) / ((n_c + nbins/N) * width) with N = 7 patterns.
    EXPECT_FLOAT_EQ(prob_of(model, 1, 1)->bin_prob[1],
                    (4.0f + 1.0f / 7) / ((4.0f + 2.0f / 7) * 2.0f));
    histogram_free(model);
  }
}

// ---------------------------------------------------------------- model file

TEST(HistogramFile, EveryBinKindReadsBackToTheSameText) {
  const std::vector<std::pair<std::vector<float>, int>> data = {{{0.5f, 2}, 0},  {{1.5f, -1}, 0},
                                                                {{0.25f, 4}, 0}, {{3, 3}, 1},
                                                                {{2, 0.5f}, 1},  {{4.5f, 1}, 1}};
  for (int grand : {HISTOGRAM_BINS_PER_CLASS, HISTOGRAM_BINS_PER_INPUT, HISTOGRAM_BINS_USER}) {
    for (int bin_type : {0, HISTOGRAM_EQUAL_OCCUPANCY}) {
      const int nbins[] = {3, 2};
      const int model = histogram_build(2, 2, bin_type, nbins, grand);
      train(model, data, 1.1f, 0.01f, {-2.0f, 5.0f});
      const std::string text = written(model);
      const int back = read_text(text);
      ASSERT_GE(back, 0) << text;
      EXPECT_EQ(written(back), text) << "grand " << grand << " bin_type " << bin_type;
      histogram_test_alloc(model);
      histogram_test_alloc(back);
      histogram_test_init(model, 0, nullptr, 1);
      histogram_test_init(back, 0, nullptr, 1);
      for (const auto &[x, c] : data)
        EXPECT_EQ(histogram_classify(back, x.data()), histogram_classify(model, x.data()));
      histogram_free(model);
      histogram_free(back);
    }
  }
}

TEST(HistogramFile, WriterLayout) {
  const int model = read_two();
  const std::string text = written(model);
  EXPECT_EQ(
      text.substr(0, text.find("PROBABILITIES")),
      "<BEGIN_PARAM>\nninputs        2\nnoutputs       2\ntotal_npat     10\nbin_type       0\n"
      "grand_type     0\n<END_PARAM>\n<BEGIN_PARAM>\n{BEGIN_VECTOR\nclass_cnt 2\n0    5\n1    "
      "5\nEND_VECTOR}\n"
      "{BEGIN_VECTOR\nnbins 2\n0    2\n1    2\nEND_VECTOR}\n<END_PARAM>\n");
  EXPECT_NE(text.find("PROBABILITIES FOR CLASS 1, INPUT FEATURE 0\n<BEGIN_PARAM>\nmean           "
                      "1\nvar            1\n"
                      "{BEGIN_VECTOR\nprobs 2\n0    0.2\n1    0.4\nEND_VECTOR}\n<END_PARAM>\n"),
            std::string::npos);
  EXPECT_NE(text.find("BIN STARTS FOR CLASS 1, INPUT FEATURE "
                      "1\n<BEGIN_PARAM>\n{BEGIN_VECTOR\nstarts 3\n0    -3\n"
                      "1    0\n2    3\nEND_VECTOR}\n<END_PARAM>\n"),
            std::string::npos);
  histogram_free(model);
}

TEST(HistogramFile, BadFilesGiveNegativeCodes) {
  const int model = read_two();
  const std::string good = written(model);
  histogram_free(model);
  auto replaced = [&](const std::string &from, const std::string &to) {
    std::string t = good;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  const struct {
    std::string text;
    int code;
  } cases[] = {
      {"", -1},
      {good.substr(0, good.find("BIN STARTS FOR CLASS 1, INPUT FEATURE 1")), -1},
      {replaced("noutputs       2", "noutputs       -1"), HISTOGRAM_BAD_SIZES},
      {replaced("ninputs        2", "ninputs        -3"), HISTOGRAM_BAD_SIZES},
      {replaced("nbins 2\n0    2", "nbins 2\n0    -2"), HISTOGRAM_BAD_SIZES},
      // Sizes the file does not back with its blocks: refused (or found
      // missing) before the model is built.
      {replaced("noutputs       2", "noutputs       20000000"), HISTOGRAM_BAD_SIZES},
      {replaced("nbins 2\n0    2", "nbins 2\n0    20000000"), HISTOGRAM_BAD_SIZES},
      {replaced("nbins 2\n0    2", "nbins 2\n0    2147483647"), HISTOGRAM_BAD_SIZES},
      {replaced("ninputs        2", "ninputs        20000000"), HISTOGRAM_BAD_SIZES},
      {replaced("probs 2\n0    0.4\n1    0.1\n", "probs 2\n0    0.4\n"), HISTOGRAM_BAD_SIZES},
      {replaced("starts 3\n0    -3\n1    -1\n2    1\n", "starts 3\n0    -3\n1    -1\n"),
       HISTOGRAM_BAD_SIZES},
      {replaced("nbins 2\n0    2\n1    2\n", "nbins 2\n0    2\n"), HISTOGRAM_BAD_SIZES},
  };
  for (const auto &c : cases) EXPECT_EQ(read_text(c.text), c.code) << c.text;
  // Nothing is left behind: the next model takes slot 0.
  const int nbins[] = {1};
  const int next = histogram_build(1, 1, 0, nbins, HISTOGRAM_BINS_PER_CLASS);
  EXPECT_EQ(next, 0);
  histogram_free(next);
}

TEST(HistogramFile, SharedSetsShorterThanAClassAreScannedWithinThemselves) {
  // Per-input bins of 2, but class 1 claims 3: its third bin has no edge.
  const std::string text =
      "<BEGIN_PARAM>\nninputs 1\nnoutputs 2\ntotal_npat 4\nbin_type 0\ngrand_type 1\n<END_PARAM>\n"
      "<BEGIN_PARAM>\n{BEGIN_VECTOR\nclass_cnt 2\n0 2\n1 2\nEND_VECTOR}\n"
      "{BEGIN_VECTOR\nnbins 2\n0 2\n1 3\nEND_VECTOR}\n<END_PARAM>\n"
      "<BEGIN_PARAM>\nmean 0\nvar 1\n{BEGIN_VECTOR\nprobs 2\n0 0.5\n1 "
      "0.1\nEND_VECTOR}\n<END_PARAM>\n"
      "<BEGIN_PARAM>\nmean 0\nvar 1\n{BEGIN_VECTOR\nprobs 3\n0 0.1\n1 0.5\n2 "
      "9\nEND_VECTOR}\n<END_PARAM>\n"
      "<BEGIN_PARAM>\n{BEGIN_VECTOR\nstarts 3\n0 0\n1 1\n2 2\nEND_VECTOR}\n<END_PARAM>\n";
  const int model = read_text(text);
  ASSERT_GE(model, 0);
  histogram_test_alloc(model);
  histogram_test_init(model, 0, nullptr, 0);
  EXPECT_EQ(histogram_classify(model, std::vector<float>{0.5f}.data()), 0);
  EXPECT_EQ(histogram_classify(model, std::vector<float>{1.5f}.data()), 1);
  EXPECT_EQ(histogram_classify(model, std::vector<float>{2.5f}.data()), -1);
  histogram_free(model);
}

// The model bundled for the binregions example is what training on the
// iris petal measurements gives.
TEST(HistogramFile, BundledExampleIsTheIrisPetalModel) {
  const std::string root = std::string(TESSALY_TEST_DATA) + "/../..";
  std::ifstream in(root + "/data/iris.data");
  std::vector<std::pair<std::vector<float>, int>> data;
  int cls;
  float sl, sw, pl, pw;
  while (in >> cls >> sl >> sw >> pl >> pw) data.push_back({{pl, pw}, cls});
  ASSERT_EQ(data.size(), 150u);
  const int nbins[] = {6, 6, 6};
  const int model = histogram_build(2, 3, 0, nbins, HISTOGRAM_BINS_PER_CLASS);
  train(model, data, 1.2f, 0.01f);

  norm_free();
  norm_setup_none(4, 3);
  const int features[] = {2, 2, 3};
  const std::string text = test_util::written([&](FILE *fp) {
    std::fprintf(fp,
                 "histogram model of the iris petal measurements (raw inputs 2 and "
                 "3)\nnormalization data\n");
    const int r = norm_write_paramfile(fp);
    return r < 0                                             ? r
           : feature_write_paramfile(fp, features, 4, 2) < 0 ? -1
                                                             : histogram_write_model(model, fp);
  });
  histogram_free(model);

  const std::string want = test_util::file_text(root + "/data/binregions.param");
  if (want != text) std::ofstream(std::string(ACTUAL_DIR) + "/binregions.param") << text;
  EXPECT_EQ(want, text) << "actual model in " << ACTUAL_DIR;
}

TEST(HistogramParam, UnknownNamesAndIndicesWarn) {
  const int model = read_two();
  testing::internal::CaptureStderr();
  EXPECT_EQ(histogram_param(model, "bogus", 0, 0), nullptr);
  EXPECT_EQ(histogram_param(model, "prob", 2, 0), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("histogram_param: Parameter bogus not defined"), std::string::npos) << err;
  EXPECT_NE(err.find("histogram_param: prob of class 2, input 0 out of range"), std::string::npos)
      << err;
  EXPECT_EQ(*static_cast<int *>(histogram_param(model, "nclasses", 0, 0)), 2);
  EXPECT_EQ(*static_cast<float *>(histogram_param(model, "total_npatterns", 0, 0)), 10.0f);
  histogram_free(model);
}

}  // namespace
