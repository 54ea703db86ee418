// The feature-subset search driver: every candidate feature list of the
// search is clustered per fold and scored by RBF cross-validation.
#include "subsetsearch.h"

#include <string>

#include "allocate.h"
#include "class_data.h"
#include "feat_sel.h"
#include "irbf.h"
#include "kmeans.h"
#include "path_build.h"

// Runs the whole search: for every candidate feature list it places centres by k-means
// cross-validation, scores an RBF net by cross-validation on the same folds, and keeps the best
// list of each search step.
void subsetsearch(int search_type, int search_n, int search_verbosity,
                  const char *search_param_fname, int report_cost, int roc_target,
                  float roc_lower, float roc_upper, const int *categories, int map_flag, int nraw,
                  int /*ninputs*/, const int * /*features*/, int noutputs, int normalize,
                  int npatterns, int debug, int verbosity, int verror, int random_flag,
                  int cv_nfolds, int cv_nsplits, int use_cv_splits, const int *cv_splits,
                  char **cv_train_mask, char **cv_test_mask, const char *data_path,
                  const char *data_fname, const char *norm_fname, const char *exp_path,
                  const char *error_fname, const char *param_fname, char **labels,
                  const char *comment, int adjust_train, int adjust_test, int priors_npatterns,
                  const float *train_priors_list, const float *test_priors_list, int cv_random,
                  int log_outputs, int nepochs, int bias, int grand_flag, float extra_hspread,
                  float hspread, float max_magnitude, const char *cluster_param_fname,
                  float minimum_variance, float weight_eta, float mean_eta, float inv_var_eta,
                  int cost_func, float cost_param, int norm_outputs, int max_iterations,
                  float split_percentage, float stop_percentage, int cluster_by_class,
                  int add_random_offset, int reduce_step, const int *desired_ncenter) {
  // Each candidate loads the data file twice; its lines are parsed once.
  class_data_keep_lines(1);
  // With cv_random the first fold set-up draws the order and every later
  // one reuses it: the nets are tested on patterns their centres never saw,
  // and every candidate is scored on the same folds.
  int *cv_permutation = nullptr;

  // The search state is built over the nraw raw inputs, with search_n and the category list
  // bounding which subsets are tried.
  cat_sel_build(nraw, search_type, search_n, search_verbosity, categories);
  feat_sel_print_head();
  // Each pass of this loop is one step of the search, such as one more or one fewer feature, and
  // it ends when the search reports it is done.
  while (!feat_sel_search_done()) {
    feat_sel_init_nfeatures();
    for (const int *candidate = feat_sel_next_features(); candidate != nullptr;
         candidate = feat_sel_next_features()) {
      // Candidate lists are counted: entry 0 is the number of features and the indices follow.
      const int ncandidate = candidate[0];
      // The clustering runs first and is given the same cluster_param_fname and permutation that
      // the scoring step receives next.
      kmeans_cross_valid(nraw, ncandidate, candidate, noutputs, normalize, npatterns, debug,
                         verbosity, random_flag, cv_nfolds, cv_nsplits, use_cv_splits, cv_splits,
                         cv_train_mask, cv_test_mask, data_path, data_fname, norm_fname, exp_path,
                         cluster_param_fname, comment, adjust_train, priors_npatterns,
                         train_priors_list, cv_random, max_iterations, split_percentage,
                         stop_percentage, cluster_by_class, add_random_offset, reduce_step,
                         desired_ncenter, &cv_permutation);
      const float percent_error = irbf_cross_valid(
          map_flag, nraw, ncandidate, candidate, noutputs, npatterns, debug, verbosity, verror,
          random_flag, cv_nfolds, cv_nsplits, use_cv_splits, cv_splits, cv_train_mask,
          cv_test_mask, data_path, data_fname, exp_path, error_fname, param_fname, labels,
          comment, adjust_train, adjust_test, priors_npatterns, train_priors_list,
          test_priors_list, cv_random, log_outputs, report_cost, roc_target, roc_lower,
          roc_upper, nepochs, bias, grand_flag, extra_hspread, hspread, max_magnitude,
          cluster_param_fname, minimum_variance, weight_eta, mean_eta, inv_var_eta, cost_func,
          cost_param, norm_outputs, &cv_permutation);
      // The error of each candidate is compared against the best of the current step.
      feat_sel_check_best(percent_error);
    }
    // The best candidate of the step is fixed before the next step begins.
    feat_sel_pick_best();
  }
  feat_sel_print_final_result();
  const std::string result_path = path_build(exp_path, search_param_fname);
  // The final list is written under exp_path, with the comment, to the file named by
  // search_param_fname.
  feat_sel_save_list(result_path.c_str(), comment);
  feat_sel_free();
  // The permutation shared by every fold set-up is released only after the last candidate.
  deallocate_ivector(cv_permutation);
  // Line keeping is switched off again once the data file is no longer reloaded.
  class_data_keep_lines(0);
}
