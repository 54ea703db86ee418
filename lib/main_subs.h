// Run set-up shared by the training programs: the data description file,
// the common start-up order, the cross-validation splits file and the small
// run utilities (run comment, log lines, priors lists, labels).
#ifndef TESSALY_MAIN_SUBS_H
#define TESSALY_MAIN_SUBS_H

#include <cstdio>

#include "gen_class_args.h"
#include "nnargs.h"

// Most cross-validation folds: the mask lists hold 256 slots, element 0 the
// count.
constexpr int MAX_CROSS_VALID_FOLDS = 255;

// Most classes (noutputs) and most raw inputs (ninputs) a description may
// give: far beyond real data, and small enough that the per-class and
// per-input tables of a run stay within a few hundred MB.
constexpr int MAX_CLASS_COUNT = 65536;
constexpr int MAX_INPUT_COUNT = 1000000;

// The splits-file table: nfolds, nsplits, cv_splits (int list), cv_train_mask
// and cv_test_mask (string lists), 256 slots each, no help texts or ranges.
// fix_cross_valid_args points the list rows at the caller's arrays.
extern ARG cross_valid_argtab[];
extern const int cross_valid_argtab_size;

// Fixes the cross-validation arguments. *pcv below 1 becomes 0. With
// from_file, reads the splits file cv_fname into splits (256 ints) and the
// mask lists (256 slots each; the masks are copied into module storage that
// stays valid until the next call), checks them (a bad set is fatal), sets
// *pcv and *pnfolds to the folds and *pnsplits to the splits and returns 1; a
// missing file and a file of no fold are fatal. Otherwise more than 255 folds
// is fatal; *pnfolds and *pnsplits become *pcv, the automatic masks are
// built, and the result is 0.
int fix_cross_valid_args(int *pcv, int *pnfolds, int *pnsplits, int *splits, char **train_mask,
                         char **test_mask, int from_file, const char *cv_fname);


// Kinds of pattern database.
enum DATA_BASE_TYPE { CLASS_DATA = 0, MAP_DATA = 1, SEQ_DATA = 2 };

// Kinds of input.
enum INPUT_FEATURE_TYPE {
  CONT = 0,  // continuous, the default
  BIN = 1,   // binary
  CAT = 2,   // categorical: the value is the number of categories N (inputs 0..N-1)
  CIRC = 3,  // circular: the value is the circular base
};

// The contents of one data description file. The caller allocates the
// record (nn_malloc); a read fills every field and allocates every list;
// free_defaults_file_struct frees the lists and the record.
struct DEFAULTS_FILE_STRUCT {
  DATA_BASE_TYPE db_type;    // kind of database
  int ninputs;               // raw inputs per pattern ("nraw")
  int noutputs;              // classes (or mapping outputs)
  char **output_labels;      // counted string list (element 0 the count text); NULL when none
  char **input_labels;       // likewise
  int *input_types;          // [ninputs+1]: element 0 = ninputs, then an INPUT_FEATURE_TYPE each
  float *input_type_values;  // [ninputs+1]: element 0 = ninputs, then the CAT count or CIRC base
  int *categories;           // counted list of first:last pairs; count 0 when none
};

// Opens desc_fullname, reads it with read_defaults_fp and closes it. A
// missing file, an unknown flag, a negative ninputs or noutputs, or one above
// MAX_INPUT_COUNT or MAX_CLASS_COUNT is fatal.
void read_defaults_file(const char *desc_fullname, DEFAULTS_FILE_STRUCT *defaults_args);

// Fills the record from the next description line of the stream (the first
// word stands in the program-name place). Unknown flags end the program as
// on the command line; a negative ninputs or noutputs, or one above its
// limit, is fatal; a type list
// ending after "cat" or "circ" warns and leaves the rest CONT.
void read_defaults_fp(FILE *desc_file, DEFAULTS_FILE_STRUCT *defaults_args);

