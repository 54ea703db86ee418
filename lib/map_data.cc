// The mapping pattern database, kept by handle.
#include "map_data.h"

#include <cassert>
#include <cstring>
#include <new>
#include <vector>

#include "allocate.h"
#include "cross.h"
#include "files.h"
#include "get_subs.h"
#include "model.h"
#include "path_build.h"
#include "random.h"
#include "text_input.h"

namespace {

// The record behind each handle, built with placement new in the zeroed block that the registry
// allocates. It holds the loaded matrices, the epoch position (n_read), the shuffled order and the
// cross-validation state that map_data_get_next reads.
struct MAP_PATTERNS {
  int noutputs = 0;                 // targets per pattern
  int npatterns = 0;                // patterns loaded
  int ninputs = 0;                  // inputs kept per pattern
  int input_num = 0;                // data-file index of the pattern last returned
  float **input_matrix = nullptr;   // [npatterns][ninputs]
  float **output_matrix = nullptr;  // [npatterns][noutputs]
  // Counts every pattern examined, including those the fold mask skips, so with folds it can run
  // ahead of the number of patterns handed out.
  int n_read = 0;                   // patterns looked at in this epoch
  int train_flag = 1;               // the current set is a training set
  std::vector<int> random_index;    // [npatterns] presentation order in random mode
  int random_flag = 0;
  int cross_valid_flag = 0;
  // Holds one split number per pattern; a pattern belongs to the current set when cross_mask_has
  // finds its split in cv_mask.
  int *cross_index = nullptr;        // [npatterns] split of each pattern
  int fold = 0;
  int nfolds = 0;
  std::vector<int> n_in_train_fold;  // [nfolds]
  std::vector<int> n_in_test_fold;   // [nfolds]
  // These point to the caller's arrays and are only borrowed: map_data_exit frees neither the
  // arrays nor their strings.
  char **train_masks = nullptr;      // [nfolds] the caller's
  char **test_masks = nullptr;       // [nfolds]
  // Stays NULL until the first map_data_start_cv_fold call; map_data_get_npatterns returns 0 in
  // that state.
  const char *cv_mask = nullptr;     // mask of the current fold and set
  size_t cv_mask_length = 0;
};

MODEL_REGISTRY mp_list{};

MAP_PATTERNS *get(int data_model) {
  assert(data_model >= 0 && data_model < mp_list.length && mp_list.list[data_model] != nullptr);
  return reinterpret_cast<MAP_PATTERNS *>(mp_list.list[data_model]);
}

}  // namespace

int map_data_read(const char *data_path, const char *data_fname, int npatterns, int nraw,
                  int ninputs, int noutputs, const int *features, int normalization,
                  int verbosity) {
  // The block comes back zeroed, but std::vector members still need construction, hence the
  // placement new. map_data_exit runs the destructor before nn_free.
  const int handle =
      model_get_number(&mp_list, static_cast<int>(sizeof(MAP_PATTERNS)));
  auto *mp = new (mp_list.list[handle]) MAP_PATTERNS;
  // A negative count becomes 0, so both matrices are allocated with no rows.
  if (npatterns < 0) npatterns = 0;
  mp->noutputs = noutputs;
  // An ninputs of 0 or less keeps all nraw inputs.
  mp->ninputs = ninputs > 0 ? ninputs : nraw;
  mp->input_matrix = allocate_matrix(npatterns, mp->ninputs);
  mp->output_matrix = allocate_matrix(npatterns, noutputs);
  const char *path = path_build(data_path, data_fname);
  FILE *fp = text_input_open(path, "for training or test data");
  if (verbosity > 1) std::printf("\nReading %s\n", path);
  // A features list is used only when its first entry is positive; otherwise no selection is
  // applied.
  const int *list = features != nullptr && features[0] > 0 ? features : nullptr;
  // npatterns takes the count load_map_data returns, which is what every later loop bounds itself
  // by.
  mp->npatterns = load_map_data(fp, npatterns, nraw, noutputs, mp->ninputs, mp->output_matrix,
                                mp->input_matrix, normalization, data_fname, list);
  nn_fclose(fp, data_fname, "for training or test data");
  return handle;
}

void map_data_random_init(int data_model) {
  MAP_PATTERNS *mp = get(data_model);
  mp->random_flag = 1;
  // This sets up the identity order; each map_data_epoch_init reshuffles it.
  mp->random_index.resize(static_cast<size_t>(mp->npatterns));
  for (int i = 0; i < mp->npatterns; i++) mp->random_index[static_cast<size_t>(i)] = i;
}

