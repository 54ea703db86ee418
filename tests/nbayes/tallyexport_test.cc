// End-to-end runs of tallyexport: the printed source of a small model
// against expected texts; the generated code compiled and run on test
// vectors against the naive-Bayes module, for every normalization kind,
// with and without picked features and priors; and the fatal paths, which
// print nothing on standard output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "allocate.h"
#include "feature_list.h"
#include "generated_c.h"
#include "nbayes_pack.h"
#include "norm_subs.h"
#include "program_run.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using program_run::read_file;
using program_run::Result;
using program_run::write_file;

const fs::path fixtures = fs::path(TESSALY_TEST_DATA) / "tallyexport";

class TallyExport : public program_run::ProgramTest {
 protected:
  TallyExport()
      : ProgramTest(TALLYEXPORT_PROGRAM, "tallyexport", fixtures / "expected", ACTUAL_DIR,
                    program_run::unmasked) {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramTest::SetUp());
    program_run::copy_files(fixtures, dir);
  }
};

TEST_F(TallyExport, PrintsTheExpectedSource) {
  // Features of 3 and 5 bins: NBINS 5, six ends per feature, 4 and 6 bin
  // rows of log densities.
  const Result plain = run_ok({"-model_file", "bins.param"});
  EXPECT_EQ(plain.err, "");
  expect_text("bins.c", plain.out);
  // A suffix changes every name but NBINS; a test prior of 0 prints the
  // most negative float.
  const Result suffixed =
      run_ok({"-model_file", "bins.param", "-suffix", "S", "-adjust_test_priors",
              "-test_priors_list", "1,0"});
  expect_text("bins_S_zero_prior.c", suffixed.out);
  // Both compile as one file, the macros being undefined at the end of
  // each, and a driver links with them.
  write_file(dir / "both.c", plain.out + suffixed.out);
  write_file(dir / "driver.c", generated_c::driver_source("classify_S", 3, 2));
  const generated_c::Run built = generated_c::compile(dir, {"both.c", "driver.c"}, "both");
  EXPECT_EQ(built.status, 0) << built.err;
}

TEST_F(TallyExport, FatalErrorsPrintNoSource) {
  write_changed("wide_features.param", "bins.param", "nraw           3\nninputs        2",
                "nraw           3\nninputs        3");
  write_changed("far_feature.param", "bins.param",
                "nraw           3\nninputs        2\n<END_PARAM>\n"
                "<BEGIN_PARAM>\n{BEGIN_VECTOR\nfeatures 3\n0    2\n1    2",
                "nraw           5\nninputs        2\n<END_PARAM>\n"
                "<BEGIN_PARAM>\n{BEGIN_VECTOR\nfeatures 3\n0    2\n1    4");
  write_changed("no_bins.param", "bins.param", "0    3\n1    5", "0    0\n1    5");
  write_changed("bad_list.param", "bins.param", "features 3\n0    2", "features 3\n0    3");
  // Sizes whose list or bin ends would need more than an int can count.
  write_changed("huge_bins.param", "bins.param", "0    3\n1    5", "0    3\n1    2147483647");
  write_changed("huge_features.param", "bins.param", "nraw           3\nninputs        2",
                "nraw           3\nninputs        2147483647");
  const std::string text = read_file(fixtures / "bins.param");
  write_file(dir / "no_features.param", text.substr(0, text.find("feature selection")));
  write_file(dir / "no_model.param", text.substr(0, text.find("<BEGIN_PARAM>\nninputs        2\nnoutputs")));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"-model_file", "bins.param", "-suffix", "x.y"},
       "suffix (x.y) may hold only letters, digits and '_'"},
      {{"-model_file", "missing.param"},
       "nn_fopen: Can't open file missing.param for read of model file: No such file or "
       "directory."},
      {{"-model_file", "no_features.param"},
       "tallyexport: read error -1 on feature selection parameters in file no_features.param"},
      {{"-model_file", "bad_list.param"},
       "tallyexport: read error -2 on feature selection parameters in file bad_list.param"},
      {{"-model_file", "no_model.param"}, "tallyexport: read error -1 on model file no_model.param"},
      {{"-model_file", "no_bins.param"}, "tallyexport: read error -2 on model file no_bins.param"},
      {{"-model_file", "huge_bins.param"}, "tallyexport: read error -2 on model file huge_bins.param"},
      {{"-model_file", "huge_features.param"},
       "tallyexport: read error -2 on feature selection parameters in file huge_features.param"},
      {{"-model_file", "wide_features.param"},
       "tallyexport: the feature list has 3 inputs but the model 2 in model file "
       "wide_features.param"},
      {{"-model_file", "far_feature.param"}, "get_norm_params: feature 4 out of range [0,3-1]"},
      {{"-model_file", "bins.param", "-adjust_test_priors", "-test_priors_list", "1"},
       "tallyexport: test_priors_list length is 1, should be 2"},
  };
  for (const Case &c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 255) << c.message;
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Source that cannot be written whole is a failure, not a success.
  if (fs::exists("/dev/full")) {
    const generated_c::Run full = generated_c::run_command(
        dir, {"sh", "-c", std::string(TALLYEXPORT_PROGRAM) + " -model_file bins.param >/dev/full"});
    EXPECT_EQ(full.status, 255);
    EXPECT_NE(full.err.find("write error on standard output"), std::string::npos) << full.err;
  }
}

