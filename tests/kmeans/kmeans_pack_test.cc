// Tests of the binary-splitting k-means module: the centre counts it passes
// through, convergence, the split offset, refilling empty centres, removal,
// nearest-centre assignment, storage and the fatal checks.
#include "kmeans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "errors.h"
#include "random.h"
#include "test_util.h"

namespace {

using Patterns = std::vector<std::vector<float>>;

const int kNoFeatures[] = {0};

int int_of(int model, const char *name) { return *static_cast<int *>(kmeans_param(model, name)); }
float **matrix_of(int model, const char *name) {
  return *static_cast<float ***>(kmeans_param(model, name));
}

struct Settings {
  float stop_percentage = 1.0f;
  float split_percentage = 1.0f;
  int max_iteration = 10;
  int reduce_step = 1;
  int add_random_offset = 0;
};

int new_model(int ninputs, int ncenters, const Settings &s, const std::vector<float> &weights) {
  const int model = kmeans_build(ninputs, ncenters);
  kmeans_init(model, kNoFeatures, weights.data(), s.stop_percentage, s.split_percentage,
              s.max_iteration, s.reduce_step, s.add_random_offset);
  return model;
}

// What one batch update reported.
struct Update {
  int result, iterations, centers, nvectors;
  float error;
};

// Feeds every pattern and closes the iteration until the model is finished
// (at most 200 updates); returns every update's report.
std::vector<Update> train(int model, const Patterns &data) {
  std::vector<Update> updates;
  for (int n = 0; n < 200; n++) {
    for (const auto &p : data) kmeans_batch_train(model, p.data());
    Update u{};
    u.result = kmeans_batch_update(model, &u.iterations, &u.centers, &u.error, &u.nvectors);
    updates.push_back(u);
    if (u.result != 0) break;
  }
  return updates;
}

// A model of ncenters centres trained on data, unit input weights.
int trained(const Patterns &data, int ncenters, const Settings &s = Settings{}) {
  const int ninputs = static_cast<int>(data[0].size());
  const int model = new_model(ninputs, ncenters, s, std::vector<float>(ninputs, 1.0f));
  train(model, data);
  return model;
}

// 64 distinct points on an 8 x 8 grid.
Patterns grid() {
  Patterns data;
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++) data.push_back({static_cast<float>(i), static_cast<float>(j)});
  return data;
}

