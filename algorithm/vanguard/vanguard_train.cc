// The training driver: one pass over the data file into one model or one
// model per class, then the model file.
#include <cstdio>
#include <string>

#include "class_data.h"
#include "errors.h"
#include "files.h"
#include "main_subs.h"
#include "norm_subs.h"
#include "path_build.h"
#include "vanguard.h"
#include "vanguard_common.h"

void vanguard_train(int nraw, int ninputs, const int *features, int noutputs, int normalize,
                    int npatterns, int verbosity, int random_flag, const char *data_path,
                    const char *data_fname, const char *norm_fname, const char *exp_path,
                    const char *param_fname, const char *comment, int adjust_priors,
                    int priors_npatterns, const float *priors_list, const float *deltas,
                    int cluster_by_class) {
  // As in the per-fold driver, normalization comes first because both data readers are handed its
  // kind.
  const int normalization =
      vanguard_setup_normalization(normalize, data_path, norm_fname, nraw, noutputs);
  int *model_list = vanguard_build_models(noutputs, ninputs, features, deltas, cluster_by_class);
  display_model_params(model_list[0], ninputs, normalization, features, verbosity);

  // Loaded only for priors sampling or random order; no epoch is started,
  // so a loaded database is still handed out in file order unless sampled.
  int data_model;
  if (adjust_priors || random_flag) {
    data_model = class_data_read(data_path, data_fname, npatterns, nraw, ninputs, noutputs,
                                 features, normalization, verbosity);
    if (random_flag) class_data_random_init(data_model);
    if (adjust_priors) class_data_priors_init(data_model, priors_list, priors_npatterns);
  } else {
    // Otherwise the data is opened through class_data_single_init with the same sizes, features
    // and normalization.
    data_model = class_data_single_init(data_path, data_fname, npatterns, nraw, ninputs,
                                        noutputs, features, normalization, verbosity);
  }
  int class_;
  // This is one pass. vanguard_inc_train adds a pattern as a new centre only when no stored centre
  // lies within delta in squared distance, so the centres depend on the order the patterns arrive
  // in, which random_flag changes.
  while (const float *input = class_data_get_next(data_model, &class_))
    vanguard_train_pattern(model_list, cluster_by_class, class_, input);
  class_data_exit(data_model);

  // always_heading is 0, so a single model prints only its NCENTERS STORED line.
  vanguard_print_ncenters(model_list, noutputs, cluster_by_class, 0, verbosity);

  const std::string model_path = path_build(exp_path, param_fname);
  FILE *fp = nn_replace_open(model_path.c_str(), "for write of model file");
  // The comment is followed by a newline before the normalization section.
  std::fprintf(fp, "%s\n", comment);
  std::fprintf(fp, "normalization data\n");
  const int result = norm_write_paramfile(fp);
  if (result < 0)
    fatal_error("%s: write error %d on model file %s", get_program_name(), result,
                model_path.c_str());
  // Unlike the per-fold driver, one model set follows the normalization section with no numbered
  // header.
  vanguard_write_models(model_list, noutputs, cluster_by_class, fp, model_path.c_str());
  nn_replace_close(fp, model_path.c_str(), "for write of model file");
  if (verbosity > 0) std::printf("\nFinished -- model saved in \"%s\"\n", model_path.c_str());

  // Normalization state is released only after the model file is closed.
  norm_free();
  vanguard_free_models(model_list, noutputs);
}
