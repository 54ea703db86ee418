// Feature lists and their blocks; windows of frames and theirs.
#include "feature_list.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "allocate.h"
#include "errors.h"
#include "files.h"
#include "main_subs.h"
#include "param_util.h"

namespace {

// The first n+1 entries of a counted list as written: the count and then
// the entries it has, zero past its end (a NULL list writes zeros).
std::vector<int> padded_list(const int *list, int n) {
  std::vector<int> out(static_cast<size_t>(n > 0 ? n : 0) + 1, 0);
  if (list == nullptr) return out;
  out[0] = list[0];
  const int have = std::min(list[0], n);
  for (int i = 1; i <= have; i++) out[static_cast<size_t>(i)] = list[i];
  return out;
}

// Reads a two-block set: the scalars table, then a counted list of
// size+1 entries (size from the scalars, at most most) into a new vector.
// Returns 0, the block reader's code or FEATURE_BAD_SIZES; *plist is NULL
// on failure.
int read_list_blocks(FILE *fp, PARAM *scalars, int nscalars, const int *size, int most,
                     const char *label, int **plist) {
  *plist = nullptr;
  int r = param_getblk(fp, scalars, nscalars);
  if (r < 0) return r;
  // The list holds size + 1 entries, sized before the block backs them.
  if (*size < 0 || *size > most) return FEATURE_BAD_SIZES;
  int *list = allocate_ivector(*size + 1);
  PARAM arrays[] = {{label, PARAM_INT_VECTOR, list, *size + 1, 0}};
  r = param_getblk(fp, arrays, 1);
  if (r < 0) {
    deallocate_ivector(list);
    return r;
  }
  *plist = list;
  return 0;
}

}  // namespace

int fix_features(int nraw, int ninputs, int *features) {
  if (ninputs < 0) ninputs = 0;
  if (features != nullptr && features[0] > 0) {
    // Every entry given is checked, also those the counts below cut off: a
    // list that names an input the data lacks is a mistake wherever it
    // stands.
    for (int i = 1; i <= features[0]; i++)
      if (features[i] < 0 || features[i] >= nraw)
        fatal_error("entry in feature list out of range [0,%d-1]: item %d of -features is %d",
                    nraw, i, features[i]);
    if (ninputs != 0 && ninputs < features[0])
      features[0] = ninputs;
    else
      ninputs = features[0];
    if (nraw < features[0]) features[0] = ninputs = nraw;
    return ninputs;
  }
  return (ninputs == 0 || ninputs > nraw) ? nraw : ninputs;
}

int feature_read_paramfile(FILE *fp, int **pfeatures, int *pnraw, int *pninputs) {
  int nraw = 0, ninputs = 0;
  PARAM scalars[] = {
      {"nraw", PARAM_INT, &nraw, 0, 0},
      {"ninputs", PARAM_INT, &ninputs, 0, 0},
  };
  int *list = nullptr;
  const int r =
      read_list_blocks(fp, scalars, 2, &ninputs, MAX_INPUT_COUNT, "features", &list);
  *pnraw = nraw;
  *pninputs = ninputs;
  *pfeatures = nullptr;
  if (r < 0) return r;
  bool bad = nraw < 0 || nraw > MAX_INPUT_COUNT || list[0] < 0 || list[0] > ninputs;
  for (int i = 1; !bad && i <= list[0]; i++) bad = list[i] < 0 || list[i] >= nraw;
  if (bad) {
    deallocate_ivector(list);
    return FEATURE_BAD_SIZES;
  }
  *pfeatures = list;
  return 0;
}

int feature_write_paramfile(FILE *fp, const int *features, int nraw, int ninputs) {
  PARAM scalars[] = {
      {"nraw", PARAM_INT, &nraw, 0, 0},
      {"ninputs", PARAM_INT, &ninputs, 0, 0},
  };
  param_putblk(fp, scalars, 2);
  std::vector<int> list = padded_list(features, ninputs);
  PARAM arrays[] = {
      {"features", PARAM_INT_VECTOR, list.data(), static_cast<int>(list.size()), 0}};
  param_putblk(fp, arrays, 1);
  return nn_fwrite_status(fp);
}

int window_read_paramfile(FILE *fp, int *pnwindow_frames, int **pwindow_frames) {
  int nframes = 0;
  PARAM scalars[] = {{"nwindow_frames", PARAM_INT, &nframes, 0, 0}};
  int *list = nullptr;
  const int r = read_list_blocks(fp, scalars, 1, &nframes, INT_MAX - 1, "window_frames", &list);
  *pnwindow_frames = nframes;
  *pwindow_frames = nullptr;
  if (r < 0) return r;
  bool bad = list[0] < 0 || list[0] > nframes;
  for (int i = 1; !bad && i <= list[0]; i++) bad = list[i] < 0;
  if (bad) {
    deallocate_ivector(list);
    return FEATURE_BAD_SIZES;
  }
  *pwindow_frames = list;
  return 0;
}

int window_write_paramfile(FILE *fp, const int *window_frames, int nwindow_frames) {
  PARAM scalars[] = {{"nwindow_frames", PARAM_INT, &nwindow_frames, 0, 0}};
  param_putblk(fp, scalars, 1);
  std::vector<int> list = padded_list(window_frames, nwindow_frames);
  PARAM arrays[] = {
      {"window_frames", PARAM_INT_VECTOR, list.data(), static_cast<int>(list.size()), 0}};
  param_putblk(fp, arrays, 1);
  return nn_fwrite_status(fp);
}

int fix_windows(int *window_width, const int *window_frames) {
  if (*window_width < 1) {
    warning("fix_windows: window_width must be >= 1.  Setting it to 1");
    *window_width = 1;
  }
  if (window_frames == nullptr || window_frames[0] < 1) return *window_width;
  const int *first = window_frames + 1;
  const int *last = first + window_frames[0];
  const int low = *std::min_element(first, last);
  const int high = *std::max_element(first, last);
  // A negative offset reaches before the window's first frame, that is
  // before the sequence itself for the first window.
  if (low < 0)
    fatal_error("fix_windows: %s  Window_width = %d",
                "window_frames selects frames outside of window.", *window_width);
  if (low != 0) warning("fix_windows: Frame 0 should be selected in each window.");
  if (high < *window_width - 1) {
    *window_width = high + 1;
    warning("fix_windows: %s %d.\n%s %d %s", "The highest selected frame is", high,
            "Shortening window_width to", *window_width, "to match window_frames selections.");
  }
  if (high > *window_width - 1)
    fatal_error("fix_windows: %s  Window_width = %d",
                "window_frames selects frames outside of window.", *window_width);
  return window_frames[0];
}

int count_nwindow_frames(int window_width, const int *window_frames) {
  if (window_width < 1) return 1;
  if (window_frames != nullptr && window_frames[0] > 0) return window_frames[0];
  return window_width;
}
