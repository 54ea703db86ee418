// Tests of the incremental RBF module: one gradient step against values
// worked out by hand in single precision, the hidden activations, the
// priors re-weighting, the model blocks, reading cluster sets and the fatal
// checks.
#include "irbf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "allocate.h"
#include "clust_param.h"
#include "errors.h"
#include "test_util.h"

namespace {

using Rows = std::vector<std::vector<float>>;

// A one-element feature list holding 0. It is passed to every irbf_init call that is not itself
// testing feature lists.
const int kNoFeatures[] = {0};

// irbf_param hands back the address of the net's pointer field, so dereferencing it once gives the
// live array. Writes through the result change the net itself.
float *vector_of(int model, const char *name) {
  return *static_cast<float **>(irbf_param(model, name));
}
// Same as vector_of, for the two-level arrays such as weights, means and inv_var_m.
float **matrix_of(int model, const char *name) {
  return *static_cast<float ***>(irbf_param(model, name));
}

// A cluster model (not by class) holding the given centres and variances.
int cluster_of(const Rows &centers, const Rows &variances) {
  // Sizes come from the first centre row, so centers must hold at least one row and every row must
  // be that long.
  const int ninputs = static_cast<int>(centers[0].size());
  const int n = static_cast<int>(centers.size());
  const int cluster = cluster_build(ninputs, n, 1, 0, nullptr);
  // The cluster set's own centre and variance arrays are overwritten in place. The returned handle
  // owns them, and the caller frees it.
  float **c = *static_cast<float ***>(cluster_param(cluster, "pcenter", 0));
  float **v = *static_cast<float ***>(cluster_param(cluster, "pvariance", 0));
  for (int i = 0; i < n; i++)
    for (int j = 0; j < ninputs; j++) {
      c[i][j] = centers[static_cast<size_t>(i)][static_cast<size_t>(j)];
      v[i][j] = variances[static_cast<size_t>(i)][static_cast<size_t>(j)];
    }
  return cluster;
}

// Defaults: two classes, no bias unit, per-unit variances, normalised hidden activations and
// spread 1. When bias is 1 the weights have one row per Gaussian plus a last row for the bias
// unit, as in the three-row weights used with two centres below.
struct NetSpec {
  Rows centers, variances;
  int bias = 0, nclasses = 2, grandvar = 0, norm_outputs = 1;
  float hspread = 1.0f, weight_eta = 0.1f, mean_eta = 0.01f, inv_var_eta = 0.01f;
  Rows weights;  // [nhidden][nclasses]; empty keeps the random ones
  int cost_func = 0;
  float cost_param = 1.0f;
};

// A net placed on spec's centres, with spec's weights.
int net_of(const NetSpec &spec) {
  const int ninputs = static_cast<int>(spec.centers[0].size());
  const int ngauss = static_cast<int>(spec.centers.size());
  // The order is build, then init, then place on the centres, then overwrite the weights. Inverse
  // variances come from the cluster variances at placing time, with 1e-6 as the floor on the
  // inverse.
  const int net = irbf_build(ninputs, ngauss, spec.bias, spec.nclasses, spec.grandvar);
  irbf_init(net, spec.hspread, kNoFeatures, 1e-6f, spec.norm_outputs, spec.weight_eta,
            spec.mean_eta, spec.inv_var_eta, 0.01f, spec.cost_func, spec.cost_param);
  const int cluster = cluster_of(spec.centers, spec.variances);
  irbf_initialize_cluster_centers(net, cluster);
  // The cluster set is freed as soon as the net has been placed on it.
  cluster_free(cluster);
  float **w = matrix_of(net, "weights");
  // Only the rows and columns spec.weights gives are written. Any others keep the values the net
  // already had, so an empty spec.weights leaves them all.
  for (size_t j = 0; j < spec.weights.size(); j++)
    for (size_t k = 0; k < spec.weights[j].size(); k++) w[j][k] = spec.weights[j][k];
  return net;
}

// Copies the matrix into Rows so a snapshot taken before a step keeps the old values after the net
// moves them.
Rows rows_of(float **m, int nrows, int ncols) {
  Rows rows;
  for (int i = 0; i < nrows; i++) rows.emplace_back(m[i], m[i] + ncols);
  return rows;
}

// The row counts must match, or this helper stops at the ASSERT. Columns follow got's widths, so
// each want row needs at least as many entries.
void expect_rows(const Rows &got, const Rows &want, const char *what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); i++)
    for (size_t j = 0; j < got[i].size(); j++)
      EXPECT_FLOAT_EQ(got[i][j], want[i][j]) << what << "[" << i << "][" << j << "]";
}

