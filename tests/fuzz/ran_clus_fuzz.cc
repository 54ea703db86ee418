// The random-centre reader behind centerregions. The input is a model file:
// the normalization, then a cluster set (a by-class set is merged). The
// model read is written back (what is written must read again and write
// unchanged), then assigns data lines that fit it to their nearest centres.
#include <cstdint>
#include <cstdlib>

#include "clust_param.h"
#include "fuzz_support.h"
#include "model_fuzz.h"
#include "norm_subs.h"
#include "ran_clus_pack.h"

namespace {

void ran_clus_test_run(const uint8_t *data, size_t size) {
  FILE *fp = fuzz::stream(data, size);
  int kind = 0;
  if (norm_read_paramfile(fp, &kind) < 0) return;
  const int model = ran_clus_read_model(fp);
  if (model < 0) return;

  fuzz::expect_rewritten(fuzz::captured([&](FILE *out) { ran_clus_write_model(model, out); }),
                         ran_clus_read_model, ran_clus_write_model, ran_clus_free);

  const int ninputs = *static_cast<int *>(ran_clus_param(model, "ninputs"));
  const int *features = *static_cast<int **>(ran_clus_param(model, "features"));
  fuzz::each_data_line(ninputs, features,
                       [&](const float *input) { ran_clus_cluster(model, input); });
  ran_clus_free(model);
}

int probe_ran_clus() { return ran_clus_build(0, 0, nullptr, 0); }
void free_ran_clus(int model) { ran_clus_free(model); }
int probe_cluster() { return cluster_build(1, 0, 0, 0, nullptr); }
void free_cluster(int model) { cluster_free(model); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!fuzz::run([&] { ran_clus_test_run(data, size); })) {
    fuzz::reclaim(probe_ran_clus, free_ran_clus);
    fuzz::reclaim(probe_cluster, free_cluster);
  }
  norm_free();
  return 0;
}
