// Run set-up shared by the training programs.
#include "main_subs.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "allocate.h"
#include "cross.h"
#include "def_args.h"
#include "errors.h"
#include "feature_list.h"
#include "files.h"
#include "get_subs.h"
#include "gnn_args.h"
#include "norm_subs.h"
#include "path_build.h"
#include "read_place.h"
#include "text_input.h"

namespace {

// Slot count for each fold list read from a splits file; slot 0 holds the count text, so at most
// 255 masks are kept in each list.
constexpr int list_slots = 256;

// Filled by the parse of a splits file through cross_valid_argtab; reset to 0 before each read so
// a file without these options never inherits an earlier file's values.
int cv_nfolds = 0;
int cv_nsplits = 0;

// Copies of the masks of the last splits file: the parser leaves them
// pointing into its line buffer, which the next line read overwrites.
std::array<std::string, list_slots> train_mask_copies;
// Index matches the mask list: entry i holds the copy of mask i, and entry 0 is never used.
std::array<std::string, list_slots> test_mask_copies;

// Reads the count from masks[0], copies masks 1 .. count (stopping before list_slots) into the
// module's strings, and repoints each masks[i] at its copy, so later reads cannot overwrite them.
// A null mask becomes an empty string. For masks[0] = "3", slots 1 to 3 are copied. The copies
// last until the next splits file is read.
void keep_masks(char **masks, std::array<std::string, list_slots> &copies) {
  const int count = masks[0] ? std::atoi(masks[0]) : 0;
  for (int i = 1; i <= count && i < list_slots; i++) {
    copies[static_cast<size_t>(i)] = masks[i] ? masks[i] : "";
    masks[i] = copies[static_cast<size_t>(i)].data();
  }
}

}  // namespace

// The three list entries carry no variable of their own: fix_cross_valid_args binds them to the
// caller's arrays with nnargs_set_variable before each read.
ARG cross_valid_argtab[] = {
    {"nfolds", ARG_INT, &cv_nfolds, nullptr, 0, 0},
    {"nsplits", ARG_INT, &cv_nsplits, nullptr, 0, 0},
    {"cv_splits", ARG_INT_LIST, nullptr, nullptr, list_slots, 0},
    {"cv_train_mask", ARG_STRING_LIST, nullptr, nullptr, list_slots, 0},
    {"cv_test_mask", ARG_STRING_LIST, nullptr, nullptr, list_slots, 0},
};
// Entry count taken from the array itself, so adding an option here needs no other change.
const int cross_valid_argtab_size = sizeof cross_valid_argtab / sizeof cross_valid_argtab[0];

// Returns 1 when the folds come from a splits file and 0 when masks are built automatically;
// train_setup_cross_valid stores this as use_cv_splits, and train_setup_finish uses it to decide
// which mask blocks to free. In both modes *pnfolds and *pnsplits are set, and in the file mode
// *pcv takes the file's fold count.
int fix_cross_valid_args(int *pcv, int *pnfolds, int *pnsplits, int *splits, char **train_mask,
                         char **test_mask, int from_file, const char *cv_fname) {
  // Any count below 1 means no cross-validation.
  if (*pcv < 1) *pcv = 0;
  if (from_file) {
    cv_nfolds = 0;
    cv_nsplits = 0;
    if (FILE *fp = std::fopen(cv_fname, "r")) {
      // The bindings must come before nnargs_from_file, or the parsed lists would have nowhere to
      // go.
      nnargs_set_variable("cv_splits", splits, cross_valid_argtab, cross_valid_argtab_size);
      nnargs_set_variable("cv_train_mask", train_mask, cross_valid_argtab, cross_valid_argtab_size);
      nnargs_set_variable("cv_test_mask", test_mask, cross_valid_argtab, cross_valid_argtab_size);
      nnargs_from_file(fp, cv_fname, cross_valid_argtab, cross_valid_argtab_size);
      // Must follow the parse directly: the parsed masks point into the line buffer, which any
      // further read of fp overwrites.
      keep_masks(train_mask, train_mask_copies);
      keep_masks(test_mask, test_mask_copies);
      // What the check refuses stands on the line just read.
      read_place_enter(fp, cv_fname);
      // Checks the lists against the fold and split counts just read.
      cross_valid_check_args(&cv_nfolds, &cv_nsplits, splits, train_mask, test_mask);
      // Without a fold the run would test the stored model instead.
      if (cv_nfolds < 1)
        fatal_error("no folds in the splits file %s: its first line gives -cv_train_mask and "
                    "-cv_test_mask, one mask for each fold",
                    cv_fname);
      // Pairs with read_place_enter above; the file is closed only after every check that may name
      // its line.
      read_place_leave();
      nn_fclose(fp, cv_fname, "for cross_valid_splits");
    } else {
      // A misspelt name would give the numbers of another model.
      fatal_error("the splits file %s of -fcross_valid is not found", cv_fname);
    }
    *pcv = *pnfolds = cv_nfolds;
    *pnsplits = cv_nsplits;
    // Marks the masks as living in this module's copies rather than in allocated blocks.
    return 1;
  }
  // The automatic masks are built for this many folds, so the limit is checked before building.
  if (*pcv > MAX_CROSS_VALID_FOLDS)
    fatal_error("too many cross valid folds(%d). Maximum %d folds", *pcv, MAX_CROSS_VALID_FOLDS);
  *pnfolds = *pnsplits = *pcv;
  // Fold and split counts are equal here: each fold is one split.
  build_cross_valid_masks(*pcv, train_mask, test_mask);
  return 0;
}

// ---------------------------------------------------------------------------
// The data description file.

