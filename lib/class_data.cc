// The class pattern database, kept by handle.
#include "class_data.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "allocate.h"
#include "cross.h"
#include "errors.h"
#include "files.h"
#include "get_subs.h"
#include "model.h"
#include "path_build.h"
#include "priors.h"
#include "random.h"
#include "read_place.h"
#include "text_input.h"

namespace {

struct CLASS_PATTERNS {
  int noutputs = 0;                // number of classes
  int npatterns = 0;               // patterns loaded, or the single pass's line limit
  int ninputs = 0;                 // inputs kept per pattern
  int input_num = 0;               // data-file index of the pattern last returned
  int nraw = 0;                    // raw values per line
  int normalization = 0;           // lines are normalized on reading
  std::vector<int> features;       // counted feature list (empty: none)
  float **input_matrix = nullptr;  // [npatterns][ninputs], loaded mode
  std::vector<int> classes;        // [npatterns], loaded mode
  int n_read = 0;                  // patterns handed out in this epoch or fold
  int train_flag = 1;              // the current set is a training set
  std::vector<int> random_index;   // [npatterns] presentation order in random mode
  int random_flag = 0;
  int priors_flag = 0;
  int priors_npatterns = 0;        // draws per epoch when sampling
  std::vector<float> priors_list;  // [noutputs], sums to 1
  std::vector<int> fold_classes;   // [n in fold] classes of the training fold
  std::vector<int> fold_indices;   // [n in fold] their pattern indices
  int cross_valid_flag = 0;
  int *cross_index = nullptr;  // [npatterns] split of each pattern
  int fold = 0;
  int nfolds = 0;
  std::vector<int> n_in_train_fold;  // [nfolds]
  std::vector<int> n_in_test_fold;   // [nfolds]
  char **train_masks = nullptr;      // [nfolds] masks over the splits, the caller's
  char **test_masks = nullptr;       // [nfolds]
  const char *cv_mask = nullptr;     // mask of the current fold and set
  size_t cv_mask_length = 0;
  int single_flag = 0;
  FILE *data_file = nullptr;  // single pass
  std::vector<float> inputs;  // [ninputs] single-pass pattern buffer
  std::string data_fname;     // file name without the data path
  bool owns_sampler = false;  // the process's priors sampler was built for this one

  const int *feature_list() const { return features.empty() ? nullptr : features.data(); }
};

MODEL_REGISTRY cp_list{};

// The raw lines of the last data file loaded while lines are kept.
struct KeptLines {
  bool on = false;            // class_data_keep_lines(1) is in force
  bool loaded = false;        // the fields below hold a file
  std::string path;           // joined path of the file
  int limit = 0;              // the pattern limit it was loaded with
  int nraw = 0;               // raw values per line
  int nlines = 0;             // lines read
  std::vector<int> classes;   // [nlines]
  std::vector<float> values;  // [nlines * nraw] raw values, line after line

