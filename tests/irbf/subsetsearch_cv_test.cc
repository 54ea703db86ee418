// Tests of the two cross-validation drivers of subsetsearch, run directly:
// the per-fold cluster file, a class that runs out of training patterns,
// one fold order for every load of a run, and the RBF model file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "allocate.h"
#include "class_data.h"
#include "clust_param.h"
#include "cross.h"
#include "errors.h"
#include "irbf.h"
#include "kmeans.h"
#include "norm_subs.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;

const std::string data_path = std::string(TESSALY_TEST_DATA) + "/subsetsearch/";

// Automatic fold masks, counted lists of nfolds + 1 slots.
struct Masks {
  explicit Masks(int n) : nfolds(n), train(n + 1), test(n + 1) {
    build_cross_valid_masks(nfolds, train.data(), test.data());
  }
  ~Masks() {
    for (int i = 0; i <= nfolds; i++) {
      nn_free(train[static_cast<size_t>(i)], "mask");
      nn_free(test[static_cast<size_t>(i)], "mask");
    }
  }
  int nfolds;
  std::vector<char *> train, test;
};

// One experiment: a data file, its folds and the experiment directory.
struct Experiment {
  const char *data_fname;
  int nraw, noutputs, npatterns, nfolds;
  std::vector<int> features;  // counted
  int cv_random = 0;
  int cluster_by_class = 0;
  std::vector<int> ncenters = {1};
  std::string exp_path;
  int *permutation = nullptr;  // the run's fold order

  void kmeans(Masks &m) {
    kmeans_cross_valid(nraw, features[0], features.data(), noutputs, 0, npatterns, 0, -1, 0,
                       nfolds, nfolds, 0, nullptr, m.train.data() + 1, m.test.data() + 1,
                       data_path.c_str(), data_fname, "", exp_path.c_str(), "kmeans.param",
                       "comment\n", 0, 0, nullptr, cv_random, 10, 1.0f, 1.0f, cluster_by_class,
                       0, 1, ncenters.data(), &permutation);
  }

  float irbf(Masks &m, int verbosity, int verror, const char *param_fname) {
    return irbf_cross_valid(0, nraw, features[0], features.data(), noutputs, npatterns, 0,
                            verbosity, verror, 0, nfolds, nfolds, 0, nullptr, m.train.data() + 1,
                            m.test.data() + 1, data_path.c_str(), data_fname, exp_path.c_str(),
                            "run.err", param_fname, nullptr, "comment", 0, 0, 0, nullptr,
                            nullptr, cv_random, 0, 0, 1, 0.0f, 1.0f, 1, 0, 0, 1.0f, 1.0f, 0.01f,
                            "kmeans.param", 1e-6f, 0.1f, 0.01f, 0.01f, 0, 1.0f, 1, &permutation);
  }

  std::string file(const char *name) const { return program_run::read_file(exp_path + name); }
};

// A scratch experiment directory per test.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "subsetsearch_cv.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern + "/";
  }
  void TearDown() override {
    fs::remove_all(dir);
    deallocate_ivector(run.permutation);
  }
  std::string dir;
  Experiment run{};
};

// Each fold's cluster set of a cluster file: its sizes and centres.
struct FoldSet {
  int ncenters;
  std::vector<int> per_class;
  std::vector<std::vector<float>> centers;
};

