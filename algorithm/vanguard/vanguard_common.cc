// Steps shared by the vanguard training and per-fold training drivers.
#include "vanguard_common.h"

#include <cstdio>

#include "allocate.h"
#include "errors.h"
#include "norm_subs.h"
#include "path_build.h"
#include "vanguard.h"

int vanguard_setup_normalization(int normalize, const char *data_path, const char *norm_fname,
                                 int nraw, int noutputs) {
  if (normalize) return read_norm_file(path_build(data_path, norm_fname));
  norm_setup_none(nraw, noutputs);
  return NONE;
}

int *vanguard_build_models(int noutputs, int ninputs, const int *features, const float *deltas,
                           int cluster_by_class) {
  int *model_list = allocate_ivector(noutputs);
  // One model per class when clustering by class, otherwise a single model shared by all classes
  // at entry 0; with noutputs 3 and no class split the list ends as {handle, -1, -1}.
  const int nmodels = cluster_by_class ? noutputs : 1;
  // Every entry starts at -1 so that vanguard_free_models skips the entries no model was built
  // for.
  for (int c = 0; c < noutputs; c++) model_list[c] = -1;
  for (int c = 0; c < nmodels; c++) {
    // Each model is built with no centres and room for one, and vanguard_inc_train grows the
    // storage as centres are added. Only deltas[0] is read for a single model.
    model_list[c] = vanguard_build(ninputs, 0);
    vanguard_init(model_list[c], features, deltas[c]);
  }
  return model_list;
}

void vanguard_reset_models(const int *model_list, int noutputs, const int *features,
                           const float *deltas, int cluster_by_class) {
  const int nmodels = cluster_by_class ? noutputs : 1;
  // vanguard_init zeroes the centre and pattern counts but keeps the allocated centre rows, so a
  // later fold reuses the grown storage.
  for (int c = 0; c < nmodels; c++) vanguard_init(model_list[c], features, deltas[c]);
}

void vanguard_free_models(int *model_list, int noutputs) {
  for (int c = 0; c < noutputs; c++)
    if (model_list[c] >= 0) vanguard_free(model_list[c]);
  deallocate_ivector(model_list);
}

void vanguard_train_pattern(const int *model_list, int cluster_by_class, int class_,
                            const float *input) {
  // With cluster_by_class, class_ must lie in 0..noutputs-1, since only those entries hold models;
  // the single model ignores class_.
  vanguard_inc_train(model_list[cluster_by_class ? class_ : 0], input);
}

void vanguard_print_ncenters(const int *model_list, int noutputs, int cluster_by_class,
                             int always_heading, int verbosity) {
  if (verbosity <= 0) return;
  if (cluster_by_class || always_heading) std::printf("CLASS NCENTERS\n");
  if (cluster_by_class) {
    int total = 0;
    for (int c = 0; c < noutputs; c++) {
      const int n = *static_cast<int *>(vanguard_param(model_list[c], "ncenters"));
      std::printf("%d\t%d\n", c, n);
      total += n;
    }
    std::printf("--------------\n");
    std::printf("TOTAL\t%d\n", total);
  } else {
    std::printf("NCENTERS STORED: %d\n",
                *static_cast<int *>(vanguard_param(model_list[0], "ncenters")));
  }
}

void vanguard_write_models(const int *model_list, int noutputs, int cluster_by_class, FILE *fp,
                           const char *model_path) {
  // The by-class set takes its inputs and features from the first model of the list.
  int result = cluster_by_class ? vanguard_write_model_list(model_list, noutputs, fp)
                                : vanguard_write_model(model_list[0], noutputs, fp);
  if (result < 0)
    fatal_error("%s: write error %d on model file %s", get_program_name(), result, model_path);
}