  const float *line(int p) const {
    return values.data() + static_cast<size_t>(p) * static_cast<size_t>(nraw);
  }
};

KeptLines kept;

CLASS_PATTERNS *get(int data_model) {
  assert(data_model >= 0 && data_model < cp_list.length && cp_list.list[data_model] != nullptr);
  return reinterpret_cast<CLASS_PATTERNS *>(cp_list.list[data_model]);
}

int new_database(int noutputs, int nraw, int ninputs, const int *features, int normalization) {
  const int handle =
      model_get_number(&cp_list, static_cast<int>(sizeof(CLASS_PATTERNS)));
  auto *cp = new (cp_list.list[handle]) CLASS_PATTERNS;
  cp->noutputs = noutputs;
  cp->nraw = nraw;
  // 0 inputs keeps every raw value of a line.
  cp->ninputs = ninputs > 0 ? ninputs : nraw;
  cp->normalization = normalization;
  if (features != nullptr && features[0] > 0)
    cp->features.assign(features, features + features[0] + 1);
  return handle;
}

FILE *open_data(const char *data_path, const char *data_fname, int verbosity) {
  const char *path = path_build(data_path, data_fname);
  if (verbosity > 1) std::printf("\nReading %s\n", path);
  return text_input_open(path, "for training or test data");
}

// The callers pass the line count of the file as the pattern limit: a file
// that yields fewer patterns changed under the run, or was a stream that had
// been read before. Training on what is left would give a model of no data.
void check_all_read(const char *who, const char *data_fname, int nread, int counted) {
  if (nread < counted)
    fatal_error("%s: only %d patterns read from %s, %d lines counted", who, nread, data_fname,
                counted);
}

// Every pattern is one line of its file: pattern p stands on line p + 1.
[[noreturn]] void class_out_of_range(const char *who, int class_, int noutputs,
                                     const char *data_fname, int pattern) {
  fatal_error("%s: class of pattern (%d) is out of range (0,%d)\n%s", who, class_, noutputs,
              read_place_text(data_fname, static_cast<long>(pattern) + 1));
}

bool in_current_set(const CLASS_PATTERNS *cp, int pattern) {
  return cross_mask_has(cp->cv_mask, cp->cv_mask_length, cp->cross_index[pattern]);
}

// A fold order handed in must cover exactly the n loaded patterns: any
// other list would index past the database.
void check_permutation(const int *list, int n) {
  if (list[0] != n)
    fatal_error("class_data_cv_init: the fold order has %d entries, the data has %d patterns",
                list[0], n);
  std::vector<char> seen(static_cast<size_t>(n), 0);
  for (int i = 1; i <= n; i++) {
    const int p = list[i];
    if (p < 0 || p >= n || seen[static_cast<size_t>(p)])
      fatal_error("class_data_cv_init: the fold order is not a permutation (entry %d is %d)", i,
                  p);
    seen[static_cast<size_t>(p)] = 1;
  }
}

void build_sampler(CLASS_PATTERNS *cp, const int *classes, int count, int random_flag) {
  init_priors_data(classes, cp->noutputs, count, random_flag, cp->priors_list.data());
  cp->owns_sampler = true;
}

void drop_sampler(CLASS_PATTERNS *cp) {
  if (cp->owns_sampler) free_priors_data();
  cp->owns_sampler = false;
}

// The kept raw lines of data_path/data_fname, read from the file unless
// the same file was kept with the same limit and width. Prints the
// "Reading" line either way, as a read of the file does.
const KeptLines &kept_lines(const char *data_path, const char *data_fname, int npatterns,
                            int nraw, int verbosity) {
  const std::string path = path_build(data_path, data_fname);
  if (kept.loaded && kept.path == path && kept.limit == npatterns && kept.nraw == nraw) {
    if (verbosity > 1) std::printf("\nReading %s\n", path.c_str());
    return kept;
  }
  kept.loaded = false;
  const int width = nraw > 0 ? nraw : 0;
  kept.classes.assign(static_cast<size_t>(npatterns), 0);
  kept.values.assign(static_cast<size_t>(npatterns) * static_cast<size_t>(width), 0.0f);
  kept.nraw = width;
  FILE *fp = open_data(data_path, data_fname, verbosity);
  int n = 0;
  while (n < npatterns) {
    float *line = kept.values.data() + static_cast<size_t>(n) * static_cast<size_t>(width);
    const int c = get_class_line(fp, data_fname, line, nraw, 0, nullptr, 0);
    if (c == -1) break;
    kept.classes[static_cast<size_t>(n)] = c;
    n++;
  }
  nn_fclose(fp, data_fname, "for training or test data");
  kept.path = path;
  kept.limit = npatterns;
  kept.nraw = nraw;
  kept.nlines = n;
  kept.loaded = true;
  return kept;
}

float *next_single(CLASS_PATTERNS *cp, int *class_) {
  if (cp->n_read >= cp->npatterns) return nullptr;
  const int c = get_class_line(cp->data_file, cp->data_fname.c_str(), cp->inputs.data(), cp->nraw,
                               cp->normalization, cp->feature_list(), cp->ninputs);
  if (c == -1) {
    check_all_read("class_data_get_next", cp->data_fname.c_str(), cp->input_num + 1,
                   cp->npatterns);
    return nullptr;
  }
  if (c >= cp->noutputs)
    class_out_of_range("class_data_get_next", c, cp->noutputs, cp->data_fname.c_str(),
                       cp->input_num + 1);
  *class_ = c;
  cp->input_num++;
  cp->n_read++;
  return cp->inputs.data();
}

}  // namespace