// ---- The generated code against the module ----

struct BayesCase {
  const char *what;
  int norm;                   // normalization kind
  int nraw;                   // raw inputs
  std::vector<int> features;  // counted; a count of 0 takes the first ninputs
  int ninputs, nclasses;
  int discrete, ignore_unseen, unity_laplace;
  int empty_class;            // a class without training patterns, or -1
  std::vector<std::string> options;
  std::vector<float> priors;  // the test priors the options give (empty: none)
  float scale = 1.0f;         // spread of the continuous values
};

std::mt19937 generator(11);
float uniform(float lo, float hi) {
  return std::uniform_real_distribution<float>(lo, hi)(generator);
}

// Raw patterns whose inputs lean towards their class, as (class, vector)
// pairs, none of the case's empty class; discrete data are integers 0..3.
std::vector<std::pair<int, std::vector<float>>> patterns(const BayesCase &c, int n) {
  std::vector<std::pair<int, std::vector<float>>> out;
  for (int p = 0; static_cast<int>(out.size()) < n; p++) {
    const int cls = p % c.nclasses;
    if (cls == c.empty_class) continue;
    std::vector<float> v(static_cast<size_t>(c.nraw));
    for (int i = 0; i < c.nraw; i++) {
      const float x = c.scale * (uniform(-2.0f, 2.0f) +
                                 (i % 2 == 0 ? 1.5f : -1.0f) * static_cast<float>(cls));
      v[static_cast<size_t>(i)] = c.discrete ? std::min(std::floor(std::fabs(x)), 3.0f) : x;
    }
    out.emplace_back(cls, v);
  }
  return out;
}

// The classifier's inputs of a raw vector: normalized, then picked.
std::vector<float> picked(std::vector<float> raw, const BayesCase &c) {
  norm_apply(raw.data());
  std::vector<float> x(static_cast<size_t>(c.ninputs));
  for (int i = 0; i < c.ninputs; i++)
    x[static_cast<size_t>(i)] = raw[static_cast<size_t>(c.features[0] > 0 ? c.features[i + 1] : i)];
  return x;
}

// A model file trained by the module's two passes on random patterns,
// after a normalization with random parameters.
std::string model_text(const BayesCase &c) {
  generated_c::random_normalization(c.norm, c.nraw, c.nclasses, 0.5f, generator);
  const std::vector<int> nbins(static_cast<size_t>(c.ninputs), c.discrete ? 4 : 5);
  const int model = nbayes_build(c.ninputs, c.nclasses, nbins.data());
  nbayes_train_init(model, c.ignore_unseen, c.unity_laplace);
  const auto training = patterns(c, 60);
  for (const auto &[cls, raw] : training) nbayes_inc_train1(model, picked(raw, c).data(), cls);
  nbayes_finish_train1(model, c.discrete, 1.2f);
  for (const auto &[cls, raw] : training) nbayes_inc_train2(model, picked(raw, c).data(), cls);
  nbayes_finish_train2(model);

  test_util::FilePtr file(std::tmpfile(), &std::fclose);
  std::FILE *fp = file.get();
  std::fprintf(fp, "made for the test: %s\nnormalization data\n", c.what);
  EXPECT_EQ(norm_write_paramfile(fp), 0);
  std::fprintf(fp, "feature selection\n");
  EXPECT_EQ(feature_write_paramfile(fp, c.features.data(), c.nraw, c.ninputs), 0);
  EXPECT_EQ(nbayes_write_model(model, fp), 0);
  nbayes_free(model);
  return test_util::contents(fp);
}