TEST(IrbfStep, OneUpdateMatchesTheHandComputation) {
  // Worked in single precision, operation by operation, in the order the
  // step takes: log10 Gaussians (normalised through logadd in the first
  // case), linear outputs, output derivatives o - d, then per unit the
  // weights, means and inverse variances (summed per input and applied
  // after the last unit with grand variances).
  struct Case {
    const char *what;
    NetSpec spec;
    std::vector<float> x;
    int class_;
    // The pick is the larger of these outputs. In the first case 0.115 beats 0.092, giving class 1
    // although the pattern is class 1 anyway. In the second case 0.313 beats -0.151, giving class
    // 0.
    std::vector<float> outputs;  // before the step
    int picked;
    Rows means, inv_var, weights;
  };
  NetSpec unit;
  unit.centers = {{0, 0}, {1, 1}};
  unit.variances = {{1, 0.5f}, {2, 1}};
  unit.bias = 1;
  unit.weights = {{0.1f, -0.2f}, {0.3f, 0.05f}, {-0.1f, 0.2f}};
  NetSpec grand;
  grand.centers = {{0, 0}, {1, 1}};
  // With grand variances the per-input averages are (1+3)/2 = 2 and (0.25+0.75)/2 = 0.5. Their
  // inverses start at 0.5 and 2, and the expected values are those moved by one small step.
  grand.variances = {{1, 0.25f}, {3, 0.75f}};  // averages 2 and 0.5
  grand.grandvar = 1;
  grand.norm_outputs = 0;
  grand.hspread = 2.0f;
  grand.weights = {{0.1f, -0.2f}, {0.3f, 0.05f}};
  // Expected values are compared with EXPECT_FLOAT_EQ, within a few ULPs. The unit case has three
  // weight rows (two Gaussians plus bias); the grand case has one inverse-variance row shared by
  // every unit.
  const Case cases[] = {
      {"per-unit variances, normalised, bias",
       unit,
       {0.5f, 0.25f},
       1,
       {0.0922033563f, 0.115254194f},
       1,
       {{-0.000753602886f, -0.000753602886f}, {1.00008857f, 1.00026584f}},
       {{1.00018835f, 2.00004721f}, {0.500044286f, 1.00009966f}},
       {{0.0950303972f, -0.152313679f}, {0.295749277f, 0.0907882676f},
        {-0.109220341f, 0.28847459f}}},
      {"grand variances, plain, hspread 2",
       grand,
       {0.5f, 0.25f},
       0,
       {0.313426018f, -0.151301831f},
       0,
       {{4.50883417e-05f, 9.01766834e-05f}, {0.999804735f, 0.998828292f}},
       {{0.499879807f, 1.99977469f}},
       {{0.164497659f, -0.185786515f}, {0.350230843f, 0.0610694811f}}},
  };
  for (const Case &c : cases) {
    const int net = net_of(c.spec);
    // The return value is the class picked from the outputs before the update. The outputs array
    // read next still holds those pre-update values.
    EXPECT_EQ(irbf_inc_ctrain(net, c.x.data(), c.class_), c.picked) << c.what;
    expect_rows({std::vector<float>(vector_of(net, "outputs"), vector_of(net, "outputs") + 2)},
                {c.outputs}, c.what);
    expect_rows(rows_of(matrix_of(net, "means"), 2, 2), c.means, c.what);
    // Grand variances keep one inverse per input in inv_var; otherwise inv_var_m holds one row per
    // Gaussian.
    if (c.spec.grandvar)
      expect_rows({std::vector<float>(vector_of(net, "inv_var"), vector_of(net, "inv_var") + 2)},
                  c.inv_var, c.what);
    else
      expect_rows(rows_of(matrix_of(net, "inv_var_m"), 2, 2), c.inv_var, c.what);
    expect_rows(rows_of(matrix_of(net, "weights"), static_cast<int>(c.spec.weights.size()), 2),
                c.weights, c.what);
    // A single step counts its pattern once, both in its class and in the total.
    EXPECT_EQ(vector_of(net, "class_cnt")[c.class_], 1.0f);
    EXPECT_EQ(*static_cast<float *>(irbf_param(net, "total_npatterns")), 1.0f);
    irbf_free(net);
  }
}

