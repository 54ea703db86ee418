// The feature-subset search driver of subsetsearch.
#ifndef TESSALY_SUBSETSEARCH_H
#define TESSALY_SUBSETSEARCH_H

// Searches for the feature subset with the lowest cross-validated RBF error
// over the description's nraw inputs (categories: its counted segment list,
// or NULL): for every candidate feature list the search offers,
// kmeans_cross_valid writes the per-fold centres to cluster_param_fname
// under exp_path and irbf_cross_valid scores the nets placed on them; the
// error goes back to the search (report_cost 11 scores by the ROC figure of
// merit of roc_target over roc_lower..roc_upper). Prints the search table
// as search_verbosity asks and saves the result in search_param_fname under
// exp_path with the run comment. ninputs and features are not used (every
// candidate brings its own). The data file is parsed once for the whole run
// and, with cv_random, every fold set-up of the run uses one fold order.
// Priors, the fold masks and desired_ncenter are passed past their count
// element. Failures are fatal with the library's messages.
void subsetsearch(int search_type, int search_n, int search_verbosity,
                  const char *search_param_fname, int report_cost, int roc_target,
                  float roc_lower, float roc_upper, const int *categories, int map_flag, int nraw,
                  int ninputs, const int *features, int noutputs, int normalize, int npatterns,
                  int debug, int verbosity, int verror, int random_flag, int cv_nfolds,
                  int cv_nsplits, int use_cv_splits, const int *cv_splits, char **cv_train_mask,
                  char **cv_test_mask, const char *data_path, const char *data_fname,
                  const char *norm_fname, const char *exp_path, const char *error_fname,
                  const char *param_fname, char **labels, const char *comment, int adjust_train,
                  int adjust_test, int priors_npatterns, const float *train_priors_list,
                  const float *test_priors_list, int cv_random, int log_outputs, int nepochs,
                  int bias, int grand_flag, float extra_hspread, float hspread,
                  float max_magnitude, const char *cluster_param_fname, float minimum_variance,
                  float weight_eta, float mean_eta, float inv_var_eta, int cost_func,
                  float cost_param, int norm_outputs, int max_iterations, float split_percentage,
                  float stop_percentage, int cluster_by_class, int add_random_offset,
                  int reduce_step, const int *desired_ncenter);

#endif