void map_data_cv_init(int data_model, int cv_nsplits, int use_cvsplits, const int *cv_splits,
                      int cv_nfolds, char **cv_train_mask, char **cv_test_mask) {
  MAP_PATTERNS *mp = get(data_model);
  mp->cross_valid_flag = 1;
  mp->nfolds = cv_nfolds;
  // Calling this a second time frees the previous split assignment before building a new one.
  deallocate_ivector(mp->cross_index);
  mp->cross_index =
      build_map_cross_index(mp->noutputs, mp->npatterns, cv_nsplits, use_cvsplits, cv_splits);
  mp->train_masks = cv_train_mask;
  mp->test_masks = cv_test_mask;
  // A negative fold count is treated as no folds.
  const size_t nfolds = static_cast<size_t>(cv_nfolds > 0 ? cv_nfolds : 0);
  mp->n_in_train_fold.assign(nfolds, 0);
  mp->n_in_test_fold.assign(nfolds, 0);
  // Per-fold totals are counted here once, so map_data_start_cv_fold can return its count without
  // scanning the patterns.
  for (size_t f = 0; f < nfolds; f++) {
    const size_t train_length = std::strlen(cv_train_mask[f]);
    const size_t test_length = std::strlen(cv_test_mask[f]);
    for (int p = 0; p < mp->npatterns; p++) {
      const int split = mp->cross_index[p];
      if (cross_mask_has(cv_train_mask[f], train_length, split)) mp->n_in_train_fold[f]++;
      if (cross_mask_has(cv_test_mask[f], test_length, split)) mp->n_in_test_fold[f]++;
    }
  }
}

int map_data_start_cv_fold(int data_model, int fold, int is_train) {
  MAP_PATTERNS *mp = get(data_model);
  assert(mp->cross_valid_flag && fold >= 0 && fold < mp->nfolds);
  // Starting a fold also restarts the epoch, without reshuffling.
  mp->n_read = 0;
  mp->fold = fold;
  mp->train_flag = is_train;
  mp->cv_mask = is_train ? mp->train_masks[fold] : mp->test_masks[fold];
  mp->cv_mask_length = std::strlen(mp->cv_mask);
  return is_train ? mp->n_in_train_fold[static_cast<size_t>(fold)]
                  : mp->n_in_test_fold[static_cast<size_t>(fold)];
}

void map_data_epoch_init(int data_model) {
  MAP_PATTERNS *mp = get(data_model);
  mp->n_read = 0;
  if (mp->random_flag) randomize_index_list(mp->random_index.data(), mp->npatterns);
}

float *map_data_get_next(int data_model, float **outputs) {
  MAP_PATTERNS *mp = get(data_model);
  // Test sets are always handed out in file order, even with random order turned on.
  const bool random_order = mp->random_flag && mp->train_flag;
  int candidate;
  // Patterns outside the current mask are skipped. For example, if splits 0,1,2,0 are paired with
  // a mask holding only split 0, the calls return patterns 0 and 3, then NULL, leaving n_read at
  // 4.
  do {
    if (mp->n_read >= mp->npatterns) return nullptr;
    candidate = random_order ? mp->random_index[static_cast<size_t>(mp->n_read)] : mp->n_read;
    mp->n_read++;
  } while (mp->cross_valid_flag &&
           !cross_mask_has(mp->cv_mask, mp->cv_mask_length, mp->cross_index[candidate]));
  // This records the pattern's index in the data file, not its position in the shuffled order.
  mp->input_num = candidate;
  *outputs = mp->output_matrix[candidate];
  return mp->input_matrix[candidate];
}

int map_data_get_npatterns(int data_model) {
  const MAP_PATTERNS *mp = get(data_model);
  if (!mp->cross_valid_flag) return mp->npatterns;
  // Before the first fold starts there is no fold to count.
  if (mp->cv_mask == nullptr) return 0;
  const size_t fold = static_cast<size_t>(mp->fold);
  return mp->train_flag ? mp->n_in_train_fold[fold] : mp->n_in_test_fold[fold];
}

int map_data_get_input_num(int data_model) { return get(data_model)->input_num; }

void map_data_set_n_read_zero(int data_model) { get(data_model)->n_read = 0; }

void map_data_exit(int data_model) {
  MAP_PATTERNS *mp = get(data_model);
  deallocate_matrix(mp->input_matrix);
  deallocate_matrix(mp->output_matrix);
  deallocate_ivector(mp->cross_index);
  // The destructor releases the vectors; the block itself came from the registry's allocator and
  // is returned with nn_free.
  mp->~MAP_PATTERNS();
  nn_free(mp, "for data model");
  model_free_number(&mp_list, data_model);
}
