// subsetsearch: searches for the feature subset with the lowest
// cross-validated error of an incremental RBF classifier whose hidden units
// are placed by binary-splitting k-means.
#include <algorithm>
#include <string>

#include "allocate.h"
#include "errors.h"
#include "feat_sel.h"
#include "feature_list.h"
#include "files.h"
#include "gen_class_args.h"
#include "gen_search_args.h"
#include "irbf.h"
#include "kmeans.h"
#include "main_subs.h"
#include "path_build.h"
#include "sigm.h"
#include "subsetsearch.h"
#include "subsetsearch_args.h"

namespace {

const char rcsid[] = "subsetsearch";

GEN_CLASS_ARGS gen;       // the general options
IRBF_ARGS rbf;            // the RBF options
KMEANS_ARGS km;           // the k-means options
GEN_SEARCH_ARGS search;   // the search options
TRAIN_SETUP setup;        // description, joined table and the fold lists, for the whole run

// The search picks the inputs: every input of the description is offered,
// whatever -ninputs and -features say.
void use_every_input(int nraw) {
  if (gen.features != nullptr) gen.features[0] = 0;
  gen.ninputs = fix_features(nraw, 0, gen.features);
}

// The drivers print nothing (the search prints its table), write no error
// file and no RBF model file; the folds are always automatic ones.
void force_settings(const char *program) {
  gen.param_fname = "";
  gen.verror = 0;
  gen.verbosity = -1;
  // Training plays no part, in the priors lists neither.
  gen.train_flag = 0;
  if (gen.cross_valid <= 1) fatal_error("%s: -cross_valid must be >= 2", program);
  gen.cross_valid_from_file = 0;
}

// The files the search writes, checked before the run reads anything: the
// centres of each candidate and the result.
void check_outputs() {
  const std::string centres = path_build(gen.exp_path, rbf.cluster_param_fname);
  if (!centres.empty()) nn_output_check(centres.c_str(), "for write of knn model file", 0);
  const std::string result = path_build(gen.exp_path, search.search_param_fname);
  if (!result.empty()) nn_output_check(result.c_str(), "for write of feat_sel param file", 0);
}

void fix_search_size(const char *program, int nraw) {
  if (nraw < search.search_n) {
    warning("%s: %s\nDoing full search", program, "Searching for more features than there are.");
    search.stop_early = 0;
  }
  if (!search.stop_early) search.search_n = 0;
}

// A counted list of n centre counts, each ncenters.
int *uniform_counts(int n, int ncenters) {
  int *list = allocate_ivector(static_cast<long long>(n) + 1);  // wide: n + 1 never wraps
  list[0] = n;
  for (int i = 1; i <= n; i++) list[i] = ncenters;
  return list;
}

// One centre count per k-means model: per class with -cluster_by_class,
// else the single -ncenters.
void fix_center_counts(int noutputs) {
  if (km.cluster_by_class) {
    if (km.ncenters_list == nullptr || km.ncenters_list[0] == 0) {
      deallocate_ivector(km.ncenters_list);
      km.ncenters_list = uniform_counts(noutputs, km.ncenters);
    }
    if (km.ncenters_list[0] != noutputs)
      fatal_error("%s: %s. Is %d long, should be %d long", "kmeans_main",
                  "ncenters list is the wrong length", km.ncenters_list[0], noutputs);
  } else {
    deallocate_ivector(km.ncenters_list);
    km.ncenters_list = uniform_counts(1, km.ncenters);
  }
}

// Settings that would make the run loop without end, divide by zero, index
// out of range or score every candidate alike are refused before the
// search starts, and so are centre counts whose tables would not fit: a
// model holds up to twice its count of centres and compares them pairwise,
// so no count may exceed the patterns of the data file (npatterns).
void check_run_settings(const char *program, int noutputs, int npatterns) {
  if (search.search_direction < SEARCH_FORWARD || search.search_direction > SEARCH_FLOATING)
    fatal_error("%s: search_type %d is not 0, 1, 2 or 3", program, search.search_direction);
  constexpr int most_centers = std::min(SUBSETSEARCH_MAX_CENTERS, KMEANS_MAX_CENTERS);
  for (int i = 1; i <= km.ncenters_list[0]; i++) {
    const int n = km.ncenters_list[i];
    if (n < 0 || n > most_centers)
      fatal_error("%s: number of centers %d is out of range [0,%d]", "kmeans_main", n,
                  most_centers);
    if (n > npatterns)
      fatal_error("%s: number of centers %d is more than the %d patterns of %s", "kmeans_main", n,
                  npatterns, gen.data_fname);
  }
  if (km.reduce_step < 1)
    fatal_error("%s: reduce_step %d must be at least 1", "kmeans_main", km.reduce_step);
  irbf_check_spreads(rbf.hspread, rbf.extra_hspread, rbf.minimum_variance);
  if (search.roc_cost) {
    if (search.roc_target < 0 || search.roc_target >= noutputs)
      fatal_error("%s: roc_target %d is out of range [0,%d]", program, search.roc_target,
                  noutputs - 1);
    if (!(search.roc_lower >= 0.0f && search.roc_lower < search.roc_upper &&
          search.roc_upper <= 1.0f))
      fatal_error("%s: roc_lower %f and roc_upper %f must satisfy 0 <= roc_lower < roc_upper <= 1",
                  program, static_cast<double>(search.roc_lower),
                  static_cast<double>(search.roc_upper));
  }
}

}  // namespace

