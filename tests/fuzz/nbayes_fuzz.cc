// The naive-Bayes reader behind tallyexport. The input is a model file: the
// normalization, the feature list, then the model blocks. The model read is
// written back (what is written must read again and write unchanged), then
// classifies data lines that fit it with the stored class counts and with
// given priors.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "allocate.h"
#include "feature_list.h"
#include "fuzz_support.h"
#include "model_fuzz.h"
#include "nbayes_pack.h"
#include "norm_subs.h"

namespace {

// Kept outside the run, so that an exit leaves them to be freed afterwards.
int *features = nullptr;
std::vector<float> priors;

void nbayes_test_run(const uint8_t *data, size_t size) {
  FILE *fp = fuzz::stream(data, size);
  int kind = 0;
  if (norm_read_paramfile(fp, &kind) < 0) return;
  int nraw = 0, nfeature_inputs = 0;
  if (feature_read_paramfile(fp, &features, &nraw, &nfeature_inputs) < 0) return;
  const int model = nbayes_read_model(fp);
  if (model < 0) return;

  fuzz::expect_rewritten(fuzz::captured([&](FILE *out) { nbayes_write_model(model, out); }),
                         nbayes_read_model, nbayes_write_model, nbayes_free);

  const int ninputs = *static_cast<int *>(nbayes_param(model, "ninputs", 0, 0));
  const int noutputs = *static_cast<int *>(nbayes_param(model, "noutputs", 0, 0));
  priors.assign(static_cast<size_t>(noutputs), 1.0f / static_cast<float>(noutputs));
  for (const int adjust_priors : {0, 1}) {
    nbayes_test_init(model, adjust_priors, priors.data());
    fuzz::each_data_line(ninputs, features,
                         [&](const float *input) { nbayes_classify(model, input); });
  }
  nbayes_free(model);
}

int probe_nbayes() { return nbayes_build(0, 0, nullptr); }
void free_nbayes(int model) { nbayes_free(model); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!fuzz::run([&] { nbayes_test_run(data, size); })) fuzz::reclaim(probe_nbayes, free_nbayes);
  deallocate_ivector(features);
  features = nullptr;
  norm_free();
  return 0;
}