namespace {

// The description statics: live only during one read or write.
char **def_labels = nullptr;
// The description statics are bound to def_argtab; the ALLOC_LIST entries are allocated by the
// parser and freed by clear_description_statics.
char **def_input_labels = nullptr;
int def_class_flag = 0;
int def_map_flag = 0;
int def_seq_flag = 0;
int def_ninputs = 0;
int def_noutputs = 0;
int def_npatterns = 0;
char **def_input_types = nullptr;
int *def_categories = nullptr;

// The older form's statics.
char *gnn_labels[CV_LIST_SLOTS] = {};
int gnn_map_flag = 0;
int gnn_ninputs = 0;
int gnn_noutputs = 0;
int gnn_n_patterns = 0;

// Element 0 of a counted list is the count as text; a null list or null head counts as 0. For
// {"2", "a", "b"} the result is 2.
int string_list_count(char *const *list) {
  return list != nullptr && list[0] != nullptr ? std::atoi(list[0]) : 0;
}

// Frees the count text and every entry, count + 1 strings in all, then nulls the reference so a
// second call does nothing.
void free_string_list(char **&list) {
  if (list != nullptr) deallocate_string_vector(list, string_list_count(list) + 1);
  list = nullptr;
}

// Called before and after each read and write, so the parser starts from blank values and no list
// outlives the call that made it.
void clear_description_statics() {
  def_class_flag = def_map_flag = def_seq_flag = 0;
  def_ninputs = def_noutputs = def_npatterns = 0;
  free_string_list(def_labels);
  free_string_list(def_input_labels);
  free_string_list(def_input_types);
  deallocate_ivector(def_categories);
  def_categories = nullptr;
}

// The buffer of 16 holds any int with its sign; the result is a fresh copy the caller frees.
char *count_text(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", n);
  return nn_strdup(text);
}

// A fresh copy of a counted string list (count + 1 strings), or NULL for a
// list with no entries.
char **copy_label_list(char *const *list) {
  // Copies element 0 (the count text) as well, so the copy is itself a counted list; null entries
  // are copied as empty strings.
  const int count = string_list_count(list);
  if (count < 1) return nullptr;
  auto **copy = reinterpret_cast<char **>(allocate_pvector(count + 1));
  for (int i = 0; i <= count; i++) {
    const char *item = list[i] != nullptr ? list[i] : "";
    const size_t n = std::strlen(item) + 1;
    copy[i] = static_cast<char *>(nn_malloc(n, "for label string"));
    std::memcpy(copy[i], item, n);
  }
  return copy;
}

// Refuses a list of names that does not give one name for each of the
// declared count: the names would be shifted or left out.
void check_name_count(char *const *names, const char *option, int declared,
                      const char *count_option, const char *shown) {
  // No names, or no positive declared count, means nothing to compare. For -noutputs 3 with
  // -labels a,b the run stops listing "a, b".
  const int count = string_list_count(names);
  if (count < 1 || declared < 1 || count == declared) return;
  std::string listed;
  for (int i = 1; i <= count; i++) {
    if (i > 1) listed += ", ";
    listed += names[i] != nullptr ? names[i] : "";
  }
  fatal_error("%s in %s gives %d names (%s) for %s %d: give one name for each, a name ending at "
              "each ',', ':' and '-'",
              option, shown, count, listed.c_str(), count_option, declared);
}

// Case-insensitive, so "BIN", "bin" and "Binary" all match the binary type.
bool word_is(const char *word, const char *a, const char *b) {
  return strcasecmp(word, a) == 0 || strcasecmp(word, b) == 0;
}

// j walks the inputs and i walks the words; CAT and CIRC take the next word as their value, so i
// runs ahead of j. For "cont cat 4 bin" with 3 inputs: input 1 is CONT, input 2 is CAT with 4 (i
// moves to 3), input 3 is BIN from word 4. Parsing stops when either the inputs or the words run
// out.
void parse_input_types(DEFAULTS_FILE_STRUCT *df, char *const *words) {
  const int nwords = string_list_count(words);
  for (int j = 1, i = 1; j <= df->ninputs && i <= nwords; j++, i++) {
    const char *word = words[i];
    if (word_is(word, "bin", "binary")) {
      df->input_types[j] = BIN;
      df->input_type_values[j] = 0.0f;
    } else if (word_is(word, "cat", "categorical")) {
      df->input_types[j] = CAT;
      if (i + 1 > nwords) {
        warning("Error parsing input types, missing n catagories");
        return;
      }
      // The category count is read in base 10 and kept as a float beside the other type values.
      df->input_type_values[j] = static_cast<float>(std::strtol(words[++i], nullptr, 10));
    } else if (word_is(word, "circ", "circular")) {
      df->input_types[j] = CIRC;
      if (i + 1 > nwords) {
        warning("Error parsing input types, missing circ base");
        return;
      }
      // The circular base may be fractional, so it is read as a float.
      df->input_type_values[j] = std::strtof(words[++i], nullptr);
    } else {
      // Any word that names no known type counts as continuous.
      df->input_types[j] = CONT;
    }
  }
}

// Reads one description line of desc_file (called name in the parser's
// messages); the count messages name the file as shown.
void read_description(FILE *desc_file, const char *name, const char *shown,
                      DEFAULTS_FILE_STRUCT *df) {
  // Clears the statics so a description lacking an option does not take it from the one read
  // before.
  clear_description_statics();
  nnargs_from_file(desc_file, name, def_argtab, def_argtab_size);
  // From here the errors below name the description line just read.
  read_place_enter(desc_file, name);
  // A blank first line leaves every count at 0, which the run would
  // report later without naming the line.
  if (def_labels == nullptr && def_input_labels == nullptr && def_input_types == nullptr &&
      def_categories == nullptr && def_class_flag == 0 && def_map_flag == 0 && def_seq_flag == 0 &&
      def_ninputs == 0 && def_noutputs == 0 && def_npatterns == 0)
    fatal_error("no options on the first line of %s: a description is one line of options, "
                "read from the file's first line",
                shown);
  // Counts that would size the type lists below zero.
  if (def_noutputs < 0) fatal_error("noutputs in %s must be greater than 0", shown);
  // Negative counts are refused here; zero counts pass and are refused by train_setup_describe.
  if (def_ninputs < 0) fatal_error("ninputs in %s must be greater than 0", shown);
  // Counts no data reaches, which would size tables of gigabytes.
  if (def_noutputs > MAX_CLASS_COUNT)
    fatal_error("noutputs in %s must be at most %d", shown, MAX_CLASS_COUNT);
  if (def_ninputs > MAX_INPUT_COUNT)
    fatal_error("ninputs in %s must be at most %d", shown, MAX_INPUT_COUNT);
  // Both name checks run before the lists are copied into the record.
  check_name_count(def_labels, "-labels", def_noutputs, "-noutputs", shown);
  check_name_count(def_input_labels, "-input_labels", def_ninputs, "-ninputs", shown);
  // The record gets its own copies; the parser's lists are freed by the clear at the end.
  df->output_labels = copy_label_list(def_labels);
  df->input_labels = copy_label_list(def_input_labels);
  df->ninputs = def_ninputs;
  df->noutputs = def_noutputs;
  // Class wins over map, and map over seq; with no flag set the data counts as class data.
  df->db_type = def_class_flag ? CLASS_DATA
                : def_map_flag ? MAP_DATA
                : def_seq_flag ? SEQ_DATA
                               : CLASS_DATA;
  // Sized in a wide type: a count whose list cannot be counted in an int
  // is refused by the allocation, never wrapped.
  df->input_types = allocate_ivector(static_cast<long long>(df->ninputs) + 1);
  df->input_type_values = allocate_vector(static_cast<long long>(df->ninputs) + 1);
  df->input_types[0] = df->ninputs;
  df->input_type_values[0] = static_cast<float>(df->ninputs);
  // A missing or non-positive count in -categories gives an empty list with count 0.
  const int ncategories = def_categories != nullptr && def_categories[0] > 0 ? def_categories[0] : 0;
  df->categories = allocate_ivector(ncategories + 1);
  for (int i = 1; i <= ncategories; i++) df->categories[i] = def_categories[i];
  df->categories[0] = ncategories;
  // Needs the type lists sized by ninputs above, since it writes entries 1 .. ninputs.
  parse_input_types(df, def_input_types);
  read_place_leave();
  // The record now holds only its own copies, so the parser's allocations can go.
  clear_description_statics();
}

// A counted string list built for the writer's statics.
class WordList {
 public:
  // Stores a copy of the word, so the caller's string may change afterwards.
  void add(const char *word) { words_.emplace_back(word); }
  // The list as the parser would have made it; valid while this object lives.
  char **list() {
    // Rebuilds the count text and pointer array on each call; an add after list() can move the
    // strings and leave the returned pointers stale.
    count_ = std::to_string(words_.size());
    pointers_.assign(1, count_.data());
    for (std::string &w : words_) pointers_.push_back(w.data());
    return pointers_.data();
  }

