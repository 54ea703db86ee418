// The table of the data description file: the flags of its one "describe"
// line, bound to the description reader's statics.
#ifndef TESSALY_DEF_ARGS_H
#define TESSALY_DEF_ARGS_H

#include "nnargs.h"

// labels, input_labels, class, map, seq, ninputs, noutputs, npatterns (a
// flag that nothing reads), input_types, categories; no ranges.
extern ARG def_argtab[];
extern const int def_argtab_size;

#endif