int class_data_read(const char *data_path, const char *data_fname, int npatterns, int nraw,
                    int ninputs, int nclasses, const int *features, int normalization,
                    int verbosity) {
  const int handle = new_database(nclasses, nraw, ninputs, features, normalization);
  CLASS_PATTERNS *cp = get(handle);
  if (npatterns < 0) npatterns = 0;
  cp->input_matrix = allocate_matrix(npatterns, cp->ninputs);
  cp->classes.assign(static_cast<size_t>(npatterns), 0);
  cp->data_fname = data_fname;
  if (kept.on) {
    const KeptLines &lines = kept_lines(data_path, data_fname, npatterns, nraw, verbosity);
    cp->npatterns = lines.nlines;
    for (int p = 0; p < lines.nlines; p++) {
      cp->classes[static_cast<size_t>(p)] = lines.classes[static_cast<size_t>(p)];
      select_class_inputs(lines.line(p), cp->input_matrix[p], nraw, normalization,
                          cp->feature_list(), cp->ninputs);
    }
  } else {
    FILE *fp = open_data(data_path, data_fname, verbosity);
    cp->npatterns =
        load_class_data(fp, npatterns, nraw, cp->ninputs, cp->classes.data(), cp->input_matrix,
                        normalization, data_fname, cp->feature_list());
    nn_fclose(fp, data_fname, "for training or test data");
  }
  check_all_read("class_data_read", data_fname, cp->npatterns, npatterns);
  cp->classes.resize(static_cast<size_t>(cp->npatterns));
  // Per-class arrays of every later user are indexed by these classes.
  for (int p = 0; p < cp->npatterns; p++) {
    const int c = cp->classes[static_cast<size_t>(p)];
    if (c < 0 || c >= nclasses) class_out_of_range("class_data_read", c, nclasses, data_fname, p);
  }
  cp->input_num = 0;
  return handle;
}

void class_data_keep_lines(int keep) {
  kept = KeptLines{};
  kept.on = keep != 0;
}

int class_data_single_init(const char *data_path, const char *data_fname, int npatterns, int nraw,
                           int ninputs, int noutputs, const int *features, int normalization,
                           int verbosity) {
  const int handle = new_database(noutputs, nraw, ninputs, features, normalization);
  CLASS_PATTERNS *cp = get(handle);
  cp->single_flag = 1;
  cp->inputs.assign(static_cast<size_t>(cp->ninputs > 0 ? cp->ninputs : 1), 0.0f);
  cp->input_num = -1;
  cp->npatterns = npatterns;
  cp->data_fname = data_fname;
  cp->data_file = open_data(data_path, data_fname, verbosity);
  return handle;
}

void class_data_random_init(int data_model) {
  CLASS_PATTERNS *cp = get(data_model);
  if (cp->single_flag) return;
  cp->random_flag = 1;
  if (cp->priors_flag && !cp->cross_valid_flag) {
    drop_sampler(cp);
    build_sampler(cp, cp->classes.data(), cp->npatterns, 1);
  } else if (!cp->priors_flag) {
    cp->random_index.resize(static_cast<size_t>(cp->npatterns));
    for (int i = 0; i < cp->npatterns; i++) cp->random_index[static_cast<size_t>(i)] = i;
  }
}

void class_data_priors_init(int data_model, const float *priors_list, int priors_npatterns) {
  CLASS_PATTERNS *cp = get(data_model);
  if (cp->single_flag) return;
  cp->priors_flag = 1;
  cp->priors_npatterns = priors_npatterns;
  cp->priors_list.assign(priors_list, priors_list + cp->noutputs);
  priors_normalize_list("class_data_priors_init", cp->priors_list.data(), cp->noutputs);
  if (cp->cross_valid_flag) {
    cp->fold_classes.assign(static_cast<size_t>(cp->npatterns), 0);
    cp->fold_indices.assign(static_cast<size_t>(cp->npatterns), 0);
  } else {
    drop_sampler(cp);
    build_sampler(cp, cp->classes.data(), cp->npatterns, cp->random_flag);
  }
  // Sampling replaces the random order; random_flag now only shuffles.
  cp->random_index.clear();
  cp->random_index.shrink_to_fit();
}