 private:
  // The words, their count as text, and the pointer array handed out as the counted list.
  std::vector<std::string> words_;
  std::string count_;
  std::vector<char *> pointers_;
};

}  // namespace

// Shared by the reader and the writer: nnargs_from_file fills these statics, and
// write_defaults_stream sets them so nnargs_get_flags prints them back as option text.
ARG def_argtab[] = {
    {"labels", ARG_STRING_ALLOC_LIST, &def_labels, "set of labels describing outputs", 0, 0},
    {"input_labels", ARG_STRING_ALLOC_LIST, &def_input_labels, "set of labels describing inputs",
     0, 0},
    {"class", ARG_FLAG, &def_class_flag, "classification data base", 0, 0},
    {"map", ARG_FLAG, &def_map_flag, "mapping data base", 0, 0},
    {"seq", ARG_FLAG, &def_seq_flag, "sequence data base", 0, 0},
    {"ninputs", ARG_INT, &def_ninputs, "number of input dimensions", 0, 0},
    {"noutputs", ARG_INT, &def_noutputs, "number of output dimensions", 0, 0},
    {"npatterns", ARG_FLAG, &def_npatterns, "number of lines in the file", 0, 0},
    {"input_types", ARG_STRING_ALLOC_LIST, &def_input_types,
     "types are: CONT[INUOUS], BIN[ARY], CAT[EGORICAL]:N (integer values 0 - N-1), "
     "CIRC[ULAR]:N (cont values 0-N)",
     0, 0},
    {"categories", ARG_INT_ALLOC_LIST, &def_categories, "groupings of categorical data", 0, 0},
};
// Entry count from the array size, used by every call on this table.
const int def_argtab_size = sizeof def_argtab / sizeof def_argtab[0];

// The older description form, read only by check_desc_args.
ARG gnn_argtab[] = {
    {"labels", ARG_STRING_LIST, gnn_labels, "set of labels describing outputs", CV_LIST_SLOTS, 0},
    {"map", ARG_FLAG, &gnn_map_flag, "perform mapping (default classification)", 0, 0},
    {"ninputs", ARG_INT, &gnn_ninputs, "number of dimensions to input data", 0, 0},
    {"noutputs", ARG_INT, &gnn_noutputs, "number of output dimensions", 0, 0},
    {"npatterns", ARG_INT, &gnn_n_patterns, "number of patterns (trials) to run", 0, 0},
};
const int gnn_argtab_size = sizeof gnn_argtab / sizeof gnn_argtab[0];