// One normalised Gaussian makes the outputs equal the weights, 0.2 and 0.8, so class 1 is picked.
// A weight step of 10 toward class 0 is then large enough that the same point classifies as 0
// afterwards.
TEST(IrbfStep, ReturnsTheClassChosenBeforeTheWeightsMove) {
  NetSpec spec;
  spec.centers = {{0}};
  spec.variances = {{1}};
  spec.weights = {{0.2f, 0.8f}};
  spec.weight_eta = 10.0f;
  const int net = net_of(spec);
  const float x[] = {0};
  EXPECT_EQ(irbf_inc_ctrain(net, x, 0), 1);
  EXPECT_EQ(irbf_classify(net, x), 0);
  irbf_free(net);
}

TEST(IrbfEval, HiddenActivations) {
  const float far[] = {1000.0f};
  const float one[] = {1.0f};
  {
    // One normalised Gaussian is always fully on.
    NetSpec spec;
    spec.centers = {{0}};
    spec.variances = {{1}};
    const int net = net_of(spec);
    // x = 1000 is far from the centre, yet normalisation divides the activation by the sum over
    // the one unit, so it stays 1. The output is exactly weight 0.
    irbf_eval(net, far);
    float *out = vector_of(net, "outputs");
    const float w0 = matrix_of(net, "weights")[0][0];
    EXPECT_EQ(out[0], w0);
    irbf_free(net);
  }
  {
    // Far from every unnormalised Gaussian only the bias unit carries.
    NetSpec spec;
    spec.centers = {{0}, {1}};
    spec.variances = {{1}, {1}};
    spec.bias = 1;
    spec.norm_outputs = 0;
    // The last row belongs to the bias unit. At x = 1000 both Gaussians contribute nothing, so the
    // weights of 5 vanish and the outputs are 0.25 and -0.5.
    spec.weights = {{5, 5}, {5, 5}, {0.25f, -0.5f}};
    const int net = net_of(spec);
    irbf_eval(net, far);
    EXPECT_EQ(vector_of(net, "outputs")[0], 0.25f);
    EXPECT_EQ(vector_of(net, "outputs")[1], -0.5f);
    irbf_free(net);
  }
  {
    // exp(-d / 2): with extra_hspread 2 at test the variance doubles, so the
    // activation is the square root of the training one.
    NetSpec spec;
    spec.centers = {{0}};
    spec.variances = {{1}};
    spec.norm_outputs = 0;
    spec.weights = {{1, 0}};
    const int net = net_of(spec);
    // At x = 1 with variance 1 the squared distance is 1, giving exp(-0.5). Doubling the variance
    // gives exp(-0.25), which is its square root.
    irbf_eval(net, one);
    const float training = vector_of(net, "outputs")[0];
    EXPECT_FLOAT_EQ(training, std::exp(-0.5f));
    // Arguments: no prior adjustment, no priors, extra_hspread 2. Only evaluation changes; the
    // same point is then evaluated again.
    irbf_test_init(net, 0, nullptr, 2.0f);
    irbf_eval(net, one);
    EXPECT_FLOAT_EQ(vector_of(net, "outputs")[0], std::sqrt(training));
    irbf_free(net);
  }
}