void class_data_cv_init(int data_model, int cv_nsplits, int use_cvsplits, const int *cv_splits,
                        int cv_nfolds, char **cv_train_mask, char **cv_test_mask, int cv_random,
                        int **cv_permutation) {
  CLASS_PATTERNS *cp = get(data_model);
  if (cp->single_flag) return;
  cp->cross_valid_flag = 1;
  if (cp->priors_flag) {
    drop_sampler(cp);
    cp->fold_classes.assign(static_cast<size_t>(cp->npatterns), 0);
    cp->fold_indices.assign(static_cast<size_t>(cp->npatterns), 0);
  }
  cp->nfolds = cv_nfolds;
  deallocate_ivector(cp->cross_index);
  const int n = cp->npatterns;
  // With cv_random the splits are dealt over the patterns in a random order;
  // ranges from a splits file then also refer to that order.
  if (cv_random && cv_permutation != nullptr) {
    if (*cv_permutation == nullptr) {
      // The same draws as an order made for this set-up alone.
      int *order = allocate_iindex(n);
      randomize_index_list(order, n);
      int *list = allocate_ivector(n + 1);
      list[0] = n;
      std::copy(order, order + n, list + 1);
      deallocate_ivector(order);
      *cv_permutation = list;
    }
    check_permutation(*cv_permutation, n);
    cp->cross_index = build_cross_index_permuted(cp->noutputs, n, cv_nsplits, cp->classes.data(),
                                                 use_cvsplits, cv_splits, *cv_permutation + 1);
  } else {
    cp->cross_index = build_cross_index_in_order(cp->noutputs, n, cv_nsplits,
                                                 cp->classes.data(), use_cvsplits, cv_splits,
                                                 cv_random);
  }
  cp->train_masks = cv_train_mask;
  cp->test_masks = cv_test_mask;
  cp->n_in_train_fold.assign(static_cast<size_t>(cv_nfolds > 0 ? cv_nfolds : 0), 0);
  cp->n_in_test_fold.assign(static_cast<size_t>(cv_nfolds > 0 ? cv_nfolds : 0), 0);
  for (int f = 0; f < cv_nfolds; f++) {
    const char *train = cv_train_mask[f];
    const char *test = cv_test_mask[f];
    const size_t train_length = std::strlen(train);
    const size_t test_length = std::strlen(test);
    int ntrain = 0, ntest = 0;
    for (int p = 0; p < n; p++) {
      if (cross_mask_has(train, train_length, cp->cross_index[p])) ntrain++;
      if (cross_mask_has(test, test_length, cp->cross_index[p])) ntest++;
    }
    cp->n_in_train_fold[static_cast<size_t>(f)] = ntrain;
    cp->n_in_test_fold[static_cast<size_t>(f)] = ntest;
  }
}

int class_data_start_cv_fold(int data_model, int fold, int is_train) {
  CLASS_PATTERNS *cp = get(data_model);
  if (cp->single_flag) return 0;
  assert(cp->cross_valid_flag && fold >= 0 && fold < cp->nfolds);
  cp->n_read = 0;
  cp->fold = fold;
  cp->train_flag = is_train;
  cp->cv_mask = is_train ? cp->train_masks[fold] : cp->test_masks[fold];
  cp->cv_mask_length = std::strlen(cp->cv_mask);
  if (cp->priors_flag && is_train) {
    int count = 0;
    for (int p = 0; p < cp->npatterns; p++) {
      if (!in_current_set(cp, p)) continue;
      cp->fold_classes[static_cast<size_t>(count)] = cp->classes[static_cast<size_t>(p)];
      cp->fold_indices[static_cast<size_t>(count)] = p;
      count++;
    }
    drop_sampler(cp);
    build_sampler(cp, cp->fold_classes.data(), count, cp->random_flag);
  }
  return is_train ? cp->n_in_train_fold[static_cast<size_t>(fold)]
                  : cp->n_in_test_fold[static_cast<size_t>(fold)];
}

void class_data_end_cv_fold(int data_model) {
  CLASS_PATTERNS *cp = get(data_model);
  if (cp->single_flag) return;
  if (cp->priors_flag && cp->train_flag) drop_sampler(cp);
}

