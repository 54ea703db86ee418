// What the two model-to-C converters share: start-up and finish, generated
// names, the model file, the common pieces of the generated text and the
// test priors.
#include "gen_2c_args.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "allocate.h"
#include "errors.h"
#include "files.h"
#include "model_kind.h"
#include "norm2c.h"
#include "norm_subs.h"
#include "read_place.h"

namespace {

constexpr const char *kModelPurpose = "for read of model file";

// Tests each character against explicit ASCII ranges, so only A-Z, a-z, 0-9 and '_' pass.
bool c_name_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// base followed by exten; the suffix length check keeps it in the buffer.
void name_with(char *buffer, const char *base, const std::string &exten) {
  const std::string name = base + exten;
  assert(name.size() < static_cast<size_t>(GEN_2C_NAME_SIZE));
  // Copies the terminating NUL as well, so a buffer of GEN_2C_NAME_SIZE characters holds any name
  // that passes the strict check above.
  std::memcpy(buffer, name.c_str(), name.size() + 1);
}

}  // namespace

// Builds every generated name from one suffix: with suffix "a1" the names are "_a1",
// "classify_a1", "normalize_a1", "NRAW_a1", "NINPUTS_a1" and "NCLASSES_a1"; with an empty suffix
// they are the bare words and class_exten is empty.
void gen_2c_names(const char *suffix, GEN_2C_NAMES *names) {
  // The length check runs first and bounds what name_with later appends to each base.
  if (std::strlen(suffix) > static_cast<size_t>(GEN_2C_MAX_SUFFIX))
    fatal_error("suffix (%s) is too long.  use at most 50 characters", suffix);
  // The suffix is pasted into routine and macro names of the generated code.
  for (const char *c = suffix; *c != '\0'; c++)
    if (!c_name_character(*c))
      fatal_error("suffix (%s) may hold only letters, digits and '_'", suffix);
  const std::string exten = suffix[0] != '\0' ? std::string("_") + suffix : "";
  name_with(names->class_exten, "", exten);
  name_with(names->classify_name, "classify", exten);
  name_with(names->normalize_name, "normalize", exten);
  name_with(names->nraw_name, "NRAW", exten);
  name_with(names->ninputs_name, "NINPUTS", exten);
  name_with(names->noutputs_name, "NCLASSES", exten);
}

void gen_2c_print_file_comment(const char *fname) {
  std::printf("/* ");
  for (const char *c = fname; *c != '\0'; c++) {
    std::putchar(*c);
    // A name holding "*/" would end the comment early, and "/*" inside a
    // comment is a compiler warning.
    if ((c[0] == '*' && c[1] == '/') || (c[0] == '/' && c[1] == '*')) std::putchar(' ');
  }
  std::printf(" */\n");
}

// Returns a counted list: element 0 holds the class count as a float and elements 1..noutputs hold
// the priors. With uniform priors and 4 classes it is [4, .25, .25, .25, .25]. Otherwise the
// parsed list is checked and scaled in place. Either way the returned pointer stays owned by
// args->test_priors_list.
float *gen_2c_test_priors(const char *program, GEN_2C_ARGS *args, int noutputs) {
  if (args->test_uniform_priors) {
    // Uniform priors override any list given on the command line, and that list is freed before it
    // is replaced.
    deallocate_vector(args->test_priors_list);
    args->test_priors_list = allocate_vector(noutputs + 1);
    args->test_priors_list[0] = static_cast<float>(noutputs);
    for (int c = 1; c <= noutputs; c++)
      args->test_priors_list[c] = 1.0f / static_cast<float>(noutputs);
    return args->test_priors_list;
  }
  float *list = args->test_priors_list;
  // The parser leaves an empty list when none was given.
  const float count = list != nullptr ? list[0] : 0.0f;
  // A list of 3 entries for 4 classes fails here before any entry is read.
  if (count != static_cast<float>(noutputs))
    fatal_error("%s: %s %.0f, should be %d", program, "test_priors_list length is",
                static_cast<double>(count), noutputs);
  float sum = 0.0f;
  for (int c = 1; c <= noutputs; c++) {
    // The negated comparison also rejects NaN entries.
    if (!(list[c] >= 0.0f))
      fatal_error("%s: test_priors_list entry %d is %g, should be 0 or more", program, c - 1,
                  static_cast<double>(list[c]));
    sum += list[c];
  }
  // The entries are divided by the sum.
  if (!(sum > 0.0f) || !std::isfinite(sum))
    fatal_error("%s: test_priors_list sums to %g, should be above 0", program,
                static_cast<double>(sum));
  // For example, [1, 3] sums to 4 and becomes [0.25, 0.75].
  for (int c = 1; c <= noutputs; c++) list[c] /= sum;
  return list;
}