// Frees the record's lists and the record itself; nothing for NULL.
void free_defaults_file_struct(DEFAULTS_FILE_STRUCT *df_args);

// Reads a description and hands back only its output labels (a counted
// list the caller now owns, or NULL), ninputs, noutputs and kind.
void set_desc_args(const char *desc_fullname, char ***plabels, int *pnraw, int *pnoutputs,
                   DATA_BASE_TYPE *pdb_type);

// Checks the caller's values against a description of the older form: a
// missing file only warns; each difference warns and takes the file's value
// (npatterns only when the file's is smaller). An empty caller label list
// (labels: 256 slots) receives copies of the file's labels, at most 255,
// which the caller owns.
void check_desc_args(const char *desc_fullname, char **labels, int *pnraw, int *pnoutputs,
                     int *pmap_flag, int *pnpatterns);

// Write the record as one "describe" line (a stream, a new file, or a
// record made of labels, sizes and kind alone). A file that cannot be
// opened is fatal.
void write_defaults_stream(FILE *desc_file, const DEFAULTS_FILE_STRUCT *defaults_args);
void write_defaults_file(const char *filename, const DEFAULTS_FILE_STRUCT *defaults_args);
void write_desc_args(const char *filename, char **labels, int ninputs, int noutputs,
                     DATA_BASE_TYPE db_type);

// The name of model input n: its input label (the raw input features[n+1]
// of a non-empty list) when one exists for that index and the normalization
// is not PCA or LDA, else the number. The label itself or a static buffer
// that the next call overwrites. Cannot fail.
const char *get_input_label(int n, char **input_labels, const int *features, int normalization);

// The name of class n: its label when 0 <= n < the label count, else "%d" of
// n in a static buffer that the next call overwrites. Cannot fail.
const char *get_class_label(int n, char **class_labels);

// The run comment: program name, "\n", flag_string and the ctime date line.
// Static storage, overwritten by the next call.
const char *make_comment_string(const char *flag_string);

// The log lines around a run on stdout (the header is flushed).
void print_log_header(void);
void print_log_footer(void);

// Write the process id to the named file (fatal when it cannot be opened);
// remove that file.
void store_pid(const char *pid_fullname);
void remove_pid_file(const char *pid_fullname);

// At verbosity above 4 prints the model summary line: handle, ninputs,
// normalization name and the feature numbers.
void display_model_params(int model, int ninputs, int normalization, const int *features,
                          int verbosity);

// Warns for each difference between the given and the model's input count
// and feature list entries (the model's values are the ones used).
void verify_model_params(int model, int ninputs, int model_ninputs, const int *features,
                         const int *model_features);

// Counts the lines of the data file; *p_npat becomes that count when it is
// 0 or less or larger. Counting stops at *p_npat lines when that is above 0,
// so that a pipe (opened with text_input_open) is read no further than the
// run will read it. A file that cannot be opened is fatal.
void check_file_length(const char *file_path, int *p_npat);

// Checks and normalises the priors lists (addresses of counted lists that
// may be replaced). The training list applies when adjust_train is set and
// training or cross-validating, the test list when adjust_test is set and
// not training. A uniform option makes a list of noutputs equal priors; a
// list of another length, a negative entry or a sum not above 0 is fatal.
void fix_priors(int adjust_train, int train_uniform_priors, float **train_ppriors_list,
                int adjust_test, int test_uniform_priors, float **test_ppriors_list,
                int train_flag, int cross_valid, int noutputs);

// Makes the record's input types and values agree with the inputs used:
// missing lists are made (all CONT, 0), lists of another length are fatal,
// and the lists are narrowed to the feature list or to ninputs (kept within
// the description's inputs). A feature outside the raw inputs is fatal, and
// so is a CIRC input when normalize is set.
void fix_input_types(DEFAULTS_FILE_STRUCT *df_args, int normalize, int ninputs,
                     const int *features);

