// Which classifier a model file holds, told by the labels of its first model
// block, so that a program refuses another program's file before reading it.
#ifndef TESSALY_MODEL_KIND_H
#define TESSALY_MODEL_KIND_H

#include <cstdio>

// The model kinds of the toolkit's files.
enum MODEL_KIND : int {
  MODEL_KIND_UNKNOWN = 0,  // a block that names no kind below
  MODEL_KIND_TREE,         // decision tree (splitter)
  MODEL_KIND_CLUSTER,      // cluster parameter set (vanguard, k-means, random centres)
  MODEL_KIND_LVQ,          // LVQ codebook
  MODEL_KIND_HISTOGRAM,    // histogram classifier
  MODEL_KIND_BLEND,        // Gaussian-mixture classifier
  MODEL_KIND_GAUSS,        // Gaussian classifier
  MODEL_KIND_MLP,          // multi-layer perceptron
  MODEL_KIND_NBAYES,       // naive-Bayes model
  MODEL_KIND_IRBF,         // incremental RBF classifier
  MODEL_KIND_NONE,         // no further block in the file
};

// The kind of the model whose blocks follow in fp (positioned after the
// normalization block): the first block that is not a feature list decides.
// Reads ahead without consuming: fp's position is put back. A stream that
// cannot seek, or cannot be read, gives -1. Cannot fail otherwise.
int model_kind_ahead(FILE *fp);

// Stops the run with one fatal error when the blocks that follow in fp (the
// model file fname, positioned after its normalization block) hold a model
// of another kind than expected, or a block of no kind at all: "F holds a
// decision tree, not cluster centres; centerregions plots cluster centres
// written by vanguard -train", with the program name and its verb ("plots",
// "tests", ...). A file with no further block is left to the reader, as is a
// stream that cannot seek. Reads nothing away from fp.
void model_kind_check(FILE *fp, const char *fname, int expected, const char *program,
                      const char *verb);

// Stops the run when the model in fname, trained on model_inputs raw inputs
// and model_classes classes (either 0: not known), does not fit the description
// desc_fname of desc_inputs inputs and desc_classes classes: "the model in F
// was trained on 30 inputs, the description D declares 13". A description
// of more classes than the model is accepted when more_classes_fit is set.
void model_kind_check_fit(const char *fname, int model_inputs, int model_classes,
                          const char *desc_fname, int desc_inputs, int desc_classes,
                          int more_classes_fit);

// Stops the run when the model in fname was trained on more inputs or
// classes than a description may declare (MAX_INPUT_COUNT,
// MAX_CLASS_COUNT): "the model in F was trained on 100000000 classes, more
// than the 65536 a description may declare". Called before anything is
// sized by the counts. Counts of 0 or less (not known) pass.
void model_kind_check_limits(const char *fname, int model_inputs, int model_classes);

// The same for the raw inputs and classes of the normalization block read
// last from fname (norm_read_paramfile), whose arrays follow the file but
// whose counts a model's readers and programs go on to use.
void model_kind_check_norm_limits(const char *fname);

#endif
