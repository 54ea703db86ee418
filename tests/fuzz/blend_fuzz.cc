// The Gaussian-mixture reader behind blendview. The input is a model file:
// the normalization, then the mixture blocks. The model read is written back
// (what is written must read again and write unchanged), then classifies
// data lines that fit it with the stored class counts and with given priors.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "blend.h"
#include "fuzz_support.h"
#include "model_fuzz.h"
#include "norm_subs.h"

namespace {

std::vector<float> priors;

void blend_test_run(const uint8_t *data, size_t size) {
  FILE *fp = fuzz::stream(data, size);
  int kind = 0;
  if (norm_read_paramfile(fp, &kind) < 0) return;
  const int model = blend_read_model(fp);
  if (model < 0) return;

  fuzz::expect_rewritten(fuzz::captured([&](FILE *out) { blend_write_model(model, out); }),
                         blend_read_model, blend_write_model, blend_free);

  const int ninputs = *static_cast<int *>(blend_param(model, "ninputs", 0, 0));
  const int noutputs = *static_cast<int *>(blend_param(model, "noutputs", 0, 0));
  const int *features = *static_cast<int **>(blend_param(model, "features", 0, 0));
  priors.assign(static_cast<size_t>(noutputs), 1.0f / static_cast<float>(noutputs));
  for (const int adjust_priors : {0, 1}) {
    blend_test_init(model, adjust_priors, priors.data());
    fuzz::each_data_line(ninputs, features,
                         [&](const float *input) { blend_classify(model, input); });
  }
  blend_free(model);
}

int probe_blend() { return blend_build(0, 0, nullptr, 0, 0, 0); }
void free_blend(int model) { blend_free(model); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!fuzz::run([&] { blend_test_run(data, size); })) fuzz::reclaim(probe_blend, free_blend);
  norm_free();
  return 0;
}