// ---------------------------------------------------------------------------
// The common start-up of the training programs, as a sequence of steps each
// main calls in order: parse, describe, features, train-or-cross-validate,
// cross-validation, priors, the program's own checks, comment; then one
// driver; then finish. Every failure is fatal with the start-up texts.

// Slots of the fixed cross-validation lists (element 0 the count).
constexpr int CV_LIST_SLOTS = 256;

// One option table joined into the general one.
struct ARG_TABLE {
  const ARG *tab;  // [size] rows
  int size;
};

// What the start-up builds for the run, beside the option variables.
struct TRAIN_SETUP {
  const char *program;                   // argv[0] as typed
  ARG *argtab;                           // [argtab_size] the joined option table (owned)
  int argtab_size;
  DEFAULTS_FILE_STRUCT *df_args;         // the description (owned)
  int cv_nfolds;                         // folds fixed by the cross-validation step
  int cv_nsplits;
  int use_cv_splits;                     // 1: splits came from the splits file
  int cv_splits[CV_LIST_SLOTS];          // counted first:last pairs
  char *cv_train_mask[CV_LIST_SLOTS];    // counted masks, element 0 initially "0"
  char *cv_test_mask[CV_LIST_SLOTS];
  const char *comment;                   // the run comment (make_comment_string storage)
};

// Registers the program, joins gen_tab with each of the n_own tables in
// turn, parses argv in full mode (a word no option takes is fatal) and
// prints the log header.
void train_setup_parse(TRAIN_SETUP *setup, int argc, char **argv, const char *rcsid,
                       const ARG *gen_tab, int gen_size, const ARG_TABLE *own_tabs, int n_own);

// Reads the description (-fdescribe under -pathdata), which must give at
// least one output and one input, requires -finput, counts its lines into
// gen->npatterns (an empty file is fatal) and requires class data. First
// refuses a -fparam that joined to -pathexp passes 255 characters.
void train_setup_describe(TRAIN_SETUP *setup, GEN_CLASS_ARGS *gen);

// Clamps gen->ninputs to the description's inputs and fixes the feature
// list against them.
void train_setup_features(TRAIN_SETUP *setup, GEN_CLASS_ARGS *gen);

// Training takes precedence: with -train, a cross_valid above 2 warns and
// becomes 0. Without -train and without a splits file, a cross_valid of 1
// or below 0 is fatal, naming the option and its value.
void train_setup_train_or_cv(TRAIN_SETUP *setup, GEN_CLASS_ARGS *gen);

// Checks at the start of a training program's run, before the description
// or any data is read, every file the run will write under -pathexp, as
// nn_output_check: the model of a training or cross-validation run, the
// error file of a cross-validation run with -verror above 0 when
// cv_error_file is set, the error file of a test run with -verror above 0
// (replaced with -create, else appended to). A refusal is fatal.
void train_setup_outputs(const GEN_CLASS_ARGS *gen, int cv_error_file);

// Fixes the cross-validation arguments (automatic masks, or the splits file
// under -pathdata) into the setup's fold lists.
void train_setup_cross_valid(TRAIN_SETUP *setup, GEN_CLASS_ARGS *gen);

// Fixes the priors lists against the description's outputs; priors
// sampling of training patterns with no -priors_npatterns is fatal.
void train_setup_priors(TRAIN_SETUP *setup, GEN_CLASS_ARGS *gen);

// train_setup_describe, _features, _train_or_cv, _cross_valid and _priors,
// in that order.
void train_setup_common(TRAIN_SETUP *setup, GEN_CLASS_ARGS *gen);

// Builds the run comment from the joined table's flags, prints it ("%s",
// flushed) when verbosity is above 2, seeds the C library generator with
// seed, and returns the comment.
const char *train_setup_comment(TRAIN_SETUP *setup, int verbosity, int seed);

// Prints the log footer, frees the joined table, the description and the
// fold lists' texts (element 0 becomes "0" again), and prints the warning
// summary. The main then exits with status 0.
void train_setup_finish(TRAIN_SETUP *setup);

#endif
