// The codebook reader behind codebookregions. The input is a model file:
// the normalization, then the codebook blocks. The codebook read is written
// back (what is written must read again and write unchanged), then
// classifies data lines that fit it.
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "lvq_pack.h"
#include "model_fuzz.h"
#include "norm_subs.h"

namespace {

void lvq_test_run(const uint8_t *data, size_t size) {
  FILE *fp = fuzz::stream(data, size);
  int kind = 0;
  if (norm_read_paramfile(fp, &kind) < 0) return;
  const int model = lvq_read_model(fp);
  if (model < 0) return;

  fuzz::expect_rewritten(fuzz::captured([&](FILE *out) { lvq_write_model(model, out); }),
                         lvq_read_model, lvq_write_model, lvq_free);

  const int ninputs = *static_cast<int *>(lvq_param(model, "ninputs"));
  const int *features = *static_cast<int **>(lvq_param(model, "features"));
  fuzz::each_data_line(ninputs, features, [&](const float *input) { lvq_classify(model, input); });
  lvq_free(model);
}

int probe_lvq() { return lvq_build(0, 0, 0); }
void free_lvq(int model) { lvq_free(model); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!fuzz::run([&] { lvq_test_run(data, size); })) fuzz::reclaim(probe_lvq, free_lvq);
  norm_free();
  return 0;
}
