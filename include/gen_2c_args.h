// What the two model-to-C converters share: the option table, start-up
// and finish, the names used in the generated code, the model file's
// opening and closing, the common pieces of the generated text, and the
// test priors.
#ifndef TESSALY_GEN_2C_ARGS_H
#define TESSALY_GEN_2C_ARGS_H

#include <cstdio>

#include "nnargs.h"

// The converters' options. Each converter's main owns one (file scope); the
// parser writes it through the rows of gen_2c_argtab.
struct GEN_2C_ARGS {
  const char *param_fname = "";        // -model_file: opened as given
  const char *class_suff = "";         // -suffix: appended to the generated names
  int adjust_test = 0;                 // -adjust_test_priors
  int test_uniform_priors = 0;         // -test_uniform_priors
  float *test_priors_list = nullptr;   // -test_priors_list, counted
};

// Rows in the converters' table.
constexpr int GEN_2C_TAB_SIZE = 5;

// Fills tab[0..GEN_2C_TAB_SIZE-1] with the rows bound to the fields of
// *args. No row has a range. Cannot fail.
inline void gen_2c_argtab(GEN_2C_ARGS *args, ARG *tab) {
  GEN_2C_ARGS &a = *args;
  const ARG rows[GEN_2C_TAB_SIZE] = {
      {"model_file", ARG_STRING, &a.param_fname, "classifier model to be translated", 0, 0},
      {"suffix", ARG_STRING, &a.class_suff,
       "add _<suffix> to routine names e.g. classify_X1() default: classify()", 0, 0},
      {"adjust_test_priors", ARG_FLAG, &a.adjust_test,
       "adjust outputs to reflect class probabilities in priors_list", 0, 0},
      {"test_uniform_priors", ARG_FLAG, &a.test_uniform_priors,
       "if adjusting priors in testing, make class probabilities uniform", 0, 0},
      {"test_priors_list", ARG_FLOAT_ALLOC_LIST, &a.test_priors_list,
       "class probabilities list for scaling in testing", 0, 0},
  };
  for (int i = 0; i < GEN_2C_TAB_SIZE; i++) tab[i] = rows[i];
}

// Size of every generated-name buffer.
constexpr int GEN_2C_NAME_SIZE = 64;
// Longest suffix accepted: "_" and the suffix must fit the name "normalize"
// in a buffer.
constexpr int GEN_2C_MAX_SUFFIX = 53;

// The names in the generated code: with a suffix S each gets "_S" and
// class_exten is "_S" (the hidden-width macros are "NH%d" class_exten);
// without one they are the plain names and class_exten is empty.
struct GEN_2C_NAMES {
  char classify_name[GEN_2C_NAME_SIZE];   // "classify"
  char normalize_name[GEN_2C_NAME_SIZE];  // "normalize"
  char nraw_name[GEN_2C_NAME_SIZE];       // "NRAW"
  char ninputs_name[GEN_2C_NAME_SIZE];    // "NINPUTS"
  char noutputs_name[GEN_2C_NAME_SIZE];   // "NCLASSES"
  char class_exten[GEN_2C_NAME_SIZE];     // "" or "_S"
};

// The start of a converter: parses argv (a bad flag or "-help" prints the
// table and exits with status 1; a word no option takes is fatal) into
// *args and builds *names from the
// suffix. Returns the program name as invoked, for the messages.
const char *gen_2c_start(int argc, char **argv, GEN_2C_ARGS *args, GEN_2C_NAMES *names);

// Opens the model file fname as given and reads its normalization blocks,
// leaving the stream at what follows them. Fatal when it cannot be opened
// (nn_fopen's message), on a read error ("%s: read error %d on
// normalization parameter file %s", named after program) and when the file
// holds another model than model_kind (a MODEL_KIND of model_kind.h), and
// when its normalization has more inputs or classes than a description may
// declare (model_kind_check_norm_limits). Until
// gen_2c_close_model, a fatal error names the file and the line it stopped at.
FILE *gen_2c_open_model(const char *program, const char *fname, int model_kind);

// Closes the model file once the model is read; model is the module
// reader's result, and a negative one is fatal "%s: read error %d on model
// file %s".
void gen_2c_close_model(const char *program, FILE *fp, const char *fname, int model);

// The generated includes, and the declarations of the two routines.
void gen_2c_print_includes(void);
void gen_2c_print_function_declarations(const GEN_2C_NAMES *names);

// The head of the classify routine: its definition line, the old-style
// declaration of its two arguments and the opening brace.
void gen_2c_print_classify_head(const GEN_2C_NAMES *names);

// The classify routine's copy of the raw inputs into x and the call that
// normalizes x (print_copy_inputs, then the call).
void gen_2c_print_load_inputs(const GEN_2C_NAMES *names);

// The end of a converter: fatal when standard output could not be
// written whole (a full disk, a closed pipe), so a failure is never
// reported as success.
void gen_2c_finish(const char *program);

// Builds the names from suffix. Fatal, before anything is printed, for a
// suffix over GEN_2C_MAX_SUFFIX characters ("suffix (%s) is too long.  use at
// most 50 characters") and for one with a character outside A-Z, a-z, 0-9
// and '_', which would not make C names.
void gen_2c_names(const char *suffix, GEN_2C_NAMES *names);

// Prints "/* NAME */\n" with the model file name, any "*/" or "/*" in it
// broken by a blank so that the comment stays one comment.
void gen_2c_print_file_comment(const char *fname);

// The test priors of an -adjust_test_priors run for noutputs classes, as a
// counted list owned by args: with -test_uniform_priors noutputs values
// 1/noutputs (any given list is freed and replaced); otherwise the given
// list divided by its sum. Fatal, named after program, for a list of
// another length ("%s: test_priors_list length is %.0f, should be %d"), a
// negative entry, or a sum that is not above 0 and finite.
float *gen_2c_test_priors(const char *program, GEN_2C_ARGS *args, int noutputs);

#endif
