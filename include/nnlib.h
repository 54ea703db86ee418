// Umbrella over the shared library's module headers.
#ifndef TESSALY_NNLIB_H
#define TESSALY_NNLIB_H

#include "allocate.h"
#include "distance.h"
#include "errors.h"
#include "files.h"
#include "heap.h"
#include "matrix.h"
#include "model.h"
#include "nearest.h"
#include "nnargs.h"
#include "param_util.h"
#include "path_build.h"
#include "random.h"
#include "sort_matrix.h"
#include "svdcmp.h"
#include "swap.h"
#include "norm_subs.h"
#include "get_subs.h"
#include "priors.h"
#include "cross.h"
#include "class_data.h"
#include "main_subs.h"

#endif
