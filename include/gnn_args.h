// The table of the older description form read by check_desc_args.
#ifndef TESSALY_GNN_ARGS_H
#define TESSALY_GNN_ARGS_H

#include "nnargs.h"

// labels (a fixed list of 256 slots), map, ninputs, noutputs, npatterns.
extern ARG gnn_argtab[];
extern const int gnn_argtab_size;

#endif
