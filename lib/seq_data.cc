// The sequence pattern database, kept by handle.
#include "seq_data.h"

#include <cassert>
#include <cstring>
#include <new>
#include <vector>

#include "allocate.h"
#include "cross.h"
#include "errors.h"
#include "get_subs.h"
#include "model.h"
#include "path_build.h"
#include "priors.h"
#include "random.h"

namespace {

struct SEQ_PATTERNS {
  int noutputs = 0;                  // classes
  int ninputs = 0;                   // inputs kept per frame
  int nfiles = 0;                    // sequences loaded
  int nframes = 0;                   // frames of all sequences
  int nwindow_frames = 1;            // frames per window
  std::vector<int> window_frames;    // [nwindow_frames] offsets in a window; empty: consecutive
  std::vector<float> inputs;         // [nwindow_frames * ninputs] the current window
  DATA_BLOCK *block_list = nullptr;  // [nfiles] one per sequence
  const DATA_BLOCK *block = nullptr; // current sequence, or NULL
  // Counts every candidate taken by seq_data_get_next_file, including cross-validation candidates
  // passed over as outside the set; the epoch ends when it reaches nfiles.
  int n_read = 0;                    // sequences looked at in this epoch
  int file_num = -1;                 // index of the current sequence (-1: none yet)
  // Advanced by one per window handed out, so with consecutive offsets neighbouring windows share
  // all but one frame.
  int frame_no = 0;                  // start of the next window
  int train_flag = 1;                // the current set is a training set
  std::vector<int> random_index;     // [nfiles] presentation order in random mode
  int random_flag = 0;
  int priors_flag = 0;
  int priors_npatterns = 0;          // sequence draws per epoch when sampling
  std::vector<float> priors_list;    // [noutputs], sums to 1
  std::vector<int> classes;          // [nfiles] class of each sequence
  // Filled by seq_data_start_cv_fold with the set's members in file order; the sampler draws
  // positions in this compact list, and fold_indices maps each position back to a sequence number.
  std::vector<int> fold_classes;     // [sequences in the set] with priors and folds
  std::vector<int> fold_indices;     // [sequences in the set] their indices
  int cross_valid_flag = 0;
  // Allocated by build_cross_index_in_order and released with deallocate_ivector, both when
  // seq_data_cv_init is called again and in seq_data_exit.
  int *cross_index = nullptr;        // [nfiles] split of each sequence
  int fold = 0;
  int nfolds = 0;
  std::vector<int> n_frm_in_train;   // [nfolds] frames of each fold's training set
  std::vector<int> n_frm_in_test;    // [nfolds]
  std::vector<int> n_seq_in_train;   // [nfolds] sequences of each fold's training set
  std::vector<int> n_seq_in_test;    // [nfolds]
  char **train_masks = nullptr;      // [nfolds] the caller's
  char **test_masks = nullptr;       // [nfolds]
  const char *cv_mask = nullptr;     // mask of the current fold and set
  size_t cv_mask_length = 0;
  // drop_sampler frees the process-wide sampler only when this is set, so a database that never
  // built one does not free it.
  bool owns_sampler = false;         // the process's priors sampler was built for this one
};

// Slots of handles; each slot is raw storage of sizeof(SEQ_PATTERNS) bytes in which seq_data_read
// constructs the object.
MODEL_REGISTRY sp_list{};

// Turns a handle into its object; the assert checks the range and a live slot only in builds
// without NDEBUG.
SEQ_PATTERNS *get(int data_model) {
  assert(data_model >= 0 && data_model < sp_list.length && sp_list.list[data_model] != nullptr);
  return reinterpret_cast<SEQ_PATTERNS *>(sp_list.list[data_model]);
}

// A sequence is in the current fold's set when the mask holds its split number; needs cv_mask from
// seq_data_start_cv_fold and cross_index from seq_data_cv_init.
bool in_current_set(const SEQ_PATTERNS *sp, int sequence) {
  return cross_mask_has(sp->cv_mask, sp->cv_mask_length, sp->cross_index[sequence]);
}

// Builds the process-wide priors sampler over count classes; the indices it later draws are
// positions in that list, as seq_data_get_next_file uses them.
void build_sampler(SEQ_PATTERNS *sp, const int *classes, int count, int random_flag) {
  init_priors_data(classes, sp->noutputs, count, random_flag, sp->priors_list.data());
  sp->owns_sampler = true;
}

// Each rebuild below calls this first, so the old sampler is released before a new one is made.
void drop_sampler(SEQ_PATTERNS *sp) {
  if (sp->owns_sampler) free_priors_data();
  sp->owns_sampler = false;
}

// The current set is known only after seq_data_start_cv_fold has chosen a mask; until then the
// count getters report 0.
bool fold_started(const SEQ_PATTERNS *sp) { return sp->cv_mask != nullptr && sp->nfolds > 0; }

}  // namespace