void class_data_epoch_init(int data_model) {
  CLASS_PATTERNS *cp = get(data_model);
  cp->n_read = 0;
  if (cp->random_flag && !cp->priors_flag && !cp->single_flag)
    randomize_index_list(cp->random_index.data(), cp->npatterns);
}

float *class_data_get_next(int data_model, int *class_) {
  CLASS_PATTERNS *cp = get(data_model);
  if (cp->single_flag) return next_single(cp, class_);
  const bool test_set = cp->cross_valid_flag && !cp->train_flag;
  const bool sampling = cp->priors_flag && !test_set;
  const int length = sampling ? class_data_get_npatterns(data_model) : cp->npatterns;
  // No class with a positive prior has patterns here: drawing would never end.
  if (sampling && !priors_data_available()) return nullptr;
  int candidate;
  do {
    if (cp->n_read >= length) return nullptr;
    if (sampling) {
      int index;
      do index = get_priors_index(get_priors_class());
      while (index < 0);
      candidate = cp->cross_valid_flag ? cp->fold_indices[static_cast<size_t>(index)] : index;
    } else if (cp->random_flag && !test_set) {
      candidate = cp->random_index[static_cast<size_t>(cp->n_read)];
    } else {
      candidate = cp->n_read;
    }
    cp->n_read++;
  } while (cp->cross_valid_flag && !in_current_set(cp, candidate));
  cp->input_num = candidate;
  *class_ = cp->classes[static_cast<size_t>(candidate)];
  return cp->input_matrix[candidate];
}

int class_data_get_npatterns(int data_model) {
  const CLASS_PATTERNS *cp = get(data_model);
  if (cp->single_flag) return cp->npatterns;
  // Before the first fold starts (or with no folds at all) a fold count
  // cannot be looked up.
  const bool in_fold = cp->cross_valid_flag && cp->nfolds > 0;
  const size_t fold = static_cast<size_t>(cp->fold);
  if (cp->priors_flag) {
    if (!cp->cross_valid_flag) return cp->priors_npatterns;
    if (!in_fold) return 0;
    if (cp->train_flag) return cp->priors_npatterns - cp->priors_npatterns / cp->nfolds;
    return cp->n_in_test_fold[fold];
  }
  if (cp->cross_valid_flag) {
    if (!in_fold) return 0;
    return cp->train_flag ? cp->n_in_train_fold[fold] : cp->n_in_test_fold[fold];
  }
  return cp->npatterns;
}

int class_data_get_npatterns_class(int data_model, int class_) {
  const CLASS_PATTERNS *cp = get(data_model);
  if (cp->single_flag) return 0;
  if (cp->priors_flag && (cp->train_flag || !cp->cross_valid_flag)) {
    if (class_ < 0 || class_ >= cp->noutputs) return 0;
    return static_cast<int>(static_cast<float>(class_data_get_npatterns(data_model)) *
                            cp->priors_list[static_cast<size_t>(class_)]);
  }
  const bool in_set = cp->cross_valid_flag && cp->cv_mask != nullptr;
  int count = 0;
  for (int p = 0; p < cp->npatterns; p++)
    if (cp->classes[static_cast<size_t>(p)] == class_ && (!in_set || in_current_set(cp, p)))
      count++;
  return count;
}

int class_data_get_input_num(int data_model) { return get(data_model)->input_num; }

float **class_data_get_input_matrix(int data_model) {
  const CLASS_PATTERNS *cp = get(data_model);
  return cp->single_flag ? nullptr : cp->input_matrix;
}

void class_data_set_n_read_zero(int data_model) { get(data_model)->n_read = 0; }

void class_data_exit(int data_model) {
  CLASS_PATTERNS *cp = get(data_model);
  if (cp->single_flag) {
    nn_fclose(cp->data_file, "single pass data file", "for training or test data");
  } else {
    deallocate_matrix(cp->input_matrix);
    deallocate_ivector(cp->cross_index);
    drop_sampler(cp);
  }
  cp->~CLASS_PATTERNS();
  nn_free(cp, "for data model");
  model_free_number(&cp_list, data_model);
}
