// The random-centre module reads the model files that the vanguard program
// writes, over all classes and per class, without conversion.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "norm_subs.h"
#include "program_run.h"
#include "ran_clus_pack.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<float>>;

const fs::path fixtures = fs::path(TESSALY_TEST_DATA) / "ran_clus";

std::string unmasked(const std::string &text) { return text; }

class RanClusVanguard : public program_run::ProgramTest {
 protected:
  RanClusVanguard() : ProgramTest(VANGUARD_PROGRAM, "vanguard", fixtures, ACTUAL_DIR, unmasked) {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramTest::SetUp());
    for (const char *name : {"two.desc", "two.data"})
      fs::copy_file(fixtures / name, dir / "data" / name);
  }

  // Trains with the extra options and reads the model file back as a plot
  // program does: the normalization block first, then the cluster set.
  int trained_and_read(const std::vector<std::string> &options) {
    run_ok(program_run::with({"-fdescribe", "two.desc", "-finput", "two.data", "-train", "-fparam",
                              "model.param", "-verbose", "0"},
                             options));
    FILE *fp = std::fopen((dir / "model.param").c_str(), "r");
    EXPECT_NE(fp, nullptr);
    if (fp == nullptr) return -1;
    int normalization = -1;
    EXPECT_EQ(norm_read_paramfile(fp, &normalization), 0);
    EXPECT_EQ(normalization, 0);
    const int model = ran_clus_read_model(fp);
    std::fclose(fp);
    return model;
  }
};

template <typename T>
T field(int model, const char *name) {
  return *static_cast<T *>(ran_clus_param(model, name));
}

Rows matrix_of(int model, const char *name) {
  float **m = field<float **>(model, name);
  Rows rows;
  for (int i = 0; i < field<int>(model, "ncenters"); i++)
    rows.emplace_back(m[i], m[i] + field<int>(model, "ninputs"));
  return rows;
}

// Threshold 1 on squared distances: (0.4,0) joins (0,0) and (3.5,3) joins
// (3,3); the other patterns lead their own clusters.
TEST_F(RanClusVanguard, WholeModelReadsWithItsCentresInTrainingOrder) {
  const int model = trained_and_read({});
  ASSERT_GE(model, 0);
  EXPECT_EQ(field<int>(model, "ninputs"), 2);
  EXPECT_EQ(field<int>(model, "noutputs"), 2);
  EXPECT_EQ(field<int>(model, "nstored"), 4);
  EXPECT_EQ(matrix_of(model, "pcenter"), (Rows{{0, 0}, {3, 3}, {5, 0}, {0, 4}}));
  EXPECT_EQ(matrix_of(model, "pvariance"), Rows(4, {0.25f, 0.25f}));
  const float x[] = {4.5f, 0.5f};
  EXPECT_EQ(ran_clus_cluster(model, x), 2);
  // Written back, the cluster set is the one vanguard wrote.
  const std::string text =
      test_util::written([&](FILE *fp) { return ran_clus_write_model(model, fp); });
  const std::string original = file("model.param");
  ASSERT_GE(original.size(), text.size());
  EXPECT_EQ(original.substr(original.size() - text.size()), text);
  ran_clus_free(model);
}

TEST_F(RanClusVanguard, PerClassModelReadsMergedInClassOrderWithItsFeatures) {
  // Trained on (y, x): class 0 keeps (0,0) and (0,5), class 1 (3,3) and (4,0).
  const int model = trained_and_read({"-cluster_by_class", "-features", "1,0"});
  ASSERT_GE(model, 0);
  EXPECT_EQ(field<int>(model, "cluster_by_class"), 0);
  EXPECT_EQ(matrix_of(model, "pcenter"), (Rows{{0, 0}, {0, 5}, {3, 3}, {4, 0}}));
  const int *features = field<int *>(model, "features");
  EXPECT_EQ(std::vector<int>(features, features + 3), (std::vector<int>{2, 1, 0}));
  const float x[] = {3.9f, 0.2f};
  EXPECT_EQ(ran_clus_cluster(model, x), 3);
  ran_clus_free(model);
}

}  // namespace
