// layerexport: turns a stored multi-layer perceptron (normalization blocks,
// then the network's blocks) into stand-alone C source on standard output:
// a classify routine that holds the weights and computes the network layer
// by layer, and the normalize routine it calls.
#include <cstdio>
#include <string>

#include "allocate.h"
#include "errors.h"
#include "gen_2c_args.h"
#include "mlp_pack.h"
#include "model_kind.h"
#include "norm2c.h"
#include "norm_subs.h"
#include "print_source.h"
#include "sigm.h"

namespace {

// Replaced by argv[0] once gen_2c_start has parsed the options.
const char *program = "layerexport";  // as invoked, for the messages
GEN_2C_ARGS opts;
GEN_2C_NAMES names;

// Stays -1 until read. A negative result of mlp_read_model is an error code that
// gen_2c_close_model reports before the model is used.
int model = -1;
// Copied from the model for printing.
int nlayers = 0;
// Each width counts the bias node, so a layer of 4 nodes is stored as 5. The printed widths
// subtract 1.
int *layers = nullptr;  // [nlayers] widths with bias
int cost_func = 0;
int ninputs = 0;
int noutputs = 0;
int *features = nullptr;               // counted
float *new_priors_list = nullptr;      // counted test priors, summing to 1
float *train_priors_list = nullptr;    // [noutputs] class frequencies (the model's class_cnt)

// Order matters: opening consumes the normalization block and checks the kind, the MLP reader
// takes the rest, closing reports a failed read, and only then are the model's input and output
// counts checked.
void read_model_file() {
  FILE *fp = gen_2c_open_model(program, opts.param_fname, MODEL_KIND_MLP);
  model = mlp_read_model(fp);
  gen_2c_close_model(program, fp, opts.param_fname, model);
  model_kind_check_limits(opts.param_fname, *static_cast<int *>(mlp_param(model, "ninputs", 0)),
                          *static_cast<int *>(mlp_param(model, "noutputs", 0)));
}

// mlp_param returns the address of the model's field, so param<int *>("layers") yields the model's
// own array rather than a copy. That array is freed with the model in free_model.
template <typename T>
T param(const char *name, int layer = 0) {
  return *static_cast<T *>(mlp_param(model, name, layer));
}

void get_params() {
  nlayers = param<int>("nlayers");
  layers = param<int *>("layers");
  cost_func = param<int>("cost_func");
  ninputs = param<int>("ninputs");
  noutputs = param<int>("noutputs");
  features = param<int *>("features");
  get_norm_params(model, ninputs, features);
}

// Test priors, and the training priors that the generated code divides by:
// a class without training patterns would make it divide by 0.
void set_priors() {
  // Without adjust_test, both priors lists stay null and the generated classify routine has no
  // scaling step.
  if (!opts.adjust_test) return;
  new_priors_list = gen_2c_test_priors(program, &opts, noutputs);
  // This aliases the model's class_cnt, so the loop below turns the counts into frequencies in
  // place: counts [30, 10] with a total of 40 become [0.75, 0.25].
  train_priors_list = param<float *>("class_cnt");
  const float total = param<float>("total_npatterns");
  if (!(total > 0.0f))
    fatal_error("%s: model file %s counts no training patterns, priors cannot be adjusted",
                program, opts.param_fname);
  for (int c = 0; c < noutputs; c++) {
    if (!(train_priors_list[c] > 0.0f))
      fatal_error("%s: model file %s counts no training patterns of class %d, %s", program,
                  opts.param_fname, c, "priors cannot be adjusted");
    train_priors_list[c] /= total;
  }
}

// nlayers counts the input and output layers, so 3 layers give one hidden layer, h1.
int hidden_layers() { return nlayers - 2; }
bool last(int i) { return i == nlayers - 1; }

// Array name of layer i in the generated code: x, h1, h2, .., y.
std::string array_name(int i) {
  // With nlayers 4, the names are x, h1, h2 and y.
  if (i == 0) return "x";
  if (last(i)) return "y";
  char name[16];
  std::snprintf(name, sizeof name, "h%d", i);
  return name;
}

// Width macro of layer i: NINPUTS, NH1, NH2, .., NCLASSES (with suffix).
std::string width_name(int i) {
  // The input and output macros are already suffixed in names. Hidden ones get class_exten
  // appended, e.g. NH1_a for suffix "a".
  if (i == 0) return names.ninputs_name;
  if (last(i)) return names.noutputs_name;
  char nh[16];
  std::snprintf(nh, sizeof nh, "NH%d", i);
  return nh + std::string(names.class_exten);
}

void print_comments() {
  gen_2c_print_file_comment(opts.param_fname);
  print_norm_comments();
  static const char *const cost_names[] = {"SQ_ERR", "CROSS_ENTROPY", "MAX_LIKE", "PC_PROC",
                                           "CFOM"};
  // The range check keeps an unknown cost_func from indexing past cost_names; nothing is printed
  // for it.
  if (cost_func >= SQ_ERR && cost_func <= CFOM)
    std::printf("/* cost_func: %s */\n", cost_names[cost_func]);
  // One kind is named: that of the first layer above the inputs.
  switch (param<int>("sigm_type", 1)) {
    case SIGM: std::printf("/* sigm: SIGM */\n"); break;
    case SYM_SIGM: std::printf("/* sigm: SYM_SIGM */\n"); break;
    case STEP: std::printf("/* sigm: STEP */\n"); break;
    case LINEAR: std::printf("/* sigm: LINEAR */\n"); break;
    default: break;
  }
  // For widths {3, 5, 3} this prints "net: 2,4,2", the node counts without bias.
  std::printf("/* net: %d", layers[0] - 1);
  for (int i = 1; i < nlayers; i++) std::printf(",%d", layers[i] - 1);
  std::printf(" */\n");
}

void print_declarations() {
  gen_2c_print_includes();
  gen_2c_print_function_declarations(&names);
}

void print_macros() {
  print_norm_macros(names.nraw_name, names.ninputs_name);
  for (int i = 1; i <= hidden_layers(); i++)
    std::printf("#define NH%d%s %d\n", i, names.class_exten, layers[i] - 1);
  std::printf("#define %s %d\n", names.noutputs_name, noutputs);
  std::printf("\n");
}

void clear_macros() {
  clear_norm_macros();
  // Undoes every macro print_macros defined, so the generated text leaves none of them behind.
  for (int i = 1; i <= hidden_layers(); i++) std::printf("#undef NH%d%s\n", i, names.class_exten);
  std::printf("#undef %s\n", names.noutputs_name);
  std::printf("\n");
}

// The line that squashes the sums of layer i (array u) in place.
void print_squash_line(int i, const char *u) {
  const int kind = param<int>("sigm_type", i);
  const double p = static_cast<double>(param<float>("sigm_param", i));
  // Under MAX_LIKE the output layer is exponentiated whatever its sigm_type. The generated code
  // then divides y by its sum.
  if (last(i) && cost_func == MAX_LIKE) {
    std::printf("    %s[j] = exp(%f * %s[j]);\n", u, p, u);
    return;
  }
  switch (kind) {
    case SIGM: std::printf("    %s[j] = 1. / (1. + exp(- %f * %s[j]));\n", u, p, u); break;
    case SYM_SIGM:
      std::printf("    %s[j] = 2. / (1. + exp(- %f * %s[j])) - 1.;\n", u, p, u);
      break;
    // STEP ignores the sigmoid parameter p.
    case STEP: std::printf("    %s[j] = (%s[j] > 0.) ? 1. : 0.;\n", u, u); break;
    case LINEAR: std::printf("    /* linear sigmoid does not change %s */\n", u); break;
    default: break;
  }
}

void print_weights() {
  for (int i = 1; i < nlayers; i++) {
    // Matrices are named lower_upper, e.g. x_h1 or h1_y, with layers[i] rows and layers[i-1]
    // columns.
    const std::string matrix = array_name(i - 1) + "_" + array_name(i);
    print_matrix_initialization(matrix.c_str(), param<float **>("weights", i), layers[i],
                                layers[i - 1], (width_name(i) + "+1").c_str(),
                                (width_name(i - 1) + "+1").c_str());
  }
}

void print_layer(int i) {
  const std::string l = array_name(i - 1), u = array_name(i);
  const std::string wl = width_name(i - 1), wu = width_name(i);
  if (i == 1) std::printf("\n  /* calculate hidden layer outputs */\n");
  if (last(i)) std::printf("\n  /* calculate outputs */\n");
  std::printf("  for(j = 0; j < %s; j++){\n", wu.c_str());
  // The sum starts with the bias weight, the last column.
  std::printf("    %s[j] = %s_%s[j][%s];\n", u.c_str(), l.c_str(), u.c_str(), wl.c_str());
  std::printf("    for(k = 0; k < %s; k++){\n", wl.c_str());
  std::printf("      %s[j] += %s[k] * %s_%s[j][k];\n", u.c_str(), l.c_str(), l.c_str(),
              u.c_str());
  std::printf("    }\n  }\n");
  std::printf(last(i) ? "  /* take output sigmoid */\n" : "  /* take sigmoids */\n");
  std::printf("  for(j = 0; j < %s; j++){\n", wu.c_str());
  print_squash_line(i, u.c_str());
  std::printf("  }\n");
}

void print_classify_code() {
  const char *nclasses = names.noutputs_name;
  gen_2c_print_classify_head(&names);
  std::printf("  int n, best, j, k;\n");
  for (int i = 1; i <= hidden_layers(); i++)
    std::printf("  float h%d[NH%d%s];\n", i, i, names.class_exten);
  std::printf("  float y[%s];\n", nclasses);
  if (cost_func == MAX_LIKE) std::printf("  float out_sum;\n");
  if (opts.adjust_test) {
    // Skips element 0, the count, so the generated array holds only the noutputs priors.
    print_vector_initialization("new_priors_list", new_priors_list + 1, noutputs, nclasses);
    print_vector_initialization("old_priors_list", train_priors_list, noutputs, nclasses);
    std::printf("  float total;\n");
  }
  print_weights();
  gen_2c_print_load_inputs(&names);
  // The layers are printed in order because each generated loop reads the array the previous one
  // filled, from x up to y.
  for (int i = 1; i < nlayers; i++) print_layer(i);
  if (cost_func == MAX_LIKE) {
    std::printf("  /* normalize outputs */\n");
    std::printf("  out_sum = y[0];\n");
    std::printf("  for(n = 1; n < %s; n++)\n", nclasses);
    std::printf("    out_sum += y[n];\n");
    std::printf("  for(n = 0; n < %s; n++)\n", nclasses);
    std::printf("    y[n] /= out_sum;\n");
  }
  std::printf("\n  /* copy outputs */\n");
  std::printf("  for(n = 0; n < %s; n++)\n", nclasses);
  std::printf("    outputs[n] = y[n];\n");
  if (opts.adjust_test) {
    std::printf("\n  /* scale outputs by priors */\n");
    std::printf("  for(i = 0; i < %s; i++){\n", nclasses);
    std::printf("    outputs[i] *= new_priors_list[i];\n");
    std::printf("    outputs[i] /= old_priors_list[i];\n");
    std::printf("  }\n");
    std::printf("  /* rescale the new outputs to sum to 1 again */\n");
    std::printf("  total = 0;\n");
    std::printf("  for(i = 0; i < %s; i++) total += outputs[i];\n", nclasses);
    std::printf("  for(i = 0; i < %s; i++) outputs[i] /= total;\n", nclasses);
  }
  std::printf("\n  /* find highest output */\n");
  std::printf("  for(best = n = 0; n < %s; n++)\n", nclasses);
  // The strict comparison makes a tie keep the lowest class index.
  std::printf("    if(outputs[best] < outputs[n]) best = n;\n");
  std::printf("  return(best);\n");
  std::printf("}\n");
}

void free_model() {
  norm_free();
  mlp_free(model);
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
  // Freed only after printing, because layers, features and train_priors_list point into the
  // model.
  free_model();
  gen_2c_finish(program);
  return 0;
}