namespace {

// read_defaults_file, with the count messages naming the file as shown.
void read_defaults_shown(const char *desc_fullname, const char *shown,
                         DEFAULTS_FILE_STRUCT *defaults_args) {
  // Opens, reads one description line and closes; shown is used only in the count messages.
  FILE *fp = nn_fopen(desc_fullname, "r", "for data base description file");
  read_description(fp, desc_fullname, shown, defaults_args);
  nn_fclose(fp, desc_fullname, "for reading data description");
}

}  // namespace

// Messages name the file by its full path.
void read_defaults_file(const char *desc_fullname, DEFAULTS_FILE_STRUCT *defaults_args) {
  read_defaults_shown(desc_fullname, desc_fullname, defaults_args);
}

void read_defaults_fp(FILE *desc_file, DEFAULTS_FILE_STRUCT *defaults_args) {
  // A stream has no file name, so a fixed phrase stands in the messages.
  read_description(desc_file, "data base description", "data base description", defaults_args);
}

// Accepts null; frees each list and then the record itself, which train_setup_describe allocated
// with nn_malloc.
void free_defaults_file_struct(DEFAULTS_FILE_STRUCT *df_args) {
  if (df_args == nullptr) return;
  free_string_list(df_args->output_labels);
  free_string_list(df_args->input_labels);
  deallocate_ivector(df_args->input_types);
  deallocate_vector(df_args->input_type_values);
  deallocate_ivector(df_args->categories);
  nn_free(df_args, "for defaults argument table");
}

// The output labels pass to the caller, who then owns them; every other list of the record is
// freed here.
void set_desc_args(const char *desc_fullname, char ***plabels, int *pnraw, int *pnoutputs,
                   DATA_BASE_TYPE *pdb_type) {
  DEFAULTS_FILE_STRUCT df{};
  read_defaults_file(desc_fullname, &df);
  *plabels = df.output_labels;
  *pnraw = df.ninputs;
  *pnoutputs = df.noutputs;
  *pdb_type = df.db_type;
  free_string_list(df.input_labels);
  deallocate_ivector(df.input_types);
  deallocate_vector(df.input_type_values);
  deallocate_ivector(df.categories);
}

// Missing file gives only a warning and leaves every caller value as it was.
void check_desc_args(const char *desc_fullname, char **labels, int *pnraw, int *pnoutputs,
                     int *pmap_flag, int *pnpatterns) {
  FILE *fp = std::fopen(desc_fullname, "r");
  if (fp == nullptr) {
    warning("Data description parameter file %s is not found.%s\n", desc_fullname,
            "  This will be a fatal error in later versions");
    return;
  }
  // Reset so a file lacking an option leaves 0 rather than an earlier file's value.
  gnn_map_flag = gnn_ninputs = gnn_noutputs = gnn_n_patterns = 0;
  // With a null head the count of the parsed list reads as 0 when the file gives no labels.
  gnn_labels[0] = nullptr;
  nnargs_from_file(fp, desc_fullname, gnn_argtab, gnn_argtab_size);
  const int nfile_labels = string_list_count(gnn_labels);
  // The file's labels point into the parser's line buffer: keep copies, as
  // many as the caller's 256 slots hold.
  if (string_list_count(labels) < 1 && nfile_labels > 0) {
    // Caps the copies at the caller's slots less the count slot; for 300 file labels, 255 are
    // kept.
    const int n = nfile_labels < CV_LIST_SLOTS - 1 ? nfile_labels : CV_LIST_SLOTS - 1;
    labels[0] = count_text(n);
    for (int i = 1; i <= n; i++) labels[i] = nn_strdup(gnn_labels[i] ? gnn_labels[i] : "");
  }
  // Frees element 0 of the parsed list and clears it; the names themselves are not freed here.
  nn_free(gnn_labels[0], "for label count");
  gnn_labels[0] = nullptr;
  // Where the caller and the file disagree, the file's input count wins.
  if (*pnraw != gnn_ninputs) {
    warning("check_desc_args: %s (%d) %s (%d)\n", "Number of inputs specified", *pnraw,
            "not equal to number in data file", gnn_ninputs);
    *pnraw = gnn_ninputs;
  }
  // Same rule for the output count.
  if (*pnoutputs != gnn_noutputs) {
    warning("check_desc_args: %s (%d) %s (%d)\n", "Number of outputs specified", *pnoutputs,
            "not equal to number in data file", gnn_noutputs);
    *pnoutputs = gnn_noutputs;
  }
  // Same rule for the map flag.
  if (*pmap_flag != gnn_map_flag) {
    warning("check_desc_args: %s (%d) %s (%d)\n", "Map flag specified", *pmap_flag,
            "not equal to map flag in data file", gnn_map_flag);
    *pmap_flag = gnn_map_flag;
  }
  // Only lowers the pattern count: a file that lists more patterns than asked leaves the caller's
  // count.
  if (gnn_n_patterns < *pnpatterns) {
    warning("check_desc_args: %s (%d) %s (%d)\n", "Number of patterns specified", *pnpatterns,
            "greater than number in data file", gnn_n_patterns);
    *pnpatterns = gnn_n_patterns;
  }
  nn_fclose(fp, desc_fullname, "for reading data description");
}

