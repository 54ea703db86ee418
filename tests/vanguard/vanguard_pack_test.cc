// Tests of the leader-clustering module: training steps, growth,
// nearest-centre assignment, and storage as cluster parameter sets.
#include "vanguard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "errors.h"
#include "test_util.h"

namespace {

const int kNoFeatures[] = {0};

int int_of(int model, const char *name) { return *static_cast<int *>(vanguard_param(model, name)); }
float **matrix_of(int model, const char *name) {
  return *static_cast<float ***>(vanguard_param(model, name));
}
float *outputs_of(int model) { return *static_cast<float **>(vanguard_param(model, "outputs")); }
int *features_of(int model) { return *static_cast<int **>(vanguard_param(model, "features")); }
float delta_of(int model) { return *static_cast<float *>(vanguard_param(model, "delta")); }

// A model of ninputs inputs trained on the given patterns.
int trained(int ninputs, float delta, const std::vector<std::vector<float>> &patterns,
            const int *features = kNoFeatures) {
  const int model = vanguard_build(ninputs, 0);
  vanguard_init(model, features, delta);
  for (const auto &p : patterns) vanguard_inc_train(model, p.data());
  return model;
}

std::vector<std::vector<float>> centers_of(int model) {
  std::vector<std::vector<float>> rows;
  float **c = matrix_of(model, "pcenter");
  for (int i = 0; i < int_of(model, "ncenters"); i++)
    rows.emplace_back(c[i], c[i] + int_of(model, "ninputs"));
  return rows;
}

// What a writer puts into a file, and a stream over a text for the reader.
using test_util::written;

int read_from(const std::string &text) {
  test_util::FilePtr fp = test_util::stream_with(text);
  return vanguard_read_model(fp.get());
}

const std::vector<std::vector<float>> kLine = {{0, 0}, {1, 0}, {0, 0}, {3, 0}, {1.5f, 0}, {1, 0}};

TEST(Vanguard, ThresholdDecidesWhichPatternsBecomeCentres) {
  struct Case {
    float delta;
    std::vector<std::vector<float>> centres;
  };
  const Case cases[] = {
      // Exact copies are absorbed; anything else is a new centre.
      {0.0f, {{0, 0}, {1, 0}, {3, 0}, {1.5f, 0}}},
      // A negative threshold absorbs nothing, not even copies.
      {-1.0f, kLine},
      // (1,0) lies at squared distance exactly 1 from (0,0): absorbed.
      {1.0f, {{0, 0}, {3, 0}, {1.5f, 0}}},
      // 1.5 lies at squared distance exactly 2.25 from 0 and from 3.
      {2.25f, {{0, 0}, {3, 0}}},
      {2.2f, {{0, 0}, {3, 0}, {1.5f, 0}}},
      {9.0f, {{0, 0}}},
  };
  for (const Case &c : cases) {
    const int model = trained(2, c.delta, kLine);
    EXPECT_EQ(centers_of(model), c.centres) << "delta " << c.delta;
    EXPECT_EQ(int_of(model, "ncenters"), static_cast<int>(c.centres.size()));
    vanguard_free(model);
  }
}

// The training rule written out as a scan of every centre: the smallest
// distance, starting from the largest float and replaced only by a strictly
// smaller one, decides. Returns the centres it makes.
std::vector<std::vector<float>> full_scan(float delta, const std::vector<std::vector<float>> &patterns) {
  std::vector<std::vector<float>> centres;
  for (const auto &p : patterns) {
    float min_dist = 3.4028235e38f;
    for (const auto &c : centres) {
      float sum = 0.0f;
      for (size_t j = 0; j < p.size(); j++) sum += (p[j] - c[j]) * (p[j] - c[j]);
      if (sum < min_dist) min_dist = sum;
    }
    if (min_dist > delta) centres.push_back(p);
  }
  return centres;
}

bool same_bits(const std::vector<std::vector<float>> &a, const std::vector<std::vector<float>> &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i].size() != b[i].size() || std::memcmp(a[i].data(), b[i].data(), a[i].size() * sizeof(float)) != 0)
      return false;
  return true;
}

