// The histogram-model reader behind binregions. The input is a model file:
// the normalization, the feature list, then the histogram blocks. The model
// read is written back (what is written must read again and write
// unchanged), then scores data lines that fit it and a point at every
// of the first classes' means, by bins alone, with Gaussians for outliers and with given
// priors, as the region plot asks.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "allocate.h"
#include "feature_list.h"
#include "fuzz_support.h"
#include "histogram_pack.h"
#include "model_fuzz.h"
#include "norm_subs.h"

namespace {

// Kept outside the run, so that an exit leaves them to be freed afterwards.
int *features = nullptr;
std::vector<float> priors;
std::vector<float> means;

void histogram_test_run(const uint8_t *data, size_t size) {
  FILE *fp = fuzz::stream(data, size);
  int kind = 0;
  if (norm_read_paramfile(fp, &kind) < 0) return;
  int nraw = 0, nfeature_inputs = 0;
  if (feature_read_paramfile(fp, &features, &nraw, &nfeature_inputs) < 0) return;
  const int model = histogram_read_model(fp);
  if (model < 0) return;

  fuzz::expect_rewritten(fuzz::captured([&](FILE *out) { histogram_write_model(model, out); }),
                         histogram_read_model, histogram_write_model, histogram_free);

  const int ninputs = *static_cast<int *>(histogram_param(model, "ninputs", 0, 0));
  const int nclasses = *static_cast<int *>(histogram_param(model, "nclasses", 0, 0));
  histogram_test_alloc(model);
  // The plot driver hands over a prior for every class of the model.
  priors.assign(static_cast<size_t>(nclasses), 1.0f);
  means.assign(static_cast<size_t>(ninputs <= fuzz::kMaxDataRaw ? ninputs : 0), 0.0f);
  struct Scoring {
    int adjust_priors, use_gauss;
  };
  for (const Scoring s : {Scoring{0, 0}, Scoring{0, 1}, Scoring{1, 1}}) {
    histogram_test_init(model, s.adjust_priors, priors.data(), s.use_gauss);
    fuzz::each_data_line(ninputs, features, [&](const float *input) {
      histogram_classify(model, input);
    });
    // A few classes' means: a point per class would cost classes squared.
    for (int c = 0; c < nclasses && c < 4 && !means.empty(); c++) {
      for (int i = 0; i < ninputs; i++)
        means[static_cast<size_t>(i)] =
            static_cast<HISTOGRAM_PROB *>(histogram_param(model, "prob", c, i))->mean;
      histogram_classify(model, means.data());
    }
  }
  histogram_free(model);
}

int probe_histogram() { return histogram_build(0, 0, 0, nullptr, HISTOGRAM_BINS_PER_CLASS); }
void free_histogram(int model) { histogram_free(model); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!fuzz::run([&] { histogram_test_run(data, size); }))
    fuzz::reclaim(probe_histogram, free_histogram);
  deallocate_ivector(features);
  features = nullptr;
  norm_free();
  return 0;
}
