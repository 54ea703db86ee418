// End-to-end runs of layerexport: the printed source of small models
// against expected texts; the generated code compiled and run on test
// vectors against the perceptron module, for every normalization kind,
// with and without picked features and priors; and the fatal paths, which
// print nothing on standard output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "generated_c.h"
#include "mlp_pack.h"
#include "norm_subs.h"
#include "program_run.h"
#include "random.h"
#include "sigm.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using program_run::read_file;
using program_run::Result;
using program_run::write_file;

const fs::path fixtures = fs::path(TESSALY_TEST_DATA) / "layerexport";

class LayerExport : public program_run::ProgramTest {
 protected:
  LayerExport()
      : ProgramTest(LAYEREXPORT_PROGRAM, "layerexport", fixtures / "expected", ACTUAL_DIR,
                    program_run::unmasked) {}

  // The model files go into the working directory: the program opens the
  // name as given.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramTest::SetUp());
    program_run::copy_files(fixtures, dir);
  }
};

TEST_F(LayerExport, PrintsTheExpectedSource) {
  struct Case {
    std::vector<std::string> args;
    const char *expected;
    const char *classify;  // the routine's name
    int nraw, noutputs;
  };
  const Case cases[] = {
      // One hidden layer, simple normalization of 2 picked inputs, priors
      // from a list.
      {{"-model_file", "hidden.param", "-adjust_test_priors", "-test_priors_list", "1,1"},
       "hidden_priors.c", "classify", 3, 2},
      // No hidden layer: one matrix x_y, both section comments, the softmax
      // line with the stored parameter; suffixed names; uniform priors.
      {{"-model_file", "flat.param", "-suffix", "A1", "-adjust_test_priors",
        "-test_uniform_priors"},
       "flat_A1.c", "classify_A1", 3, 4},
      // Three hidden layers of an unknown kind (no header line, an empty
      // loop), SYM_SIGM and STEP; linear outputs; PCA.
      {{"-model_file", "deep.param"}, "deep.c", "classify", 3, 2},
  };
  for (const Case &c : cases) {
    const Result r = run_ok(c.args);
    EXPECT_EQ(r.err, "");
    expect_text(c.expected, r.out);
    // Each compiles warning-free with a driver.
    generated_c::classify_generated(dir, r.out, c.classify, c.nraw, c.noutputs,
                                    {{0.5f, -1.0f, 2.0f}});
  }
}

TEST_F(LayerExport, FileNamesCannotEndTheComment) {
  fs::create_directories(dir / "x*" / "*y");
  fs::copy_file(dir / "hidden.param", dir / "x*" / "*y" / "m.param");
  const Result r = run_ok({"-model_file", "x*/*y/m.param"});
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "/* x* / *y/m.param */");
  generated_c::classify_generated(dir, r.out, "classify", 3, 2, {{1.0f, 2.0f, 3.0f}});
}

