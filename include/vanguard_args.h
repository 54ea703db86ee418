// The vanguard program's own option table, joined after the general one.
#ifndef TESSALY_VANGUARD_ARGS_H
#define TESSALY_VANGUARD_ARGS_H

#include "nnargs.h"

// The leader-clustering options; the main owns one (file scope) and the
// parser writes it through the rows of vanguard_argtab.
struct VANGUARD_ARGS {
  int cluster_by_class = 0;        // -cluster_by_class: one model per class
  float delta = 1.0f;              // -delta: threshold on the squared distance
  float *delta_list = nullptr;     // -delta_list: counted, one threshold per class
};

// Rows in the vanguard table.
constexpr int VANGUARD_TAB_SIZE = 3;

// Fills tab[0..VANGUARD_TAB_SIZE-1] with the rows bound to the fields of
// *args. No row has a range. Cannot fail.
inline void vanguard_argtab(VANGUARD_ARGS *args, ARG *tab) {
  VANGUARD_ARGS &a = *args;
  const ARG rows[VANGUARD_TAB_SIZE] = {
      {"cluster_by_class", ARG_FLAG, &a.cluster_by_class, "cluster centers by class", 0, 0},
      {"delta", ARG_FLOAT, &a.delta, "radius of sphere around each selected point", 0, 0},
      {"delta_list", ARG_FLOAT_ALLOC_LIST, &a.delta_list,
       "list of deltas for each class. default: \"delta\" for each class", 0, 0},
  };
  for (int i = 0; i < VANGUARD_TAB_SIZE; i++) tab[i] = rows[i];
}

#endif
