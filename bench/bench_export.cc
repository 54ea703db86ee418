// Generated classifiers against their modules: 1,000,000 vectors through
// the C that layerexport and tallyexport print for a 50-100-10 perceptron
// and a 50-input naive-Bayes model (compiled into this program), and
// through the modules' own normalization and classify calls on the same
// models.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "allocate.h"
#include "bench_util.h"
#include "feature_list.h"
#include "mlp_pack.h"
#include "nbayes_pack.h"
#include "norm_subs.h"

extern "C" int classify_mlp(float *inputs, float *outputs);
extern "C" int classify_nb(float *inputs, float *outputs);

namespace {

using bench_util::seconds_since;

// These sizes must match the exported models: 50 inputs, and an outputs array of 10 floats that
// each generated function writes into.
constexpr int kInputs = 50;
constexpr int kClasses = 10;
constexpr int kVectors = 1000000;
// With 1,000,000 calls over 10,000 pool vectors, each vector is classified 100 times per loop.
constexpr int kPool = 10000;  // distinct vectors, cycled

struct Timing {
  double generated_secs, module_secs;
  int agree;
};

// Times the generated function over all calls, keeping the class it gives each pool slot. It then
// times the module path and counts how often the module gives the same class. A full match prints
// 1,000,000.
template <typename Generated, typename Module>
Timing time_both(const std::vector<std::vector<float>> &pool, Generated generated, Module module) {
  std::vector<int> classes(kPool);
  float outputs[kClasses];
  std::vector<float> in(kInputs);
  // Wall-clock time from steady_clock, not CPU time, so other work on the machine shows in these
  // rates.
  auto start = std::chrono::steady_clock::now();
  // The input is copied fresh from the pool before each call, so a callee that writes into it
  // never sees an earlier call's result.
  for (int v = 0; v < kVectors; v++) {
    in = pool[v % kPool];
    classes[v % kPool] = generated(in.data(), outputs);
  }
  const double generated_secs = seconds_since(start);
  int agree = 0;
  start = std::chrono::steady_clock::now();
  for (int v = 0; v < kVectors; v++) {
    in = pool[v % kPool];
    agree += module(in.data()) == classes[v % kPool];
  }
  return {generated_secs, seconds_since(start), agree};
}

void report(const char *name, const Timing &t) {
  // A rate is kVectors over seconds: for example, 0.5 s gives 2,000,000 vectors/s.
  std::printf("%-12s generated %10.0f vectors/s   module %10.0f vectors/s   same class %d of %d\n",
              name, kVectors / t.generated_secs, kVectors / t.module_secs, t.agree, kVectors);
}

}  // namespace

int main() {
  std::mt19937 gen(3);
  std::normal_distribution<float> noise(0.5f, 2.0f);
  std::vector<std::vector<float>> pool(kPool, std::vector<float>(kInputs));
  for (auto &v : pool)
    for (float &x : v) x = noise(gen);

  const std::string dir = EXPORT_DIR;
  int kind = 0;
  std::FILE *fp = std::fopen((dir + "/mlp.param").c_str(), "r");
  // The file holds the normalization before the model, so they are read in that order, sharing one
  // FILE position.
  if (fp == nullptr || norm_read_paramfile(fp, &kind) != 0) return 1;
  const int mlp = mlp_read_model(fp);
  std::fclose(fp);
  if (mlp < 0) return 1;
  // The generated function gets the raw vector; the module lambda applies the normalization first.
  report("perceptron", time_both(pool, classify_mlp, [mlp](float *x) {
           norm_apply(x);
           return mlp_classify(mlp, x);
         }));
  mlp_free(mlp);

  fp = std::fopen((dir + "/nbayes.param").c_str(), "r");
  int *features = nullptr, nraw = 0, ninputs = 0;
  // The naive-Bayes file also has a feature list between the normalization and the model.
  if (fp == nullptr || norm_read_paramfile(fp, &kind) != 0 ||
      feature_read_paramfile(fp, &features, &nraw, &ninputs) != 0)
    return 1;
  const int nb = nbayes_read_model(fp);
  std::fclose(fp);
  if (nb < 0) return 1;
  // Called before any classification.
  nbayes_test_init(nb, 0, nullptr);
  report("naive Bayes", time_both(pool, classify_nb, [nb](float *x) {
           norm_apply(x);
           return nbayes_classify(nb, x);
         }));
  nbayes_free(nb);
  // The feature array comes from feature_read_paramfile, so it is freed with deallocate_ivector.
  deallocate_ivector(features);
  norm_free();
  return 0;
}