TEST(IrbfInit, VariancesInvertWithTheFloor) {
  // A variance of 0 (a split centre that never got patterns) inverts to
  // 1 / floor; a huge one is floored.
  NetSpec spec;
  spec.centers = {{0, 0, 0}, {1, 1, 1}};
  spec.variances = {{0, 4, 1e9f}, {0, 0.5f, 1e-9f}};
  const int net = net_of(spec);
  // Row 0 inverts 0 to 1e6 = 1/1e-6; 4 gives 0.25; 1e9 would give 1e-9 but is floored at 1e-6. Row
  // 1: 0.5 gives 2, and 1e-9 gives 1e9, since only the lower side is floored.
  expect_rows(rows_of(matrix_of(net, "inv_var_m"), 2, 3), {{1e6f, 0.25f, 1e-6f}, {1e6f, 2, 1e9f}},
              "per unit");
  irbf_free(net);
  spec.grandvar = 1;
  const int grand = net_of(spec);
  const float *inv = vector_of(grand, "inv_var");
  EXPECT_FLOAT_EQ(inv[0], 1e6f);  // average 0
  // The grand average of input 1 is (4 + 0.5) / 2 = 2.25. Input 2 averages about 5e8, whose
  // inverse is raised to the floor.
  EXPECT_FLOAT_EQ(inv[1], 1.0f / 2.25f);
  EXPECT_FLOAT_EQ(inv[2], 1e-6f);
  irbf_free(grand);
}

TEST(IrbfClassify, PriorsReweightByTheTrainingShares) {
  // One normalised Gaussian: the outputs are the weights.
  struct Case {
    const char *what;
    std::vector<float> outputs, counts, priors;
    int adjust, class_;
    std::vector<float> after;
  };
  // Worked shares case: each output is divided by its class share and multiplied by its prior.
  // That gives 0.3 × 0.5 / 0.25 = 0.6 and 0.7 × 0.5 / 0.75 ≈ 0.4667, then normalising by their sum
  // 1.0667 gives 0.5625 and 0.4375. A class with count 0 scores 0, and a total of 0 leaves the
  // outputs as they are.
  const Case cases[] = {
      {"plain", {0.3f, 0.7f}, {1, 3}, {0.5f, 0.5f}, 0, 1, {0.3f, 0.7f}},
      {"shares 1/4 and 3/4", {0.3f, 0.7f}, {1, 3}, {0.5f, 0.5f}, 1, 0, {0.5625f, 0.4375f}},
      {"class never trained on", {0.3f, 0.7f}, {0, 4}, {0.9f, 0.1f}, 1, 1, {0.0f, 1.0f}},
      {"nothing trained on", {0.3f, 0.7f}, {0, 0}, {0.5f, 0.5f}, 1, 1, {0.3f, 0.7f}},
      // Dividing by a negative sum would turn the order round.
      {"negative outputs", {-0.2f, -0.1f}, {2, 2}, {0.5f, 0.5f}, 1, 1, {-0.2f, -0.1f}},
  };
  for (const Case &c : cases) {
    NetSpec spec;
    spec.centers = {{0}};
    spec.variances = {{1}};
    spec.weights = {c.outputs};
    const int net = net_of(spec);
    // No training happens here, so the counts and total are written straight into the net through
    // its parameter pointers before irbf_test_init reads them.
    float *counts = vector_of(net, "class_cnt");
    counts[0] = c.counts[0];
    counts[1] = c.counts[1];
    *static_cast<float *>(irbf_param(net, "total_npatterns")) = c.counts[0] + c.counts[1];
    irbf_test_init(net, c.adjust, c.priors.data(), 1.0f);
    const float x[] = {0};
    EXPECT_EQ(irbf_classify(net, x), c.class_) << c.what;
    EXPECT_FLOAT_EQ(vector_of(net, "outputs")[0], c.after[0]) << c.what;
    EXPECT_FLOAT_EQ(vector_of(net, "outputs")[1], c.after[1]) << c.what;
    irbf_free(net);
  }
}

std::string write_text(int net) {
  return test_util::written([net](FILE *fp) { return irbf_write_model(net, fp); });
}

int read_text(const std::string &text) {
  test_util::FilePtr fp = test_util::stream_with(text);
  // Every read in this file uses the same four trailing settings, so a round trip compares only
  // what the file itself carries.
  return irbf_read_model(fp.get(), 0.5f, 0.25f, 0.125f, 1e-3f);
}

