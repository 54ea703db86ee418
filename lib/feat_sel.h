// The feature-subset search: one process-wide state machine that proposes
// candidate subsets of single features or of segments (ranges of features),
// forward, backward or in mixed patterns, keeps the best subset of each
// size, prints the search table and writes the result file.
#ifndef TESSALY_FEAT_SEL_H
#define TESSALY_FEAT_SEL_H

#include <cstdio>

// Search directions.
enum SEARCH_TYPE {
  SEARCH_FORWARD = 0,         // add one unit at a time
  SEARCH_BACKWARD = 1,        // start from the full set, remove one unit at a time
  SEARCH_TWO_FORWARD_ONE_BACK = 2,
  SEARCH_FLOATING = 3,        // forward, with backward steps while they improve
};

// Read code of a result file whose sizes disagree; -1 means a missing block.
constexpr int FEAT_SEL_BAD_SIZES = -2;

// Starts a search over zninputs raw features (any earlier search is freed).
// zseg_list is the description's counted categories list: pairs first:last
// that make the search units; NULL or a count of 0 searches single
// features. A count of 1 warns and searches single features; an odd count
// above 1 warns and ignores the last entry. A pair outside 0 <= first <=
// last < zninputs is fatal, and so is zninputs below 1. A non-zero zsearch_n
// is the smallest size of a backward search (type 1) or the largest of the
// others, kept within 1..number of units.
void cat_sel_build(int zninputs, int zsearch_type, int zsearch_n, int zverbosity,
                   const int *zseg_list);

// cat_sel_build without segments.
void feat_sel_build(int zinputs, int zsearch_type, int zsearch_n, int zverbosity);

// 1 when the search has passed its size limit, else 0.
int feat_sel_search_done(void);

// Starts trying the next subset size.
void feat_sel_init_nfeatures(void);

// Returns the counted feature list of the next candidate of this size
// (owned by the search, valid until its next call), or NULL when the size
// has no more candidates.
int *feat_sel_next_features(void);

// Takes the candidate's percent error (printed as a row at verbosity above
// 1); the first lowest error of the size is kept.
void feat_sel_check_best(float percent_error);

// Commits the best candidate of the size (a " ** " or " NC " row at
// verbosity above 0) and moves to the next size and direction.
void feat_sel_pick_best(void);

// Print the table head; one row (size in units, percent error, the names of
// units feature_list[1..nsegs]); the final "ALL " and "BEST" rows. BEST is
// the lowest error the run scored, over every candidate (among equal errors
// the subset of fewer units, then the one scored first), with that subset.
// The final order starts with BEST's units: when the first units already
// are that set the order stays, else BEST's units go first in the order the
// search added them and the others follow in their current order. The error
// of each size is the latest this run scored for exactly the first units of
// that size, or 101 when it never scored that set; ALL shows the full set's.
void feat_sel_print_head(void);
void feat_sel_print_result(const int *feature_list, float percent_error, int nfeatures, int nsegs);
void feat_sel_print_final_result(void);

// Writes the result file: the comment line, then the features of the final
// order (settled as for the final rows), the error of each one's size and
// the size of BEST's subset in features, so that the first best entries are
// that subset. At
// verbosity above 0 prints "\nFinished -- features saved in \"%s\"\n". A
// file that cannot be opened or written is fatal.
void feat_sel_save_list(const char *file_path, const char *comment);

// Writes the result blocks (n_inputs and best; selected and errors, n_inputs
// entries each). Returns 0, or -1 when the stream reports a write error.
int feat_sel_write_model(FILE *fp, const int *selected, const float *errors, int best, int n_inputs);

// Reads the result blocks into *n_inputs, *best and two new vectors of
// n_inputs entries (*selected from allocate_ivector, *errors from
// allocate_vector; the caller frees them). Returns n_inputs, -1 when a block
// is missing, or FEAT_SEL_BAD_SIZES for a negative n_inputs, best outside
// 0..n_inputs or a negative feature (the vectors are then NULL).
int feat_sel_read_model(FILE *fp, int *n_inputs, int *best, int **selected, float **errors);

// Frees the search state. Cannot fail.
void feat_sel_free(void);

// Segment search: expand the units at positions 1..nsegs into the feature
// list, and give each of those features its unit's stored error.
void cat_sel_fill_features(int nsegs);
void cat_sel_fill_perr(int nsegs);

#endif