// Training stops at the first group of centres with one within the threshold
// and stops sums once they pass it; the centres must be those of the full
// scan, with more and fewer centres than one group sums at once, also when
// inputs hold NaN or infinities, squares overflow, or the threshold is NaN,
// infinite or the largest float (then nothing ever becomes a centre).
TEST(Vanguard, TrainingMakesTheCentresOfAFullScan) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float big = 3.4028235e38f;
  const float pool[] = {0, 0, 0.5f, 1, 1, 2, -1, 3, 1e20f, -1e20f, inf, -inf, nan};
  const float deltas[] = {-1, -0.0f, 0, 0.25f, 1, 2.5f, 9, 1e30f, big, inf, -inf, nan};
  std::mt19937 gen(11);
  for (const float delta : deltas) {
    for (int rep = 0; rep < 40; rep++) {
      const int ninputs = 1 + static_cast<int>(gen() % 9);
      std::vector<std::vector<float>> patterns(gen() % 60);
      for (auto &p : patterns) {
        p.resize(static_cast<size_t>(ninputs));
        // Mostly plain values, so that many patterns are absorbed.
        for (float &v : p) v = pool[gen() % (rep % 2 == 0 ? 8 : std::size(pool))];
      }
      const int model = trained(ninputs, delta, patterns);
      ASSERT_TRUE(same_bits(centers_of(model), full_scan(delta, patterns)))
          << "delta " << delta << " rep " << rep;
      vanguard_free(model);
    }
  }
  // A sum passes the threshold and then turns NaN; a sum reaches exactly the
  // threshold after passing through smaller values.
  const std::vector<std::vector<float>> cases = {{0, 0, 0}, {3, 0, nan}, {1, 1, 1}, {1, 1, 2}, {1, 2, 1}};
  for (const float delta : {1.0f, 2.0f, 3.0f}) {
    const int model = trained(3, delta, cases);
    EXPECT_TRUE(same_bits(centers_of(model), full_scan(delta, cases))) << "delta " << delta;
    vanguard_free(model);
  }
}

TEST(Vanguard, VariancesHoldAQuarterOfTheThresholdAtCreation) {
  const int model = trained(3, 0.3f, {{0, 0, 0}, {5, 5, 5}});
  float **var = matrix_of(model, "pvariance");
  const float quarter = static_cast<float>(static_cast<double>(0.3f) / 4.0);
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++) EXPECT_EQ(var[i][j], quarter);
  // Re-initialising drops the centres but keeps the feature list it is given.
  const int features[] = {3, 2, 0, 1};
  vanguard_init(model, features, 8.0f);
  EXPECT_EQ(int_of(model, "ncenters"), 0);
  EXPECT_EQ(std::vector<int>(features_of(model), features_of(model) + 4),
            std::vector<int>(features, features + 4));
  const float p[] = {1, 1, 1};
  vanguard_inc_train(model, p);
  EXPECT_EQ(var[0][0], 2.0f);
  vanguard_free(model);
}

TEST(Vanguard, InitCutsAFeatureCountThatDoesNotFit) {
  const int model = vanguard_build(2, 0);
  const int too_long[] = {5, 1, 0, 7, 7, 7};
  vanguard_init(model, too_long, 1.0f);
  EXPECT_EQ(features_of(model)[0], 2);
  EXPECT_EQ(features_of(model)[1], 1);
  EXPECT_EQ(features_of(model)[2], 0);
  const int negative[] = {-3};
  vanguard_init(model, negative, 1.0f);
  EXPECT_EQ(features_of(model)[0], 0);
  vanguard_init(model, nullptr, 1.0f);
  EXPECT_EQ(features_of(model)[0], 0);
  vanguard_free(model);
}

TEST(Vanguard, CapacityGrowsBy128KeepingEarlierCentres) {
  const int model = vanguard_build(2, 0);
  vanguard_init(model, kNoFeatures, 0.0f);
  for (int i = 0; i < 128; i++) {
    const float p[] = {static_cast<float>(i), -static_cast<float>(i)};
    vanguard_inc_train(model, p);
  }
  const float probe[] = {0.5f, 0.0f};
  EXPECT_EQ(vanguard_cluster(model, probe), 0);
  const std::vector<float> before(outputs_of(model), outputs_of(model) + 128);
  const auto centres_before = centers_of(model);
  const float p[] = {1000.0f, 0.0f};
  vanguard_inc_train(model, p);
  EXPECT_EQ(int_of(model, "ncenters"), 129);
  auto after = centers_of(model);
  after.pop_back();
  EXPECT_EQ(after, centres_before);
  EXPECT_EQ(std::vector<float>(outputs_of(model), outputs_of(model) + 128), before);
  EXPECT_EQ(matrix_of(model, "pvariance")[127][1], 0.0f);
  EXPECT_EQ(vanguard_cluster(model, p), 128);
  EXPECT_EQ(outputs_of(model)[128], 0.0f);
  // A copy of a centre is absorbed at threshold 0.
  vanguard_inc_train(model, p);
  EXPECT_EQ(int_of(model, "ncenters"), 129);
  vanguard_free(model);
}