// Runs f with stderr captured; returns what it printed.
template <typename F>
std::string stderr_of(F f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

TEST(KmeansTrain, CentreCountsGrowByDoublingAndShrinkByReduceStep) {
  // With max_iteration 1 every size runs exactly two iterations (the first
  // after a split or removal is never tested); the single starting centre
  // runs one before the first split. The count reported is the one before
  // the update's split or removal.
  struct Case {
    int ncenters, reduce_step;
    std::vector<int> reported;
  };
  const Case cases[] = {
      {1, 1, {1, 1, 1}},
      {2, 1, {1, 2, 2}},
      {4, 1, {1, 2, 2, 4, 4}},
      {16, 1, {1, 2, 2, 4, 4, 8, 8, 16, 16}},
      {6, 1, {1, 2, 2, 4, 4, 8, 8, 7, 7, 6, 6}},
      {6, 2, {1, 2, 2, 4, 4, 8, 8, 6, 6}},
      {6, 5, {1, 2, 2, 4, 4, 8, 8, 6, 6}},
      {5, 2, {1, 2, 2, 4, 4, 8, 8, 6, 6, 5, 5}},
      {3, 1, {1, 2, 2, 4, 4, 3, 3}},
  };
  for (const Case &c : cases) {
    Settings s;
    s.max_iteration = 1;
    s.reduce_step = c.reduce_step;
    const int model = new_model(2, c.ncenters, s, {1.0f, 1.0f});
    const std::vector<Update> updates = train(model, grid());
    std::vector<int> reported;
    for (size_t i = 0; i < updates.size(); i++) {
      reported.push_back(updates[i].centers);
      EXPECT_EQ(updates[i].iterations, static_cast<int>(i) + 1);
      EXPECT_EQ(updates[i].nvectors, 64);
      EXPECT_EQ(updates[i].result, i + 1 < updates.size() ? 0 : c.ncenters);
    }
    EXPECT_EQ(reported, c.reported) << "ncenters " << c.ncenters << " reduce " << c.reduce_step;
    EXPECT_EQ(int_of(model, "current_ncenters"), c.ncenters);
    kmeans_free(model);
  }
}

TEST(KmeansTrain, ReachesEveryGoalWithDistinctCentres) {
  for (int ncenters : {1, 3, 7, 12, 16}) {
    const int model = trained(grid(), ncenters);
    EXPECT_EQ(int_of(model, "current_ncenters"), ncenters);
    float **centers = matrix_of(model, "pcenter");
    for (int a = 0; a < ncenters; a++)
      for (int b = a + 1; b < ncenters; b++)
        EXPECT_FALSE(centers[a][0] == centers[b][0] && centers[a][1] == centers[b][1])
            << ncenters << ": centres " << a << " and " << b;
    kmeans_free(model);
  }
}

TEST(KmeansTrain, NoCentresFinishesAfterTheFirstUpdate) {
  const int model = new_model(2, 0, Settings{}, {1.0f, 1.0f});
  const std::vector<Update> updates = train(model, grid());
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].result, 1);
  EXPECT_EQ(updates[0].centers, 0);
  EXPECT_EQ(int_of(model, "ncenters"), 0);
  FILE *fp = std::tmpfile();
  EXPECT_EQ(kmeans_write_model(model, 2, fp), 0);
  std::rewind(fp);
  const int read = kmeans_read_model(fp);
  std::fclose(fp);
  ASSERT_GE(read, 0);
  EXPECT_EQ(int_of(read, "ncenters"), 0);
  kmeans_free(read);
  kmeans_free(model);
}

TEST(KmeansTrain, ConvergenceTestsThePercentChangeInclusively) {
  // One centre: the first update never tests, nor does the second (the
  // first after the size was reached); the third compares two equal errors.
  // 0 against 0 (every pattern on its centre) is no change at all, so the
  // size runs on to max_iteration.
  struct Case {
    Patterns data;
    float stop_percentage;
    size_t updates;
  };
  const Case cases[] = {
      {{{0.0f}, {2.0f}}, 1.0f, 3},
      {{{0.0f}, {2.0f}}, 0.0f, 3},  // a change of exactly the threshold converges
      {{{1.0f}, {1.0f}, {1.0f}}, 1.0f, 6},
  };
  for (const Case &c : cases) {
    Settings s;
    s.stop_percentage = c.stop_percentage;
    s.max_iteration = 5;
    const int model = new_model(1, 1, s, {1.0f});
    const std::vector<Update> updates = train(model, c.data);
    EXPECT_EQ(updates.size(), c.updates) << "stop " << c.stop_percentage;
    EXPECT_EQ(updates.back().result, 1);
    kmeans_free(model);
  }
}

TEST(KmeansTrain, SplitMovesTheHalvesBySplitPercentageOfTheDeviation) {
  // Patterns -2 and 2: one centre at 0 with variance 4, split into 0 - d
  // and 0 + d with d = split_percentage x 2 / 100; the next iteration's
  // error is (2 - d)^2 for both patterns.
  struct Case {
    float split_percentage;
    int add_random_offset;
    float low, high;  // bounds of the error after the split
  };
  const Case cases[] = {
      {1.0f, 0, 3.9204f, 3.9204f},
      {50.0f, 0, 1.0f, 1.0f},
      {100.0f, 0, 0.0f, 0.0f},
      // d = 1 x 2 x (u + 9.5) / 1000, u in [0, 1].
      {1.0f, 1, (2.0f - 0.021f) * (2.0f - 0.021f), (2.0f - 0.019f) * (2.0f - 0.019f)},
  };
  for (const Case &c : cases) {
    Settings s;
    s.split_percentage = c.split_percentage;
    s.add_random_offset = c.add_random_offset;
    const int model = new_model(1, 2, s, {1.0f});
    const std::vector<Update> updates = train(model, {{-2.0f}, {2.0f}});
    ASSERT_GE(updates.size(), 2u);
    EXPECT_EQ(updates[0].error, 0.0f);  // the first iteration measures no distances
    EXPECT_GE(updates[1].error, c.low * (1 - 1e-6f)) << c.split_percentage;
    EXPECT_LE(updates[1].error, c.high * (1 + 1e-6f)) << c.split_percentage;
    // The centre kept its place and moved down; the new one went up.
    EXPECT_EQ(matrix_of(model, "pcenter")[0][0], -2.0f);
    EXPECT_EQ(matrix_of(model, "pcenter")[1][0], 2.0f);
    kmeans_free(model);
  }
}