std::vector<FoldSet> fold_sets(const std::string &path, int nfolds) {
  std::vector<FoldSet> sets;
  FILE *fp = std::fopen(path.c_str(), "r");
  EXPECT_NE(fp, nullptr) << path;
  if (fp == nullptr) return sets;
  int normalization = 0;
  EXPECT_EQ(norm_read_paramfile(fp, &normalization), 0);
  for (int f = 0; f < nfolds; f++) {
    int ninputs = 0, noutputs = 0, ncenters = 0;
    int *features = nullptr;
    const int cluster = cluster_read_paramfile(fp, &ninputs, &noutputs, &ncenters, &features);
    EXPECT_GE(cluster, 0) << "fold " << f;
    if (cluster < 0) break;
    FoldSet set{ncenters, {}, {}};
    if (*static_cast<int *>(cluster_param(cluster, "cluster_by_class", 0))) {
      const int *counts = *static_cast<int **>(cluster_param(cluster, "ncenters_list", 0));
      set.per_class.assign(counts, counts + noutputs);
    }
    cluster_merge_centers(cluster);
    float **c = *static_cast<float ***>(cluster_param(cluster, "pcenter", 0));
    for (int i = 0; i < ncenters; i++) set.centers.emplace_back(c[i], c[i] + ninputs);
    sets.push_back(set);
    deallocate_ivector(features);
    cluster_free(cluster);
  }
  std::fclose(fp);
  return sets;
}

