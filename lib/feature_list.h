// Feature lists (the raw inputs a model uses, in order) reconciled with the
// data, and the feature-list and window blocks of model files.
#ifndef TESSALY_FEATURE_LIST_H
#define TESSALY_FEATURE_LIST_H

#include <cstdio>

// Read code of a feature or window block whose list disagrees with its
// sizes; -1 means a missing block.
constexpr int FEATURE_BAD_SIZES = -2;

// Returns the number of inputs to use with nraw raw inputs. A negative
// ninputs counts as 0 (all). With a non-empty counted list, the count is cut
// to a non-zero ninputs and to nraw (in place) and becomes the result; an
// entry outside 0..nraw-1, among all the list gave before the cut, is fatal
// "entry in feature list out of range [0,%d-1]: item %d of -features is %d".
// Without one, the result is nraw when ninputs is 0 or above
// nraw, else ninputs.
int fix_features(int nraw, int ninputs, int *features);

// Reads the feature block: *pnraw and *pninputs from its scalars, and a new
// counted list of ninputs+1 entries through *pfeatures (allocate_ivector;
// the caller frees it with deallocate_ivector). Returns 0, -1 when a block is
// missing, or FEATURE_BAD_SIZES for a negative ninputs or nraw, either
// above the inputs a description may declare (MAX_INPUT_COUNT; the list is
// sized before its block is read), a count outside 0..ninputs or an entry
// outside 0..nraw-1 (*pfeatures is then NULL). Format errors inside a block
// end the program.
int feature_read_paramfile(FILE *fp, int **pfeatures, int *pnraw, int *pninputs);

// Writes the feature block: nraw, ninputs and ninputs+1 list entries, the
// count first (entries past a shorter list, or of a NULL one, are written as
// 0). Returns 0, or -1 when the stream reports a write error.
int feature_write_paramfile(FILE *fp, const int *features, int nraw, int ninputs);

// Reads the window block: *pnwindow_frames and a new counted list of
// nwindow_frames+1 entries through *pwindow_frames (caller frees it with
// deallocate_ivector). Returns 0, -1 when a block is missing, or
// FEATURE_BAD_SIZES for a negative size, a count outside 0..nwindow_frames
// or a negative offset (*pwindow_frames is then NULL).
int window_read_paramfile(FILE *fp, int *pnwindow_frames, int **pwindow_frames);

// Writes the window block: nwindow_frames and nwindow_frames+1 list entries,
// the count first (missing entries written as 0). Returns 0, or -1 when the
// stream reports a write error.
int window_write_paramfile(FILE *fp, const int *window_frames, int nwindow_frames);

// Checks a window of *window_width frames against the counted list of
// selected frame offsets and returns the number of frames per window: the
// width without a non-empty list, else the list count. A width below 1
// warns and becomes 1; a list whose highest offset is below width-1
// shortens *window_width (warning); a list without frame 0 warns. An offset
// past the window or negative is fatal.
int fix_windows(int *window_width, const int *window_frames);

// The number of frames per window: 1 for a width below 1, the count of a
// non-empty list, else the width. Cannot fail.
int count_nwindow_frames(int window_width, const int *window_frames);

#endif
