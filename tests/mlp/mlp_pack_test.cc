// Tests of the perceptron module: the model file both ways and its size
// checks, a forward pass computed by hand, back-propagation against
// numerical gradients, batch against per-pattern updates, the three rate
// schemes, and classification with priors.
#include "mlp_pack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "errors.h"
#include "param_util.h"
#include "random.h"
#include "sigm.h"
#include "test_util.h"

namespace {

using test_util::FilePtr;
using test_util::stream_with;

std::string written(int model) {
  return test_util::written([model](FILE *fp) { return mlp_write_model(model, fp); });
}

template <typename T>
T &field(int model, const char *name, int layer = 0) {
  return *static_cast<T *>(mlp_param(model, name, layer));
}

float **weights(int model, int layer) { return field<float **>(model, "weights", layer); }
const float *outputs(int model) { return field<float *>(model, "output"); }

// A network of the widths given (without bias), seeded random weights in
// [-1, 1], rates 0.5 and sigmoid parameters 1.
int make_net(const std::vector<int> &widths, int etta_type, int cost, int hidden, int out,
             float alpha = 0.0f, float decay = 0.0f) {
  set_random_seed(7);
  set_nn_random();
  const int model = mlp_build(static_cast<int>(widths.size()), widths.data(), etta_type);
  const std::vector<float> etta(widths.size(), 0.5f), params(widths.size(), 1.0f);
  const int no_features[] = {0};
  mlp_init(model, 1.0f, hidden, out, etta.data(), no_features, 10);
  mlp_set_train_params(model, cost, 0.5f, etta.data(), alpha, decay, 0.1f, 0.5f, 0.0f,
                       params.data());
  return model;
}

// A copy of a network made through its file, with the training factors
// given again (they are not stored).
int clone(int model, float alpha, float decay) {
  const int copy = mlp_read_model(stream_with(written(model)).get());
  const int nlayers = field<int>(model, "nlayers");
  std::vector<float> etta(static_cast<size_t>(nlayers)), params(static_cast<size_t>(nlayers));
  for (int i = 0; i < nlayers; i++) {
    etta[static_cast<size_t>(i)] = field<float>(model, "etta", i);
    params[static_cast<size_t>(i)] = field<float>(model, "sigm_param", i);
  }
  mlp_set_train_params(copy, field<int>(model, "cost_func"), 0.5f, etta.data(), alpha, decay,
                       field<float>(model, "kappa"), field<float>(model, "epsilon"),
                       field<float>(model, "tolerance"), params.data());
  return copy;
}

// The stored matrix named label of layer (1..nlayers-1), as the model file
// holds it: the layer blocks are read back with a table of that one entry.
std::vector<float> stored_matrix(int model, int layer, const char *label) {
  const int *layers = field<int *>(model, "layers");
  std::vector<float> values(static_cast<size_t>(layers[layer] * layers[layer - 1]));
  const std::string text = written(model);
  const int blocks_per_layer = text.find("m_etta") != std::string::npos ? 2 : 1;
  FilePtr fp = stream_with(text);
  // Blocks of other shapes are skipped unread by a table without entries.
  PARAM tab[] = {{label, PARAM_FLOAT_MATRIX, values.data(), layers[layer], layers[layer - 1]}};
  param_getblk(fp.get(), tab, 0);
  param_getblk(fp.get(), tab, 0);
  for (int i = 1; i <= layer; i++)
    for (int block = 0; block < blocks_per_layer; block++)
      param_getblk(fp.get(), tab, i == layer ? 1 : 0);
  return values;
}

// The rows of a layer's weights that feed its real nodes (the bias node's
// row is never used).
std::vector<std::vector<float>> weight_rows(int model, int layer) {
  const int *layers = field<int *>(model, "layers");
  std::vector<std::vector<float>> copy;
  for (int j = 0; j < layers[layer] - 1; j++)
    copy.emplace_back(weights(model, layer)[j], weights(model, layer)[j] + layers[layer - 1]);
  return copy;
}

TEST(MlpPack, ModelFileReadsBackAndWritesTheSameText) {
  for (int etta_type : {0, 1, 2}) {
    const int model = make_net({3, 4, 2}, etta_type, SQ_ERR, SYM_SIGM, SIGM);
    field<float *>(model, "class_cnt")[1] = 5.0f;
    field<float>(model, "total_npatterns") = 5.0f;
    const std::string text = written(model);
    const int copy = mlp_read_model(stream_with("run comment\n" + text).get());
    ASSERT_GE(copy, 0) << etta_type;
    EXPECT_EQ(written(copy), text) << etta_type;
    EXPECT_EQ(text.find("m_etta") != std::string::npos, etta_type == 2);
    mlp_free(copy);
    mlp_free(model);
  }
}

TEST(MlpPack, ReadingUnderCostThreeMakesTheOutputLayerLinear) {
  const int model = make_net({2, 3, 2}, 0, PC_PROC, SIGM, SIGM);
  const int copy = mlp_read_model(stream_with(written(model)).get());
  EXPECT_EQ(field<int>(copy, "sigm_type", 2), LINEAR);
  EXPECT_EQ(field<int>(copy, "sigm_type", 1), SIGM);
  mlp_free(copy);
  mlp_free(model);
}

// A small valid file whose text the size cases below change in one place.
const char *const kSmallModel =
    "<BEGIN_PARAM>\nnlayers        2\naccum_trials   0\nnet_inputs     2\n"
    "net_outputs    1\ncriterion      0\netta_type      0\netta_tau       0\n"
    "total_npat     0\n<END_PARAM>\n"
    "<BEGIN_PARAM>\ntype0          4\nparm0          1\n"
    "{BEGIN_VECTOR\nlayers 2\n0    3\n1    2\nEND_VECTOR}\n"
    "{BEGIN_VECTOR\nfeatures 3\n0    2\n1    4\n2    1\nEND_VECTOR}\n"
    "{BEGIN_VECTOR\nclass_cnt 1\n0    0\nEND_VECTOR}\n<END_PARAM>\n"
    "<BEGIN_PARAM>\ntype           0\nparm           1\netta0          0\n"
    "{BEGIN_MATRIX\nweights 2 3\n0 0    1\n0 1    2\n0 2    3\n1 0    0\n1 1    0\n"
    "1 2    0\nEND_MATRIX}\n<END_PARAM>\n";

std::string changed(const std::string &from, const std::string &to) {
  return test_util::replaced(kSmallModel, from, to);
}

TEST(MlpPack, ReadingRefusesSizesThatCannotMakeTheNetwork) {
  const int good = mlp_read_model(stream_with(kSmallModel).get());
  ASSERT_GE(good, 0);
  EXPECT_EQ(field<int *>(good, "features")[2], 1);
  mlp_free(good);
  // The bias node's row feeds nothing: a file may leave it out.
  const int no_bias_row = mlp_read_model(stream_with(changed("1 0    0\n1 1    0\n1 2    0\n", "")).get());
  ASSERT_GE(no_bias_row, 0);
  EXPECT_EQ(weights(no_bias_row, 1)[0][2], 3.0f);
  mlp_free(no_bias_row);
  struct Case {
    const char *what;
    std::string text;
    int code;
  };
  const Case cases[] = {
      {"one layer", changed("nlayers        2", "nlayers        1"), MLP_BAD_SIZES},
      {"a layer of one node", changed("1    2\nEND_VECTOR}", "1    1\nEND_VECTOR}"),
       MLP_BAD_SIZES},
      {"net_inputs not one below layers[0]", changed("net_inputs     2", "net_inputs     3"),
       MLP_BAD_SIZES},
      {"net_outputs not one below the last layer", changed("net_outputs    1", "net_outputs    2"),
       MLP_BAD_SIZES},
      {"layers vector shorter than nlayers", changed("1    2\nEND_VECTOR}", "END_VECTOR}"),
       MLP_BAD_SIZES},
      {"feature count above ninputs", changed("0    2\n1    4", "0    3\n1    4"),
       MLP_BAD_SIZES},
      {"negative feature", changed("1    4", "1    -1"), MLP_BAD_SIZES},
      // Declared sizes are refused for what the file holds, before they
      // cost memory.
      {"nlayers far above the widths vector", changed("nlayers        2", "nlayers        20000000"),
       MLP_BAD_SIZES},
      {"a layer far wider than its weights",
       test_util::replaced(changed("net_outputs    1", "net_outputs    19999999"),
                           "1    2\nEND_VECTOR}", "1    20000000\nEND_VECTOR}"),
       MLP_BAD_SIZES},
      {"weights short of a node's row",
       changed("0 2    3\n1 0    0\n1 1    0\n1 2    0\n", ""),
       MLP_BAD_SIZES},
      {"no weights", changed("{BEGIN_MATRIX\nweights", "{BEGIN_MATRIX\nunknown"), MLP_BAD_SIZES},
      {"layer blocks running out before nlayers",
       test_util::replaced(changed("nlayers        2", "nlayers        3"),
                           "layers 2\n0    3\n1    2\n", "layers 3\n0    3\n1    2\n2    2\n"),
       -1},
      {"no layer block", changed("<BEGIN_PARAM>\ntype  ", "<NOT_A_BLOCK>\ntype  "), -1},
      {"no block at all", "just a comment\n", -1},
  };
  for (const Case &c : cases) EXPECT_EQ(mlp_read_model(stream_with(c.text).get()), c.code) << c.what;
}

TEST(MlpPack, ForwardPassMatchesAHandComputation) {
  // Widths 2, 2, 1: a logistic hidden layer and a linear output. The last
  // row of each matrix feeds a bias node and must not count.
  const int model = make_net({2, 2, 1}, 0, SQ_ERR, SIGM, LINEAR);
  const float hidden[3][3] = {{0.5f, -1.0f, 0.25f}, {2.0f, 0.5f, -0.5f}, {1e6f, 1e6f, 1e6f}};
  const float out[2][3] = {{1.5f, -2.0f, 0.75f}, {1e6f, 1e6f, 1e6f}};
  for (int j = 0; j < 3; j++)
    for (int k = 0; k < 3; k++) weights(model, 1)[j][k] = hidden[j][k];
  for (int j = 0; j < 2; j++)
    for (int k = 0; k < 3; k++) weights(model, 2)[j][k] = out[j][k];
  field<float>(model, "sigm_param", 1) = 2.0f;
  const float x[] = {1.0f, 2.0f};
  mlp_eval(model, x);
  // h0 = s(2 (0.5 - 2 + 0.25)), h1 = s(2 (2 + 1 - 0.5)), y = 1.5 h0 - 2 h1 + 0.75
  const double h0 = 1.0 / (1.0 + std::exp(2.5)), h1 = 1.0 / (1.0 + std::exp(-5.0));
  EXPECT_NEAR(outputs(model)[0], 1.5 * h0 - 2.0 * h1 + 0.75, 1e-6);
  mlp_free(model);
}

TEST(MlpPack, OutputsSumToOneUnderTheSoftmaxCost) {
  const int model = make_net({3, 4, 3}, 0, MAX_LIKE, SIGM, SIGM);
  const float x[] = {0.3f, -1.0f, 2.0f};
  mlp_eval(model, x);
  const float *o = outputs(model);
  EXPECT_NEAR(o[0] + o[1] + o[2], 1.0f, 1e-6);
  mlp_free(model);
}

// Cost of the outputs whose derivative the module back-propagates.
using Loss = std::function<double(const float *o, const float *d, int n)>;

double half_squares(const float *o, const float *d, int n) {
  double e = 0;
  for (int i = 0; i < n; i++) e += 0.5 * (o[i] - d[i]) * (o[i] - d[i]);
  return e;
}

double cross_entropy(const float *o, const float *d, int n) {
  double e = 0;
  for (int i = 0; i < n; i++) e -= d[i] * std::log(o[i]) + (1 - d[i]) * std::log(1 - o[i]);
  return e;
}

double log_likelihood(const float *o, const float *d, int n) {
  double e = 0;
  for (int i = 0; i < n; i++) e -= d[i] * std::log(o[i]);
  return e;
}

TEST(MlpPack, BackPropagationFollowsTheNumericalGradient) {
  struct Case {
    const char *what;
    int cost, hidden, out;
    Loss loss;
  };
  const Case cases[] = {
      {"squared error, logistic layers", SQ_ERR, SIGM, SIGM, half_squares},
      {"cross entropy, symmetric hidden layers", CROSS_ENTROPY, SYM_SIGM, SIGM, cross_entropy},
      {"softmax likelihood", MAX_LIKE, SIGM, SIGM, log_likelihood},
      {"linear outputs of cost three", PC_PROC, SYM_SIGM, LINEAR, half_squares},
  };
  const float x[] = {0.4f, -0.7f, 1.1f};
  const float d[] = {0.0f, 1.0f};
  for (const Case &c : cases) {
    const int model = make_net({3, 4, 3, 2}, 0, c.cost, c.hidden, c.out);
    field<float>(model, "sigm_param", 1) = 1.5f;
    field<float>(model, "sigm_param", 2) = 0.8f;
    for (int layer = 1; layer <= 3; layer++) field<float>(model, "etta", layer) = 1.0f;
    auto loss_at = [&] {
      mlp_eval(model, x);
      return c.loss(outputs(model), d, 2);
    };
    // Numerical gradient of every weight that feeds a real node.
    std::vector<std::vector<std::vector<double>>> numeric(4);
    const double h = 5e-3;
    for (int layer = 1; layer <= 3; layer++) {
      const int *layers = field<int *>(model, "layers");
      numeric[layer].assign(layers[layer] - 1, std::vector<double>(layers[layer - 1]));
      for (int j = 0; j < layers[layer] - 1; j++) {
        for (int k = 0; k < layers[layer - 1]; k++) {
          float &w = weights(model, layer)[j][k];
          const float saved = w;
          w = saved + static_cast<float>(h);
          const double up = loss_at();
          w = saved - static_cast<float>(h);
          const double down = loss_at();
          w = saved;
          numeric[layer][j][k] = (up - down) / (2 * h);
        }
      }
    }
    // One step at rate 1 without momentum moves each weight by its
    // negative gradient.
    std::vector<std::vector<std::vector<float>>> before(4);
    for (int layer = 1; layer <= 3; layer++) before[layer] = weight_rows(model, layer);
    mlp_inc_train(model, x, d);
    for (int layer = 1; layer <= 3; layer++) {
      for (size_t j = 0; j < numeric[layer].size(); j++) {
        for (size_t k = 0; k < numeric[layer][j].size(); k++) {
          const double step = weights(model, layer)[j][k] - before[layer][j][k];
          EXPECT_NEAR(step, -numeric[layer][j][k], 1e-3 + 0.02 * std::fabs(numeric[layer][j][k]))
              << c.what << ", layer " << layer << " weight " << j << "," << k;
        }
      }
    }
    mlp_free(model);
  }
}

TEST(MlpPack, BatchUpdatesMatchPerPatternSteps) {
  const float patterns[3][2] = {{0.5f, -1.0f}, {1.5f, 0.25f}, {-0.75f, 0.8f}};
  const int classes[3] = {0, 1, 1};
  // With momentum and decay: a batch of one pattern, updated at once, takes
  // the same step as the per-pattern form, pattern after pattern.
  // Both start from the weights as stored, which the file rounds.
  const int base = make_net({2, 3, 2}, 0, SQ_ERR, SIGM, SIGM, 0.6f, 0.01f);
  const int incremental = clone(base, 0.6f, 0.01f);
  const int batched = clone(base, 0.6f, 0.01f);
  for (int p = 0; p < 3; p++) {
    mlp_inc_ctrain(incremental, patterns[p], classes[p]);
    mlp_batch_ctrain(batched, patterns[p], classes[p]);
    mlp_batch_update_weights(batched);
  }
  for (int layer = 1; layer <= 2; layer++) {
    EXPECT_EQ(weight_rows(batched, layer), weight_rows(incremental, layer)) << layer;
    EXPECT_EQ(stored_matrix(batched, layer, "weight_delta"),
              stored_matrix(incremental, layer, "weight_delta"))
        << layer;
  }

  // Without momentum: a batch of three moves the weights by the sum of the
  // three gradients taken at the starting weights.
  const int whole = clone(incremental, 0.0f, 0.0f);
  std::vector<std::vector<float>> start[3] = {{}, weight_rows(whole, 1), weight_rows(whole, 2)};
  std::vector<int> singles;
  for (int p = 0; p < 3; p++) {
    singles.push_back(clone(incremental, 0.0f, 0.0f));
    mlp_batch_ctrain(singles.back(), patterns[p], classes[p]);
    mlp_batch_update_weights(singles.back());
    mlp_batch_ctrain(whole, patterns[p], classes[p]);
  }
  mlp_batch_update_weights(whole);
  for (int layer = 1; layer <= 2; layer++) {
    const auto &from = start[layer];
    const auto sum = weight_rows(whole, layer);
    for (size_t j = 0; j < from.size(); j++) {
      for (size_t k = 0; k < from[j].size(); k++) {
        double expected = from[j][k];
        for (int s : singles) expected += weights(s, layer)[j][k] - from[j][k];
        EXPECT_NEAR(sum[j][k], expected, 1e-6) << layer << " " << j << "," << k;
      }
    }
  }
  for (int s : singles) mlp_free(s);
  mlp_free(whole);
  mlp_free(batched);
  mlp_free(incremental);
  mlp_free(base);
}

TEST(MlpPack, AdaptiveRatesChangeAfterTheStepThatUsesThem) {
  // One linear output of one input: with x = 1 the gradient of both weights
  // is -(y - d), so each step shows the rate it used. Batches 1 and 2 both
  // step at the initial rate (batch 1 has no earlier gradient, batch 2 adapts
  // only after its step); batch 3 steps at the adapted rate.
  struct Case {
    const char *what;
    float rate, kappa, epsilon, adapted;
  };
  const Case cases[] = {
      {"same sign: grows by kappa", 0.1f, 0.05f, 0.5f, 0.15f},
      {"sign change: shrinks by epsilon", 0.8f, 0.05f, 0.5f, 0.4f},
      {"capped at 1", 0.2f, 0.9f, 0.5f, 1.0f},
  };
  const float x[] = {1.0f};
  const float d[] = {0.0f};
  for (const Case &c : cases) {
    const int model = mlp_build(2, std::vector<int>{1, 1}.data(), 2);
    const float rates[] = {0.0f, c.rate}, params[] = {1.0f, 1.0f};
    mlp_init(model, 1.0f, LINEAR, LINEAR, rates, nullptr, 0);
    mlp_set_train_params(model, SQ_ERR, 0.0f, rates, 0.0f, 0.0f, c.kappa, c.epsilon, 0.0f,
                         params);
    weights(model, 1)[0][0] = 0.5f;
    weights(model, 1)[0][1] = 0.5f;
    const float used[] = {c.rate, c.rate, c.adapted};
    for (int batch = 0; batch < 3; batch++) {
      const float before = weights(model, 1)[0][0];
      mlp_batch_train(model, x, d);
      const float gradient = -(outputs(model)[0] - d[0]);
      mlp_batch_update_weights(model);
      EXPECT_NEAR(weights(model, 1)[0][0] - before, used[batch] * gradient, 1e-6)
          << c.what << ", batch " << batch + 1;
      // The batch's gradient is kept for the next comparison.
      EXPECT_NEAR(stored_matrix(model, 1, "old_gradient")[0], gradient, 1e-6) << c.what;
    }
    mlp_free(model);
  }
}

TEST(MlpPack, SearchThenConvergeRateFallsWithTrials) {
  const int model = make_net({2, 2, 2}, 1, SQ_ERR, SIGM, SIGM);
  field<float>(model, "tolerance") = 0.0f;
  const float x[] = {0.2f, 0.4f};
  for (int n = 1; n <= 3; n++) {
    mlp_inc_ctrain(model, x, 1);
    // etta0 (n + 1) / (n + 1 + n^2 / tau), etta0 0.5 and tau 10
    const double expected = 0.5 * (n + 1) / (n + 1 + n * n / 10.0);
    EXPECT_NEAR(field<float>(model, "etta", 1), expected, 1e-6) << n;
    EXPECT_NEAR(field<float>(model, "etta", 2), expected, 1e-6) << n;
  }
  mlp_free(model);
}

TEST(MlpPack, StepsWithinToleranceOrWithoutMomentumLeaveTheirMarks) {
  // Every output within tolerance: no weight changes, but the trial counts
  // and the cost is computed.
  const int model = make_net({2, 3, 2}, 0, SQ_ERR, SIGM, SIGM);
  const float x[] = {0.1f, 0.9f};
  mlp_eval(model, x);
  const std::vector<float> target(outputs(model), outputs(model) + 2);
  const std::vector<float> near = {target[0] + 0.01f, target[1] - 0.01f};
  field<float>(model, "tolerance") = 0.05f;
  const auto before = weight_rows(model, 1);
  const float cost = mlp_inc_train(model, x, near.data());
  EXPECT_EQ(weight_rows(model, 1), before);
  EXPECT_EQ(field<int>(model, "trial"), 1);
  EXPECT_NEAR(cost, 1e-4f, 1e-6);
  EXPECT_FLOAT_EQ(field<float>(model, "cost"), cost);

  // Outside tolerance, without momentum or decay: the weights move, and the
  // remembered steps stay 0.
  field<float>(model, "tolerance") = 0.0f;
  mlp_inc_ctrain(model, x, 0);
  EXPECT_NE(weight_rows(model, 1), before);
  for (float step : stored_matrix(model, 1, "weight_delta")) EXPECT_EQ(step, 0.0f);
  mlp_free(model);
}

TEST(MlpPack, ClassifyReweightsOutputsByPriors) {
  const int model = make_net({2, 3, 2}, 0, SQ_ERR, SIGM, SIGM);
  field<float *>(model, "class_cnt")[0] = 9.0f;
  field<float *>(model, "class_cnt")[1] = 1.0f;
  field<float>(model, "total_npatterns") = 10.0f;
  const float x[] = {0.3f, -0.6f};
  mlp_eval(model, x);
  const float raw0 = outputs(model)[0], raw1 = outputs(model)[1];
  const float priors[] = {0.5f, 0.5f};
  mlp_test_init(model, 1, priors);
  const int best = mlp_classify(model, x);
  // o_c p_c / (n_c / N), then scaled to sum 1
  const double a = raw0 * 0.5 / 0.9, b = raw1 * 0.5 / 0.1;
  EXPECT_NEAR(outputs(model)[0], a / (a + b), 1e-6);
  EXPECT_NEAR(outputs(model)[1], b / (a + b), 1e-6);
  EXPECT_EQ(best, a < b ? 1 : 0);

  field<float *>(model, "class_cnt")[1] = 0.0f;
  EXPECT_EXIT(mlp_test_init(model, 1, priors), testing::ExitedWithCode(255),
              "mlp_test_init: the model counts no training patterns of class 1");
  field<float>(model, "total_npatterns") = 0.0f;
  EXPECT_EXIT(mlp_test_init(model, 1, priors), testing::ExitedWithCode(255),
              "mlp_test_init: the model counts no training patterns,");
  mlp_test_init(model, 0, priors);
  mlp_free(model);
}

TEST(MlpPack, UnknownParameterWarnsAndGivesNull) {
  const int model = make_net({2, 2}, 0, SQ_ERR, SIGM, SIGM);
  testing::internal::CaptureStderr();
  EXPECT_EQ(mlp_param(model, "momentum", 0), nullptr);
  EXPECT_EQ(mlp_param(model, "weights", 2), nullptr);
  exit_nnsubs();  // forget the warnings
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Parameter momentum not defined"), std::string::npos);
  EXPECT_NE(err.find("Parameter weights not defined"), std::string::npos);
  mlp_free(model);
}

}  // namespace
