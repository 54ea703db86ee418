// The cross-validation driver: per fold grow, store, cut back and test a
// tree; report per fold and overall.
#include <cstdio>
#include <string>

#include "class_data.h"
#include "errors.h"
#include "files.h"
#include "main_subs.h"
#include "norm_subs.h"
#include "path_build.h"
#include "report.h"
#include "splitter.h"

namespace {

// A copy of the program name for the messages, cut to 255 characters.
char prog_name[256];

}  // namespace

// Each fold grows a tree on that fold's training part, writes it after the normalization block,
// cuts it back and tests it on the fold's test part. Results go to a fold report and to the
// overall report, and the overall percent error is returned.
float splitter_cross_valid(int nraw, int ninputs, const int *features, int noutputs, int linear,
                           int train_full_tree, int test_full_tree, int leaf_min_npatterns,
                           int max_nodes, int normalize, int npatterns, int /*debg*/,
                           int verbosity, int verror, int random_flag, int cv_nfolds,
                           int cv_nsplits, int use_cv_splits, const int *cv_splits,
                           char **cv_train_mask, char **cv_test_mask, const char *data_path,
                           const char *data_fname, const char *norm_fname, const char *exp_path,
                           const char *error_fname, const char *param_fname, char **labels,
                           const char *comment, int adjust_train, int adjust_test,
                           int priors_npatterns, const float *train_priors_list,
                           const float *test_priors_list, int cv_random, int log_outputs,
                           int report_cost, int roc_target, float roc_lower, float roc_upper) {
  std::snprintf(prog_name, sizeof prog_name, "%s", get_program_name());
  // Normalization is set up first, because its parameters are written as the model file's first
  // block and the normalize flag is passed on to the data reader.
  if (normalize)
    read_norm_file(path_build(data_path, norm_fname));
  else
    norm_setup_none(nraw, noutputs);

  std::string error_path;
  FILE *efp = nullptr;
  // The error file exists only when verror is positive; otherwise efp stays null and the trials
  // write none.
  if (verror > 0) {
    error_path = path_build(exp_path, error_fname);
    efp = nn_replace_open(error_path.c_str(), "for classification errors");
  }

  // One report over all folds (it writes the error file) and one per fold.
  const int overall = report_build(verbosity, verror, noutputs);
  // Initialised once before the folds, so its counts run over every fold's test trials.
  report_init(overall, CLASS_DATA, ninputs, report_cost, log_outputs, 0);
  report_roc_init(overall, roc_target, roc_lower, roc_upper);
  // Built with verror 0 so that it never writes the error file. It is re-initialised at the start
  // of each fold's testing.
  const int fold_report = report_build(verbosity, 0, noutputs);

  const int data_model = class_data_read(data_path, data_fname, npatterns, nraw, ninputs,
                                         noutputs, features, normalize, verbosity);
  class_data_cv_init(data_model, cv_nsplits, use_cv_splits, cv_splits, cv_nfolds, cv_train_mask,
                     cv_test_mask, cv_random);
  if (random_flag) class_data_random_init(data_model);
  if (adjust_train) class_data_priors_init(data_model, train_priors_list, priors_npatterns);

  // The model file holds the comment, the normalization block, then one tree per fold under its
  // own heading.
  const std::string model_path = path_build(exp_path, param_fname);
  FILE *mfp = nn_replace_open(model_path.c_str(), "for write of model file");
  std::fprintf(mfp, "%s\n", comment);
  std::fprintf(mfp, "normalization data\n");
  const int norm_written = norm_write_paramfile(mfp);
  if (norm_written < 0)
    fatal_error("%s: write error %d on model file %s", prog_name, norm_written,
                model_path.c_str());

  for (int fold = 0; fold < cv_nfolds; fold++) {
    if (verbosity >= 0) std::printf(">>>>>> FOLD %d <<<<<<\n", fold);
    const int model = splitter_build(ninputs, noutputs, verbosity);
    splitter_init(model, linear, train_full_tree, leaf_min_npatterns, features);
    float *outputs = *static_cast<float **>(splitter_param(model, "outputs"));

    int desired_class;
    // Passing 1 selects the fold's training part. The count is an upper bound, and the loop also
    // stops when the data runs out.
    const int ntrain = class_data_start_cv_fold(data_model, fold, 1);
    for (int i = 0; i < ntrain; i++) {
      const float *inputs = class_data_get_next(data_model, &desired_class);
      if (inputs == nullptr) break;
      splitter_store_pattern(model, desired_class, inputs);
    }
    // The root needs every pattern stored first. Pruning must come before the write so that the
    // file holds the pruning order, and splitter_test_init cuts back along it.
    splitter_init_tree(model);
    if (verbosity >= 0) std::printf("\n\nGROWING THE TREE: \n");
    splitter_grow_tree(model);
    if (verbosity >= 0) std::printf("\n\nPRUNING THE TREE: \n");
    splitter_prune(model);

    std::fprintf(mfp, "splitter model %d\n", fold);
    const int written = splitter_write_model(model, mfp);
    if (written < 0)
      fatal_error("%s: write error %d on model file %s", prog_name, written, model_path.c_str());

    report_init(fold_report, CLASS_DATA, ninputs, report_cost, log_outputs, 0);
    report_roc_init(fold_report, roc_target, roc_lower, roc_upper);
    // Cuts the tree back to max_nodes split nodes unless test_full_tree is set, and returns how
    // many remain.
    const int kept =
        splitter_test_init(model, test_full_tree, max_nodes, adjust_test, test_priors_list);
    if (verbosity >= 0) {
      std::printf("\n   %d non-terminal nodes in pruned tree", kept);
      if (!test_full_tree) std::printf(" (%d requested)", max_nodes);
      std::printf("\n");
    }
    // The training part is closed before the test part of the same fold is started.
    class_data_end_cv_fold(data_model);

    const int ntest = class_data_start_cv_fold(data_model, fold, 0);
    for (int i = 0; i < ntest; i++) {
      float *inputs = class_data_get_next(data_model, &desired_class);
      if (inputs == nullptr) break;
      const int trial = class_data_get_input_num(data_model);
      const int computed = splitter_classify(model, inputs);
      // Each trial goes to both reports; only the overall one is given the error file.
      report_class_trial(overall, efp, inputs, outputs, desired_class, computed, trial);
      report_class_trial(fold_report, nullptr, inputs, outputs, desired_class, computed, trial);
      if (efp) nn_fwrite_check(efp, error_path.c_str(), "for classification errors");
    }
    // The fold's summary is printed before the next fold re-initialises this report.
    report_overall(fold_report, stdout, error_fname, labels);
    class_data_end_cv_fold(data_model);
    splitter_free(model);
  }
  nn_replace_close(mfp, model_path.c_str(), "for write of model file");
  if (verbosity > 0) std::printf("\nFinished -- model saved in \"%s\"\n", model_path.c_str());

  if (verbosity >= 0) std::printf(">>>>>> OVERALL <<<<<<\n");
  report_overall(overall, stdout, error_fname, labels);
  report_cv_result(overall, stdout, data_fname, cv_nfolds);
  // Read before the reports are freed, since it comes from the overall report.
  const float percent_error = report_get_percent_error(overall);
  report_free(fold_report);
  report_free(overall);
  if (efp) nn_replace_close(efp, error_path.c_str(), "for classification errors");
  class_data_exit(data_model);
  norm_free();
  return percent_error;
}