TEST(KmeansTrain, EmptyCentreCopiesTheBusiestOrWarns) {
  // All patterns at 0: the split halves sit at -1e-5 and +1e-5, the first
  // of the two equal distances takes every pattern and the other centre
  // stays empty. With more than one pattern it is refilled each iteration
  // from the busy centre (its variance copied, its place moved by 9.5 to
  // 10.5 thousandths of the deviation); a single pattern cannot be split,
  // so the empty centre stays at the split place with the variance row the
  // split never set.
  struct Case {
    int npatterns;
    bool warns;
    float variance, low, high;  // the empty centre's variance and |place|
  };
  const Case cases[] = {
      {4, false, 1e-6f, 0.95e-5f, 1.05e-5f},
      {1, true, 0.0f, 1e-5f, 1e-5f},
  };
  for (const Case &c : cases) {
    set_random_seed(3);
    set_nn_random();
    int model = -1;
    const std::string err = stderr_of([&] {
      model = trained(Patterns(static_cast<size_t>(c.npatterns), {0.0f}), 2);
      exit_nnsubs();
    });
    EXPECT_EQ(err.find("kmeans_batch_update: There is a cluster with no patterns") !=
                  std::string::npos,
              c.warns)
        << err;
    EXPECT_EQ(matrix_of(model, "pcenter")[0][0], 0.0f);
    EXPECT_EQ(matrix_of(model, "pvariance")[0][0], 1e-6f);
    const float place = std::fabs(matrix_of(model, "pcenter")[1][0]);
    EXPECT_GE(place, c.low * (1 - 1e-6f)) << c.npatterns;
    EXPECT_LE(place, c.high * (1 + 1e-6f)) << c.npatterns;
    EXPECT_EQ(matrix_of(model, "pvariance")[1][0], c.variance) << c.npatterns;
    kmeans_free(model);
  }
}

// The centres of a finished model, sorted by the first input.
std::vector<float> sorted_first_inputs(int model) {
  std::vector<float> xs;
  float **centers = matrix_of(model, "pcenter");
  for (int i = 0; i < int_of(model, "ncenters"); i++) xs.push_back(centers[i][0]);
  std::sort(xs.begin(), xs.end());
  return xs;
}

Patterns groups(const std::vector<std::pair<float, int>> &places) {
  Patterns data;
  for (const auto &[x, n] : places)
    for (int i = 0; i < n; i++) data.push_back({x});
  return data;
}

TEST(KmeansTrain, RemovalMergesTheCentreOfFewestPatternsTimesDistance) {
  // Four groups give four centres; going to three, the centre whose pattern
  // count times squared distance to its nearest neighbour is least merges
  // into that neighbour, and the next iterations settle the merged group.
  struct Case {
    const char *what;
    std::vector<std::pair<float, int>> places;
    std::vector<float> three;
  };
  const Case cases[] = {
      // 10 x 1 for each of the close pair beats 1 x 9 only for the lone
      // pattern at 23: it joins the group at 20.
      {"not the closest pair", {{0, 10}, {1, 10}, {20, 10}, {23, 1}}, {0, 1, 20.2727272f}},
      // 2 x 100 at 0 against 4 x 4 at 22: the four join the group at 20.
      {"not the smallest group", {{0, 2}, {10, 10}, {20, 10}, {22, 4}}, {0, 10, 20.5714283f}},
      // Every centre scores 1 x 1: the first of them (at 0 or 1, whichever
      // the splits put first) merges into its pair, which then settles at
      // 0.5; the last would leave 10 and 11 merged instead.
      {"equal scores", {{0, 1}, {1, 1}, {10, 1}, {11, 1}}, {0.5f, 10, 11}},
  };
  for (const Case &c : cases) {
    const Patterns data = groups(c.places);
    const int four = trained(data, 4);
    std::vector<float> expected_four;
    for (const auto &place : c.places) expected_four.push_back(place.first);
    EXPECT_EQ(sorted_first_inputs(four), expected_four) << c.what;
    kmeans_free(four);
    const int three = trained(data, 3);
    const std::vector<float> got = sorted_first_inputs(three);
    ASSERT_EQ(got.size(), 3u) << c.what;
    for (size_t i = 0; i < 3; i++) EXPECT_FLOAT_EQ(got[i], c.three[i]) << c.what;
    kmeans_free(three);
  }
}