int seq_data_read(const char *data_path, const char *data_fname, int nsequences, int nraw,
                  int ninputs, int noutputs, const int *features, int normalization, char **labels,
                  int verbosity, int nwindow_frames, const int *window_frames) {
  // window_frames is a counted list: element 0 holds the count and the offsets follow; NULL or a
  // count of 0 means consecutive offsets 0..nwindow_frames-1.
  const bool listed = window_frames != nullptr && window_frames[0] > 0;
  // The window reads nwindow_frames offsets; any other count reads past the
  // list or leaves part of the window unset.
  if (nwindow_frames < 1)
    fatal_error("seq_data_read: nwindow_frames (%d) must be at least 1", nwindow_frames);
  if (listed && window_frames[0] != nwindow_frames)
    fatal_error("seq_data_read: nwindow_frames (%d) is not the window_frames count (%d)",
                nwindow_frames, window_frames[0]);
  if (listed)
    for (int j = 1; j <= window_frames[0]; j++)
      if (window_frames[j] < 0)
        fatal_error("seq_data_read: %s", "window_frames selects frames outside of window.");

  // Reserves a slot of raw storage and its handle; the placement new starts the object's lifetime
  // there, so seq_data_exit must run the destructor before that storage is freed.
  const int handle =
      model_get_number(&sp_list, static_cast<int>(sizeof(SEQ_PATTERNS)));
  auto *sp = new (sp_list.list[handle]) SEQ_PATTERNS;
  sp->noutputs = noutputs;
  if (verbosity > 1) std::printf("\nReading %s\n", path_build(data_path, data_fname));
  const int *list = features != nullptr && features[0] > 0 ? features : nullptr;
  sp->nfiles = load_seq_files(data_path, data_fname, &sp->block_list, labels, normalization, list,
                              ninputs, nraw, nsequences);
  // With nraw 0 the raw width comes from the first loaded sequence, and with ninputs not positive
  // every raw input is kept: nraw 0, ninputs 0 and 13 values per frame give ninputs 13.
  if (nraw == 0 && sp->nfiles > 0) nraw = sp->block_list[0].ninputs;
  sp->ninputs = ninputs > 0 ? ninputs : nraw;
  sp->nwindow_frames = nwindow_frames;
  if (listed) sp->window_frames.assign(window_frames + 1, window_frames + 1 + window_frames[0]);
  // One flat buffer holds a whole window, frame j starting at j * ninputs; 3 frames of 13 inputs
  // take 39 floats.
  sp->inputs.assign(static_cast<size_t>(nwindow_frames) * static_cast<size_t>(sp->ninputs), 0.0f);
  sp->classes.resize(static_cast<size_t>(sp->nfiles));
  for (int i = 0; i < sp->nfiles; i++) {
    const int c = sp->block_list[i].class_;
    // Per-class arrays of every later user are indexed by these classes.
    if (c < 0 || c >= noutputs)
      fatal_error("%s: class of pattern (%d) is out of range (0,%d)", "seq_data_read", c, noutputs);
    sp->classes[static_cast<size_t>(i)] = c;
    sp->nframes += sp->block_list[i].npatterns;
  }
  if (verbosity > 1)
    std::printf("Read %d frames from %d sequences -- avg %d frames/sequence\n", sp->nframes,
                sp->nfiles, sp->nfiles > 0 ? sp->nframes / sp->nfiles : 0);
  return handle;
}