TEST_F(LayerExport, FatalErrorsPrintNoSource) {
  write_changed("mismatch.param", "hidden.param", "net_inputs     2", "net_inputs     3");
  write_changed("no_class1.param", "hidden.param", "1    6\nEND_VECTOR}", "1    0\nEND_VECTOR}");
  write_changed("no_total.param", "hidden.param", "total_npat     10", "total_npat     0");
  write_changed("far_feature.param", "hidden.param", "1    2\n2    0\nEND", "1    3\n2    0\nEND");
  write_changed("wide.param", "flat.param", "ninputs        3", "ninputs        2");
  // An input count that no layer width of an int can be one above.
  write_changed("huge.param", "hidden.param", "net_inputs     2", "net_inputs     2147483647");
  write_file(dir / "empty.param", "no blocks here\n");
  // The normalization blocks alone: the text before the third block.
  const std::string hidden = read_file(fixtures / "hidden.param");
  size_t third = 0;
  for (int i = 0; i < 3; i++) third = hidden.find("<BEGIN_PARAM>", third + (i > 0));
  write_file(dir / "norm_only.param", hidden.substr(0, third));
  const std::string long_suffix(54, 'a');
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"-model_file", "hidden.param", "-suffix", long_suffix},
       "suffix (" + long_suffix + ") is too long.  use at most 50 characters"},
      {{"-model_file", "hidden.param", "-suffix", "a-b"},
       "suffix (a-b) may hold only letters, digits and '_'"},
      {{}, "nn_fopen: Can't open file  for read of model file: No such file or directory."},
      {{"-model_file", "missing.param"},
       "nn_fopen: Can't open file missing.param for read of model file: No such file or "
       "directory."},
      {{"-model_file", "empty.param"},
       "layerexport: read error -1 on normalization parameter file empty.param"},
      {{"-model_file", "norm_only.param"}, "layerexport: read error -1 on model file norm_only.param"},
      {{"-model_file", "mismatch.param"}, "layerexport: read error -2 on model file mismatch.param"},
      {{"-model_file", "huge.param"}, "layerexport: read error -2 on model file huge.param"},
      {{"-model_file", "hidden.param", "-adjust_test_priors", "-test_priors_list", "1,2,3"},
       "layerexport: test_priors_list length is 3, should be 2"},
      {{"-model_file", "hidden.param", "-adjust_test_priors"},
       "layerexport: test_priors_list length is 0, should be 2"},
      {{"-model_file", "hidden.param", "-adjust_test_priors", "-test_priors_list", "0,0"},
       "layerexport: test_priors_list sums to 0, should be above 0"},
      {{"-model_file", "hidden.param", "-adjust_test_priors", "-test_priors_list", "2,-1"},
       "layerexport: test_priors_list entry 1 is -1, should be 0 or more"},
      {{"-model_file", "no_class1.param", "-adjust_test_priors", "-test_uniform_priors"},
       "layerexport: model file no_class1.param counts no training patterns of class 1, "
       "priors cannot be adjusted"},
      {{"-model_file", "no_total.param", "-adjust_test_priors", "-test_uniform_priors"},
       "layerexport: model file no_total.param counts no training patterns, "
       "priors cannot be adjusted"},
      {{"-model_file", "far_feature.param"}, "get_norm_params: feature 3 out of range [0,3-1]"},
      {{"-model_file", "wide.param"},
       "get_norm_params: 3 classifier inputs, but the normalization has 2"},
  };
  for (const Case &c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 255) << c.message;
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The converters do not register: no command-line block.
    EXPECT_EQ(r.err.find("COMMAND LINE"), std::string::npos);
  }
  // The longest suffix accepted, and priors ignored unless adjusting.
  EXPECT_NE(run_ok({"-model_file", "hidden.param", "-suffix", long_suffix.substr(1)})
                .out.find("classify_" + long_suffix.substr(1) + " (inputs"),
            std::string::npos);
  run_ok({"-model_file", "no_class1.param", "-test_priors_list", "1,2,3"});

  // Source that cannot be written whole is a failure, not a success.
  if (fs::exists("/dev/full")) {
    const generated_c::Run full = generated_c::run_command(
        dir, {"sh", "-c", std::string(LAYEREXPORT_PROGRAM) + " -model_file deep.param >/dev/full"});
    EXPECT_EQ(full.status, 255);
    EXPECT_NE(full.err.find("write error on standard output"), std::string::npos) << full.err;
  }

  const Result help = run({"-help"});
  EXPECT_EQ(help.status, 1);
  EXPECT_EQ(help.out, "");
  EXPECT_NE(help.err.find("classifier model to be translated"), std::string::npos);
}

// ---- The generated code against the module ----

struct NetCase {
  const char *what;
  int norm;                  // normalization kind
  int nraw;                  // inputs the normalization is made for
  std::vector<int> features; // counted; empty count picks the first inputs
  std::vector<int> widths;   // network widths without bias, inputs first
  int cost, hidden, out;     // cost code and sigmoid kinds
  std::vector<std::string> options;
  std::vector<float> priors;  // the test priors the options give (empty: none)
};

std::mt19937 generator(5);
float uniform(float lo, float hi) {
  return std::uniform_real_distribution<float>(lo, hi)(generator);
}