// A model built without a count starts with room for one centre and grows
// by doubling up to 128 rows, then by 128: every centre and variance made
// before a growth is kept through all of them.
TEST(Vanguard, CentresSurviveEveryGrowthFromTheFirstRow) {
  std::vector<std::vector<float>> patterns;
  for (int i = 0; i < 300; i++) patterns.push_back({static_cast<float>(i), 0.5f * i});
  const int model = trained(2, 0.25f, patterns);
  EXPECT_EQ(centers_of(model), patterns);
  float **variances = matrix_of(model, "pvariance");
  for (int i = 0; i < 300; i++) EXPECT_EQ(variances[i][1], 0.0625f) << i;
  const float probe[] = {299.0f, 149.5f};
  EXPECT_EQ(vanguard_cluster(model, probe), 299);
  EXPECT_EQ(outputs_of(model)[0], static_cast<float>(std::sqrt(299.0 * 299.0 + 149.5 * 149.5)));
  vanguard_free(model);
}

TEST(Vanguard, ClusterGivesDistancesAndTheLowestNearestIndex) {
  const int model = trained(2, 0.0f, {{0, 0}, {2, 0}, {1, 1}, {1, -1}});
  const float between[] = {1, 0};
  // (1,0) is at distance 1 from all four centres: the first wins.
  EXPECT_EQ(vanguard_cluster(model, between), 0);
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(outputs_of(model)[i], 1.0f);
  const float near_third[] = {1, 0.9f};
  EXPECT_EQ(vanguard_cluster(model, near_third), 2);
  EXPECT_EQ(outputs_of(model)[1], static_cast<float>(std::sqrt(static_cast<double>(
                                      1.0f + 0.9f * 0.9f))));
  vanguard_free(model);
}

TEST(Vanguard, ClusterWithoutCentresReturnsZeroAndLeavesOutputs) {
  const int model = vanguard_build(2, 0);
  vanguard_init(model, kNoFeatures, 1.0f);
  outputs_of(model)[0] = 42.0f;
  const float p[] = {3, 4};
  EXPECT_EQ(vanguard_cluster(model, p), 0);
  EXPECT_EQ(outputs_of(model)[0], 42.0f);
  vanguard_free(model);
}

TEST(Vanguard, StoredModelReadsBackAndAssignsAlike) {
  const int features[] = {2, 3, 1};
  const std::vector<std::vector<float>> patterns = {
      {0.1f, 0.2f}, {0.9f, 0.1f}, {0.15f, 0.25f}, {2.5f, -1.0f}, {0.8f, 0.3f}, {-1, -1}};
  const int model = trained(2, 0.25f, patterns, features);
  const std::string text = written([&](FILE *fp) { return vanguard_write_model(model, 3, fp); });
  EXPECT_NE(text.find("noutputs       3"), std::string::npos) << text;
  EXPECT_NE(text.find("clus_by_class  NO"), std::string::npos) << text;

  const int back = read_from(text);
  ASSERT_GE(back, 0);
  EXPECT_EQ(centers_of(back), centers_of(model));
  EXPECT_EQ(delta_of(back), 0.25f);
  EXPECT_EQ(std::vector<int>(features_of(back), features_of(back) + 3),
            std::vector<int>(features, features + 3));
  // The capacity is exactly the stored count: training the read model grows it.
  for (const auto &p : patterns) {
    const int want = vanguard_cluster(model, p.data());
    EXPECT_EQ(vanguard_cluster(back, p.data()), want);
    for (int i = 0; i < int_of(model, "ncenters"); i++)
      EXPECT_EQ(outputs_of(back)[i], outputs_of(model)[i]);
  }
  // Writing the read model again gives the same set.
  EXPECT_EQ(written([&](FILE *fp) { return vanguard_write_model(back, 3, fp); }), text);
  vanguard_free(back);
  vanguard_free(model);
}

