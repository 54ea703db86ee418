// A plug-in for testing the region-plot driver: a model made of options that
// logs, on standard output, every call the driver makes with its arguments.
//
// Its options (parsed as a plug-in's): -model_inputs, -model_outputs (sizes
// it reports), -model_features (the feature list it reports, counted),
// -total_trials, -cluster (calls set_is_cluster), -null_outputs (no output
// vector), -log_classify (log every classify call), -unknown (the result for
// unclassified points, default -1).
//
// Its model: class 0 when inputs[0] < 0, class 1 when 0 <= inputs[0] <= 2,
// unclassified above 2; output c is (c + 1) * inputs[0]. read_model reads one
// line after the normalization block and logs it.
#include <cstdio>
#include <cstring>
#include <vector>

#include "nnargs.h"
#include "plot_bound.h"

namespace {

int model_inputs = 2;
int model_outputs = 2;
int *model_features = nullptr;
int total_trials = 0;
int cluster = 0;
int null_outputs = 0;
int log_classify = 0;
int unknown = -1;
std::vector<float> outputs;

ARG argtab[] = {
    {"model_inputs", ARG_INT, &model_inputs, "inputs of the model", 0, 0},
    {"model_outputs", ARG_INT, &model_outputs, "classes of the model", 0, 0},
    {"model_features", ARG_INT_ALLOC_LIST, &model_features, "feature list of the model", 0, 0},
    {"total_trials", ARG_INT, &total_trials, "trials of the model", 0, 0},
    {"cluster", ARG_FLAG, &cluster, "classify gives clusters", 0, 0},
    {"null_outputs", ARG_FLAG, &null_outputs, "no output vector", 0, 0},
    {"log_classify", ARG_FLAG, &log_classify, "log every classify call", 0, 0},
    {"unknown", ARG_INT, &unknown, "result for unclassified points", 0, 0},
};

void log_floats(const char *name, const float *v, int n) {
  std::printf(" %s", name);
  for (int i = 0; i < n; i++) std::printf("%c%g", i ? ',' : '=', static_cast<double>(v[i]));
  if (n == 0) std::printf("=");
}

}  // namespace

int get_extra_plot_args(int argc, char **argv) {
  const int left =
      nnargs_part(argc, argv, argtab, static_cast<int>(sizeof argtab / sizeof argtab[0]));
  std::printf("get_extra_plot_args argc=%d left=%d:", argc, left);
  for (int i = 1; i < left; i++) std::printf(" %s", argv[i]);
  std::printf("\n");
  if (cluster) set_is_cluster();
  return left;
}

void read_model(FILE *param_file, int *ptotal_trials, int *ninputs, int *noutputs, int **features,
                int adjust_priors, float *priors_list) {
  char line[256] = "";
  if (std::fgets(line, sizeof line, param_file) == nullptr) std::strcpy(line, "(end of file)\n");
  std::printf("read_model adjust=%d", adjust_priors);
  log_floats("priors", priors_list,
             model_outputs < PLOT_PRIORS_LENGTH ? model_outputs : PLOT_PRIORS_LENGTH);
  std::printf(" next line: %s", line);
  *ptotal_trials = total_trials;
  *ninputs = model_inputs;
  *noutputs = model_outputs;
  if (model_features == nullptr) {
    static int none[1] = {0};
    *features = none;
  } else {
    *features = model_features;
  }
  outputs.assign(static_cast<size_t>(model_outputs > 0 ? model_outputs : 1), 0.0f);
}

float *get_outputs(void) {
  std::printf("get_outputs\n");
  return null_outputs ? nullptr : outputs.data();
}

int classify(float *inputs) {
  const float x = inputs[0];
  for (int c = 0; c < model_outputs; c++)
    outputs[static_cast<size_t>(c)] = static_cast<float>(c + 1) * x;
  const int result = x < 0.0f ? 0 : x <= 2.0f ? 1 : unknown;
  if (log_classify) {
    std::printf("classify");
    log_floats("inputs", inputs, model_inputs);
    std::printf(" -> %d\n", result);
  }
  return result;
}

void over_plot(int two_d, float internals_scale, int internals_level, char **plot_labels,
               int x_dimen, int y_dimen, float bound_xmax, float bound_xmin, float bound_ymax,
               float bound_ymin, int ubot, int utop, int vbot, int vtop) {
  std::printf(
      "over_plot two_d=%d scale=%g level=%d labels=%s dims=%d,%d x=%g..%g y=%g..%g "
      "frame=%d..%d,%d..%d\n",
      two_d, static_cast<double>(internals_scale), internals_level,
      plot_labels != nullptr ? plot_labels[0] : "none", x_dimen, y_dimen,
      static_cast<double>(bound_xmin), static_cast<double>(bound_xmax),
      static_cast<double>(bound_ymin), static_cast<double>(bound_ymax), ubot, utop, vbot, vtop);
}
