// The Gaussian-classifier reader behind bellview. The input is a model file:
// the normalization, then the classifier blocks. The model read is written
// back (what is written must read again and write unchanged), then
// classifies data lines that fit it with the stored class counts and with
// given priors.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "gauss.h"
#include "model_fuzz.h"
#include "norm_subs.h"

namespace {

std::vector<float> priors;

void gauss_test_run(const uint8_t *data, size_t size) {
  FILE *fp = fuzz::stream(data, size);
  int kind = 0;
  if (norm_read_paramfile(fp, &kind) < 0) return;
  const int model = gauss_read_model(fp);
  if (model < 0) return;

  fuzz::expect_rewritten(fuzz::captured([&](FILE *out) { gauss_write_model(model, out); }),
                         gauss_read_model, gauss_write_model, gauss_free);

  const int ninputs = *static_cast<int *>(gauss_param(model, "ninputs", 0));
  const int noutputs = *static_cast<int *>(gauss_param(model, "noutputs", 0));
  const int *features = *static_cast<int **>(gauss_param(model, "features", 0));
  priors.assign(static_cast<size_t>(noutputs), 1.0f / static_cast<float>(noutputs));
  gauss_test_build(model);
  for (const int adjust_priors : {0, 1}) {
    gauss_test_init(model, adjust_priors, priors.data());
    fuzz::each_data_line(ninputs, features,
                         [&](const float *input) { gauss_classify(model, input); });
  }
  gauss_test_free(model);
  gauss_free(model);
}

int probe_gauss() { return gauss_build(0, 0, 1, 0); }
void free_gauss(int model) { gauss_free(model); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!fuzz::run([&] { gauss_test_run(data, size); })) fuzz::reclaim(probe_gauss, free_gauss);
  norm_free();
  return 0;
}