TEST_F(DriverTest, ClassWithoutTrainingPatternsLosesItsCentresForTheRestOfTheCall) {
  // lonely.data: four patterns of class 0, three of class 1, one of class 2,
  // which falls into split 1: fold 1 trains without it.
  run = {.data_fname = "lonely.data", .nraw = 1, .noutputs = 3, .npatterns = 8, .nfolds = 3,
         .features = {1, 0}, .cluster_by_class = 1, .ncenters = {2, 2, 1}, .exp_path = dir};
  Masks masks(3);
  for (int call = 0; call < 2; call++) {
    testing::internal::CaptureStderr();
    run.kmeans(masks);
    exit_nnsubs();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("There was no data in class 2.\nEliminating those centers"),
              std::string::npos)
        << err;
    // The caller's counts are untouched, so every call starts afresh: fold
    // 0 has centres for class 2 again; fold 2, after the elimination in fold
    // 1, has none although it trains on that pattern.
    EXPECT_EQ(run.ncenters, (std::vector<int>{2, 2, 1}));
    const std::vector<FoldSet> sets = fold_sets(dir + "kmeans.param", 3);
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0].per_class, (std::vector<int>{2, 2, 1})) << "call " << call;
    EXPECT_EQ(sets[0].centers.back(), std::vector<float>{20.0f});
    EXPECT_EQ(sets[1].per_class, (std::vector<int>{2, 2, 0})) << "call " << call;
    EXPECT_EQ(sets[2].per_class, (std::vector<int>{2, 2, 0})) << "call " << call;
  }
  const std::string text = run.file("kmeans.param");
  EXPECT_EQ(text.rfind("comment\nnormalization data\n<BEGIN_PARAM>", 0), 0u) << text;
  for (const char *line : {"kmeans model 0\n", "kmeans model 1\n", "kmeans model 2\n",
                           "clusters for class 2\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

// The trial numbers of an error file, in order.
std::vector<int> trials(const std::string &text) {
  std::vector<int> t;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) t.push_back(std::atoi(line.c_str()));
  return t;
}

TEST_F(DriverTest, RandomFoldsAreDrawnOnceAndSharedByBothDrivers) {
  // One centre per fold: the mean of the fold's k-means training patterns.
  // Those must be exactly the patterns the fold's net is not tested on.
  run = {.data_fname = "signal.data", .nraw = 3, .noutputs = 3, .npatterns = 48, .nfolds = 4,
         .features = {3, 0, 1, 2}, .cv_random = 1, .exp_path = dir};
  Masks masks(4);
  srandom(11);
  run.kmeans(masks);
  ASSERT_NE(run.permutation, nullptr);
  const std::string first_clusters = run.file("kmeans.param");
  run.irbf(masks, -1, 1, "");
  const std::vector<int> tested = trials(run.file("run.err"));

  // The folds of the kept order, from the database itself.
  const int dm = class_data_read(data_path.c_str(), "signal.data", 48, 3, 3, 3,
                                 run.features.data(), 0, 0);
  int *order = run.permutation;
  class_data_cv_init(dm, 4, 0, nullptr, 4, masks.train.data() + 1, masks.test.data() + 1, 1,
                     &order);
  float **x = class_data_get_input_matrix(dm);
  std::vector<int> expected_tested;
  const std::vector<FoldSet> sets = fold_sets(dir + "kmeans.param", 4);
  ASSERT_EQ(sets.size(), 4u);
  for (int f = 0; f < 4; f++) {
    std::vector<bool> in_test(48, false);
    const int ntest = class_data_start_cv_fold(dm, f, 0);
    int c;
    for (int i = 0; i < ntest && class_data_get_next(dm, &c) != nullptr; i++) {
      const int p = class_data_get_input_num(dm);
      expected_tested.push_back(p);
      in_test[static_cast<size_t>(p)] = true;
    }
    class_data_end_cv_fold(dm);
    std::vector<double> mean(3, 0.0);
    int n = 0;
    for (int p = 0; p < 48; p++) {
      if (in_test[static_cast<size_t>(p)]) continue;
      for (int j = 0; j < 3; j++) mean[static_cast<size_t>(j)] += x[p][j];
      n++;
    }
    ASSERT_EQ(sets[static_cast<size_t>(f)].centers.size(), 1u);
    for (int j = 0; j < 3; j++)
      EXPECT_NEAR(sets[static_cast<size_t>(f)].centers[0][static_cast<size_t>(j)],
                  mean[static_cast<size_t>(j)] / n, 1e-5)
          << "fold " << f << " input " << j;
  }
  class_data_exit(dm);
  EXPECT_EQ(tested, expected_tested);
  // Every pattern is tested once, so the folds are a true partition.
  std::vector<int> sorted = tested;
  std::sort(sorted.begin(), sorted.end());
  std::vector<int> all(48);
  std::iota(all.begin(), all.end(), 0);
  EXPECT_EQ(sorted, all);

  // The next candidate is clustered on the same folds.
  run.kmeans(masks);
  EXPECT_EQ(run.file("kmeans.param"), first_clusters);
}

TEST_F(DriverTest, NamedModelFileStoresEveryFoldsNet) {
  run = {.data_fname = "signal.data", .nraw = 3, .noutputs = 3, .npatterns = 48, .nfolds = 3,
         .features = {1, 1}, .ncenters = {3}, .exp_path = dir};
  Masks masks(3);
  run.kmeans(masks);
  testing::internal::CaptureStdout();
  const float error = run.irbf(masks, 1, 0, "nets.param");
  const std::string out = testing::internal::GetCapturedStdout();
  for (const char *line : {">>>>>> FOLD 0 <<<<<<\n", ">>>>>> FOLD 2 <<<<<<\n",
                           ">>>>>> OVERALL <<<<<<\n", " CV 3:signal.data    Time: ",
                           "Finished -- irbf model saved in"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  EXPECT_GE(error, 0.0f);
  EXPECT_LT(error, 10.0f);  // input 1 carries the class
  char printed[32];
  std::snprintf(printed, sizeof printed, "Err: %.2f%%", static_cast<double>(error));
  EXPECT_NE(out.find(printed), std::string::npos) << printed << "\n" << out;

  FILE *fp = std::fopen((dir + "nets.param").c_str(), "r");
  ASSERT_NE(fp, nullptr);
  int normalization = -1;
  EXPECT_EQ(norm_read_paramfile(fp, &normalization), 0);
  for (int f = 0; f < 3; f++) {
    const int net = irbf_read_model(fp, 0.1f, 0.01f, 0.01f, 1e-6f);
    ASSERT_GE(net, 0) << "fold " << f;
    EXPECT_EQ(*static_cast<int *>(irbf_param(net, "ngauss_hidden")), 3);
    const int *features = *static_cast<int **>(irbf_param(net, "features"));
    EXPECT_EQ(std::vector<int>(features, features + 2), run.features);
    irbf_free(net);
  }
  std::fclose(fp);
  const std::string text = run.file("nets.param");
  EXPECT_EQ(text.rfind("comment\nnormalization data\n", 0), 0u) << text.substr(0, 80);
  EXPECT_NE(text.find("irbf model 2\n"), std::string::npos);
}

}  // namespace