// A trained net of each variance kind.
int trained_net(int grandvar) {
  NetSpec spec;
  spec.centers = {{0, 0}, {1, 1}, {2, 0}};
  spec.variances = {{1, 1}, {0.5f, 2}, {1, 0.25f}};
  spec.bias = 1;
  spec.nclasses = 3;
  spec.grandvar = grandvar;
  const int net = net_of(spec);
  const int features[] = {2, 4, 1};
  // A second irbf_init replaces the first one's spread and feature list. The file written later
  // carries hspread 1.5 and features {2, 4, 1}.
  irbf_init(net, 1.5f, features, 1e-6f, 1, 0.1f, 0.01f, 0.01f, 0.01f, 0, 1.0f);
  const float patterns[][2] = {{0.1f, 0.2f}, {1.2f, 0.9f}, {2.1f, 0.3f}, {0.4f, 0.1f}};
  // Patterns go to classes 0, 1, 2, 0 in turn, so the model records a total of 4 patterns.
  for (int p = 0; p < 4; p++) irbf_inc_ctrain(net, patterns[p], p % 3);
  return net;
}

TEST(IrbfFile, WriteReadWriteIsIdentical) {
  for (int grandvar : {0, 1}) {
    const int net = trained_net(grandvar);
    const std::string text = write_text(net);
    EXPECT_NE(text.find("total_npat     4"), std::string::npos) << text;
    // The inverse-variance block shows the variance kind: a vector of 2 inputs with grand
    // variances, a 3-by-2 matrix (one row per Gaussian) otherwise.
    EXPECT_NE(text.find(grandvar ? "inv_var 2\n" : "inv_var 3 2\n"), std::string::npos) << text;
    const int read = read_text(text);
    ASSERT_GE(read, 0);
    EXPECT_EQ(write_text(read), text);
    EXPECT_EQ((*static_cast<int **>(irbf_param(read, "features")))[2], 1);
    // The same net classifies alike.
    const float probe[] = {1.5f, 0.5f};
    EXPECT_EQ(irbf_classify(read, probe), irbf_classify(net, probe));
    // After classify, the outputs of the read net and the original must agree exactly, not only
    // their argmax.
    EXPECT_EQ(vector_of(read, "outputs")[2], vector_of(net, "outputs")[2]);
    irbf_free(read);
    irbf_free(net);
  }
}

// The cost given to irbf_init steers every step after the net is placed on
// its centres, is written to the model and steers a net read back: the
// top-two difference moves only the weights of the pattern's class and its
// closest rival, the squared error those of every class.
TEST(IrbfCost, KeptThroughInitialisationAndWrittenToTheModel) {
  const struct {
    int cost_func;
    float cost_param;
    const char *written;
    bool third_moves;  // the weights of the class that is neither
  } cases[] = {
      {0, 1.0f, "cost_func      0\ncost_param     1\n", true},
      {4, 0.25f, "cost_func      4\ncost_param     0.25\n", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.cost_func);
    NetSpec spec;
    spec.centers = {{0, 0}, {1, 1}};
    spec.variances = {{1, 1}, {1, 1}};
    spec.nclasses = 3;
    // Class 1 scores lowest, class 0 is its closest rival, class 2 neither.
    spec.weights = {{0.5f, 0.1f, -0.4f}, {0.5f, 0.2f, -0.3f}};
    spec.cost_func = c.cost_func;
    spec.cost_param = c.cost_param;
    const int net = net_of(spec);
    const std::string text = write_text(net);
    EXPECT_NE(text.find(c.written), std::string::npos) << text;
    const int read = read_text(text);
    ASSERT_GE(read, 0);
    EXPECT_EQ(write_text(read), text);
    const float x[] = {0.5f, 0.5f};
    // The original net and the one read back from its text must move the same weights.
    for (int model : {net, read}) {
      const Rows before = rows_of(matrix_of(model, "weights"), 2, 3);
      irbf_inc_ctrain(model, x, 1);
      const Rows after = rows_of(matrix_of(model, "weights"), 2, 3);
      for (size_t j = 0; j < 2; j++) {
        EXPECT_NE(after[j][0], before[j][0]) << "model " << model << " unit " << j;
        EXPECT_NE(after[j][1], before[j][1]) << "model " << model << " unit " << j;
        EXPECT_EQ(after[j][2] != before[j][2], c.third_moves) << "model " << model << " unit " << j;
      }
    }
    irbf_free(read);
    irbf_free(net);
  }
}

