// The subsetsearch program's own option tables, the incremental RBF table
// and the k-means table, joined in that order after the general one.
#ifndef TESSALY_SUBSETSEARCH_ARGS_H
#define TESSALY_SUBSETSEARCH_ARGS_H

#include "nnargs.h"

// The RBF options; the main owns one (file scope) and the parser writes it
// through the rows of irbf_argtab.
struct IRBF_ARGS {
  const char *cluster_param_fname = "kmeans.param";  // -fclparam, under -pathexp
  int nepochs = 1;                 // -epochs
  float hspread = 1.0f;            // -hspread: factor on every variance (> 0)
  float extra_hspread = 1.0f;      // -exhspread: further factor for testing (> 0)
  float max_magnitude = 0.01f;     // -max_magnitude of the initial weights
  float minimum_variance = 1e-6f;  // -minvar: floor of the inverse variances (> 0)
  int bias = 0;                    // -bias: a constant hidden unit
  int grand_flag = 0;              // -grand: one inverse variance per input
  float weight_eta = 0.1f;         // -weight_eta
  float mean_eta = 0.01f;          // -mean_eta
  float var_eta = 0.01f;           // -var_eta
  int cost_func = 0;               // -cost_func: 0 or 4
  float cost_param = 1.0f;         // -cost_param
  int no_norm_outputs = 0;         // -no_norm_outputs
};

// Rows in the RBF table.
constexpr int IRBF_TAB_SIZE = 14;

// Fills tab[0..IRBF_TAB_SIZE-1] with the rows bound to the fields of *args.
// No row has a range. Cannot fail.
inline void irbf_argtab(IRBF_ARGS *args, ARG *tab) {
  IRBF_ARGS &a = *args;
  const ARG rows[IRBF_TAB_SIZE] = {
      {"fclparam", ARG_STRING, &a.cluster_param_fname, "name of cluster parameter file", 0, 0},
      {"epochs", ARG_INT, &a.nepochs, "number of times to run through all training data", 0, 0},
      {"hspread", ARG_FLOAT, &a.hspread, "factor to multiply all variances", 0, 0},
      {"exhspread", ARG_FLOAT, &a.extra_hspread, "additional hspread for testing", 0, 0},
      {"max_magnitude", ARG_FLOAT, &a.max_magnitude, "maximum magnitude of initial weights", 0,
       0},
      {"minvar", ARG_FLOAT, &a.minimum_variance, "minimum value of variance", 0, 0},
      {"bias", ARG_FLAG, &a.bias, "add a constant output node", 0, 0},
      {"grand", ARG_FLAG, &a.grand_flag, "use grand variances", 0, 0},
      {"weight_eta", ARG_FLOAT, &a.weight_eta, "stepsize for weights", 0, 0},
      {"mean_eta", ARG_FLOAT, &a.mean_eta, "stepsize for means", 0, 0},
      {"var_eta", ARG_FLOAT, &a.var_eta, "stepsize for variances", 0, 0},
      {"cost_func", ARG_INT, &a.cost_func, "0=SQ_ERR, 4=TOP2DIFF", 0, 0},
      {"cost_param", ARG_FLOAT, &a.cost_param, "parameter for cost function initialization", 0,
       0},
      {"no_norm_outputs", ARG_FLAG, &a.no_norm_outputs,
       "do not normalize hidden node outputs to sum to one", 0, 0},
  };
  for (int i = 0; i < IRBF_TAB_SIZE; i++) tab[i] = rows[i];
}

// The k-means options; the main owns one (file scope) and the parser writes
// it through the rows of kmeans_argtab.
struct KMEANS_ARGS {
  int cluster_by_class = 0;       // -cluster_by_class: one model per class
  int ncenters = 16;              // -ncenters: total, or per class
  int *ncenters_list = nullptr;   // -ncenters_list: counted, one count per class
  float split_percentage = 1.0f;  // -split_percentage
  int add_random_offset = 0;      // -add_random_offset
  int max_iteration = 10;         // -max_iteration: per centre count
  float stop_percentage = 1.0f;   // -stop_percentage
  int reduce_step = 1;            // -reduce_step (>= 1)
};

// Most centres one k-means model may be asked for (-ncenters, each
// -ncenters_list entry); the data file's pattern count bounds it further.
constexpr int SUBSETSEARCH_MAX_CENTERS = 65536;

// Rows in the k-means table.
constexpr int KMEANS_TAB_SIZE = 8;

// Fills tab[0..KMEANS_TAB_SIZE-1] with the rows bound to the fields of
// *args. No row has a range. Cannot fail.
inline void kmeans_argtab(KMEANS_ARGS *args, ARG *tab) {
  KMEANS_ARGS &a = *args;
  const ARG rows[KMEANS_TAB_SIZE] = {
      {"cluster_by_class", ARG_FLAG, &a.cluster_by_class, "cluster centers by class", 0, 0},
      {"ncenters", ARG_INT, &a.ncenters,
       "number of desired clusters (total, or per-class if cluster_by_class)", 0, 0},
      {"ncenters_list", ARG_INT_ALLOC_LIST, &a.ncenters_list,
       "number of clusters for each class. default: \"ncenters\" for all", 0, 0},
      {"split_percentage", ARG_FLOAT, &a.split_percentage,
       "add +/- this percentage stdev on each split", 0, 0},
      {"add_random_offset", ARG_FLAG, &a.add_random_offset,
       "add a small random offset to each new center when splitting", 0, 0},
      {"max_iteration", ARG_INT, &a.max_iteration, "maximum iterations after each split", 0, 0},
      {"stop_percentage", ARG_FLOAT, &a.stop_percentage,
       "stop when ave sqrd error percent change less than this", 0, 0},
      {"reduce_step", ARG_INT, &a.reduce_step,
       "number of centers to remove at a time for non-binary goal", 0, 0},
  };
  for (int i = 0; i < KMEANS_TAB_SIZE; i++) tab[i] = rows[i];
}

#endif