// Fills the description statics from the record so nnargs_get_flags prints them as one line of
// options, then empties them again; the WordLists own the printed strings for the length of the
// call.
void write_defaults_stream(FILE *desc_file, const DEFAULTS_FILE_STRUCT *defaults_args) {
  clear_description_statics();
  const DEFAULTS_FILE_STRUCT &df = *defaults_args;
  WordList labels, input_labels, types;
  // Copied only when the record has at least one label, so an empty list prints no -labels option.
  if (string_list_count(df.output_labels) >= 1) {
    for (int i = 1; i <= string_list_count(df.output_labels); i++) labels.add(df.output_labels[i]);
    def_labels = labels.list();
  }
  if (string_list_count(df.input_labels) >= 1) {
    for (int i = 1; i <= string_list_count(df.input_labels); i++)
      input_labels.add(df.input_labels[i]);
    def_input_labels = input_labels.list();
  }
  // The type count comes from element 0 of the type list, not from ninputs.
  const int ntypes = df.input_types != nullptr ? df.input_types[0] : 0;
  for (int i = 1; i <= ntypes; i++) {
    const float value = df.input_type_values != nullptr ? df.input_type_values[i] : 0.0f;
    char text[64];
    switch (df.input_types[i]) {
      case BIN:
        types.add("BIN");
        break;
      case CAT:
        types.add("CAT");
        // A category count is printed as a whole number: 4.0 becomes "4".
        std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
        types.add(text);
        break;
      case CIRC:
        types.add("CIRC");
        // A circular base keeps six decimals: 360 becomes "360.000000".
        std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
        types.add(text);
        break;
      default:
        types.add("CONT");
        break;
    }
  }
  // Without types no -input_types option is printed.
  if (ntypes > 0) def_input_types = types.list();
  // The static is a plain int pointer; the list is only printed through it and is unbound before
  // the clear, so it is never freed here.
  int *categories = const_cast<int *>(df.categories);
  def_categories = categories;
  def_ninputs = df.ninputs;
  def_noutputs = df.noutputs;
  // Exactly one of the three flags is set, from the record's type.
  def_class_flag = df.db_type == CLASS_DATA;
  def_map_flag = df.db_type == MAP_DATA;
  def_seq_flag = df.db_type == SEQ_DATA;
  // Prints the options that nnargs_get_flags builds from the statics after the word "describe".
  std::fprintf(desc_file, "describe %s", nnargs_get_flags(def_argtab, def_argtab_size));
  // The lists belong to the record and to this call, not to the statics.
  def_labels = def_input_labels = def_input_types = nullptr;
  def_categories = nullptr;
  // With the borrowed lists unbound above, this only resets the counts and flags.
  clear_description_statics();
}

// Opens for writing, which replaces any earlier description of the same name.
void write_defaults_file(const char *filename, const DEFAULTS_FILE_STRUCT *defaults_args) {
  FILE *fp = nn_fopen(filename, "w", "for data base description file");
  write_defaults_stream(fp, defaults_args);
  nn_fclose(fp, filename, "for writing data description");
}

// Writes labels, counts and data type only; no input labels, types or categories.
void write_desc_args(const char *filename, char **labels, int ninputs, int noutputs,
                     DATA_BASE_TYPE db_type) {
  // Zero-initialized, so every list the writer tests reads as absent.
  DEFAULTS_FILE_STRUCT df{};
  df.db_type = db_type;
  df.ninputs = ninputs;
  df.noutputs = noutputs;
  df.output_labels = labels;
  write_defaults_file(filename, &df);
}

// ---------------------------------------------------------------------------
// Run utilities.

namespace {

// Room for any int as text with its sign and end.
constexpr int kLabelSize = 32;
// One buffer each for input and class labels; a returned number label stays valid until the next
// call of the same function.
char input_label_text[kLabelSize];
char class_label_text[kLabelSize];
// Holds the comment text; the returned pointer is valid until the next make_comment_string.
std::string comment_text;

// Writes n as text into buffer and returns it.
const char *number_label(char *buffer, int n) {
  std::snprintf(buffer, kLabelSize, "%d", n);
  return buffer;
}

// Rule printed before the program name in the log header and footer.
const char kLogRule[] = "================================================================";

}  // namespace

// With a feature list, n is the position among the selected features and is mapped through
// features[n + 1] to a raw input index; the label is then input_labels[raw + 1], or the raw index
// as text. For features {3, 2, 5, 7} and n = 2, raw is 7: with at least 8 labels the label is
// input_labels[8], else "7". An n outside the list gives n itself as text.
const char *get_input_label(int n, char **input_labels, const int *features, int normalization) {
  // Transformed inputs have no names.
  const int nlabels =
      (normalization == PCA || normalization == LDA) ? 0 : string_list_count(input_labels);
  int raw = n;
  if (features != nullptr && features[0] > 0) {
    if (n < 0 || n >= features[0]) return number_label(input_label_text, n);
    raw = features[n + 1];
  }
  if (raw >= 0 && raw < nlabels) return input_labels[raw + 1];
  return number_label(input_label_text, raw);
}

// Labels are counted from element 1, so class n is class_labels[n + 1]; outside the list the class
// number is returned as text.
const char *get_class_label(int n, char **class_labels) {
  if (n >= 0 && n < string_list_count(class_labels)) return class_labels[n + 1];
  return number_label(class_label_text, n);
}

// Program name, a newline, the flag text and the ctime text, which ends in its own newline.
const char *make_comment_string(const char *flag_string) {
  const std::time_t now = std::time(nullptr);
  comment_text = get_program_name();
  comment_text += "\n";
  comment_text += flag_string;
  comment_text += std::ctime(&now);
  return comment_text.c_str();
}

// Flushed at once so the header comes out before any output of other streams.
void print_log_header(void) {
  std::printf("\n%s %s BEGIN\n", kLogRule, get_program_name());
  std::fflush(stdout);
}

void print_log_footer(void) { std::printf("%s %s   END\n", kLogRule, get_program_name()); }

// Writes the process id as decimal text with no newline.
void store_pid(const char *pid_fullname) {
  FILE *fp = nn_fopen(pid_fullname, "w", "for storage of pid");
  std::fprintf(fp, "%d", static_cast<int>(getpid()));
  nn_fclose(fp, pid_fullname, "for storage of pid");
}

// A missing file is not reported.
void remove_pid_file(const char *pid_fullname) { std::remove(pid_fullname); }