TEST(Vanguard, PerClassModelsReadBackAsOneListInClassOrder) {
  // The set takes its feature list from the first model.
  const int picked[] = {1, 0};
  const int c0 = trained(1, 0.0f, {{1}, {2}}, picked);
  const int c1 = trained(1, 0.0f, {});
  const int c2 = trained(1, 0.5f, {{10}, {11}, {12}, {13}, {14}});
  const int list[] = {c0, c1, c2};
  const std::string text = written([&](FILE *fp) { return vanguard_write_model_list(list, 3, fp); });
  EXPECT_NE(text.find("ncenters       7"), std::string::npos) << text;
  EXPECT_NE(text.find("clusters for class 1"), std::string::npos);

  const int back = read_from(text);
  ASSERT_GE(back, 0);
  EXPECT_EQ(centers_of(back),
            (std::vector<std::vector<float>>{{1}, {2}, {10}, {11}, {12}, {13}, {14}}));
  // Only the first class's threshold survives.
  EXPECT_EQ(delta_of(back), 0.0f);
  EXPECT_EQ(features_of(back)[0], 1);
  const float p[] = {10.2f};
  EXPECT_EQ(vanguard_cluster(back, p), 2);
  for (int m : {back, c0, c1, c2}) vanguard_free(m);
}

TEST(Vanguard, NoModelsToWriteGivesMinusOneAndWritesNothing) {
  EXPECT_EQ(written([](FILE *fp) { return vanguard_write_model_list(nullptr, 0, fp); }, -1), "");
}

TEST(Vanguard, FileWithoutCentresReadsAsEmptyModel) {
  const int empty = trained(2, 3.0f, {});
  const int back = read_from(written([&](FILE *fp) { return vanguard_write_model(empty, 2, fp); }));
  ASSERT_GE(back, 0);
  EXPECT_EQ(int_of(back, "ncenters"), 0);
  EXPECT_EQ(delta_of(back), 0.0f);
  const float p[] = {1, 2};
  EXPECT_EQ(vanguard_cluster(back, p), 0);
  // Capacity 128: training it needs no growth for the first 128 centres.
  vanguard_init(back, kNoFeatures, -1.0f);
  for (int i = 0; i < 130; i++) vanguard_inc_train(back, p);
  EXPECT_EQ(int_of(back, "ncenters"), 130);
  vanguard_free(back);
  vanguard_free(empty);
}

TEST(Vanguard, CorruptSizesAreRefused) {
  const std::string good = written([](FILE *fp) {
    const int m = trained(2, 1.0f, {{0, 0}, {5, 5}});
    const int r = vanguard_write_model(m, 2, fp);
    vanguard_free(m);
    return r;
  });
  struct Case {
    const char *what, *from, *to;
  };
  const Case cases[] = {
      {"feature count above ninputs", "features 1\n0    0", "features 1\n0    9"},
      {"negative feature count", "features 1\n0    0", "features 1\n0    -4"},
      {"no inputs", "ninputs        2", "ninputs        0"},
      {"negative centre count", "ncenters       2", "ncenters       -2"},
  };
  for (const Case &c : cases) {
    const std::string text = test_util::replaced(good, c.from, c.to);
    EXPECT_LT(read_from(text), 0) << c.what;
  }
  EXPECT_EQ(read_from(""), -1);
}

TEST(Vanguard, ParamKnowsTheStoredFieldsOnly) {
  const int model = trained(2, 1.5f, {{1, 2}});
  EXPECT_EQ(int_of(model, "ninputs"), 2);
  EXPECT_EQ(delta_of(model), 1.5f);
  EXPECT_EQ(matrix_of(model, "pcenter")[0][1], 2.0f);
  for (const char *name : {"max_centers", "total_vectors", "nonsense"}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(vanguard_param(model, name), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string("vanguard_param: Parameter ") + name + " not defined"),
              std::string::npos)
        << err;
  }
  testing::internal::CaptureStderr();
  exit_nnsubs();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(vanguard_free(model), model);
  // The slot is handed out again.
  EXPECT_EQ(vanguard_build(1, 0), model);
  vanguard_free(model);
}

}  // namespace