// Order matters: the option table points into args, parsing fills args, and only then are the
// names built from the parsed class_suff. Returns argv[0] for messages, or an empty string when
// there is none.
const char *gen_2c_start(int argc, char **argv, GEN_2C_ARGS *args, GEN_2C_NAMES *names) {
  ARG tab[GEN_2C_TAB_SIZE];
  gen_2c_argtab(args, tab);
  nnargs_options_only(argc, argv, tab, GEN_2C_TAB_SIZE);
  gen_2c_names(args->class_suff, names);
  return argc > 0 && argv[0] != nullptr ? argv[0] : "";
}

// Reads the normalization block and checks the model kind. Returns fp positioned for the model
// reader. The read place entered here is left in gen_2c_close_model.
FILE *gen_2c_open_model(const char *program, const char *fname, int model_kind) {
  FILE *fp = nn_fopen(fname, "r", kModelPurpose);
  read_place_enter(fp, fname);
  int kind = 0;
  const int r = norm_read_paramfile(fp, &kind);
  if (r < 0)
    fatal_error("%s: read error %d %s %s", program, r, "on normalization parameter file", fname);
  // The raw input count names and sizes the generated arrays.
  model_kind_check_norm_limits(fname);
  model_kind_check(fp, fname, model_kind, program, "converts");
  return fp;
}

void gen_2c_close_model(const char *program, FILE *fp, const char *fname, int model) {
  // A negative model is the reader's error code, so it is reported before the file is closed.
  if (model < 0) fatal_error("%s: read error %d on model file %s", program, model, fname);
  read_place_leave();
  nn_fclose(fp, fname, kModelPurpose);
}

void gen_2c_print_includes(void) {
  std::printf("\n");
  std::printf("#include <stdio.h>\n");
  std::printf("#include <math.h>\n");
  std::printf("\n");
}

void gen_2c_print_function_declarations(const GEN_2C_NAMES *names) {
  std::printf("\n /* function declarations */\n");
  // The generated prototypes and function head use old-style C parameter lists, with the types
  // only in comments.
  std::printf("extern int %s(/* float *,float * */);\n", names->classify_name);
  std::printf("extern int %s(/* float * */);\n", names->normalize_name);
  std::printf("\n\n");
}

void gen_2c_print_classify_head(const GEN_2C_NAMES *names) {
  std::printf("int %s (inputs, outputs)\n", names->classify_name);
  std::printf("   float *inputs,*outputs;\n");
  std::printf("{\n");
}

void gen_2c_print_load_inputs(const GEN_2C_NAMES *names) {
  print_copy_inputs();
  std::printf("\n  /* normalize loaded data */\n");
  // The generated normalize call works in place on x, the array the first layer's generated code
  // reads.
  std::printf("  %s(x);\n", names->normalize_name);
}

void gen_2c_finish(const char *program) {
  // Write errors on stdout are checked once, after all the generated text has been printed.
  if (nn_fwrite_status(stdout) != 0) fatal_error("%s: write error on standard output", program);
}