// Prints nothing at verbosity 4 or below.
void display_model_params(int model, int ninputs, int normalization, const int *features,
                          int verbosity) {
  if (verbosity <= 4) return;
  std::printf("\n%s %d %s %d  %s %s  %s ", "Model", model, "initialized:  ninputs =", ninputs,
              "normalization =", norm_description(normalization), "features =");
  const int count = features != nullptr ? features[0] : 0;
  for (int i = 1; i <= count; i++) std::printf(i == 1 ? "%d" : ",%d", features[i]);
  std::printf("\n");
}

// Only warns: the caller keeps the model's values.
void verify_model_params(int model, int ninputs, int model_ninputs, const int *features,
                         const int *model_features) {
  (void)model;
  if (ninputs != model_ninputs)
    warning("%s %d %s %d (model value is used)", "verify_model_params: ninputs parameter", ninputs,
            "not equal to model value", model_ninputs);
  if (features == nullptr || model_features == nullptr) return;
  // Compares the count element (i = 0) and the entries up to the shorter list; a negative count in
  // either leaves only element 0 compared.
  const int shorter = std::max(0, std::min(features[0], model_features[0]));
  for (int i = 0; i <= shorter; i++)
    if (features[i] != model_features[i])
      warning("%s%d%s %d %s %d (model value is used)", "verify_model_params: features[", i,
              "] parameter", features[i], "not equal to model value", model_features[i]);
}

// A positive *p_npat is a limit: with 100 asked and 80 lines the result is 80; with 0 or less the
// result is every line.
void check_file_length(const char *file_path, int *p_npat) {
  FILE *fp = text_input_open(file_path, "for checking file length");
  // With a pattern limit the lines after it are not counted: a stream is
  // then read only as far as the run will use it.
  const int count = text_input_count_lines(fp, *p_npat > 0 ? *p_npat : 0);
  nn_fclose(fp, file_path, "for checking file length");
  // A negative count would size the pattern matrix below zero: all lines.
  if (*p_npat <= 0 || *p_npat > count) *p_npat = count;
}

namespace {

// list_name names the list in the messages ("train_priors_list").
void fix_one_priors_list(int uniform, float **plist, int n, const char *list_name) {
  // With uniform set, a list shorter than n is replaced by a new one of count n, which then gets
  // 1/n in each entry (0.25 each for n = 4). Otherwise the list must have count n, non-negative
  // entries and a positive sum, and is divided by that sum: {1, 1, 2} becomes {0.25, 0.25, 0.5}.
  float *list = *plist;
  if (uniform) {
    if (list != nullptr && list[0] < static_cast<float>(n)) {
      deallocate_vector(list);
      list = nullptr;
    }
    if (list == nullptr) {
      list = allocate_vector(static_cast<long long>(n) + 1);
      list[0] = static_cast<float>(n);
    }
    *plist = list;
    // A list longer than n is not filled here, and the count check below refuses it.
    if (list[0] == static_cast<float>(n))
      for (int i = 1; i <= n; i++) list[i] = 1.0f / static_cast<float>(n);
  }
  const float count = list != nullptr ? list[0] : 0.0f;
  if (count != static_cast<float>(n)) {
    const std::string what = std::string(list_name) + " length is";
    fatal_error("fix_priors: %s %.0f, should be %d", what.c_str(), static_cast<double>(count), n);
  }
  if (uniform) return;
  float sum = 0.0f;
  bool negative = false;
  for (int i = 1; i <= n; i++) {
    negative = negative || list[i] < 0.0f;
    sum += list[i];
  }
  // Dividing by a sum that is not positive gives priors that are not numbers,
  // and the sampler then always draws the last class.
  if (negative || !(sum > 0.0f))
    fatal_error("fix_priors: %s must be non-negative with a positive sum", list_name);
  for (int i = 1; i <= n; i++) list[i] /= sum;
}

}  // namespace

// Train priors are fixed only when training or cross-validating, test priors only when not
// training.
void fix_priors(int adjust_train, int train_uniform_priors, float **train_ppriors_list,
                int adjust_test, int test_uniform_priors, float **test_ppriors_list,
                int train_flag, int cross_valid, int noutputs) {
  if (adjust_train && (train_flag || cross_valid > 0))
    fix_one_priors_list(train_uniform_priors, train_ppriors_list, noutputs,
                        "train_priors_list");
  if (adjust_test && !train_flag)
    fix_one_priors_list(test_uniform_priors, test_ppriors_list, noutputs,
                        "test_priors_list");
}

// Makes sure both type lists exist with count nraw, then either selects the entries named by the
// feature list or cuts the count down to ninputs; CIRC inputs are refused when normalizing.
void fix_input_types(DEFAULTS_FILE_STRUCT *df_args, int normalize, int ninputs,
                     const int *features) {
  const int nraw = df_args->ninputs;
  if (df_args->input_types == nullptr) {
    df_args->input_types = allocate_ivector(nraw + 1);
    df_args->input_types[0] = nraw;
  } else if (df_args->input_types[0] != nraw) {
    fatal_error("the number of input types specified is not the same as the number of inputs in "
                "the data base");
  }
  if (df_args->input_type_values == nullptr) {
    df_args->input_type_values = allocate_vector(nraw + 1);
    df_args->input_type_values[0] = static_cast<float>(nraw);
  } else if (df_args->input_type_values[0] != static_cast<float>(nraw)) {
    fatal_error("the number of input type values specified is not the same as the number of "
                "inputs in the data base");
  }
  int *types = df_args->input_types;
  float *values = df_args->input_type_values;
  const bool listed = features != nullptr && features[0] > 0;
  if (listed) {
    const int count = features[0];
    int *new_types = allocate_ivector(count + 1);
    float *new_values = allocate_vector(count + 1);
    // For features {2, 3, 0} with nraw 5, the new entry 1 is types[4] and entry 2 is types[1], as
    // the lists are counted from element 1.
    for (int i = 1; i <= count; i++) {
      if (features[i] < 0 || features[i] >= nraw)
        fatal_error("entry in feature list out of range [0,%d-1]", nraw);
      new_types[i] = types[features[i] + 1];
      new_values[i] = values[features[i] + 1];
    }
    new_types[0] = count;
    new_values[0] = static_cast<float>(count);
    // The old lists are freed only after every entry is copied out of them.
    deallocate_ivector(types);
    deallocate_vector(values);
    df_args->input_types = new_types;
    df_args->input_type_values = new_values;
  } else if (ninputs != nraw) {
    // The lists hold nraw entries: a count beyond them would read past.
    const int count = std::clamp(ninputs, 0, nraw);
    types[0] = count;
    values[0] = static_cast<float>(count);
  }
  // Checks the lists after selection, so only the inputs the run uses are tested.
  if (normalize)
    for (int i = 1; i <= df_args->input_types[0]; i++)
      if (df_args->input_types[i] == CIRC)
        fatal_error("Normalization cannot be used when there are circular variables");
}