// What the module makes of raw vectors, its log10 scores turned linear as
// the generated code gives them (a score of 0 stays 0).
std::vector<generated_c::Answer> module_answers(const fs::path &model_file, const BayesCase &c,
                                                const std::vector<std::vector<float>> &vectors) {
  std::FILE *fp = std::fopen(model_file.c_str(), "r");
  int kind = 0, nraw = 0, ninputs = 0;
  int *features = nullptr;
  EXPECT_EQ(norm_read_paramfile(fp, &kind), 0);
  EXPECT_EQ(feature_read_paramfile(fp, &features, &nraw, &ninputs), 0);
  const int model = nbayes_read_model(fp);
  std::fclose(fp);
  EXPECT_GE(model, 0);
  EXPECT_TRUE(c.priors.empty() || c.priors.size() == static_cast<size_t>(c.nclasses));
  nbayes_test_init(model, !c.priors.empty(), c.priors.data());
  const float *outputs = *static_cast<float **>(nbayes_param(model, "outputs", 0, 0));
  std::vector<generated_c::Answer> answers;
  for (const auto &raw : vectors) {
    const int cls = nbayes_classify(model, picked(raw, c).data());
    generated_c::Answer a{cls, {}};
    for (int k = 0; k < c.nclasses; k++)
      a.outputs.push_back(outputs[k] != 0.0f ? std::pow(10.0, outputs[k]) : 0.0);
    answers.push_back(a);
  }
  nbayes_free(model);
  norm_free();
  deallocate_ivector(features);
  return answers;
}

TEST_F(TallyExport, GeneratedCodeClassifiesAsTheModuleDoes) {
  const BayesCase cases[] = {
      {"no normalization, all inputs", NONE, 3, {0, 0, 0, 0}, 3, 2, 0, 0, 0, -1, {}, {}},
      {"no normalization, 2 of 4 picked, discrete, unseen values ignored, suffix", NONE, 4,
       {2, 3, 0}, 2, 3, 1, 1, 0, -1, {"-suffix", "d4"}, {}},
      {"simple, all inputs, unit pseudo-counts, priors list", SIMPLE, 3, {0, 0, 0, 0}, 3, 2, 0, 0,
       1, -1, {"-adjust_test_priors", "-test_priors_list", "3,1"}, {0.75f, 0.25f}},
      {"simple, 2 of 4 picked, a class without patterns", SIMPLE, 4, {2, 1, 2}, 2, 3, 0, 0, 0, 2,
       {}, {}},
      {"PCA, all inputs, uniform priors", PCA, 3, {0, 0, 0, 0}, 3, 3, 0, 0, 0, -1,
       {"-adjust_test_priors", "-test_uniform_priors"}, {1 / 3.0f, 1 / 3.0f, 1 / 3.0f}},
      {"PCA, 2 of 5 picked, a prior of 0", PCA, 5, {2, 4, 1}, 2, 3, 0, 1, 0, -1,
       {"-adjust_test_priors", "-test_priors_list", "0,1,1"}, {0.0f, 0.5f, 0.5f}},
      {"LDA, all inputs", LDA, 3, {0, 0, 0, 0}, 3, 2, 0, 0, 0, -1, {}, {}},
      {"LDA, first 2 of 4 without a list", LDA, 4, {0, 0, 0}, 2, 2, 0, 1, 1, -1, {}, {}},
      // Densities near 1/50 over 30 features: 10 to the power of the scores
      // is far below the smallest float.
      {"30 wide-spread inputs", NONE, 30, std::vector<int>(31, 0), 30, 2, 0, 0, 0, -1, {}, {}, 25.0f},
  };
  for (const BayesCase &c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir / "model.param", model_text(c));
    const Result r = run_ok(program_run::with({"-model_file", "model.param"}, c.options));
    // Fresh patterns, and a few far outside every range.
    std::vector<std::vector<float>> vectors;
    for (const auto &[cls, v] : patterns(c, 30)) vectors.push_back(v);
    for (int k = 0; k < 3; k++) vectors.emplace_back(static_cast<size_t>(c.nraw), 1e6f * (k - 1.0f));
    const bool suffixed = !c.options.empty() && c.options[0] == "-suffix";
    const auto generated = generated_c::classify_generated(
        dir, r.out, suffixed ? "classify_" + c.options[1] : "classify", c.nraw, c.nclasses,
        vectors);
    const auto module = module_answers(dir / "model.param", c, vectors);
    const std::vector<int> seen = generated_c::expect_same_answers(generated, module, 1e-4, 1e-30);
    int classes_seen = 0;
    for (size_t k = 1; k < seen.size(); k++) classes_seen += seen[k] > 0;
    EXPECT_GE(classes_seen, 2);
    // The far vectors fall outside every bin: unknown.
    EXPECT_GT(seen[0], 0);
  }
}

