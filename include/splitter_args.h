// The splitter program's own option table: its variables with their
// defaults, and the rows that its main joins after the general table.
#ifndef TESSALY_SPLITTER_ARGS_H
#define TESSALY_SPLITTER_ARGS_H

#include "nnargs.h"

// The tree options; the main owns one (file scope) and the parser writes it
// through the rows of splitter_argtab.
struct SPLITTER_ARGS {
  int linear = 0;              // -linear: linear-combination splits
  int stop_train_early = 0;    // -stop_train_early: leaves of leaf_min_npatterns stop growth
  int leaf_min_npatterns = 5;  // -leaf_min_npatterns
  int prune_tree = 0;          // -prune_tree: test the tree cut back to max_nodes
  int max_nodes = 0;           // -max_nodes: non-terminal nodes kept by -prune_tree
};

// Rows in the splitter table.
constexpr int SPLITTER_TAB_SIZE = 5;

// Fills tab[0..SPLITTER_TAB_SIZE-1] with the rows bound to the fields of
// *args. No row has a range. Cannot fail.
inline void splitter_argtab(SPLITTER_ARGS *args, ARG *tab) {
  SPLITTER_ARGS &a = *args;
  const ARG rows[SPLITTER_TAB_SIZE] = {
      {"linear", ARG_FLAG, &a.linear, "to use linear splitting set linear flag.", 0, 0},
      {"stop_train_early", ARG_FLAG, &a.stop_train_early,
       "Stop Training when npatterns in leaf is leaf_min_npatterns (default train to no errors",
       0, 0},
      {"leaf_min_npatterns", ARG_INT, &a.leaf_min_npatterns,
       "Number of patterns in an unsplit leaf", 0, 0},
      {"prune_tree", ARG_FLAG, &a.prune_tree,
       "Prune tree to max_nodes non-terminal nodes (default: test full tree)", 0, 0},
      {"max_nodes", ARG_INT, &a.max_nodes, "maximum number nodes of testing tree after pruning",
       0, 0},
  };
  for (int i = 0; i < SPLITTER_TAB_SIZE; i++) tab[i] = rows[i];
}

#endif
