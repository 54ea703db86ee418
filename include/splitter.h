// Binary classification trees: breadth-first growth with univariate or
// linear-combination splits, cost-complexity pruning, classification, the
// tree model file, and the splitter program's train, test and
// cross-validation drivers.
#ifndef TESSALY_SPLITTER_H
#define TESSALY_SPLITTER_H

#include <cstdio>

// One stored training pattern.
struct PATTERN {
  int class_;     // desired class, 0..nclasses-1
  float *inputs;  // [ninputs], owned by the tree
};

// Settings and class statistics of a tree.
struct SPLITTER_PARAMS {
  int ninputs;
  int nclasses;
  int verbosity;               // growth and pruning tables print at 2 and above
  int *features;               // counted list: [0] = count, room for ninputs+1 entries
  float *outputs;              // [nclasses] class outputs of the last classification
  int linear;                  // 1: linear-combination splits
  float leaf_min_npatterns;    // a node with at most this many patterns is not split (when > 1)
  int adjust_priors;           // 1: classification re-weights outputs by priors_list
  float *priors_list;          // [nclasses] priors, class 0 first
  float *class_count;          // [nclasses] training patterns stored per class
  int npatterns;               // training patterns stored
  int pattern_size;            // capacity of the pattern array
};

struct splitter_node_struct;
typedef struct splitter_node_struct BTNODE;
typedef BTNODE *BTLINK;

// One node of the tree; its number is its index in the node table.
struct splitter_node_struct {
  int motherno;             // mother's number, -1 for the root
  int selfno;               // own number
  int yesno, nono;          // children's numbers, -1 when absent
  int npatterns;            // training patterns at the node
  PATTERN **patterns;       // [npatterns] the node's patterns, a slice of the tree's
                            // pattern list (NULL in a tree read from a file)
  int class_;               // class with the largest share, -1 without patterns
  int level;                // depth, 0 at the root
  int nnodes;               // 0; kept for the record layout
  int nleaves;              // terminal nodes in the subtree (pruning)
  float max_distrib;        // largest class share
  float *class_distribs;    // [nclasses] class shares, summing to 1
  int split_input;          // input of the (starting univariate) split, -1 without split
  float *beta;              // [ninputs] split weights
  int prune;                // 1: cut back for classification
  int topflag, visit, yesvisit, novisit;  // walk marks; 0 between operations
  float node_misclass;      // (1 - max_distrib) x probability
  float sub_misclass;       // sum of node_misclass over the subtree's terminal nodes
  float split_constant;     // threshold: split value <= split_constant goes to the yes child
  float probability;        // node npatterns / tree npatterns, -1 when either is 0
  float strength;           // weakest-link strength
  int x;                    // 0; kept for the record layout
  BTLINK yeschild, nochild, mother;  // links matching yesno, nono, motherno
};

// Tree bookkeeping.
struct BTBODY {
  int *leaves_index;        // [leaves_size] growth queue of node numbers
  int leaves_size;
  int nleaves;              // queue length while growing; afterwards terminal nodes
  int nlevels;              // deepest terminal level + 1
  int nnodes;               // non-terminal nodes
  int nbins;                // nodes in the node table
  BTLINK *bins;             // [bins_size] node table by number
  int *bin_index;           // [(nbins-1)/2] pruning order
  int bins_size;
  float tree_error;         // training error of the current tree, a fraction
  // Growth scratch, alive only while growing.
  int *classes;             // [npatterns]
  float *search_array;      // [npatterns]
  int *yes_class_count;     // [nclasses]
  int *no_class_count;      // [nclasses]
  // Linear-search scratch, alive only while growing a linear tree.
  int *linear_classes;      // [npatterns]
  float *linear_search_array;  // [npatterns]
  float *linear_beta;       // [ninputs]
  float linear_split_constant;
  float **linear_node_data; // [ninputs][npatterns] the node's inputs, normalised per input
  float *median;            // [ninputs]
  float *range;             // [ninputs] inverse quartile range (1 with median 0 when the range is 0)
  PATTERN **pattern_list;   // [npatterns] the patterns in node order; nodes hold slices of it
};

// The blocks that hold a tree's node records and their vectors.
struct SplitterNodePool;

// The whole model.
struct BTREE {
  BTBODY body;
  BTNODE root;              // node 0, embedded
  PATTERN *patterns;        // [pattern_size] stored training patterns
  float **input_blocks;     // [ninput_blocks] blocks holding the patterns' input vectors
  int ninput_blocks;
  SPLITTER_PARAMS params;
  SplitterNodePool *node_pool;  // every node's record and vectors, freed with the tree
};
typedef BTREE *BTREEP;

// ---- Growth (tree module) ----

// Returns the handle of a new empty tree for ninputs inputs and nclasses
// classes. Fatal only if allocation fails.
int splitter_build(int ninputs, int nclasses, int verbosity);

// Stores the growth settings: linear splits, full-tree growth (then
// leaf_min_npatterns counts as 1, as does a value below 1) and a copy of the
// counted list features (clamped to ninputs entries); clears the counts.
void splitter_init(int model, int linear, int full_tree, int leaf_min_npatterns,
                   const int *features);

// Copies one training pattern into the tree. A class outside
// 0..nclasses-1 is fatal.
void splitter_store_pattern(int model, int desired_class, const float *inputs);

// Makes the root node over every stored pattern (call after storing).
void splitter_init_tree(int model);

