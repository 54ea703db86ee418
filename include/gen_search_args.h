// The feature-subset search option table: its variables with their
// defaults, and the rows a search program joins after its other tables.
#ifndef TESSALY_GEN_SEARCH_ARGS_H
#define TESSALY_GEN_SEARCH_ARGS_H

#include "nnargs.h"

// The search options; the main owns one (file scope) and the parser writes
// it through the rows of search_argtab.
struct GEN_SEARCH_ARGS {
  int search_direction = 0;                       // -search_type: 0 forward .. 3 floating
  int stop_early = 0;                             // -stop_early: stop at search_n features
  int search_n = 0;                               // -search_n
  int search_verbosity = 3;                       // -search_verbosity
  const char *search_param_fname = "feat_sel.param";  // -search_fparam, under -pathexp
  int roc_cost = 0;                               // -roc_cost: score by the ROC figure of merit
  int roc_target = 1;                             // -roc_target: class index
  float roc_lower = 0.0f;                         // -roc_lower: false-alarm range, fractions
  float roc_upper = 1.0f;                         // -roc_upper
};

// Rows in the search table.
constexpr int SEARCH_TAB_SIZE = 9;

// Fills tab[0..SEARCH_TAB_SIZE-1] with the rows bound to the fields of
// *args. No row has a range. Cannot fail.
inline void search_argtab(GEN_SEARCH_ARGS *args, ARG *tab) {
  GEN_SEARCH_ARGS &a = *args;
  const ARG rows[SEARCH_TAB_SIZE] = {
      {"search_type", ARG_INT, &a.search_direction, "0-forward, 1-backward, 2-2forward,1back", 0,
       0},
      {"stop_early", ARG_FLAG, &a.stop_early, "stop search when search_n found", 0, 0},
      {"search_n", ARG_INT, &a.search_n, "stop search early at n features", 0, 0},
      {"search_verbosity", ARG_INT, &a.search_verbosity,
       "0-best 1-best for nfeatures 2-each set tested", 0, 0},
      {"search_fparam", ARG_STRING, &a.search_param_fname, "file for search list storage", 0, 0},
      {"roc_cost", ARG_FLAG, &a.roc_cost, "use ROC as search error rather than percent error", 0,
       0},
      {"roc_target", ARG_INT, &a.roc_target,
       "index of the target class for roc_cost in feature selection", 0, 0},
      {"roc_lower", ARG_FLOAT, &a.roc_lower, "lower limit of average ROC cost", 0, 0},
      {"roc_upper", ARG_FLOAT, &a.roc_upper, "upper limit of average ROC cost", 0, 0},
  };
  for (int i = 0; i < SEARCH_TAB_SIZE; i++) tab[i] = rows[i];
}

#endif
