// Tests of the random-centre module: centre selection and the batch variance
// pass (whole model and per class), nearest-centre assignment, storage as
// cluster parameter sets and its refusals, the registry.
#include "ran_clus_pack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "clust_param.h"
#include "errors.h"
#include "test_util.h"

namespace {

using Rows = std::vector<std::vector<float>>;

template <typename T>
T field(int model, const char *name) {
  return *static_cast<T *>(ran_clus_param(model, name));
}

Rows rows_of(float **m, int nrows, int ncols) {
  Rows rows;
  for (int i = 0; i < nrows; i++) rows.emplace_back(m[i], m[i] + ncols);
  return rows;
}

// The stored centres or variances of a model, by class in class order.
Rows stored(int model, const char *list_name) {
  const int ninputs = field<int>(model, "ninputs");
  float ***list = field<float ***>(model, list_name);
  if (!field<int>(model, "cluster_by_class"))
    return rows_of(list[0], field<int>(model, "nstored"), ninputs);
  Rows all;
  const int *nstored = field<int *>(model, "nstored_list");
  for (int c = 0; c < field<int>(model, "noutputs"); c++) {
    const Rows part = rows_of(list[c], nstored[c], ninputs);
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

struct Pattern {
  std::vector<float> x;
  int class_;
};

// One training run as the operations are meant to be called: centres from
// the first patterns, then the batch pass over the same patterns.
void train(int model, const std::vector<Pattern> &centres_from, const std::vector<Pattern> &batch) {
  for (const Pattern &p : centres_from) ran_clus_inc_train(model, p.x.data(), p.class_);
  for (const Pattern &p : batch) ran_clus_batch_train(model, p.x.data(), p.class_);
  ran_clus_batch_update(model);
}

std::string written_model(int model) {
  return test_util::written([&](FILE *fp) { return ran_clus_write_model(model, fp); });
}

int read_text(const std::string &text) {
  return ran_clus_read_model(test_util::stream_with(text).get());
}

const int kFeatures[] = {2, 1, 0};

// Whole model of two centres: (0,0) and (4,0) are stored; (1,0) and (0,2)
// go to the first, (3,1) to the second.
const std::vector<Pattern> kWhole = {
    {{0, 0}, 0}, {{4, 0}, 1}, {{1, 0}, 1}, {{3, 1}, 0}, {{0, 2}, 1}};

int whole_model() {
  const int n[] = {2};
  const int model = ran_clus_build(2, 2, n, 0);
  ran_clus_init(model, kFeatures);
  train(model, kWhole, kWhole);
  return model;
}

// By class, counts 2, 0, 1: class 0 keeps (0,0) and (1,0), class 2 (5,5).
// (5,4) of class 0 goes to class 0's nearer centre (1,0), not to (5,5).
// Patterns of class 1 (no centres) and of classes that do not exist change
// nothing.
const std::vector<Pattern> kByClass = {{{0, 0}, 0}, {{5, 5}, 2}, {{1, 0}, 0}, {{2, 0}, 0},
                                       {{6, 5}, 2}, {{9, 9}, 1}, {{7, 7}, 3}, {{7, 7}, -1}};

int by_class_model() {
  const int counts[] = {2, 0, 1};
  const int model = ran_clus_build(2, 3, counts, 1);
  ran_clus_init(model, kFeatures);
  std::vector<Pattern> batch = kByClass;
  batch.push_back({{5, 4}, 0});
  train(model, kByClass, batch);
  return model;
}

TEST(RanClusTrain, WholeModelTakesTheFirstPatternsAndTheirMeanSquaredDeviations) {
  const int model = whole_model();
  EXPECT_EQ(field<int>(model, "ncenters"), 2);
  EXPECT_EQ(field<int>(model, "nstored"), 2);
  EXPECT_EQ(stored(model, "pcenter_list"), (Rows{{0, 0}, {4, 0}}));
  // Centre 0: (1,0) and (0,2) add (1,4) over three patterns; centre 1: (3,1)
  // adds (1,1) over two.
  EXPECT_EQ(stored(model, "pvariance_list"), (Rows{{1.0f / 3, 4.0f / 3}, {0.5f, 0.5f}}));
  // The single matrices and the one-entry lists are the same storage.
  EXPECT_EQ(field<float ***>(model, "pcenter_list")[0], field<float **>(model, "pcenter"));
  ran_clus_free(model);
}

TEST(RanClusTrain, ByClassModelFillsEachClassFromItsOwnPatterns) {
  const int model = by_class_model();
  EXPECT_EQ(field<int>(model, "ncenters"), 3);
  EXPECT_EQ(field<int>(model, "nstored"), 3);
  const int *nstored = field<int *>(model, "nstored_list");
  EXPECT_EQ(std::vector<int>(nstored, nstored + 3), (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(stored(model, "pcenter_list"), (Rows{{0, 0}, {1, 0}, {5, 5}}));
  // Class 0: centre (1,0) gets (2,0) and (5,4): (1+16, 16) over three.
  EXPECT_EQ(stored(model, "pvariance_list"), (Rows{{0, 0}, {17.0f / 3, 16.0f / 3}, {0.5f, 0}}));
  EXPECT_EQ(field<float **>(model, "pcenter"), nullptr);
  ran_clus_free(model);
}

TEST(RanClusTrain, InitEmptiesTheModelButKeepsTheVariances) {
  const int model = whole_model();
  ran_clus_init(model, nullptr);
  EXPECT_EQ(field<int>(model, "nstored"), 0);
  EXPECT_EQ(field<int *>(model, "features")[0], 0);
  ran_clus_inc_train(model, kWhole[2].x.data(), 0);
  ran_clus_inc_train(model, kWhole[4].x.data(), 0);
  EXPECT_EQ(stored(model, "pcenter_list"), (Rows{{1, 0}, {0, 2}}));
  // Old sums stay; the counts start again: one more pattern on centre 0.
  ran_clus_batch_train(model, kWhole[2].x.data(), 0);
  ran_clus_batch_update(model);
  EXPECT_EQ(stored(model, "pvariance_list"), (Rows{{1.0f / 3, 4.0f / 3}, {0.5f, 0.5f}}));
  ran_clus_free(model);
}

TEST(RanClusCluster, NearestCentreWithDistancesLowestNumberOnTies) {
  const int model = by_class_model();
  const float *outputs = field<float *>(model, "outputs");
  // Centres in class order: (0,0), (1,0), (5,5).
  const float between[] = {0.5f, 0};
  EXPECT_EQ(ran_clus_cluster(model, between), 0);
  EXPECT_EQ(outputs[0], 0.5f);
  EXPECT_EQ(outputs[1], 0.5f);
  const float near_last[] = {4, 4};
  EXPECT_EQ(ran_clus_cluster(model, near_last), 2);
  EXPECT_EQ(outputs[2], static_cast<float>(std::sqrt(2.0)));
  EXPECT_EQ(outputs[0], static_cast<float>(std::sqrt(32.0)));
  ran_clus_free(model);

  const int none[] = {0};
  const int empty = ran_clus_build(2, 2, none, 0);
  ran_clus_init(empty, nullptr);
  EXPECT_EQ(field<float *>(empty, "outputs"), nullptr);
  EXPECT_EQ(ran_clus_cluster(empty, near_last), 0);
  ran_clus_free(empty);
}

TEST(RanClusModelFile, WholeModelWritesItsMatricesAndReadsBackTheSame) {
  const int model = whole_model();
  const std::string text = written_model(model);
  // The numbers themselves, not addresses, are in the file.
  EXPECT_NE(text.find("pcenter 2 2\n0 0    0\n0 1    0\n1 0    4\n1 1    0\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("clus_by_class  NO"), std::string::npos);
  EXPECT_NE(text.find("features 3\n0    2\n1    1\n2    0\n"), std::string::npos);

  const int back = read_text(text);
  ASSERT_GE(back, 0);
  EXPECT_EQ(stored(back, "pcenter_list"), stored(model, "pcenter_list"));
  EXPECT_EQ(stored(back, "pvariance_list"), stored(model, "pvariance_list"));
  EXPECT_EQ(field<int>(back, "noutputs"), 2);
  EXPECT_EQ(written_model(back), text);
  for (const Pattern &p : kWhole)
    EXPECT_EQ(ran_clus_cluster(back, p.x.data()), ran_clus_cluster(model, p.x.data()));
  ran_clus_free(back);
  ran_clus_free(model);
}

TEST(RanClusModelFile, ByClassModelWritesOneSetPerClassAndReadsBackMerged) {
  const int model = by_class_model();
  const std::string text = written_model(model);
  for (const char *part :
       {"ncenters       3", "clus_by_class  YES", "ncenters_list 3\n0    2\n1    0\n2    1\n",
        "clusters for class 0", "clusters for class 1\n<BEGIN_PARAM>\n{BEGIN_MATRIX\npcenter 0 2\n",
        "clusters for class 2\n<BEGIN_PARAM>\n{BEGIN_MATRIX\npcenter 1 2\n"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;

  const int back = read_text(text);
  ASSERT_GE(back, 0);
  EXPECT_EQ(field<int>(back, "cluster_by_class"), 0);
  EXPECT_EQ(field<int>(back, "nstored"), 3);
  EXPECT_EQ(stored(back, "pcenter_list"), stored(model, "pcenter_list"));
  EXPECT_EQ(stored(back, "pvariance_list"), stored(model, "pvariance_list"));
  // Centre numbers follow the class order in both.
  const float x[] = {4, 4};
  EXPECT_EQ(ran_clus_cluster(back, x), ran_clus_cluster(model, x));
  // Written again, the merged model is one set that reads back unchanged.
  const std::string merged = written_model(back);
  EXPECT_NE(merged.find("clus_by_class  NO"), std::string::npos);
  const int again = read_text(merged);
  EXPECT_EQ(written_model(again), merged);
  for (int m : {again, back, model}) ran_clus_free(m);
}

TEST(RanClusModelFile, OnlyStoredCentresAreWritten) {
  const int counts[] = {1, 3};
  const int model = ran_clus_build(1, 2, counts, 1);
  ran_clus_init(model, nullptr);
  for (float v : {1.0f, 2.0f, 3.0f}) ran_clus_inc_train(model, &v, v == 1.0f ? 1 : 0);
  // Class 0 takes 2 (3 is refused: its one centre is full), class 1 takes 1.
  const std::string text = written_model(model);
  EXPECT_NE(text.find("ncenters       2"), std::string::npos) << text;
  EXPECT_NE(text.find("ncenters_list 2\n0    1\n1    1\n"), std::string::npos) << text;
  const int back = read_text(text);
  EXPECT_EQ(stored(back, "pcenter_list"), (Rows{{2}, {1}}));
  ran_clus_free(back);

  const int whole[] = {4};
  const int partly = ran_clus_build(1, 1, whole, 0);
  ran_clus_init(partly, nullptr);
  const float one = 1.0f;
  ran_clus_inc_train(partly, &one, 0);
  EXPECT_NE(written_model(partly).find("ncenters       1"), std::string::npos);
  ran_clus_free(partly);
  ran_clus_free(model);
}

TEST(RanClusModelFile, SetsThatCannotMakeAModelAreRefused) {
  const int model = whole_model();
  const std::string good = written_model(model);
  ran_clus_free(model);
  struct Case {
    const char *what, *from, *to;
  };
  const Case cases[] = {
      {"no inputs", "ninputs        2", "ninputs        0"},
      {"largest int inputs", "ninputs        2", "ninputs        2147483647"},
      {"negative classes", "noutputs       2", "noutputs       -1"},
      {"negative centre count", "ncenters       2", "ncenters       -2"},
      {"feature count above the inputs", "features 3\n0    2", "features 3\n0    5"},
      {"negative feature", "1    1\n2    0", "1    -1\n2    0"},
  };
  for (const Case &c : cases) {
    std::string text = good;
    const size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.what;
    EXPECT_EQ(read_text(text.replace(at, std::string(c.from).size(), c.to)), CLUSTER_BAD_SIZES)
        << c.what;
  }
  EXPECT_EQ(read_text(""), -1);
  EXPECT_EQ(read_text(good.substr(0, good.find("<BEGIN_PARAM>\n{BEGIN_MATRIX"))), -1);
  // A negative class count of a by-class set.
  const int by_class = by_class_model();
  std::string text = written_model(by_class);
  ran_clus_free(by_class);
  text.replace(text.find("1    0\n2    1"), 13, "1    -1\n2    1");
  EXPECT_EQ(read_text(text), CLUSTER_BAD_SIZES);
}

TEST(RanClusParam, UnknownNameWarnsAndHandlesAreReused) {
  const int model = whole_model();
  for (const char *name : {"counts", "count_list", "nonsense"}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(ran_clus_param(model, name), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string("ran_clus_param: Parameter ") + name + " not defined"),
              std::string::npos)
        << err;
  }
  testing::internal::CaptureStderr();
  exit_nnsubs();
  testing::internal::GetCapturedStderr();
  const int second = whole_model();
  ran_clus_free(model);
  EXPECT_EQ(whole_model(), model);
  ran_clus_free(model);
  ran_clus_free(second);
}

}  // namespace