// A model file for the case: the normalization with random parameters,
// then a network with random weights and class counts 1, 2, 3, ...
std::string model_text(const NetCase &c) {
  const int noutputs = c.widths.back();
  generated_c::random_normalization(c.norm, c.nraw, noutputs, 1.0f, generator);
  test_util::FilePtr file(std::tmpfile(), &std::fclose);
  std::FILE *fp = file.get();
  std::fprintf(fp, "made for the test: %s\nnormalization data\n", c.what);
  EXPECT_EQ(norm_write_paramfile(fp), 0);
  set_random_seed(static_cast<int>(c.widths.size()) + c.nraw);
  set_nn_random();
  const int model = mlp_build(static_cast<int>(c.widths.size()), c.widths.data(), 0);
  const std::vector<float> etta(c.widths.size(), 0.1f);
  mlp_init(model, 4.0f, c.hidden, c.out, etta.data(), c.features.data(), 0);
  for (size_t i = 1; i < c.widths.size(); i++)
    *static_cast<float *>(mlp_param(model, "sigm_param", static_cast<int>(i))) =
        i == 1 ? 1.5f : 0.75f;
  *static_cast<int *>(mlp_param(model, "cost_func", 0)) = c.cost;
  float *counts = *static_cast<float **>(mlp_param(model, "class_cnt", 0));
  for (int k = 0; k < noutputs; k++) counts[k] = static_cast<float>(k + 1);
  *static_cast<float *>(mlp_param(model, "total_npatterns", 0)) =
      static_cast<float>(noutputs * (noutputs + 1) / 2);
  EXPECT_EQ(mlp_write_model(model, fp), 0);
  mlp_free(model);
  return test_util::contents(fp);
}

// What the module makes of raw vectors: the stored normalization, the
// picked features, then the network with the test priors.
std::vector<generated_c::Answer> module_answers(const fs::path &model_file, const NetCase &c,
                                                const std::vector<std::vector<float>> &vectors) {
  std::FILE *fp = std::fopen(model_file.c_str(), "r");
  int kind = 0;
  EXPECT_EQ(norm_read_paramfile(fp, &kind), 0);
  const int model = mlp_read_model(fp);
  std::fclose(fp);
  EXPECT_GE(model, 0);
  if (!c.priors.empty()) {
    EXPECT_EQ(c.priors.size(), static_cast<size_t>(c.widths.back()));
    mlp_test_init(model, 1, c.priors.data());
  }
  const int ninputs = c.widths.front();
  const float *outputs = *static_cast<float **>(mlp_param(model, "output", 0));
  std::vector<generated_c::Answer> answers;
  for (std::vector<float> raw : vectors) {
    norm_apply(raw.data());
    std::vector<float> x(static_cast<size_t>(ninputs));
    for (int i = 0; i < ninputs; i++)
      x[static_cast<size_t>(i)] = c.features[0] > 0 ? raw[static_cast<size_t>(c.features[i + 1])]
                                                    : raw[static_cast<size_t>(i)];
    const int cls = mlp_classify(model, x.data());
    answers.push_back({cls, std::vector<double>(outputs, outputs + c.widths.back())});
  }
  mlp_free(model);
  norm_free();
  return answers;
}

TEST_F(LayerExport, GeneratedCodeClassifiesAsTheModuleDoes) {
  const NetCase cases[] = {
      {"no normalization, all inputs", NONE, 4, {0, 0, 0, 0, 0}, {4, 5, 3}, SQ_ERR, SIGM, SIGM,
       {}, {}},
      {"no normalization, 3 of 6 picked, softmax, suffix", NONE, 6, {3, 5, 1, 3}, {3, 4, 2},
       MAX_LIKE, SYM_SIGM, SIGM, {"-suffix", "N2"}, {}},
      {"simple, two hidden layers, priors list", SIMPLE, 4, {0, 0, 0, 0, 0}, {4, 5, 3, 3},
       CROSS_ENTROPY, SIGM, SIGM, {"-adjust_test_priors", "-test_priors_list", "1,2,1"},
       {0.25f, 0.5f, 0.25f}},
      {"simple, 2 of 5 picked, no hidden layer, cost three", SIMPLE, 5, {2, 4, 0}, {2, 3},
       PC_PROC, SIGM, SIGM, {}, {}},
      {"PCA, all inputs, step hidden layer, uniform priors", PCA, 4, {0, 0, 0, 0, 0}, {4, 8, 3},
       SQ_ERR, STEP, SIGM, {"-adjust_test_priors", "-test_uniform_priors"},
       {1 / 3.0f, 1 / 3.0f, 1 / 3.0f}},
      {"PCA, 3 of 5 picked, softmax, priors list", PCA, 5, {3, 2, 4, 0}, {3, 4, 3}, MAX_LIKE,
       SIGM, SIGM, {"-adjust_test_priors", "-test_priors_list", "2,5,3"}, {0.2f, 0.5f, 0.3f}},
      {"LDA, all inputs, top-two cost", LDA, 3, {0, 0, 0, 0}, {3, 4, 2}, CFOM, SYM_SIGM, SYM_SIGM,
       {}, {}},
      {"LDA, first 3 of 5 without a list, linear hidden layer", LDA, 5, {0, 0, 0, 0}, {3, 3, 3},
       SQ_ERR, LINEAR, SIGM, {"-adjust_test_priors", "-test_uniform_priors"},
       {1 / 3.0f, 1 / 3.0f, 1 / 3.0f}},
  };
  for (const NetCase &c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir / "model.param", model_text(c));
    const Result r = run_ok(program_run::with({"-model_file", "model.param"}, c.options));
    std::vector<std::vector<float>> vectors(40, std::vector<float>(static_cast<size_t>(c.nraw)));
    for (auto &v : vectors)
      for (float &x : v) x = uniform(-3.0f, 3.0f);
    const bool suffixed = !c.options.empty() && c.options[0] == "-suffix";
    const auto generated = generated_c::classify_generated(
        dir, r.out, suffixed ? "classify_" + c.options[1] : "classify", c.nraw,
        c.widths.back(), vectors);
    const auto module = module_answers(dir / "model.param", c, vectors);
    const std::vector<int> seen = generated_c::expect_same_answers(generated, module, 1e-5, 1e-5);
    // The vectors reach more than one class, or agreement would prove little.
    int classes_seen = 0;
    for (size_t k = 1; k < seen.size(); k++) classes_seen += seen[k] > 0;
    EXPECT_GE(classes_seen, 2);
  }
}