// Grows the full tree breadth-first, printing the growth table at verbosity
// 2 and above; returns the deepest level of a terminal node.
int splitter_grow_tree(int model);

// Frees the tree with every node, vector and pattern; empties the slot.
void splitter_free(int model);

// The address of a field: "features" (int **), "ninputs", "noutputs",
// "nclasses", "npatterns", "total_npatterns", "linear", "max_nodes", "nbins",
// "nlevels" (int *), "outputs", "class_cnt", "class_count" (float **),
// "bins" (BTLINK **). Any other name warns and returns NULL.
void *splitter_param(int model, const char *name);

// The threshold between sorted neighbours values[p] and values[p+1] (for the
// last position p = n-1, values[p] raised by 1% of its magnitude).
float splitter_split_value(const float *values, int n, int p);

// Threshold scan over n sorted values and their classes (each class in
// 0..nclasses-1; yes_count and no_count are caller scratch of nclasses ints):
// returns the position whose split scores strictly above *phi_best, the
// best such, and raises *phi_best to its score; -1 when none does.
int splitter_find_best_split(int n, int nclasses, const int *classes, float *phi_best,
                             const float *values, int *yes_count, int *no_count);

// ---- Pruning and classification ----

// Computes the weakest-link pruning order of the grown tree (printing the
// pruning table at verbosity 2 and above); the tree is left complete.
void splitter_prune(int model);

// Sets prior re-weighting (copying nclasses priors, class 0 first, when
// adjust_priors is set: a NULL list is then fatal) and, unless full_tree is
// set, cuts the tree back to at most max_nodes non-terminal nodes (a value
// outside 0..nnodes keeps all). Returns the non-terminal nodes in use.
int splitter_test_init(int model, int full_tree, int max_nodes, int adjust_priors,
                       const float *priors_list);

// Returns the class of a pattern (-1 when the terminal node reached has no
// patterns) and leaves the class outputs in the tree's output vector.
int splitter_classify(int model, const float *inputs);

// Copies the class shares of the terminal node a pattern reaches into
// outputs (nclasses floats), without prior re-weighting.
void splitter_eval(int model, const float *inputs, float *outputs);

// ---- Tree model file ----

// Writes the tree part of a model file (from "splitter model" to the
// pruning order). Returns 0, or -1 when the stream reports a write error.
int splitter_write_model(int model, FILE *fp);

// Reads the tree part of a model file from the current position and
// returns a new handle, or the negative result of a block read that found no
// block. A tree whose sizes, node numbers, links, classes or pruning order
// are inconsistent is fatal, as is one of more inputs or classes than a
// description may declare (MAX_INPUT_COUNT, MAX_CLASS_COUNT), before it is
// sized; format errors exit as the block reader does.
int splitter_read_model(FILE *fp);

// ---- The splitter program's drivers ----
// Priors lists are passed without their count element (class 0 first), the
// fold masks past their count element, cv_splits whole; labels is the
// description's counted list of class labels (or NULL). debg is not used.
// Failures (files, data, model file) are fatal with the library's messages.

// Trains a full tree on the data file (streamed once, or loaded and sampled
// by the priors with adjust_priors), computes its pruning order and writes
// the model file: run comment, normalization blocks, tree.
void splitter_train(int nraw, int ninputs, const int *features, int noutputs, int linear,
                    int full_tree, int leaf_min_npatterns, int normalize, int npatterns, int debg,
                    int verbosity, int random_flag, const char *data_path, const char *data_fname,
                    const char *norm_fname, const char *exp_path, const char *param_fname,
                    const char *comment, int adjust_priors, int priors_npatterns,
                    const float *priors_list);

// Grows, stores, cuts back and tests one tree per fold; prints a report per
// fold and overall with the CV line. Returns the overall percent error.
float splitter_cross_valid(int nraw, int ninputs, const int *features, int noutputs, int linear,
                           int train_full_tree, int test_full_tree, int leaf_min_npatterns,
                           int max_nodes, int normalize, int npatterns, int debg, int verbosity,
                           int verror, int random_flag, int cv_nfolds, int cv_nsplits,
                           int use_cv_splits, const int *cv_splits, char **cv_train_mask,
                           char **cv_test_mask, const char *data_path, const char *data_fname,
                           const char *norm_fname, const char *exp_path, const char *error_fname,
                           const char *param_fname, char **labels, const char *comment,
                           int adjust_train, int adjust_test, int priors_npatterns,
                           const float *train_priors_list, const float *test_priors_list,
                           int cv_random, int log_outputs, int report_cost, int roc_target,
                           float roc_lower, float roc_upper);

// Reads a stored tree, cuts it back and classifies the data file with the
// model's inputs, features, classes and normalization; prints the report
// and the TEST line. The error file is replaced with create_flag, else
// appended to. A model file of another kind, or a tree trained on other raw
// inputs or classes than the description desc_fname declares (nraw,
// noutputs), is fatal before the data is opened.
void splitter_test(int create_flag, int nraw, int ninputs, const int *features, int noutputs,
                   int full_tree, int max_nodes, int npatterns, int debg, int verbosity, int verror,
                   const char *data_path, const char *data_fname, const char *exp_path,
                   const char *error_fname, const char *param_fname, const char *desc_fname,
                   char **labels, int adjust_priors, const float *priors_list, int log_outputs);

#endif
