// Times ROC table computation over 10,000 and 100,000 scored patterns, with
// and without rejection; the per-pattern time should stay nearly flat
// (n log n), never grow with n.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench_util.h"
#include "roc_pack.h"

namespace {

const int kClasses = 4;

int fill_model(int npatterns) {
  int model = roc_build(kClasses, 0);
  std::srand(12345);
  float outputs[kClasses];
  for (int p = 0; p < npatterns; p++) {
    int true_class = p % kClasses;
    for (int j = 0; j < kClasses; j++)
      outputs[j] = static_cast<float>(std::rand() % 10000 + 1) / 10000.0f +
                   (j == true_class ? 0.3f : 0.0f);
    roc_batch_train(model, true_class, outputs);
  }
  return model;
}

void run(int npatterns, float reject) {
  int model = fill_model(npatterns);
  const int repeats = 5;
  float fom = 0.0f;
  auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < repeats; r++) {
    // A new target each time forces a full recomputation (sort, rejection,
    // walk) before the figure of merit.
    roc_batch_compute(model, r % kClasses, reject);
    fom += roc_get_percent_fom(model, r % kClasses, reject, 0.0f, 0.1f);
  }
  double seconds = bench_util::seconds_since(start) / repeats;
  std::printf("%7d patterns, reject %.2f: %9.3f ms per table, %8.1f ns per pattern (fom %.2f)\n",
              npatterns, static_cast<double>(reject), seconds * 1e3, seconds * 1e9 / npatterns,
              static_cast<double>(fom / repeats));
  roc_free(model);
}

}  // namespace

int main() {
  for (float reject : {0.0f, 0.1f})
    for (int n : {10000, 100000}) run(n, reject);
  return 0;
}
