// tallyexport: turns a stored naive-Bayes model (normalization blocks,
// feature-list blocks, then the model's blocks) into stand-alone C source
// on standard output: a classify routine that holds the bins and log10
// densities, and the normalize routine it calls.
#include <cmath>
#include <cstdio>
#include <vector>

#include "allocate.h"
#include "errors.h"
#include "feature_list.h"
#include "gen_2c_args.h"
#include "model_kind.h"
#include "nbayes_pack.h"
#include "norm2c.h"
#include "norm_subs.h"
#include "print_source.h"

namespace {

const char *program = "tallyexport";  // as invoked, for the messages
GEN_2C_ARGS opts;
GEN_2C_NAMES names;
// The bin-count macro takes no suffix.
const char *const nbins_name = "NBINS";

int model = -1;
int *features = nullptr;  // counted, from the feature-list block
int nraw = 0;             // the feature-list block's raw input count
int ninputs = 0;          // the feature-list block's input count
int nclasses = 0;
int *nbins = nullptr;     // [ninputs] of the model
int nbins_max = -1;
std::vector<float> log_class_priors;

// The log prior printed for a test prior of 0: the most negative float, so
// the source compiles and the class's outputs become 0.
constexpr float kLogOfZero = -3.4028235e38f;

void read_model_file() {
  FILE *fp = gen_2c_open_model(program, opts.param_fname, MODEL_KIND_NBAYES);
  const int r = feature_read_paramfile(fp, &features, &nraw, &ninputs);
  if (r < 0)
    fatal_error("%s: read error %d %s %s", program, r, "on feature selection parameters in file",
                opts.param_fname);
  model = nbayes_read_model(fp);
  gen_2c_close_model(program, fp, opts.param_fname, model);
  model_kind_check_limits(opts.param_fname,
                          *static_cast<int *>(nbayes_param(model, "ninputs", 0, 0)),
                          *static_cast<int *>(nbayes_param(model, "noutputs", 0, 0)));
}

template <typename T>
T param(const char *name) {
  return *static_cast<T *>(nbayes_param(model, name, 0, 0));
}

void get_params() {
  nclasses = param<int>("nclasses");
  // The generated arrays are sized by the feature list's count and indexed
  // by the model's: the two must agree.
  const int model_inputs = param<int>("ninputs");
  if (model_inputs != ninputs)
    fatal_error("%s: the feature list has %d inputs but the model %d in model file %s", program,
                ninputs, model_inputs, opts.param_fname);
  get_norm_params(model, ninputs, features);
  nbins = param<int *>("nbins");
  for (int i = 0; i < ninputs; i++)
    if (nbins[i] > nbins_max) nbins_max = nbins[i];
}

void set_priors() {
  log_class_priors.assign(static_cast<size_t>(nclasses), 0.0f);
  if (opts.adjust_test) {
    const float *priors = gen_2c_test_priors(program, &opts, nclasses) + 1;
    for (int c = 0; c < nclasses; c++)
      log_class_priors[static_cast<size_t>(c)] =
          priors[c] > 0.0f ? static_cast<float>(std::log10(static_cast<double>(priors[c])))
                           : kLogOfZero;
    return;
  }
  // A class without training patterns gets 0, as the module gives it.
  const float *class_cnt = param<float *>("class_cnt");
  const float total = param<float>("total_npatterns");
  for (int c = 0; c < nclasses; c++)
    if (class_cnt[c] > 0.0f && total > 0.0f)
      log_class_priors[static_cast<size_t>(c)] =
          static_cast<float>(std::log10(static_cast<double>(class_cnt[c] / total)));
}

void print_comments() {
  gen_2c_print_file_comment(opts.param_fname);
  std::printf("/* Return UNKNOWN_CLASS when input is outside ALL bins */\n");
  print_norm_comments();
}

void print_declarations() {
  gen_2c_print_includes();
  std::printf("\n /* macro definitions */\n");
  std::printf("\n");
  std::printf("#ifndef M_LN10\n");
  std::printf("#define M_LN10 2.30258509299404568402\n");
  std::printf("#endif\n");
  std::printf("\n");
  gen_2c_print_function_declarations(&names);
}

void print_macros() {
  print_norm_macros(names.nraw_name, names.ninputs_name);
  std::printf("#define %s %d\n", names.noutputs_name, nclasses);
  std::printf("#define %s %d\n", nbins_name, nbins_max);
  std::printf("#define UNKNOWN_CLASS %d\n", -1);
  std::printf("\n");
}

void clear_macros() {
  clear_norm_macros();
  std::printf("#undef %s\n", names.noutputs_name);
  std::printf("#undef %s\n", nbins_name);
  std::printf("#undef UNKNOWN_CLASS\n");
  std::printf("\n");
}

void print_tables() {
  const char *nin = names.ninputs_name;
  const char *ncl = names.noutputs_name;
  print_ivector_initialization("nbins", nbins, ninputs, nin);
  std::printf("  static float bin_ends[%s][%s+1] ={\n", nin, nbins_name);
  for (int i = 0; i < ninputs; i++) {
    std::printf("\t{");
    print_vector(static_cast<float *>(nbayes_param(model, "bin", i, 0)), nbins[i] + 1);
    std::printf(" },\n");
  }
  std::printf(" };\n");
  std::printf("  /* log10 likelihoods */");
  std::printf("  static float log_probs[%s][%s+1][%s] ={\n", nin, nbins_name, ncl);
  for (int i = 0; i < ninputs; i++) {
    std::printf("\t{");
    for (int j = 0; j <= nbins[i]; j++) {
      std::printf("\t{");
      print_vector(static_cast<float *>(nbayes_param(model, "prob", i, j)), nclasses);
      std::printf("},\n");
    }
    std::printf("\t},\n");
  }
  std::printf("\t};\n");
}

void print_classify_code() {
  const char *nin = names.ninputs_name;
  const char *ncl = names.noutputs_name;
  gen_2c_print_classify_head(&names);
  std::printf("  int c, b, best, in_bin = 0, nb;\n");
  print_tables();
  // Scores are summed and exponentiated in double: 10 to the power of the
  // log scores of a few dozen features is already below the float range,
  // where every class would tie at 0 and the first would always win.
  std::printf("  double y[%s];\n", ncl);
  print_vector_initialization("log_class_priors", log_class_priors.data(), nclasses, ncl);
  gen_2c_print_load_inputs(&names);

  std::printf("  /* find outputs for each class */\n");
  std::printf("  for(c = 0; c < %s; c++){\n", ncl);
  std::printf("    y[c] = 0.;\n");
  std::printf("  };\n");
  std::printf("  for(i = 0; i < %s; i++){\n", nin);
  std::printf("    nb = nbins[i];\n");
  std::printf("    /* find the bin this input feature is in */\n");
  std::printf("    if(x[i] < bin_ends[i][0]) b = nb;\n");
  std::printf("    else if (x[i] == bin_ends[i][0]) b = 0;\n");
  std::printf("    else {\n");
  std::printf("      for(b = 0; b <= nb && x[i] > bin_ends[i][b]; b++);\n");
  std::printf("      b--;\n");
  std::printf("    }\n");
  std::printf("    if(b != nb){\n");
  std::printf("      in_bin = 1;");
  std::printf("    }\n");
  std::printf("    for(c = 0; c < %s; c++){\n", ncl);
  std::printf("\t  y[c] += log_probs[i][b][c];\n");
  std::printf("\t}\n");
  std::printf("  }\n");
  std::printf("\n");

  std::printf("  /* make outputs linear and add in class priors */\n");
  std::printf("  /* and find highest output */\n");
  std::printf("  for(best = c = 0; c < %s; c++){\n", ncl);
  std::printf("    if(y[c] != 0){\n");
  std::printf("      y[c] += log_class_priors[c];\n");
  std::printf("      y[c] = exp(M_LN10 * y[c]);\n");
  std::printf("    }\n");
  std::printf("    if(y[best] < y[c]) best = c;\n");
  std::printf("  }\n");

  std::printf("\n  /* copy outputs */\n");
  std::printf("  for(c = 0; c < %s; c++)\n", ncl);
  std::printf("    outputs[c] = (float) y[c];\n");
  std::printf("\n  /* if the pattern was in no bin, return UNKNOWN */\n");
  std::printf("if(in_bin) return(best);\n");
  std::printf("return UNKNOWN_CLASS;\n");
  std::printf("}\n");
}

void free_model() {
  norm_free();
  nbayes_free(model);
  deallocate_ivector(features);
  deallocate_vector(opts.test_priors_list);
}

}  // namespace

int main(int argc, char **argv) {
  program = gen_2c_start(argc, argv, &opts, &names);
  read_model_file();
  get_params();
  set_priors();
  // Every check has passed: from here on the source is printed whole.
  print_comments();
  print_declarations();
  print_macros();
  print_classify_code();
  print_normalize_code(names.normalize_name);
  clear_macros();
  free_model();
  gen_2c_finish(program);
  return 0;
}
