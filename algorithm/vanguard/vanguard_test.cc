// The test driver: read a stored model and assign each pattern of a data
// file to its nearest centre, with the cluster report and the TEST line.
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
#include "vanguard.h"

namespace {

// The clustering cost: the average distance to the chosen centre.
constexpr int kClusterCost = 8;

// Refuses a model whose inputs the data reader could not fill from nraw raw
// values: every feature must name a raw input, and without a feature list
// the model cannot use more inputs than the data has.
void check_model_fits_data(int model_ninputs, const int *model_features, int normalization,
                           int nraw, const char *model_path) {
  const int nfeatures = model_features[0];
  for (int i = 1; i <= nfeatures; i++)
    if (model_features[i] < 0 || model_features[i] >= nraw)
      fatal_error("entry in feature list out of range [0,%d-1]", nraw);
  if (model_ninputs < 1 || (nfeatures == 0 && model_ninputs > nraw) ||
      (nfeatures > 0 && nfeatures != model_ninputs))
    fatal_error("%s: error reading model file %s", get_program_name(), model_path);
  if (normalization == SIMPLE || normalization == PCA || normalization == LDA) {
    const int norm_ninputs = *static_cast<int *>(norm_param("ninputs"));
    if (norm_ninputs != nraw)
      fatal_error("%s: the normalization in model file %s has %d inputs, the data has %d",
                  get_program_name(), model_path, norm_ninputs, nraw);
  }
}

}  // namespace

void vanguard_test(int create, int nraw, int /*ninputs*/, const int * /*features*/, int noutputs,
                   int npatterns, int verbosity, int verror, const char *data_path,
                   const char *data_fname, const char *exp_path, const char *error_fname,
                   const char *param_fname, const char *desc_fname, char **labels) {
  const std::string model_path = path_build(exp_path, param_fname);
  FILE *fp = nn_fopen(model_path.c_str(), "r", "for read of vanguard model file");
  read_place_enter(fp, model_path.c_str());
  int normalization = NONE;
  const int norm_result = norm_read_paramfile(fp, &normalization);
  if (norm_result < 0)
    fatal_error("%s: read error %d %s %s", get_program_name(), norm_result,
                "on normalization parameter file", model_path.c_str());
  model_kind_check_norm_limits(model_path.c_str());
  const int model_raw_inputs = *static_cast<const int *>(norm_param("ninputs"));
  model_kind_check(fp, model_path.c_str(), MODEL_KIND_CLUSTER, "vanguard", "tests");
  const int model = vanguard_read_model(fp);
  if (model < 0) fatal_error("%s: error reading model file %s", get_program_name(), model_path.c_str());
  read_place_leave();
  nn_fclose(fp, model_path.c_str(), "for read of vanguard model file");

  // The stored model's sizes replace the command line's.
  const int model_ninputs = *static_cast<int *>(vanguard_param(model, "ninputs"));
  const int ncenters = *static_cast<int *>(vanguard_param(model, "ncenters"));
  const int *model_features = *static_cast<int **>(vanguard_param(model, "features"));
  float *outputs = *static_cast<float **>(vanguard_param(model, "outputs"));
  // Centres answer for no class: only the inputs must fit.
  model_kind_check_fit(model_path.c_str(), model_raw_inputs, 0, desc_fname, nraw, noutputs, 0);
  check_model_fits_data(model_ninputs, model_features, normalization, nraw, model_path.c_str());
  // The report counts per centre: with none there is nothing to assign to.
  if (ncenters < 1)
    fatal_error("%s: model file %s holds no cluster centres", get_program_name(),
                model_path.c_str());

  std::string error_path;
  FILE *efp = nullptr;
  if (verror >= 1) {
    error_path = path_build(exp_path, error_fname);
    efp = create ? nn_replace_open(error_path.c_str(), "for classification errors")
                 : nn_fopen(error_path.c_str(), "a", "for classification errors");
  }

  const int report = report_build(verbosity, verror, ncenters);
  report_init(report, CLASS_DATA, model_ninputs, kClusterCost, 0, 0);

  const int data_model = class_data_single_init(data_path, data_fname, npatterns, nraw,
                                                model_ninputs, noutputs, model_features,
                                                normalization, verbosity);
  int class_;
  for (int i = 0; i < npatterns; i++) {
    float *input = class_data_get_next(data_model, &class_);
    if (input == nullptr) break;
    const int trial = class_data_get_input_num(data_model);
    const int center = vanguard_cluster(model, input);
    report_cluster_trial(report, efp, input, outputs, center, trial);
    if (efp != nullptr) nn_fwrite_check(efp, error_path.c_str(), "for classification errors");
  }
  class_data_exit(data_model);

  report_cluster_overall(report, stdout, error_fname, labels);
  report_test_result(report, stdout, data_fname);
  report_free(report);
  if (efp != nullptr) nn_replace_close(efp, error_path.c_str(), "for classification errors");
  vanguard_free(model);
  norm_free();
}
