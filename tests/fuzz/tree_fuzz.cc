// The tree-file reader behind splitter's test run. The input is a model
// file: the normalization, then a tree. The tree read is written back (what
// is written must read again and write unchanged), then cut back as a test
// run cuts it, whole, to a few nodes and with priors, classifying data lines
// that fit it each time.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "get_subs.h"
#include "model_fuzz.h"
#include "norm_subs.h"
#include "splitter.h"

namespace {

constexpr int kMaxRaw = 64;

std::vector<float> input;
std::vector<float> priors;

void tree_test_run(const uint8_t *data, size_t size) {
  FILE *fp = fuzz::stream(data, size);
  int kind = 0;
  if (norm_read_paramfile(fp, &kind) < 0) return;
  const int model = splitter_read_model(fp);
  if (model < 0) return;

  fuzz::expect_rewritten(fuzz::captured([&](FILE *out) { splitter_write_model(model, out); }),
                         splitter_read_model, splitter_write_model, splitter_free);

  const int ninputs = *static_cast<int *>(splitter_param(model, "ninputs"));
  const int nclasses = *static_cast<int *>(splitter_param(model, "nclasses"));
  const int *features = *static_cast<int **>(splitter_param(model, "features"));
  const int nraw = fuzz::raw_inputs_for(ninputs, features);
  const bool normalized = kind == SIMPLE || kind == PCA || kind == LDA;
  // A test run's priors list has the description's classes: a few.
  const bool with_priors = nclasses <= kMaxRaw;
  priors.assign(static_cast<size_t>(with_priors ? nclasses : 0), 1.0f / static_cast<float>(nclasses));
  // A model that data lines can fit (nraw at most kMaxRaw) has at most
  // that many inputs.
  input.assign(static_cast<size_t>(nraw >= 1 && nraw <= kMaxRaw ? ninputs : 0), 0.0f);
  struct Cut {
    int full_tree, max_nodes, adjust_priors;
  };
  for (const Cut cut : {Cut{1, 0, 0}, Cut{0, 2, 0}, Cut{0, 0, 1}}) {
    if (cut.adjust_priors && !with_priors) continue;
    splitter_test_init(model, cut.full_tree, cut.max_nodes, cut.adjust_priors, priors.data());
    if (nraw < 1 || nraw > kMaxRaw) continue;
    FILE *lines = fuzz::text_stream(fuzz::data_lines(nraw));
    while (get_class_line(lines, "data", input.data(), nraw, normalized, features, ninputs) >= 0)
      splitter_classify(model, input.data());
  }
  splitter_free(model);
}

int probe_tree() { return splitter_build(1, 1, 0); }
void free_tree(int model) { splitter_free(model); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!fuzz::run([&] { tree_test_run(data, size); })) fuzz::reclaim(probe_tree, free_tree);
  norm_free();
  return 0;
}
