// Writes the two models whose generated classifiers bench_export times: a
// 50-100-10 perceptron with random weights, and a naive-Bayes model of 50
// inputs and 10 classes trained on synthetic data; both over a simple
// normalization of their 50 raw inputs. The directory is the argument.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "feature_list.h"
#include "mlp_pack.h"
#include "nbayes_pack.h"
#include "norm_subs.h"
#include "random.h"
#include "sigm.h"

namespace {

// These must match kInputs and kClasses in bench_export.
constexpr int kInputs = 50;
constexpr int kHidden = 100;
constexpr int kClasses = 10;
constexpr int kTraining = 20000;

// A simple normalization with means 0.5 and deviations 2.
void make_normalization() {
  // norm_param returns the address of the array pointer, hence the extra dereference. These means
  // and deviations match the N(0.5, 2) pool that bench_export draws, so its vectors normalize to
  // about mean 0 and deviation 1.
  norm_build(kInputs, kClasses, SIMPLE);
  float *means = *static_cast<float **>(norm_param("means"));
  float *sdevs = *static_cast<float **>(norm_param("sdevs"));
  for (int i = 0; i < kInputs; i++) {
    means[i] = 0.5f;
    sdevs[i] = 2.0f;
  }
}

bool write_perceptron(const std::string &path) {
  const int widths[] = {kInputs, kHidden, kClasses};
  // A fixed seed gives the same random weights on each run.
  set_random_seed(1);
  set_nn_random();
  const int model = mlp_build(3, widths, 0);
  const float etta[] = {0.0f, 0.1f, 0.1f};
  const int all[] = {0};
  mlp_init(model, 0.3f, SIGM, SIGM, etta, all, 0);
  float *counts = *static_cast<float **>(mlp_param(model, "class_cnt", 0));
  // The class counts and the total agree: 10 classes x 100 = 1000 patterns.
  for (int c = 0; c < kClasses; c++) counts[c] = 100.0f;
  *static_cast<float *>(mlp_param(model, "total_npatterns", 0)) = 100.0f * kClasses;
  std::FILE *fp = std::fopen(path.c_str(), "w");
  if (fp == nullptr) return false;
  std::fprintf(fp, "benchmark perceptron 50-100-10\nnormalization data\n");
  // The normalization goes first, the order bench_export reads. If it fails, && skips writing the
  // model.
  const bool ok = norm_write_paramfile(fp) == 0 && mlp_write_model(model, fp) == 0;
  mlp_free(model);
  // Checking fclose catches a failed final flush. The model is freed whether or not writing
  // worked.
  return std::fclose(fp) == 0 && ok;
}

bool write_naive_bayes(const std::string &path) {
  // Each class shifts the mean of every input by its own small amount.
  std::mt19937 gen(2);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  std::vector<std::vector<float>> patterns(kTraining, std::vector<float>(kInputs));
  std::vector<int> classes(kTraining);
  for (int p = 0; p < kTraining; p++) {
    classes[p] = p % kClasses;
    // The shift is 0.1 x ((class x (i+3)) mod 7), from 0 to 0.6. For example, class 2 and input 1
    // give (2x4) mod 7 = 1, so 0.1; class 0 is never shifted.
    for (int i = 0; i < kInputs; i++)
      patterns[p][i] = noise(gen) + 0.1f * static_cast<float>((classes[p] * (i + 3)) % 7);
    // Patterns are trained in normalized form, so make_normalization must run before this
    // function.
    norm_apply(patterns[p].data());
  }
  const std::vector<int> nbins(kInputs, 10);
  const int model = nbayes_build(kInputs, kClasses, nbins.data());
  // Training takes two passes over the same patterns, each closed by its own finish call.
  nbayes_train_init(model, 0, 0);
  for (int p = 0; p < kTraining; p++) nbayes_inc_train1(model, patterns[p].data(), classes[p]);
  nbayes_finish_train1(model, 0, 1.1f);
  for (int p = 0; p < kTraining; p++) nbayes_inc_train2(model, patterns[p].data(), classes[p]);
  nbayes_finish_train2(model);
  std::FILE *fp = std::fopen(path.c_str(), "w");
  if (fp == nullptr) return false;
  std::fprintf(fp, "benchmark naive Bayes, 50 inputs, 10 classes\nnormalization data\n");
  const int all[] = {0};
  const bool ok = norm_write_paramfile(fp) == 0 &&
                  feature_write_paramfile(fp, all, kInputs, kInputs) == 0 &&
                  nbayes_write_model(model, fp) == 0;
  nbayes_free(model);
  return std::fclose(fp) == 0 && ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 1;
  }
  const std::string dir = argv[1];
  make_normalization();
  // || short-circuits: if the perceptron fails, the naive-Bayes file is not written.
  if (!write_perceptron(dir + "/mlp.param") || !write_naive_bayes(dir + "/nbayes.param")) {
    std::fprintf(stderr, "%s: cannot write the models into %s\n", argv[0], argv[1]);
    return 1;
  }
  // Freed only after both writers, since both use the normalization.
  norm_free();
  return 0;
}
