// The general option table of the training programs: its variables with
// their defaults, and the 30 rows that each program's main joins with its
// own tables.
#ifndef TESSALY_GEN_CLASS_ARGS_H
#define TESSALY_GEN_CLASS_ARGS_H

#include "nnargs.h"

// The general options. Each training program's main owns one (file scope);
// the parser writes it through the rows of gen_class_argtab.
struct GEN_CLASS_ARGS {
  int train_flag = 0;                             // -train
  int create_flag = 0;                            // -create
  const char *exp_path = "./";                    // -pathexp: model and error files
  const char *error_fname = "generic.err";        // -ferror
  const char *param_fname = "generic.param";      // -fparam
  const char *data_path = "data/";                // -pathdata: data, description, norm, splits
  const char *data_fname = "";                    // -finput
  const char *desc_fname = "";                    // -fdescribe
  int npatterns = 0;                              // -npatterns (0: all lines)
  int ninputs = 0;                                // -ninputs (0: all)
  int *features = nullptr;                        // -features, counted; empty list after parsing
  int normalize = 0;                              // -normalize
  const char *norm_fname = "vowel.norm.simple";   // -fnorm
  int cross_valid = 0;                            // -cross_valid: folds
  int cross_valid_from_file = 0;                  // -cross_valid_from_file
  const char *cross_valid_fname = "vowel.test.cv";  // -fcross_valid
  int cv_random = 0;                              // -random_cv
  int random_flag = 0;                            // -random
  int seed = 0;                                   // -seed
  int adjust_train = 0;                           // -adjust_train_priors
  int priors_npatterns = 0;                       // -priors_npatterns
  int train_uniform_priors = 0;                   // -train_uniform_priors
  float *train_priors_list = nullptr;             // -train_priors_list, counted
  int adjust_test = 0;                            // -adjust_test_priors
  int test_uniform_priors = 0;                    // -test_uniform_priors
  float *test_priors_list = nullptr;              // -test_priors_list, counted
  int debug = 0;                                  // -debug
  int verbosity = 3;                              // -verbose
  int verror = 0;                                 // -verror: error-file level
  int log_outputs = 0;                            // -log_outputs
};

// Rows in the general option table.
constexpr int GEN_TAB_SIZE = 30;

// Fills tab[0..GEN_TAB_SIZE-1] with the general option rows bound to the
// fields of *args. No row has a range. Cannot fail.
inline void gen_class_argtab(GEN_CLASS_ARGS *args, ARG *tab) {
  GEN_CLASS_ARGS &a = *args;
  const ARG rows[GEN_TAB_SIZE] = {
      {"train", ARG_FLAG, &a.train_flag, "perform training", 0, 0},
      {"create", ARG_FLAG, &a.create_flag,
       "if -train: create new model file. default, read in model file", 0, 0},
      {"pathexp", ARG_STRING, &a.exp_path, "path to experiment files", 0, 0},
      {"ferror", ARG_STRING, &a.error_fname, "error (results) file", 0, 0},
      {"fparam", ARG_STRING, &a.param_fname, "file for model storage", 0, 0},
      {"pathdata", ARG_STRING, &a.data_path, "path to data files", 0, 0},
      {"finput", ARG_STRING, &a.data_fname, "input data file", 0, 0},
      {"fdescribe", ARG_STRING, &a.desc_fname, "description file for finput", 0, 0},
      {"npatterns", ARG_INT, &a.npatterns, "number of patterns to read from finput", 0, 0},
      {"ninputs", ARG_INT, &a.ninputs, "number of dimensions to use in data", 0, 0},
      {"features", ARG_INT_ALLOC_LIST, &a.features, "features of normalized data to use", 0, 0},
      {"normalize", ARG_FLAG, &a.normalize, "normalize inputs using fnorm data", 0, 0},
      {"fnorm", ARG_STRING, &a.norm_fname, "normalization file for finput", 0, 0},
      {"cross_valid", ARG_INT, &a.cross_valid, "N fold cross validation testing", 0, 0},
      {"cross_valid_from_file", ARG_FLAG, &a.cross_valid_from_file,
       "do cross validation testing with splits taken from fcross_valid", 0, 0},
      {"fcross_valid", ARG_STRING, &a.cross_valid_fname, "cross validation splits file", 0, 0},
      {"random_cv", ARG_FLAG, &a.cv_random,
       "randomize patterns for automatic cross valid fold assignment", 0, 0},
      {"random", ARG_FLAG, &a.random_flag, "select training patterns in random order", 0, 0},
      {"seed", ARG_INT, &a.seed, "seed for all random number generation", 0, 0},
      {"adjust_train_priors", ARG_FLAG, &a.adjust_train,
       "sample training data to give class probabilities in train_priors_list", 0, 0},
      {"priors_npatterns", ARG_INT, &a.priors_npatterns,
       "npatterns in a training epoch when adjust_train_priors is set", 0, 0},
      {"train_uniform_priors", ARG_FLAG, &a.train_uniform_priors,
       "if adjusting train priors, make class probabilities uniform", 0, 0},
      {"train_priors_list", ARG_FLOAT_ALLOC_LIST, &a.train_priors_list,
       "class probabilities list for sampling in training", 0, 0},
      {"adjust_test_priors", ARG_FLAG, &a.adjust_test,
       "adjust outputs to reflect class probabilities in priors_list", 0, 0},
      {"test_uniform_priors", ARG_FLAG, &a.test_uniform_priors,
       "if adjusting priors in testing, make class probabilities uniform", 0, 0},
      {"test_priors_list", ARG_FLOAT_ALLOC_LIST, &a.test_priors_list,
       "class probabilities list for scaling in testing", 0, 0},
      {"debug", ARG_INT, &a.debug, "print debug messages", 0, 0},
      {"verbose", ARG_INT, &a.verbosity, "verbosity level for log message print", 0, 0},
      {"verror", ARG_INT, &a.verror, "verbosity level for error file print (0 is no file)", 0, 0},
      {"log_outputs", ARG_FLAG, &a.log_outputs,
       "print log outputs in long error file (default linear)", 0, 0},
  };
  for (int i = 0; i < GEN_TAB_SIZE; i++) tab[i] = rows[i];
}

#endif