// The README's example: the bundled model turned into C classifies the
// bundled iris patterns as the module does (2 of 150 wrong).
TEST_F(LayerExport, BundledIrisModelClassifiesLikeTheModule) {
  const fs::path model = fs::path(TESSALY_DATA_DIR) / "iris.mlp";
  const NetCase iris = {"iris", SIMPLE, 4, {0, 0, 0, 0, 0}, {4, 5, 3}, SQ_ERR, SIGM, SIGM, {}, {}};
  std::vector<int> classes;
  const auto vectors =
      generated_c::read_class_data(fs::path(TESSALY_DATA_DIR) / "iris.data", 4, &classes);
  const Result r = run_ok({"-model_file", model.string()});
  const auto generated = generated_c::classify_generated(dir, r.out, "classify", 4, 3, vectors);
  const auto module = module_answers(model, iris, vectors);
  generated_c::expect_same_answers(generated, module, 1e-5, 1e-5);
  int errors = 0;
  for (size_t v = 0; v < generated.size(); v++) errors += generated[v].cls != classes[v];
  EXPECT_EQ(errors, 2);
}

// The test priors of a two-class model, one short and one over.
TEST_F(LayerExport, TestPriorsOfTheWrongLengthAreRefused) {
  const std::pair<const char *, const char *> lists[] = {{"1", "1"}, {"1,2,3", "3"}};
  for (const auto &[list, length] : lists) {
    const Result r = run({"-model_file", "hidden.param", "-adjust_test_priors", "-test_priors_list", list});
    EXPECT_EQ(r.status, 255) << list;
    EXPECT_EQ(r.out, "") << list;
    EXPECT_NE(r.err.find(std::string("layerexport: test_priors_list length is ") + length +
                         ", should be 2"),
              std::string::npos)
        << r.err;
  }
  EXPECT_EQ(run({"-model_file", "hidden.param", "-adjust_test_priors", "-test_priors_list", "1,3"}).status,
            0);
}

// A model of two inputs picked from three whose feature list names one
// input, or three: no source is printed.
TEST_F(LayerExport, FeatureListsShorterOrLongerThanTheInputsAreRefused) {
  write_changed("short_list.param", "hidden.param", "features 3\n0    2", "features 3\n0    1");
  write_changed("long_list.param", "hidden.param", "features 3\n0    2", "features 3\n0    3");
  const std::pair<const char *, const char *> cases[] = {
      {"short_list.param", "get_norm_params: feature list of 1 entries for 2 inputs"},
      {"long_list.param", "layerexport: read error -2 on model file long_list.param"},
  };
  for (const auto &[model, message] : cases) {
    const Result r = run({"-model_file", model});
    EXPECT_EQ(r.status, 255) << model;
    EXPECT_EQ(r.out, "") << model;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  }
}

}  // namespace