TEST(KmeansCluster, NearestFinishedCentreAndItsDistances) {
  const int model = trained({{0, 0}, {0, 0}, {6, 8}, {6, 8}}, 2);
  const float probe[] = {3, 4};  // halfway: both at distance 5, the first wins
  const int nearest = kmeans_cluster(model, probe);
  float *outputs = *static_cast<float **>(kmeans_param(model, "outputs"));
  EXPECT_EQ(outputs[0], 5.0f);
  EXPECT_EQ(outputs[1], 5.0f);
  EXPECT_EQ(nearest, 0);
  const float near_second[] = {6, 7};
  const int second = kmeans_cluster(model, near_second);
  EXPECT_EQ(matrix_of(model, "pcenter")[second][1], 8.0f);
  EXPECT_EQ(outputs[second], 1.0f);
  kmeans_free(model);
}

std::string write_text(int model, int noutputs) {
  return test_util::written([&](FILE *fp) { return kmeans_write_model(model, noutputs, fp); });
}

int read_text(const std::string &text) {
  test_util::FilePtr fp = test_util::stream_with(text);
  return kmeans_read_model(fp.get());
}

TEST(KmeansFile, WriteReadWriteIsIdentical) {
  const int features[] = {2, 1, 0};
  const int model = kmeans_build(2, 3);
  kmeans_init(model, features, std::vector<float>{1.0f, 1.0f}.data(), 1.0f, 1.0f, 10, 1, 0);
  train(model, grid());
  const std::string text = write_text(model, 4);
  EXPECT_NE(text.find("ncenters       3"), std::string::npos) << text;
  EXPECT_NE(text.find("clus_by_class  NO"), std::string::npos) << text;
  const int read = read_text(text);
  ASSERT_GE(read, 0);
  EXPECT_EQ(write_text(read, 4), text);
  EXPECT_EQ((*static_cast<int **>(kmeans_param(read, "features")))[1], 1);
  kmeans_free(read);
  kmeans_free(model);
}

TEST(KmeansFile, ClassModelsReadBackAsOneListInClassOrder) {
  const int first = trained({{0, 0}, {0, 0}, {2, 0}, {2, 0}}, 2);
  const int empty = new_model(2, 0, Settings{}, {1.0f, 1.0f});
  const int last = trained({{9, 9}, {9, 9}}, 1);
  // The set takes its feature list from the last model.
  int *last_features = *static_cast<int **>(kmeans_param(last, "features"));
  last_features[0] = 1;
  last_features[1] = 1;
  const int models[] = {first, empty, last};
  FILE *fp = std::tmpfile();
  EXPECT_EQ(kmeans_write_model_list(models, 3, fp), 0);
  EXPECT_EQ(kmeans_write_model_list(models, 0, fp), -1);
  std::rewind(fp);
  const int read = kmeans_read_model(fp);
  std::fclose(fp);
  ASSERT_GE(read, 0);
  ASSERT_EQ(int_of(read, "ncenters"), 3);
  float **centers = matrix_of(read, "pcenter");
  EXPECT_EQ(centers[0][0], 0.0f);
  EXPECT_EQ(centers[1][0], 2.0f);
  EXPECT_EQ(centers[2][0], 9.0f);
  const int *features = *static_cast<int **>(kmeans_param(read, "features"));
  EXPECT_EQ(features[0], 1);
  EXPECT_EQ(features[1], 1);
  for (int m : {first, empty, last, read}) kmeans_free(m);
}

