// The test driver: read a stored tree, cut it back and classify a data file.
#include <algorithm>
#include <cstdio>
#include <string>

#include "class_data.h"
#include "errors.h"
#include "files.h"
#include "main_subs.h"
#include "model_kind.h"
#include "norm_subs.h"
#include "path_build.h"
#include "read_place.h"
#include "report.h"
#include "splitter.h"

namespace {

char prog_name[256];

}  // namespace

// Runs one test of a stored tree: read the model file, open the optional error file, set up the
// report and the data source, cut the tree back, then classify each pattern and report. The
// ninputs, features and debg arguments are ignored because the stored tree supplies its own inputs
// and features.
void splitter_test(int create_flag, int nraw, int /*ninputs*/, const int * /*features*/,
                   int noutputs, int full_tree, int max_nodes, int npatterns, int /*debg*/,
                   int verbosity, int verror, const char *data_path, const char *data_fname,
                   const char *exp_path, const char *error_fname, const char *param_fname,
                   const char *desc_fname, char **labels, int adjust_priors,
                   const float *priors_list, int log_outputs) {
  // Holds the program name for error messages; snprintf cuts it to 255 characters if it is longer.
  std::snprintf(prog_name, sizeof prog_name, "%s", get_program_name());
  const std::string model_path = path_build(exp_path, param_fname);
  FILE *fp = nn_fopen(model_path.c_str(), "r", "for read of model file");
  // The model file is read in a fixed order: the normalization block, then the model kind check,
  // then the tree. Reading them in another order would misread the file.
  read_place_enter(fp, model_path.c_str());
  int normalization = NONE;
  // A negative result is a read error and is fatal. On success, normalization holds the mode
  // stored with the model.
  const int norm_result = norm_read_paramfile(fp, &normalization);
  if (norm_result < 0)
    fatal_error("%s: read error %d %s %s", prog_name, norm_result,
                "on normalization parameter file", model_path.c_str());
  model_kind_check_norm_limits(model_path.c_str());
  // This is the raw input count saved with the normalization. model_kind_check_fit compares it
  // with the nraw given here.
  const int model_raw_inputs = *static_cast<const int *>(norm_param("ninputs"));
  model_kind_check(fp, model_path.c_str(), MODEL_KIND_TREE, "splitter", "tests");
  const int model = splitter_read_model(fp);
  if (model < 0) fatal_error("%s: read error %d on model file %s", prog_name, model, model_path.c_str());
  read_place_leave();
  nn_fclose(fp, model_path.c_str(), "for read of model file");

  // The stored tree's settings replace the command line's.
  const int *features = *static_cast<int **>(splitter_param(model, "features"));
  const int model_ninputs = *static_cast<int *>(splitter_param(model, "ninputs"));
  const int model_noutputs = *static_cast<int *>(splitter_param(model, "noutputs"));
  // This is the tree's own output array. The pointer is taken once here and passed to
  // report_class_trial for every pattern.
  float *outputs = *static_cast<float **>(splitter_param(model, "outputs"));
  // Stops the run if the model's raw input and output counts do not fit the description and
  // command line.
  model_kind_check_fit(model_path.c_str(), model_raw_inputs, model_noutputs, desc_fname, nraw,
                       noutputs, 0);
  display_model_params(model, model_ninputs, normalization, features, verbosity);
  // The priors list was checked against the description's classes; the
  // tree may have been trained with another number.
  if (adjust_priors && model_noutputs != noutputs)
    fatal_error("%s: test_priors_list has %d classes, model file %s has %d", prog_name, noutputs,
                model_path.c_str(), model_noutputs);

  std::string error_path;
  FILE *efp = nullptr;
  // The error file is used only when verror is positive. create_flag chooses between replacing the
  // file and appending to it. Otherwise efp stays null, and the loop and the final close skip it.
  if (verror > 0) {
    error_path = path_build(exp_path, error_fname);
    efp = create_flag ? nn_replace_open(error_path.c_str(), "for classification errors")
                      : nn_fopen(error_path.c_str(), "a", "for classification errors");
  }

  const int report = report_build(verbosity, verror, model_noutputs);
  report_init(report, CLASS_DATA, model_ninputs, 0, log_outputs, 0);

  // Classes are checked as the data is read, against the smaller of the
  // description's and the tree's class counts: neither may be passed.
  const int data_model = class_data_single_init(data_path, data_fname, npatterns, nraw,
                                                model_ninputs, std::min(noutputs, model_noutputs),
                                                features, normalization, verbosity);

  // Unless full_tree is set, the tree is cut back toward max_nodes non-terminal nodes, and priors
  // are applied if asked. The returned count can differ from the request, so both are printed.
  const int kept = splitter_test_init(model, full_tree, max_nodes, adjust_priors, priors_list);
  std::printf("\n   %d non-terminal nodes in pruned tree", kept);
  if (!full_tree) std::printf(" (%d requested)", max_nodes);
  std::printf("\n");

  int desired_class;
  // The loop ends when class_data_get_next returns null. Each pattern's input number is passed to
  // the report as its trial.
  while (float *inputs = class_data_get_next(data_model, &desired_class)) {
    const int trial = class_data_get_input_num(data_model);
    const int computed = splitter_classify(model, inputs);
    report_class_trial(report, efp, inputs, outputs, desired_class, computed, trial);
    // Each trial's error-file write is checked as soon as it is made.
    if (efp) nn_fwrite_check(efp, error_path.c_str(), "for classification errors");
  }
  class_data_exit(data_model);

  // The overall results are printed only after every pattern has been classified.
  report_overall(report, stdout, error_fname, labels);
  report_test_result(report, stdout, data_fname);
  report_free(report);
  if (efp) nn_replace_close(efp, error_path.c_str(), "for classification errors");
  splitter_free(model);
  // The normalization state is freed separately from the model. norm_param reads it with no
  // handle, so it is held apart from the tree.
  norm_free();
}