void seq_data_random_init(int data_model) {
  SEQ_PATTERNS *sp = get(data_model);
  sp->random_flag = 1;
  // With priors and no folds the sampler is rebuilt with shuffling; with priors and folds the next
  // seq_data_start_cv_fold passes random_flag on; without priors an identity order is made,
  // reshuffled by each seq_data_epoch_init.
  if (sp->priors_flag && !sp->cross_valid_flag) {
    drop_sampler(sp);
    build_sampler(sp, sp->classes.data(), sp->nfiles, 1);
  } else if (!sp->priors_flag) {
    sp->random_index.resize(static_cast<size_t>(sp->nfiles));
    for (int i = 0; i < sp->nfiles; i++) sp->random_index[static_cast<size_t>(i)] = i;
  }
}

void seq_data_priors_init(int data_model, const float *priors_list, int priors_npatterns) {
  SEQ_PATTERNS *sp = get(data_model);
  sp->priors_flag = 1;
  sp->priors_npatterns = priors_npatterns;
  // Reads exactly noutputs priors, one per class.
  sp->priors_list.assign(priors_list, priors_list + sp->noutputs);
  priors_normalize_list("seq_data_priors_init", sp->priors_list.data(), sp->noutputs);
  // With folds, the sampler is built per set by seq_data_start_cv_fold; these arrays are sized for
  // the largest possible set, all nfiles sequences.
  if (sp->cross_valid_flag) {
    sp->fold_classes.assign(static_cast<size_t>(sp->nfiles), 0);
    sp->fold_indices.assign(static_cast<size_t>(sp->nfiles), 0);
  } else {
    drop_sampler(sp);
    build_sampler(sp, sp->classes.data(), sp->nfiles, sp->random_flag);
  }
  // Sampling replaces the random order; random_flag now only shuffles.
  sp->random_index.clear();
  sp->random_index.shrink_to_fit();
}

void seq_data_cv_init(int data_model, int cv_nsplits, int use_cvsplits, const int *cv_splits,
                      int cv_nfolds, char **cv_train_mask, char **cv_test_mask, int cv_random) {
  SEQ_PATTERNS *sp = get(data_model);
  sp->cross_valid_flag = 1;
  // A sampler over every sequence would draw outside the fold's set, so it is dropped here and
  // rebuilt for each fold.
  if (sp->priors_flag) {
    drop_sampler(sp);
    sp->fold_classes.assign(static_cast<size_t>(sp->nfiles), 0);
    sp->fold_indices.assign(static_cast<size_t>(sp->nfiles), 0);
  }
  sp->nfolds = cv_nfolds;
  // Releases the split assignment of an earlier call before a new one is built.
  deallocate_ivector(sp->cross_index);
  const int n = sp->nfiles;
  // As in the class database: with cv_random the splits are dealt over a
  // random order of the sequences, ranges from a splits file taken over it.
  sp->cross_index = build_cross_index_in_order(sp->noutputs, n, cv_nsplits, sp->classes.data(),
                                               use_cvsplits, cv_splits, cv_random);
  sp->train_masks = cv_train_mask;
  sp->test_masks = cv_test_mask;
  // A negative fold count is taken as no folds.
  const size_t nfolds = static_cast<size_t>(cv_nfolds > 0 ? cv_nfolds : 0);
  sp->n_seq_in_train.assign(nfolds, 0);
  sp->n_seq_in_test.assign(nfolds, 0);
  sp->n_frm_in_train.assign(nfolds, 0);
  sp->n_frm_in_test.assign(nfolds, 0);
  // Sequence and frame counts of both sets of every fold are counted once here, for
  // seq_data_start_cv_fold and the count getters.
  for (size_t f = 0; f < nfolds; f++) {
    const size_t train_length = std::strlen(cv_train_mask[f]);
    const size_t test_length = std::strlen(cv_test_mask[f]);
    for (int i = 0; i < n; i++) {
      const int frames = sp->block_list[i].npatterns;
      if (cross_mask_has(cv_train_mask[f], train_length, sp->cross_index[i])) {
        sp->n_seq_in_train[f]++;
        sp->n_frm_in_train[f] += frames;
      }
      if (cross_mask_has(cv_test_mask[f], test_length, sp->cross_index[i])) {
        sp->n_seq_in_test[f]++;
        sp->n_frm_in_test[f] += frames;
      }
    }
  }
}