// ---------------------------------------------------------------------------
// The common start-up of the training programs.

namespace {

// Element 0 of the fold lists before the cross-validation step fills them.
char empty_count[] = "0";

// Frees what the cross-validation step allocated into a fold list and puts
// back the empty count: element 0 is a new count text whenever it is not
// empty_count, and the automatic masks are new blocks too (the masks of a
// splits file live in this module's copies).
void free_fold_list(char **masks, int automatic) {
  // A head still at empty_count means the cross-validation step never filled this list.
  if (masks[0] == empty_count) return;
  // Automatic masks are separate blocks; splits-file masks live in this module's copies and must
  // not be freed.
  if (automatic) {
    const int count = std::atoi(masks[0]);
    for (int i = 1; i <= count && i < CV_LIST_SLOTS; i++) {
      nn_free(masks[i], "for xvalid mask");
      masks[i] = nullptr;
    }
  }
  // The count text is freed in both modes, and the head goes back to empty_count so a second call
  // does nothing.
  nn_free(masks[0], "for xvalid mask count");
  masks[0] = empty_count;
}

// A copy of the joined path: the path buffer is overwritten by the next join.
std::string data_file_path(const char *data_path, const char *name) {
  // Returns a std::string so the result survives the next path_build call.
  return path_build(data_path, name);
}

// Refuses a model file name that the join to -pathexp would turn into an
// empty one (path_build's limit), before any work is done: the run would
// end naming a file of no name.
void check_model_name_fits(const TRAIN_SETUP *setup, const GEN_CLASS_ARGS *gen) {
  // A joined path longer than this is one that path_build would return empty.
  constexpr size_t most = 255;
  // path_create returns an allocated buffer, freed at once after the copy.
  char *joined = path_create(gen->exp_path, gen->param_fname);
  const std::string path = joined;
  nn_free(joined, "for creating a path");
  if (path.size() > most)
    fatal_error("%s: -fparam joined to -pathexp is a file name of %zu characters, more than the "
                "%zu a file name may have here: %.40s...",
                setup->program, path.size(), most, path.c_str());
}

}  // namespace

// Resets the record, puts empty_count at the head of both fold lists, joins the general table with
// each program table in order, parses the command line against the result and prints the log
// header.
void train_setup_parse(TRAIN_SETUP *setup, int argc, char **argv, const char *rcsid,
                       const ARG *gen_tab, int gen_size, const ARG_TABLE *own_tabs, int n_own) {
  init_nnsubs(argc, argv, rcsid);
  *setup = TRAIN_SETUP{};
  setup->program = argv[0];
  setup->cv_train_mask[0] = empty_count;
  setup->cv_test_mask[0] = empty_count;
  ARG *joined = nullptr;
  int joined_size = 0;
  // Joining with an empty table makes an owned copy of the general table, so the loop can free
  // each previous table the same way.
  nnargs_combine_argtabs(gen_tab, gen_size, nullptr, 0, &joined, &joined_size);
  for (int t = 0; t < n_own; t++) {
    ARG *next = nullptr;
    int next_size = 0;
    nnargs_combine_argtabs(joined, joined_size, own_tabs[t].tab, own_tabs[t].size, &next,
                           &next_size);
    nnargs_free_argtab(joined, joined_size);
    joined = next;
    joined_size = next_size;
  }
  setup->argtab = joined;
  setup->argtab_size = joined_size;
  // Needs the complete joined table, so it runs after the loop.
  nnargs_options_only(argc, argv, setup->argtab, setup->argtab_size);
  print_log_header();
}

void train_setup_outputs(const GEN_CLASS_ARGS *gen, int cv_error_file) {
  // path_build gives an empty path when the joined name is too long, and such a name is skipped.
  const auto check = [gen](const char *name, const char *purpose, int append) {
    const std::string path = path_build(gen->exp_path, name);
    if (!path.empty()) nn_output_check(path.c_str(), purpose, append);
  };
  // A splits file that is not there leaves no folds: the run tests.
  const bool cv = gen->cross_valid_from_file
                      ? access(data_file_path(gen->data_path, gen->cross_valid_fname).c_str(), F_OK) == 0
                      : gen->cross_valid > 1;
  // Training and cross-validation write a model file; testing writes only the error file, appended
  // unless -create is set.
  if (gen->train_flag || cv) {
    check(gen->param_fname, "for write of model file", 0);
    if (!gen->train_flag && cv_error_file && gen->verror > 0)
      check(gen->error_fname, "for classification errors", 0);
  } else if (gen->verror > 0) {
    check(gen->error_fname, "for classification errors", !gen->create_flag);
  }
}

