// The process-wide input normalization and feature selection printed on
// standard output as C source: comments, size macros, the input copy of a
// generated classify routine and the whole normalize routine.
#ifndef TESSALY_NORM2C_H
#define TESSALY_NORM2C_H

// Takes the classifier's input count and counted feature list (element 0
// the count; the list must stay alive and hold ninputs + 1 entries) and
// reads the current normalization (kind, input count, means, deviations,
// transform; a stored input count of 0 stands for ninputs, a kind outside
// SIMPLE..LDA prints as NONE). Sizes print as decimal numbers until
// print_norm_macros names them. The generated code would write past its
// own arrays otherwise, so these are fatal before anything is printed:
// ninputs above the normalization's input count ("get_norm_params: %d
// classifier inputs, but the normalization has %d"), a feature count outside
// 0..ninputs, and, when features are picked, a list of fewer than ninputs
// entries ("get_norm_params: feature list of %d entries for %d inputs") or
// an index outside the normalization's inputs ("get_norm_params: feature %d
// out of range [0,%d-1]"). model is not consulted.
void get_norm_params(int model, int ninputs, const int *features);

// The kind and feature comments and an empty line.
void print_norm_comments(void);

// "#define NRAW n" and "#define NINPUTS n" under the two names given
// (copied), which the later printers then use for the two sizes.
void print_norm_macros(const char *nraw_name, const char *ninputs_name);

// The declarations and loop of a classify routine that copy all raw
// inputs into its local array x.
void print_copy_inputs(void);

// The routine normalize_name(inputs): normalizes its argument in place as
// the stored normalization does, picks the classifier's features into the
// first NINPUTS elements and returns NINPUTS. Picked features are listed in
// a "features" array, except under PCA and LDA, whose transform rows,
// means and deviations are printed already picked.
void print_normalize_code(const char *normalize_name);

// "#undef" of the two names kept by print_norm_macros.
void clear_norm_macros(void);

#endif