int seq_data_start_cv_fold(int data_model, int fold, int is_train) {
  SEQ_PATTERNS *sp = get(data_model);
  assert(sp->cross_valid_flag && fold >= 0 && fold < sp->nfolds);
  sp->n_read = 0;
  sp->fold = fold;
  sp->train_flag = is_train;
  sp->cv_mask = is_train ? sp->train_masks[fold] : sp->test_masks[fold];
  sp->cv_mask_length = std::strlen(sp->cv_mask);
  // Compacts the set in file order: with sequences 1 and 4 in the set, fold_classes holds their
  // two classes, fold_indices holds {1, 4}, and the sampler is rebuilt over count = 2 entries.
  if (sp->priors_flag) {
    int count = 0;
    for (int i = 0; i < sp->nfiles; i++) {
      if (!in_current_set(sp, i)) continue;
      sp->fold_classes[static_cast<size_t>(count)] = sp->classes[static_cast<size_t>(i)];
      sp->fold_indices[static_cast<size_t>(count)] = i;
      count++;
    }
    drop_sampler(sp);
    build_sampler(sp, sp->fold_classes.data(), count, sp->random_flag);
  }
  return is_train ? sp->n_seq_in_train[static_cast<size_t>(fold)]
                  : sp->n_seq_in_test[static_cast<size_t>(fold)];
}

void seq_data_end_cv_fold(int data_model) {
  SEQ_PATTERNS *sp = get(data_model);
  if (sp->priors_flag) drop_sampler(sp);
}

void seq_data_epoch_init(int data_model) {
  SEQ_PATTERNS *sp = get(data_model);
  sp->n_read = 0;
  sp->frame_no = 0;
  sp->block = nullptr;
  // Random order applies only without priors; with priors every sequence is drawn anew.
  if (sp->random_flag && !sp->priors_flag)
    randomize_index_list(sp->random_index.data(), sp->nfiles);
}

int seq_data_get_next_file(int data_model) {
  SEQ_PATTERNS *sp = get(data_model);
  // No class with a positive prior has sequences here: drawing would never
  // end, so the epoch is empty (the sampler has warned).
  if (sp->priors_flag && !priors_data_available()) return -1;
  int candidate;
  do {
    // Every candidate, drawn or passed over, uses one of nfiles reads, so an epoch ends after
    // nfiles candidates in every mode.
    if (sp->n_read >= sp->nfiles) return -1;
    if (sp->priors_flag) {
      int index;
      // Draws a class by the priors, then a sequence of that class; a negative index is drawn
      // again.
      do index = get_priors_index(get_priors_class());
      while (index < 0);
      // Under folds the sampler indexes the compacted list, so the position is mapped back to the
      // sequence number.
      candidate = sp->cross_valid_flag ? sp->fold_indices[static_cast<size_t>(index)] : index;
    } else if (sp->random_flag && sp->train_flag) {
      candidate = sp->random_index[static_cast<size_t>(sp->n_read)];
    } else {
      candidate = sp->n_read;
    }
    sp->n_read++;
  } while (sp->cross_valid_flag && !in_current_set(sp, candidate));
  sp->file_num = candidate;
  sp->block = &sp->block_list[candidate];
  sp->frame_no = 0;
  return candidate;
}

float *seq_data_get_next_frame(int data_model) {
  SEQ_PATTERNS *sp = get(data_model);
  const DATA_BLOCK *b = sp->block;
  // A window needs nwindow_frames frames; with consecutive offsets, 3-frame windows in a 10-frame
  // sequence start at 0 through 7, eight windows.
  if (b == nullptr || sp->frame_no + sp->nwindow_frames > b->npatterns) return nullptr;
  const size_t row_bytes = sizeof(float) * static_cast<size_t>(sp->ninputs);
  for (int j = 0; j < sp->nwindow_frames; j++) {
    const int offset = sp->window_frames.empty() ? j : sp->window_frames[static_cast<size_t>(j)];
    const int frame = sp->frame_no + offset;
    // Listed offsets can reach past nwindow_frames - 1, so each frame is checked: offsets {0, 4,
    // 8} in 10 frames stop at frame_no 2, as 2 + 8 = 10; frame_no is not advanced, so later calls
    // also give NULL.
    if (frame >= b->npatterns) return nullptr;
    std::memcpy(sp->inputs.data() + static_cast<size_t>(j) * static_cast<size_t>(sp->ninputs),
                b->data_matrix[frame], row_bytes);
  }
  sp->frame_no++;
  return sp->inputs.data();
}