TEST(IrbfFile, SizesThatDisagreeAreRefused) {
  const int net = trained_net(0);
  const std::string good = write_text(net);
  irbf_free(net);
  struct Case {
    const char *what, *from, *to;
  };
  const Case cases[] = {
      {"no inputs", "ninputs        2", "ninputs        0"},
      {"hidden count without the bias", "nhidden        4", "nhidden        3"},
      {"bias other than 0 or 1", "bias           1", "bias           2"},
      {"no spread", "hspread        1.5", "hspread        0"},
      {"feature count above the inputs", "features 3\n0    2", "features 3\n0    5"},
      // Sizes the arrays do not back are refused before the net is built
      // (10^8 hidden units once cost gigabytes of zeros first).
      {"hidden units the file does not hold", "ngauss_hidden  3\nbias           1\nnhidden        4",
       "ngauss_hidden  100000000\nbias           1\nnhidden        100000001"},
  };
  for (const Case &c : cases) {
    const std::string text = test_util::replaced(good, c.from, c.to);
    EXPECT_EQ(read_text(text), -2) << c.what;
  }
  // An empty stream gives -1, a different code from the -2 for sizes that disagree.
  EXPECT_EQ(read_text(""), -1);
  // A net with its inverse variances missing.
  EXPECT_EQ(read_text(good.substr(0, good.rfind("<BEGIN_PARAM>"))), -1);
}

// A file holding the given cluster sets, rewound.
FILE *cluster_file(const std::vector<int> &clusters) {
  // The sets are written one after another, and the stream is rewound so reads start at the first.
  // The caller closes the file.
  FILE *fp = std::tmpfile();
  for (int c : clusters) EXPECT_EQ(cluster_write_model(c, fp), 0);
  std::rewind(fp);
  return fp;
}

TEST(IrbfReadCluster, MergesTheClassesAndHandsBackItsOwnFeatureList) {
  const int counts[] = {1, 0, 2};
  // Centres by class with counts 1, 0 and 2 make 3 in all. Class 2's centre 1 lands at merged
  // index 1 + 0 + 1 = 2, which is where the 7 is expected below.
  const int by_class = cluster_build(2, 3, 3, 1, counts);
  const int features[] = {2, 3, 0};
  cluster_init(by_class, features);
  (*static_cast<float ***>(cluster_param(by_class, "pcenter", 2)))[1][0] = 7.0f;
  FILE *fp = cluster_file({by_class, by_class});
  // Each call consumes one cluster set from the stream, so the two loops read the two copies in
  // turn.
  for (int set = 0; set < 2; set++) {
    int ninputs = 0, ncenters = 0;
    int *list = nullptr;
    const int cluster = irbf_read_cluster("x.param", fp, &ninputs, &ncenters, &list);
    EXPECT_EQ(ninputs, 2);
    EXPECT_EQ(ncenters, 3);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::vector<int>(list, list + 3), std::vector<int>({2, 3, 0}));
    EXPECT_EQ((*static_cast<float ***>(cluster_param(cluster, "pcenter", 0)))[2][0], 7.0f);
    // The feature list belongs to the caller and is released with deallocate_ivector.
    deallocate_ivector(list);
    cluster_free(cluster);
  }
  std::fclose(fp);
  cluster_free(by_class);
}

TEST(IrbfParam, UnknownNameWarns) {
  const int net = trained_net(1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(irbf_param(net, "priors_list"), nullptr);
  exit_nnsubs();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("parameter priors_list not defined"), std::string::npos) << err;
  irbf_free(net);
}

