// Umbrella over the shared library's module headers.
#ifndef TESSALY_NNLIB_H
#define TESSALY_NNLIB_H

#include "allocate.h"
#include "errors.h"
#include "files.h"
#include "model.h"
#include "path_build.h"

#endif