int seq_data_get_file_num(int data_model) { return get(data_model)->file_num; }

int seq_data_get_class(int data_model) {
  const SEQ_PATTERNS *sp = get(data_model);
  // -1 before the first sequence of an epoch, since seq_data_epoch_init clears block.
  return sp->block != nullptr ? sp->block->class_ : -1;
}

int seq_data_get_nfiles(int data_model) {
  const SEQ_PATTERNS *sp = get(data_model);
  const size_t fold = static_cast<size_t>(sp->fold);
  if (sp->priors_flag) {
    if (!sp->cross_valid_flag) return sp->priors_npatterns;
    if (!fold_started(sp)) return 0;
    // The draws are shared out by fold: 100 draws over 3 folds give the test set 33 and the
    // training set 67.
    const int per_fold = sp->priors_npatterns / sp->nfolds;
    return sp->train_flag ? sp->priors_npatterns - per_fold : per_fold;
  }
  if (sp->cross_valid_flag) {
    if (!fold_started(sp)) return 0;
    return sp->train_flag ? sp->n_seq_in_train[fold] : sp->n_seq_in_test[fold];
  }
  return sp->nfiles;
}

int seq_data_get_nframes(int data_model) {
  const SEQ_PATTERNS *sp = get(data_model);
  const size_t fold = static_cast<size_t>(sp->fold);
  if (sp->priors_flag) {
    // Expected frames of priors_npatterns draws; no sequences, no frames.
    const long long expected =
        sp->nfiles > 0 ? static_cast<long long>(sp->nframes) * (sp->priors_npatterns / sp->nfiles)
                       : 0;
    if (!sp->cross_valid_flag) return static_cast<int>(expected);
    if (!fold_started(sp)) return 0;
    // As in seq_data_get_nfiles, training gets nfolds - 1 shares of the expected frames and the
    // test set one.
    return static_cast<int>(sp->train_flag ? expected * (sp->nfolds - 1) / sp->nfolds
                                           : expected / sp->nfolds);
  }
  if (sp->cross_valid_flag) {
    if (!fold_started(sp)) return 0;
    return sp->train_flag ? sp->n_frm_in_train[fold] : sp->n_frm_in_test[fold];
  }
  return sp->nframes;
}

int seq_data_get_nfiles_class(int data_model, int class_) {
  const SEQ_PATTERNS *sp = get(data_model);
  if (sp->priors_flag) {
    // Under priors the count is the expected number of draws of the class, truncated: 100 draws
    // and a prior of 0.25 give 25.
    if (class_ < 0 || class_ >= sp->noutputs) return 0;
    return static_cast<int>(static_cast<float>(seq_data_get_nfiles(data_model)) *
                            sp->priors_list[static_cast<size_t>(class_)]);
  }
  // Without folds, or before a fold starts, every sequence of the class counts.
  const bool in_set = sp->cross_valid_flag && sp->cv_mask != nullptr;
  int count = 0;
  for (int i = 0; i < sp->nfiles; i++)
    if (sp->classes[static_cast<size_t>(i)] == class_ && (!in_set || in_current_set(sp, i))) count++;
  return count;
}

void seq_data_set_n_read_zero(int data_model) { get(data_model)->n_read = 0; }

void seq_data_exit(int data_model) {
  SEQ_PATTERNS *sp = get(data_model);
  // Each sequence's frame matrix is freed before the block array that holds the pointers to them.
  for (int i = 0; i < sp->nfiles; i++) deallocate_matrix(sp->block_list[i].data_matrix);
  deallocate_structvector(sp->block_list);
  deallocate_ivector(sp->cross_index);
  drop_sampler(sp);
  // The destructor frees the vectors; only then is the slot's raw storage released and the handle
  // returned, since that storage is the object itself.
  sp->~SEQ_PATTERNS();
  nn_free(sp, "for data model");
  model_free_number(&sp_list, data_model);
}