int main(int argc, char **argv) {
  ARG gen_tab[GEN_TAB_SIZE];
  gen_class_argtab(&gen, gen_tab);
  ARG irbf_tab[IRBF_TAB_SIZE];
  irbf_argtab(&rbf, irbf_tab);
  ARG kmeans_tab[KMEANS_TAB_SIZE];
  kmeans_argtab(&km, kmeans_tab);
  ARG search_tab[SEARCH_TAB_SIZE];
  search_argtab(&search, search_tab);
  const ARG_TABLE own_tabs[] = {
      {irbf_tab, IRBF_TAB_SIZE}, {kmeans_tab, KMEANS_TAB_SIZE}, {search_tab, SEARCH_TAB_SIZE}};

  train_setup_parse(&setup, argc, argv, rcsid, gen_tab, GEN_TAB_SIZE, own_tabs, 3);
  check_outputs();
  train_setup_describe(&setup, &gen);
  const int nraw = setup.df_args->ninputs;
  const int noutputs = setup.df_args->noutputs;
  use_every_input(nraw);
  force_settings(setup.program);
  train_setup_cross_valid(&setup, &gen);
  train_setup_priors(&setup, &gen);
  fix_search_size(setup.program, nraw);
  if (rbf.cost_func != SQ_ERR && rbf.cost_func != CFOM)
    fatal_error("IRBF: Only the cost functions %s are available for IRBF",
                "squared error and top2diff");
  fix_center_counts(noutputs);
  check_run_settings(setup.program, noutputs, gen.npatterns);
  const char *comment = train_setup_comment(&setup, search.search_verbosity, gen.seed);

  const int report_cost = search.roc_cost ? ROC_COST : rbf.cost_func;
  const float *train_priors = gen.train_priors_list ? gen.train_priors_list + 1 : nullptr;
  const float *test_priors = gen.test_priors_list ? gen.test_priors_list + 1 : nullptr;
  subsetsearch(search.search_direction, search.search_n, search.search_verbosity,
               search.search_param_fname, report_cost, search.roc_target, search.roc_lower,
               search.roc_upper, setup.df_args->categories, setup.df_args->db_type != CLASS_DATA,
               nraw, gen.ninputs, gen.features, noutputs, gen.normalize, gen.npatterns,
               gen.debug, gen.verbosity, gen.verror, gen.random_flag, setup.cv_nfolds,
               setup.cv_nsplits, setup.use_cv_splits, setup.cv_splits, setup.cv_train_mask + 1,
               setup.cv_test_mask + 1, gen.data_path, gen.data_fname, gen.norm_fname,
               gen.exp_path, gen.error_fname, gen.param_fname, setup.df_args->output_labels,
               comment, gen.adjust_train, gen.adjust_test, gen.priors_npatterns, train_priors,
               test_priors, gen.cv_random, gen.log_outputs, rbf.nepochs, rbf.bias,
               rbf.grand_flag, rbf.extra_hspread, rbf.hspread, rbf.max_magnitude,
               rbf.cluster_param_fname, rbf.minimum_variance, rbf.weight_eta, rbf.mean_eta,
               rbf.var_eta, rbf.cost_func, rbf.cost_param, !rbf.no_norm_outputs,
               km.max_iteration, km.split_percentage, km.stop_percentage, km.cluster_by_class,
               km.add_random_offset, km.reduce_step, km.ncenters_list + 1);

  train_setup_finish(&setup);
  deallocate_ivector(km.ncenters_list);
  return 0;
}