// Order matters: the description must be read before the count checks, and the data file length is
// counted only after the description has passed.
void train_setup_describe(TRAIN_SETUP *setup, GEN_CLASS_ARGS *gen) {
  if (gen->desc_fname[0] == '\0') fatal_error("%s: -fdescribe must be set", setup->program);
  check_model_name_fits(setup, gen);
  // Zeroed before the read, so every list reads as absent until it is filled.
  auto *df = static_cast<DEFAULTS_FILE_STRUCT *>(
      nn_malloc(sizeof(DEFAULTS_FILE_STRUCT), "for the defaults file struct"));
  *df = DEFAULTS_FILE_STRUCT{};
  setup->df_args = df;
  read_defaults_shown(data_file_path(gen->data_path, gen->desc_fname).c_str(), gen->desc_fname, df);
  // The reader lets zero counts through; a training run needs at least one input and one output.
  if (df->noutputs <= 0) fatal_error("noutputs in %s must be greater than 0", gen->desc_fname);
  if (df->ninputs <= 0) fatal_error("ninputs in %s must be greater than 0", gen->desc_fname);
  if (gen->data_fname[0] == '\0') fatal_error("%s: -finput must be set", setup->program);
  const std::string data_file = data_file_path(gen->data_path, gen->data_fname);
  // Lowers gen->npatterns to the lines in the file, or sets it to them when not given.
  check_file_length(data_file.c_str(), &gen->npatterns);
  if (gen->npatterns == 0)
    fatal_error("%s: Empty data file %s", setup->program, data_file.c_str());
  if (df->db_type != CLASS_DATA) fatal_error("class data required, check defaults file");
}

// Caps ninputs at the raw count; fix_features then returns the count of features actually used.
void train_setup_features(TRAIN_SETUP *setup, GEN_CLASS_ARGS *gen) {
  const int nraw = setup->df_args->ninputs;
  if (nraw < gen->ninputs) gen->ninputs = nraw;
  gen->ninputs = fix_features(nraw, gen->ninputs, gen->features);
}

// Refuses a count that means neither testing nor cross-validation, then drops cross-validation
// when training is also asked for.
void train_setup_train_or_cv(TRAIN_SETUP *setup, GEN_CLASS_ARGS *gen) {
  // One fold, or a negative count, would quietly turn the asked-for
  // cross-validation into a test of whatever model file is there.
  if (!gen->train_flag && !gen->cross_valid_from_file &&
      (gen->cross_valid < 0 || gen->cross_valid == 1))
    fatal_error("%s: -cross_valid %d is no number of folds; give 2 or more to cross-validate, "
                "or 0 (the default) to test the stored model",
                setup->program, gen->cross_valid);
  // Only counts above 2 are reset.
  if (gen->train_flag && gen->cross_valid > 2) {
    warning("%s\n%s\n", "-train and -cross_valid are both set.", " -cross_valid will be ignored");
    gen->cross_valid = 0;
  }
}

// The splits path is joined to the data path even when no splits file is used.
void train_setup_cross_valid(TRAIN_SETUP *setup, GEN_CLASS_ARGS *gen) {
  const std::string splits_file = data_file_path(gen->data_path, gen->cross_valid_fname);
  setup->use_cv_splits = fix_cross_valid_args(
      &gen->cross_valid, &setup->cv_nfolds, &setup->cv_nsplits, setup->cv_splits,
      setup->cv_train_mask, setup->cv_test_mask, gen->cross_valid_from_file, splits_file.c_str());
}

// Runs after the cross-validation step, which may have changed gen->cross_valid.
void train_setup_priors(TRAIN_SETUP *setup, GEN_CLASS_ARGS *gen) {
  fix_priors(gen->adjust_train, gen->train_uniform_priors, &gen->train_priors_list,
             gen->adjust_test, gen->test_uniform_priors, &gen->test_priors_list, gen->train_flag,
             gen->cross_valid, setup->df_args->noutputs);
  // Sampling draws -priors_npatterns patterns for each training epoch: with
  // none, every model would be trained on nothing.
  if (gen->adjust_train && (gen->train_flag || gen->cross_valid > 0) && gen->priors_npatterns < 1)
    fatal_error("%s: -adjust_train_priors draws -priors_npatterns patterns for each training "
                "epoch, and -priors_npatterns is %d: give it, as -priors_npatterns %d for as many "
                "as the data holds",
                setup->program, gen->priors_npatterns, gen->npatterns);
}

// The steps run in this order: features need the description, and the fold checks must pass before
// the fold lists are built.
void train_setup_common(TRAIN_SETUP *setup, GEN_CLASS_ARGS *gen) {
  train_setup_describe(setup, gen);
  train_setup_features(setup, gen);
  train_setup_train_or_cv(setup, gen);
  train_setup_cross_valid(setup, gen);
  train_setup_priors(setup, gen);
}

// The comment belongs to make_comment_string's buffer; the random generator is seeded here so each
// run with the same seed draws the same numbers.
const char *train_setup_comment(TRAIN_SETUP *setup, int verbosity, int seed) {
  setup->comment = make_comment_string(nnargs_get_flags(setup->argtab, setup->argtab_size));
  if (verbosity > 2) {
    std::printf("%s", setup->comment);
    std::fflush(stdout);
  }
  srandom(static_cast<unsigned int>(seed));
  return setup->comment;
}

// Frees in the reverse of setup; the fold lists are freed as automatic only when they did not come
// from a splits file.
void train_setup_finish(TRAIN_SETUP *setup) {
  print_log_footer();
  nnargs_free_argtab(setup->argtab, setup->argtab_size);
  setup->argtab = nullptr;
  setup->argtab_size = 0;
  free_defaults_file_struct(setup->df_args);
  setup->df_args = nullptr;
  free_fold_list(setup->cv_train_mask, !setup->use_cv_splits);
  free_fold_list(setup->cv_test_mask, !setup->use_cv_splits);
  exit_nnsubs();
}