// The README's example: the bundled model of petal length and width
// turned into C gives the bundled iris patterns the module's classes (4 of
// 150 wrong).
TEST_F(TallyExport, BundledIrisModelClassifiesLikeTheModule) {
  const fs::path model = fs::path(TESSALY_DATA_DIR) / "iris.nbayes";
  const BayesCase iris = {"iris", SIMPLE, 4, {2, 2, 3}, 2, 3, 0, 0, 0, -1, {}, {}};
  std::vector<int> classes;
  const auto vectors =
      generated_c::read_class_data(fs::path(TESSALY_DATA_DIR) / "iris.data", 4, &classes);
  const Result r = run_ok({"-model_file", model.string()});
  const auto generated = generated_c::classify_generated(dir, r.out, "classify", 4, 3, vectors);
  const auto module = module_answers(model, iris, vectors);
  // Only the classes are compared: a petal width of 1.3 normalizes onto a
  // bin end, which the seven printed digits put on the other side, so the
  // 13 patterns of that width score another bin (of the same class here).
  ASSERT_EQ(generated.size(), module.size());
  int errors = 0;
  for (size_t v = 0; v < generated.size(); v++) {
    EXPECT_EQ(generated[v].cls, module[v].cls) << "pattern " << v;
    errors += generated[v].cls != classes[v];
  }
  EXPECT_EQ(errors, 4);
}

// The test priors of a two-class model, one short and one over.
TEST_F(TallyExport, TestPriorsOfTheWrongLengthAreRefused) {
  const std::pair<const char *, const char *> lists[] = {{"1", "1"}, {"1,2,3", "3"}};
  for (const auto &[list, length] : lists) {
    const Result r = run({"-model_file", "bins.param", "-adjust_test_priors", "-test_priors_list", list});
    EXPECT_EQ(r.status, 255) << list;
    EXPECT_EQ(r.out, "") << list;
    EXPECT_NE(r.err.find(std::string("tallyexport: test_priors_list length is ") + length +
                         ", should be 2"),
              std::string::npos)
        << r.err;
  }
  EXPECT_EQ(run({"-model_file", "bins.param", "-adjust_test_priors", "-test_priors_list", "1,3"}).status,
            0);
}

// A model of two inputs picked from three whose feature list names one
// input, or three: no source is printed.
TEST_F(TallyExport, FeatureListsShorterOrLongerThanTheInputsAreRefused) {
  write_changed("short_list.param", "bins.param", "features 3\n0    2", "features 3\n0    1");
  write_changed("long_list.param", "bins.param", "features 3\n0    2", "features 3\n0    3");
  const std::pair<const char *, const char *> cases[] = {
      {"short_list.param", "get_norm_params: feature list of 1 entries for 2 inputs"},
      {"long_list.param", "tallyexport: read error -2 on feature selection parameters in file long_list.param"},
  };
  for (const auto &[model, message] : cases) {
    const Result r = run({"-model_file", model});
    EXPECT_EQ(r.status, 255) << model;
    EXPECT_EQ(r.out, "") << model;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  }
}

}  // namespace