TEST(KmeansFile, SizesThatCannotMakeAModelAreRefused) {
  const int model = trained({{0, 0}, {4, 4}}, 2);
  const std::string good = write_text(model, 2);
  kmeans_free(model);
  struct Case {
    const char *what, *from, *to;
  };
  const Case cases[] = {
      {"no inputs", "ninputs        2", "ninputs        0"},
      {"feature count above the inputs", "features 1\n0    0", "features 1\n0    3"},
      {"negative centre count", "ncenters       2", "ncenters       -2"},
  };
  for (const Case &c : cases) {
    const std::string text = test_util::replaced(good, c.from, c.to);
    EXPECT_LT(read_text(text), 0) << c.what;
  }
  EXPECT_EQ(read_text(""), -1);
}

TEST(KmeansModels, CombineAppendsWhereThereIsRoom) {
  const int three = trained({{0}, {0}, {4}, {4}, {8}, {8}}, 3);  // room for 4
  const int one = trained({{20}, {20}}, 1);
  const int two = trained({{30}, {30}, {40}, {40}}, 2);
  std::string err = stderr_of([&] { kmeans_combine_models(three, two); });
  EXPECT_NE(err.find("kmeans_combine_models: Not enough room in model " + std::to_string(three) +
                     " (centers: max 4. now 5) to hold model. " + std::to_string(two) +
                     " (2 centers). \nnot combining models"),
            std::string::npos)
      << err;
  EXPECT_EQ(int_of(three, "ncenters"), 3);
  kmeans_combine_models(three, one);
  EXPECT_EQ(int_of(three, "ncenters"), 4);
  EXPECT_EQ(int_of(three, "current_ncenters"), 4);
  EXPECT_EQ(matrix_of(three, "pcenter")[3][0], 20.0f);
  for (int m : {three, one, two}) kmeans_free(m);
}

TEST(KmeansModels, ParamKnowsItsFieldsOnly) {
  const int model = kmeans_build(3, 5);
  EXPECT_EQ(int_of(model, "ninputs"), 3);
  EXPECT_EQ(int_of(model, "ncenters"), 5);
  const std::string err = stderr_of([&] {
    EXPECT_EQ(kmeans_param(model, "max_centers"), nullptr);
    exit_nnsubs();
  });
  EXPECT_NE(err.find("kmeans_param: Parameter max_centers not defined"), std::string::npos) << err;
  kmeans_free(model);
  EXPECT_EQ(kmeans_build(1, 1), model);  // the slot is handed out again
  kmeans_free(model);
}

TEST(KmeansFatal, ImpossibleRequestsStopWithTheirMessage) {
  struct Case {
    const char *what;
    void (*run)();
    const char *message;
  };
  const Case cases[] = {
      {"negative count", [] { kmeans_build(2, -1); },
       "kmeans_build: ncenters -1 is out of range \\[0,1073741824\\]"},
      {"count past 2^30", [] { kmeans_build(2, (1 << 30) + 1); },
       "kmeans_build: ncenters 1073741825 is out of range"},
      {"zero input variance",
       [] {
         const float variances[] = {1.0f, 0.0f};
         kmeans_init(kmeans_build(2, 2), kNoFeatures, variances, 1, 1, 10, 1, 0);
       },
       "kmeans_init: Variance of input vector 1 is 0.000000\nThis would cause a division by zero "
       "during kmeans training"},
      {"update without patterns",
       [] {
         const float variances[] = {1.0f};
         const int model = kmeans_build(1, 2);
         kmeans_init(model, kNoFeatures, variances, 1, 1, 10, 1, 0);
         int i, c, v;
         float e;
         kmeans_batch_update(model, &i, &c, &e, &v);
       },
       "kmeans_batch_update: calling this routine without first calling kmeans_batch_train"},
  };
  for (const Case &c : cases)
    EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(255), c.message) << c.what;
}

}  // namespace
