// Tests of cluster models and the cluster parameter blocks.
#include "clust_param.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "allocate.h"
#include "child_usage.h"
#include "errors.h"
#include "test_util.h"

namespace {

using test_util::file_text;
using test_util::written;
using test_util::stream_of;
using test_util::reset_warnings;

// Each fixture these tests read, such as by_class.param, sits in this directory.
const std::string data_dir = std::string(TESSALY_TEST_DATA) + "/clust_param";

// cluster_param hands back the address of a parameter's slot; for a matrix that slot holds a
// float**, so one dereference gives the matrix of class class_num, or null for a class without
// centres.
float **matrix_of(int model, const char *name, int class_num) {
  return *static_cast<float ***>(cluster_param(model, name, class_num));
}

// Scalar parameters are looked up with class 0.
int int_of(int model, const char *name) {
  return *static_cast<int *>(cluster_param(model, name, 0));
}

// Reading the by-class fixture and writing it straight back must give the same text, so every
// field, including the empty class 1, has to survive the trip.
TEST(ClustParam, ByClassFileRoundTripsByteForByte) {
  const std::string path = data_dir + "/by_class.param";
  const std::string original = file_text(path);
  FILE *fp = std::fopen(path.c_str(), "r");
  const int model = cluster_read_model(fp);
  std::fclose(fp);
  ASSERT_GE(model, 0);
  EXPECT_EQ(int_of(model, "cluster_by_class"), 1);
  EXPECT_EQ(int_of(model, "ncenters"), 5);
  EXPECT_EQ(matrix_of(model, "pcenter", 1), nullptr);  // the empty class
  // The written helper returns, as a string, the text the callback prints to its stream; it is
  // compared with the fixture's exact text.
  EXPECT_EQ(written([&](FILE *out) { return cluster_write_model(model, out); }), original);
  cluster_free(model);
}

// The fixture's class counts are 2, 0 and 3, so merging stacks class 0's two rows, then class 2's
// three rows, giving first inputs {1, 3, 10, 11, 12} and a total of 5.
TEST(ClustParam, MergingByClassKeepsClassOrderAndSumsCenters) {
  FILE *fp = std::fopen((data_dir + "/by_class.param").c_str(), "r");
  const int model = cluster_read_model(fp);
  std::fclose(fp);
  cluster_merge_centers(model);
  EXPECT_EQ(int_of(model, "cluster_by_class"), 0);
  EXPECT_EQ(int_of(model, "ncenters"), 5);
  // A merged model keeps no per-class count list.
  EXPECT_EQ(*static_cast<int **>(cluster_param(model, "ncenters_list", 0)), nullptr);
  float **c = matrix_of(model, "pcenter", 0);
  float **v = matrix_of(model, "pvariance", 0);
  const std::vector<float> first_inputs = {c[0][0], c[1][0], c[2][0], c[3][0], c[4][0]};
  EXPECT_EQ(first_inputs, (std::vector<float>{1, 3, 10, 11, 12}));
  EXPECT_EQ(v[0][0], 0.0f);
  EXPECT_EQ(v[4][1], 0.25f);
  // On a merged model every class names the merged matrix.
  EXPECT_EQ(matrix_of(model, "pcenter", 2), c);
  cluster_free(model);
}

TEST(ClustParam, MergedModelRoundTripsAndReaderHandsOutFeatures) {
  const int model = cluster_build(3, 2, 2, 0, nullptr);
  const int features[] = {2, 4, 1};
  // The feature list is count-first: {2, 4, 1} declares two features, 4 and 1.
  cluster_init(model, features);
  float **c = matrix_of(model, "pcenter", 0);
  c[0][0] = 1.5f;
  c[1][2] = -2.0f;
  matrix_of(model, "pvariance", 0)[1][1] = 0.125f;
  const std::string text = written([&](FILE *fp) { return cluster_write_model(model, fp); });
  cluster_free(model);

  FILE *fp = stream_of(text);
  int ninputs = 0, noutputs = 0, ncenters = 0;
  int *got_features = nullptr;
  // The sizes come back through the pointers; the caller owns the feature list and frees it with
  // deallocate_ivector.
  const int back = cluster_read_paramfile(fp, &ninputs, &noutputs, &ncenters, &got_features);
  std::fclose(fp);
  ASSERT_GE(back, 0);
  EXPECT_EQ(ninputs, 3);
  EXPECT_EQ(noutputs, 2);
  EXPECT_EQ(ncenters, 2);
  // The reader's list holds ninputs+1 entries whatever the count.
  EXPECT_EQ(std::vector<int>(got_features, got_features + 4), (std::vector<int>{2, 4, 1, 0}));
  deallocate_ivector(got_features);
  EXPECT_EQ(written([&](FILE *out) { return cluster_write_model(back, out); }), text);
  cluster_free(back);
}

TEST(ClustParam, NoFeatureListWritesAnEmptyVectorAndNoCentersNoRows) {
  const std::string text = written([](FILE *fp) {
    // With no feature list and zero centres, the output is an empty features vector and a 0-by-2
    // pcenter matrix with no element lines.
    return cluster_write_paramfile(fp, 2, 0, 1, nullptr, nullptr, nullptr, 0, nullptr);
  });
  EXPECT_NE(text.find("{BEGIN_VECTOR\nfeatures 0\nEND_VECTOR}\n"), std::string::npos) << text;
  EXPECT_NE(text.find("pcenter 0 2\nEND_MATRIX}"), std::string::npos) << text;
}

// The by-class fixture with one fragment replaced.
std::string edited(const std::string &from, const std::string &to) {
  // Only the first occurrence of the fragment is replaced, so each fragment must be unique in the
  // fixture.
  std::string text = file_text(data_dir + "/by_class.param");
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// Each case breaks one size rule of the fixture. The reader must return CLUSTER_BAD_SIZES and must
// also set the caller's feature pointer to null.
TEST(ClustParam, ReadersRefuseSizesThatDisagree) {
  struct Case {
    const char *what, *from, *to;
    int code;
  };
  const Case cases[] = {
      {"no inputs", "ninputs        2", "ninputs        0", CLUSTER_BAD_SIZES},
      // ninputs + 1 sizes the feature list.
      {"largest int inputs", "ninputs        2", "ninputs        2147483647", CLUSTER_BAD_SIZES},
      {"negative centre count", "clus_by_class  YES", "clus_by_class  NO\nncenters -1",
       CLUSTER_BAD_SIZES},
      {"negative class count", "noutputs       3", "noutputs       -2", CLUSTER_BAD_SIZES},
      {"feature count above ninputs", "0    2\n1    1\n2    0", "0    3\n1    1\n2    0",
       CLUSTER_BAD_SIZES},
      {"negative feature", "1    1\n2    0\nEND", "1    -1\n2    0\nEND", CLUSTER_BAD_SIZES},
      {"negative centres of a class", "1    0\n2    3", "1    -1\n2    3", CLUSTER_BAD_SIZES},
      // ninputs + 1 entries of the feature list cannot be counted in an int.
      {"feature list beyond int", "ninputs        2", "ninputs        2147483647",
       CLUSTER_BAD_SIZES},
      {"fewer class counts than classes", "noutputs       3", "noutputs       4",
       CLUSTER_BAD_SIZES},
      {"class count above its centres", "1    0\n2    3", "1    0\n2    4", CLUSTER_BAD_SIZES},
      {"centres without their last element", "2 0    12\n2 1    1\n", "2 0    12\n",
       CLUSTER_BAD_SIZES},
  };
  for (const Case &c : cases) {
    FILE *fp = stream_of(edited(c.from, c.to));
    int ninputs = 0, noutputs = 0, ncenters = 0;
    // The pointer is seeded with a non-null value so that the check on features shows the reader
    // really writes null on failure instead of leaving the pointer as it was.
    int *features = reinterpret_cast<int *>(&ninputs);  // must come back NULL
    // The reader's complaints go to stdout; they are captured only to keep them out of the test
    // log and are then discarded.
    testing::internal::CaptureStdout();
    const int got = cluster_read_paramfile(fp, &ninputs, &noutputs, &ncenters, &features);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, c.code) << c.what;
    EXPECT_EQ(features, nullptr) << c.what;
    std::fclose(fp);
  }
  // Input with no parameter blocks makes cluster_read_model return -1 rather than a size code.
  FILE *empty = stream_of("a comment line only\n");
  EXPECT_EQ(cluster_read_model(empty), -1);
  std::fclose(empty);
  // The file ends before the arrays of the last class.
  const std::string whole = file_text(data_dir + "/by_class.param");
  // The cut ends the text just before the heading of class 2, whose three centres are then
  // missing.
  FILE *cut = stream_of(whole.substr(0, whole.find("clusters for class 2")));
  EXPECT_EQ(cluster_read_model(cut), -1);
  std::fclose(cut);
}

// A set of as many inputs or classes as a description may declare is read;
// one more is refused: the inputs by every reader, the classes by the
// reader of merged centres, whose caller keeps no class count.
TEST(ClustParam, CountsUpToTheDescriptionLimitsAreRead) {
  // The set has one centre and no class counts. Each matrix spells out only elements 0, 1 and the
  // last one, with a "..." line between them. The loop checks that the last element comes back as
  // 1 for pcenter and 2 for pvariance.
  auto set_of = [](int ninputs, int noutputs) {
    return "<BEGIN_PARAM>\nninputs " + std::to_string(ninputs) + "\nnoutputs " +
           std::to_string(noutputs) +
           "\nncenters 1\nclus_by_class NO\n<END_PARAM>\n"
           "<BEGIN_PARAM>\n{BEGIN_VECTOR\nfeatures 2\n0    1\n1    0\nEND_VECTOR}\n<END_PARAM>\n"
           "<BEGIN_PARAM>\n{BEGIN_MATRIX\npcenter 1 " + std::to_string(ninputs) +
           "\n0 0    1\n0 1    1\n...\n0 " + std::to_string(ninputs - 1) +
           "    1\nEND_MATRIX}\n{BEGIN_MATRIX\npvariance 1 " + std::to_string(ninputs) +
           "\n0 0    2\n0 1    2\n...\n0 " + std::to_string(ninputs - 1) +
           "    2\nEND_MATRIX}\n<END_PARAM>\n";
  };
  // The limits shown are 1000000 inputs and 65536 classes. One class more is still read by
  // cluster_read_model but is refused by cluster_read_merged.
  const struct {
    const char *what;
    int ninputs, noutputs;
    bool read, merged;  // by cluster_read_model, by cluster_read_merged
  } cases[] = {
      {"most inputs", 1000000, 2, true, true},
      {"one input more", 1000001, 2, false, false},
      {"most classes", 3, 65536, true, true},
      {"one class more", 3, 65537, true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = set_of(c.ninputs, c.noutputs);
    FILE *fp = stream_of(text);
    // Above the input limit, cluster_read_model must return exactly CLUSTER_BAD_SIZES;
    // cluster_read_merged only needs to return something negative.
    const int model = cluster_read_model(fp);
    std::fclose(fp);
    if (c.read) {
      ASSERT_GE(model, 0);
      EXPECT_EQ(int_of(model, "ninputs"), c.ninputs);
      cluster_free(model);
    } else {
      EXPECT_EQ(model, CLUSTER_BAD_SIZES);
    }
    fp = stream_of(text);
    int ninputs = 0, ncenters = 0;
    const int *features = nullptr;
    float **centers = nullptr, **variances = nullptr;
    // On success the merged reader returns a model handle, which is freed with cluster_free like
    // any other model.
    const int merged =
        cluster_read_merged(fp, 4, &ninputs, &ncenters, &features, &centers, &variances);
    std::fclose(fp);
    if (c.merged) {
      ASSERT_GE(merged, 0);
      EXPECT_EQ(ninputs, c.ninputs);
      EXPECT_EQ(ncenters, 1);
      EXPECT_EQ(centers[0][c.ninputs - 1], 1.0f);
      EXPECT_EQ(variances[0][c.ninputs - 1], 2.0f);
      cluster_free(merged);
    } else {
      EXPECT_LT(merged, 0);
    }
  }
}

// Centre counts are only claims until the centres arrive: a few hundred
// bytes that declare millions of centres or classes are refused at the
// cost of what they hold.
TEST(ClustParam, DeclaredCountsCostNothingBeyondTheCentresRead) {
  // This text claims 20000000 centres but holds a single one. The two edits instead claim 20000000
  // centres for class 0, and 200000000 classes.
  const std::string merged =
      "<BEGIN_PARAM>\nninputs 2\nnoutputs 3\nncenters 20000000\nclus_by_class NO\n<END_PARAM>\n"
      "<BEGIN_PARAM>\n<END_PARAM>\n"
      "<BEGIN_PARAM>\n{BEGIN_MATRIX\npcenter 1 2\n0 0 1\n0 1 2\nEND_MATRIX}\n<END_PARAM>\n";
  const std::string texts[] = {
      merged,
      edited("0    2\n1    0", "0    20000000\n1    0"),
      edited("noutputs       3", "noutputs       200000000"),
  };
  for (const std::string &text : texts) {
    // Each read runs through child_usage::run with 30 as its second argument. The lambda returns 0
    // only when the reader refuses the text with CLUSTER_BAD_SIZES.
    const child_usage::Usage u = child_usage::run(
        [&] {
          FILE *fp = stream_of(text);
          return cluster_read_model(fp) == CLUSTER_BAD_SIZES ? 0 : 1;
        },
        30);
    EXPECT_EQ(u.status, 0) << text << u.err;
    // grown_kb must stay under 32 * 1024, that is 32 MiB, no matter how large the declared counts
    // are.
    EXPECT_LT(u.grown_kb, 32 * 1024) << text;
  }
}

// A stored total of 9 disagrees with the class counts 2 + 0 + 3 = 5. The reader warns and keeps 5,
// so after merging, row 4 is class 2's last centre, with first input 12.
TEST(ClustParam, StoredTotalGivesWayToTheClassCounts) {
  // Warnings are reset on both sides of this test, so its expected warning does not depend on
  // earlier tests or leak into later ones.
  reset_warnings();
  FILE *fp = stream_of(edited("ncenters       5", "ncenters       9"));
  int model = -1;
  testing::internal::CaptureStderr();
  model = cluster_read_model(fp);
  const std::string err = testing::internal::GetCapturedStderr();
  std::fclose(fp);
  ASSERT_GE(model, 0);
  EXPECT_NE(err.find("cluster_read_paramfile: ncenters 9 is not the sum 5 of ncenters_list; "
                     "using 5"),
            std::string::npos)
      << err;
  EXPECT_EQ(int_of(model, "ncenters"), 5);
  cluster_merge_centers(model);
  EXPECT_EQ(matrix_of(model, "pcenter", 0)[4][0], 12.0f);
  cluster_free(model);
  reset_warnings();
}

TEST(ClustParam, ParamNamesAndTheirWarnings) {
  reset_warnings();
  const int counts[] = {1, 2};
  // The model has 4 inputs, a stated total of 3, and 2 classes with 1 and 2 centres. The features
  // list of a fresh model starts with a count of 0.
  const int model = cluster_build(4, 3, 2, 1, counts);
  EXPECT_EQ(int_of(model, "ninputs"), 4);
  EXPECT_EQ(int_of(model, "noutputs"), 2);
  EXPECT_EQ((*static_cast<int **>(cluster_param(model, "ncenters_list", 0)))[1], 2);
  EXPECT_EQ((*static_cast<int **>(cluster_param(model, "features", 0)))[0], 0);
  EXPECT_NE(matrix_of(model, "pvariance", 1), nullptr);
  testing::internal::CaptureStderr();
  // An unknown name and class 2 of a two-class model each return null and print the warnings
  // checked below.
  EXPECT_EQ(cluster_param(model, "delta", 0), nullptr);
  EXPECT_EQ(cluster_param(model, "pcenter", 2), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cluster_param: Parameter delta is not defined"), std::string::npos);
  EXPECT_NE(err.find("cluster_param: class 2 out of range [0,2-1]"), std::string::npos);
  // A longer list than the model was built for is kept whole.
  const int features[] = {6, 0, 1, 2, 3, 4, 5};
  cluster_init(model, features);
  int *kept = *static_cast<int **>(cluster_param(model, "features", 0));
  EXPECT_EQ(std::vector<int>(kept, kept + 7), std::vector<int>(features, features + 7));
  cluster_free(model);
  reset_warnings();
}

TEST(ClustParam, MergeUsesTheClassCountsOfABuiltModel) {
  const int counts[] = {2, 0, 1};
  // A stated total above the class counts must not add centres at the origin.
  const int model = cluster_build(1, 7, 3, 1, counts);
  matrix_of(model, "pcenter", 0)[1][0] = 5.0f;
  matrix_of(model, "pcenter", 2)[0][0] = 9.0f;
  cluster_merge_centers(model);
  EXPECT_EQ(int_of(model, "ncenters"), 3);
  float **c = matrix_of(model, "pcenter", 0);
  EXPECT_EQ((std::vector<float>{c[0][0], c[1][0], c[2][0]}), (std::vector<float>{0, 5, 9}));
  cluster_free(model);
}

}  // namespace
