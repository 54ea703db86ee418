// The cluster-set reader behind vanguard's test run and the random-centre
// plot. The input is a model file: the normalization, then a cluster set.
// First as the test run takes it: read, merged into a leader-clustering
// model and used to cluster data lines that fit it; then as a raw set, kept
// by class. Both are written back, and what is written must read again and
// write unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "allocate.h"
#include "clust_param.h"
#include "fuzz_support.h"
#include "get_subs.h"
#include "model_fuzz.h"
#include "norm_subs.h"
#include "vanguard.h"

namespace {

constexpr int kClasses = 3;
// Data lines longer than this are not made: the reader has been tested by then.
constexpr int kMaxRaw = 64;

std::vector<float> input;

int vanguard_written(int model, FILE *fp) { return vanguard_write_model(model, kClasses, fp); }

void cluster_test_run(const uint8_t *data, size_t size) {
  FILE *fp = fuzz::stream(data, size);
  int kind = 0;
  if (norm_read_paramfile(fp, &kind) < 0) return;
  const int model = vanguard_read_model(fp);
  if (model < 0) return;
  const int ninputs = *static_cast<int *>(vanguard_param(model, "ninputs"));
  const int *features = *static_cast<int **>(vanguard_param(model, "features"));
  const int nraw = fuzz::raw_inputs_for(ninputs, features);
  if (nraw >= 1 && nraw <= kMaxRaw) {
    FILE *lines = fuzz::text_stream(fuzz::data_lines(nraw));
    input.assign(static_cast<size_t>(ninputs), 0.0f);
    const bool normalized = kind == SIMPLE || kind == PCA || kind == LDA;
    while (get_class_line(lines, "data", input.data(), nraw, normalized, features, ninputs) >= 0)
      vanguard_cluster(model, input.data());
  }
  fuzz::expect_rewritten(fuzz::captured([&](FILE *out) { vanguard_written(model, out); }),
                         vanguard_read_model, vanguard_written, vanguard_free);
  vanguard_free(model);
}

void raw_set(const uint8_t *data, size_t size) {
  FILE *fp = fuzz::stream(data, size);
  int kind = 0;
  if (norm_read_paramfile(fp, &kind) < 0) return;
  int ninputs = 0, noutputs = 0, ncenters = 0;
  int *features = nullptr;
  const int model = cluster_read_paramfile(fp, &ninputs, &noutputs, &ncenters, &features);
  if (model < 0) return;
  deallocate_ivector(features);
  fuzz::expect_rewritten(fuzz::captured([&](FILE *out) { cluster_write_model(model, out); }),
                         cluster_read_model, cluster_write_model, cluster_free);
  cluster_merge_centers(model);
  fuzz::captured([&](FILE *out) { cluster_write_model(model, out); });
  cluster_free(model);
}

int probe_cluster() { return cluster_build(1, 0, 0, 0, nullptr); }
void free_cluster(int model) { cluster_free(model); }
int probe_vanguard() { return vanguard_build(1, 0); }
void free_vanguard(int model) { vanguard_free(model); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!fuzz::run([&] { cluster_test_run(data, size); })) {
    fuzz::reclaim(probe_cluster, free_cluster);
    fuzz::reclaim(probe_vanguard, free_vanguard);
  }
  if (!fuzz::run([&] { raw_set(data, size); })) fuzz::reclaim(probe_cluster, free_cluster);
  norm_free();
  return 0;
}
