// The perceptron reader behind layerexport. The input is a model file: the
// normalization, then the network blocks. The network read is written back
// (what is written must read again and write unchanged), then classifies
// data lines that fit it as it stands and with its outputs re-weighted by
// priors.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "mlp_pack.h"
#include "model_fuzz.h"
#include "norm_subs.h"

namespace {

std::vector<float> priors;

void mlp_test_run(const uint8_t *data, size_t size) {
  FILE *fp = fuzz::stream(data, size);
  int kind = 0;
  if (norm_read_paramfile(fp, &kind) < 0) return;
  const int model = mlp_read_model(fp);
  if (model < 0) return;

  fuzz::expect_rewritten(fuzz::captured([&](FILE *out) { mlp_write_model(model, out); }),
                         mlp_read_model, mlp_write_model, mlp_free);

  const int ninputs = *static_cast<int *>(mlp_param(model, "ninputs", 0));
  const int noutputs = *static_cast<int *>(mlp_param(model, "noutputs", 0));
  const int *features = *static_cast<int **>(mlp_param(model, "features", 0));
  priors.assign(static_cast<size_t>(noutputs), 1.0f / static_cast<float>(noutputs));
  // Adjusting last: a model without class counts refuses it (fatal).
  for (const int adjust_priors : {0, 1}) {
    mlp_test_init(model, adjust_priors, priors.data());
    fuzz::each_data_line(ninputs, features,
                         [&](const float *input) { mlp_classify(model, input); });
  }
  mlp_free(model);
}

int probe_mlp() {
  const int widths[] = {1, 1};
  return mlp_build(2, widths, 0);
}
void free_mlp(int model) { mlp_free(model); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!fuzz::run([&] { mlp_test_run(data, size); })) fuzz::reclaim(probe_mlp, free_mlp);
  norm_free();
  return 0;
}