TEST(IrbfFatal, BadSettingsStopWithTheirMessage) {
  struct Case {
    const char *what;
    void (*run)();
    const char *message;
  };
  // Each case runs in a child process through EXPECT_EXIT. It must exit with code 255 and print a
  // message matching the text as a regular expression, which is why the brackets are escaped.
  const Case cases[] = {
      {"no inputs", [] { irbf_build(0, 2, 0, 2, 0); }, "irbf_build: ninputs is negative = 0"},
      {"no Gaussians", [] { irbf_build(2, -1, 0, 2, 0); },
       "irbf_build: ngauss_hidden is negative = -1"},
      {"no classes", [] { irbf_build(2, 2, 0, 0, 0); }, "irbf_build: nclasses is negative = 0"},
      {"zero spread",
       [] { irbf_init(irbf_build(1, 1, 0, 2, 0), 0.0f, kNoFeatures, 1e-6f, 1, 0.1f, 0.01f, 0.01f,
                      0.01f, 0, 1.0f); },
       "irbf_init: hspread is negative = 0.000000"},
      {"negative spread", [] { irbf_check_spreads(-1.0f, 1.0f, 1e-6f); },
       "irbf_init: hspread is negative = -1.000000"},
      {"zero test spread", [] { irbf_check_spreads(1.0f, 0.0f, 1e-6f); },
       "irbf_test_init: extra_hspread is negative = 0.000000"},
      {"zero floor", [] { irbf_check_spreads(1.0f, 1.0f, 0.0f); },
       "irbf_init: minimum_inv_var is negative = 0.000000"},
      {"test spread at test_init",
       [] { irbf_test_init(irbf_build(1, 1, 0, 2, 0), 0, nullptr, -2.0f); },
       "irbf_test_init: extra_hspread is negative = -2.000000"},
      {"negative weight step",
       [] { irbf_init(irbf_build(1, 1, 0, 2, 0), 1.0f, kNoFeatures, 1e-6f, 1, -0.5f, 0.01f,
                      0.01f, 0.01f, 0, 1.0f); },
       "irbf_init: weight_eta -0.500000 is out of range"},
      {"negative mean step",
       [] { irbf_init(irbf_build(1, 1, 0, 2, 0), 1.0f, kNoFeatures, 1e-6f, 1, 0.1f, -1.0f,
                      0.01f, 0.01f, 0, 1.0f); },
       "irbf_init: mean_eta -1.000000 is out of range"},
      {"negative variance step",
       [] { irbf_init(irbf_build(1, 1, 0, 2, 0), 1.0f, kNoFeatures, 1e-6f, 1, 0.1f, 0.01f,
                      -0.01f, 0.01f, 0, 1.0f); },
       "irbf_init: inv_var_eta -0.010000 is out of range"},
      {"class past the outputs",
       [] {
         const float x[] = {0};
         irbf_inc_ctrain(irbf_build(1, 1, 0, 2, 0), x, 2);
       },
       "irbf_inc_ctrain: class 2 is out of range \\[0,1\\]"},
      {"negative class",
       [] {
         const float x[] = {0};
         irbf_inc_ctrain(irbf_build(1, 1, 0, 2, 0), x, -1);
       },
       "irbf_inc_ctrain: class -1 is out of range"},
      {"centres of other inputs",
       [] { irbf_initialize_cluster_centers(irbf_build(2, 1, 0, 2, 0), cluster_of({{0}}, {{1}})); },
       "irbf_initialize_cluster_centers: 1 centers of 1 inputs cannot place 1 units of 2 inputs"},
      {"one centre fewer than units",
       [] { irbf_initialize_cluster_centers(irbf_build(1, 2, 0, 2, 0), cluster_of({{0}}, {{1}})); },
       "irbf_initialize_cluster_centers: 1 centers of 1 inputs cannot place 2 units of 1 inputs"},
      {"no cluster set left",
       [] {
         // An empty stream holds no cluster set, so the read reports error -1 and the process
         // exits.
         FILE *fp = std::tmpfile();
         int n, c;
         int *list;
         irbf_read_cluster("fold.param", fp, &n, &c, &list);
       },
       "irbf: read error -1 on parameter file fold.param"},
      {"cluster set without centres",
       [] {
         // A cluster set built with 0 centres writes and reads back, but no centres come out of
         // it.
         FILE *fp = cluster_file({cluster_build(2, 0, 2, 0, nullptr)});
         int n, c;
         int *list;
         irbf_read_cluster("fold.param", fp, &n, &c, &list);
       },
       "irbf_read_cluster: No centers from clustering"},
  };
  for (const Case &c : cases)
    EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(255), c.message) << c.what;
}

}  // namespace
