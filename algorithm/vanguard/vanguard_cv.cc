// The per-fold training driver: fresh models on each fold's training part,
// all written into one model file; nothing is tested.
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

void vanguard_cross_valid(int nraw, int ninputs, const int *features, int noutputs,
                          int normalize, int npatterns, int verbosity, int random_flag,
                          int cv_nfolds, int cv_nsplits, int use_cv_splits, const int *cv_splits,
                          char **cv_train_mask, char **cv_test_mask, const char *data_path,
                          const char *data_fname, const char *norm_fname, const char *exp_path,
                          const char *param_fname, const char *comment, int adjust_train,
                          int priors_npatterns, const float *train_priors_list, int cv_random,
                          const float *deltas, int cluster_by_class) {
  // Normalization is set up first because class_data_read is handed its kind.
  const int normalization =
      vanguard_setup_normalization(normalize, data_path, norm_fname, nraw, noutputs);
  int *model_list = vanguard_build_models(noutputs, ninputs, features, deltas, cluster_by_class);
  // Model 0 exists in both modes, so it stands for the parameters shown.
  display_model_params(model_list[0], ninputs, normalization, features, verbosity);

  const int data_model = class_data_read(data_path, data_fname, npatterns, nraw, ninputs,
                                         noutputs, features, normalization, verbosity);
  // The fold split is set up on the loaded data before random order and priors sampling are
  // enabled.
  class_data_cv_init(data_model, cv_nsplits, use_cv_splits, cv_splits, cv_nfolds, cv_train_mask,
                     cv_test_mask, cv_random);
  if (random_flag) class_data_random_init(data_model);
  if (adjust_train) class_data_priors_init(data_model, train_priors_list, priors_npatterns);

  const std::string model_path = path_build(exp_path, param_fname);
  FILE *fp = nn_replace_open(model_path.c_str(), "for write of model file");
  std::fprintf(fp, "%s", comment);
  std::fprintf(fp, "normalization data\n");
  // The normalization section is written once, ahead of every fold, so all folds in the file share
  // it.
  const int result = norm_write_paramfile(fp);
  if (result < 0)
    fatal_error("%s: write error %d on model file %s", get_program_name(), result,
                model_path.c_str());

  for (int fold = 0; fold < cv_nfolds; fold++) {
    if (verbosity >= 0) std::printf(">>>>>> FOLD %d <<<<<<\n", fold);
    // Each fold starts from empty models: centres found on earlier folds are dropped while their
    // storage is kept.
    vanguard_reset_models(model_list, noutputs, features, deltas, cluster_by_class);
    // The returned count bounds the training loop, and a null input ends the fold early.
    const int ntrain = class_data_start_cv_fold(data_model, fold, 1);
    int class_;
    for (int i = 0; i < ntrain; i++) {
      const float *input = class_data_get_next(data_model, &class_);
      if (input == nullptr) break;
      vanguard_train_pattern(model_list, cluster_by_class, class_, input);
    }
    class_data_end_cv_fold(data_model);
    // always_heading is set so the heading appears for a single model too, marking each fold's
    // count.
    vanguard_print_ncenters(model_list, noutputs, cluster_by_class, 1, verbosity);
    // Each fold's models follow a numbered header, so the file holds cv_nfolds model sets in fold
    // order after the one normalization section.
    std::fprintf(fp, "vanguard model %d\n", fold);
    vanguard_write_models(model_list, noutputs, cluster_by_class, fp, model_path.c_str());
  }

  nn_replace_close(fp, model_path.c_str(), "for write of model file");
  if (verbosity > 0) std::printf("\nFinished -- model saved in \"%s\"\n", model_path.c_str());
  // Teardown runs after the model file is closed: the data first, then the models, then the
  // normalization state.
  class_data_exit(data_model);
  vanguard_free_models(model_list, noutputs);
  norm_free();
}
